#pragma once
// The banner across the top of a view that tells the voice play mode (earpiece or
// loudspeaker) for a while: an icon, a text and a close mark, 45 points high. Showing one
// replaces any other banner in the same parent; a tap dismisses it at once.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

inline constexpr int64_t kKLVoicePlayModeRemindViewTag = 201908191;

class KLVoicePlayModeRemindView : public ui::View {
public:
    KLVoicePlayModeRemindView(const std::string& imageText, const std::string& titleText);
    static std::shared_ptr<KLVoicePlayModeRemindView> initWithImageTitle(const std::string& image,
                                                                         const std::string& title);

    // Shows the banner at the top of `superView` and dismisses it after `duration` seconds.
    void showWithSuperViewDuration(const std::shared_ptr<ui::View>& superView, double duration);
    // Fades the banner out and removes it.
    void dismiss();

    const std::string& imageText() const { return imageText_; }
    const std::string& titleText() const { return titleText_; }
    const std::shared_ptr<ui::ImageView>& statauView() const { return statauView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::ImageView>& closeView() const { return closeView_; }

private:
    std::string imageText_;
    std::string titleText_;
    std::shared_ptr<ui::ImageView> statauView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::ImageView> closeView_;
};
