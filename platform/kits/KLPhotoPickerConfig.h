#pragma once
// What the photo picker's list page offers and how its buttons look. Type 0 shows photos
// only, 1 videos only, 2 both; `maxNum` counts every chosen item, `videoMaxNum` the videos
// among them. A video shorter than `videoMinDuration` or longer than `videoMaxDuration`
// seconds (when they are above 0) cannot be chosen.
#include <cstdint>
#include <string>

#include "graphics/Color.h"
#include "kits/KLPickerButtonColors.h"

class KLPhotoPickerConfig : public KLPickerButtonColors {
public:
    int64_t type() const { return type_; }
    void setType(int64_t v) { type_ = v; }
    int64_t maxNum() const { return maxNum_; }
    void setMaxNum(int64_t v) { maxNum_ = v; }
    int64_t videoMaxNum() const { return videoMaxNum_; }
    void setVideoMaxNum(int64_t v) { videoMaxNum_ = v; }
    double videoMinDuration() const { return videoMinDuration_; }
    void setVideoMinDuration(double v) { videoMinDuration_ = v; }
    double videoMaxDuration() const { return videoMaxDuration_; }
    void setVideoMaxDuration(double v) { videoMaxDuration_ = v; }
    bool photoCanEdit() const { return photoCanEdit_; }
    void setPhotoCanEdit(bool v) { photoCanEdit_ = v; }
    bool videoCanEdit() const { return videoCanEdit_; }
    void setVideoCanEdit(bool v) { videoCanEdit_ = v; }
    // The choice goes to the delegate's without-operation callback (with the original flag)
    // when it implements it.
    bool isSendWithoutOperation() const { return isSendWithoutOperation_; }
    void setIsSendWithoutOperation(bool v) { isSendWithoutOperation_ = v; }
    double clarityScale() const { return clarityScale_; }
    void setClarityScale(double v) { clarityScale_ = v; }

    const std::string& btnTitle() const { return btnTitle_; }
    void setBtnTitle(std::string v) { btnTitle_ = std::move(v); }
    gfx::Color badgeNumColor() const { return badgeNumColor_; }
    void setBadgeNumColor(gfx::Color v) { badgeNumColor_ = v; }
    gfx::Color badgeNumDisableColor() const { return badgeNumDisableColor_; }
    void setBadgeNumDisableColor(gfx::Color v) { badgeNumDisableColor_ = v; }

private:
    int64_t type_ = 0;
    int64_t maxNum_ = 9;
    int64_t videoMaxNum_ = 0;
    double videoMinDuration_ = 0, videoMaxDuration_ = 0;
    bool photoCanEdit_ = false, videoCanEdit_ = false, isSendWithoutOperation_ = false;
    double clarityScale_ = 1;
    std::string btnTitle_ = "确定";
    gfx::Color badgeNumColor_ = gfx::Color::white();
    gfx::Color badgeNumDisableColor_ = gfx::Color::white();
};
