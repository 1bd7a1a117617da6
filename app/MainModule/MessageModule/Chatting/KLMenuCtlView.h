#pragma once
// The dark pop-up menu shown over a message bubble after a long press: icon-and-title
// buttons in rows of five on a rounded panel, with an arrow at the bubble; above the
// bubble, else below it, else at half the screen's height. It reports the chosen item
// through `menuCtlClickItemBlock` and hides when an item is tapped, when a touch begins
// elsewhere in the app, when the keyboard changes frame, when any text view or field
// changes its text and when the chat's tables scroll.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLMenuCtlItemBtn.h"
#include "foundation/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/View.h"

// True from the moment a menu is shown until the menu on show finishes hiding.
extern bool KLMenuCtlViewShowing;

inline constexpr const char* kKLMenuCtlViewShouldHideWhenScrollViewDidScrollNoti =
    "KLMenuCtlViewShouldHideWhenScrollViewDidScrollNoti";

enum KLMenuCtlItemType : int64_t {
    KLMenuCtlItemTypeCopy = 0,
    KLMenuCtlItemTypeForward = 1,
    KLMenuCtlItemTypeShare = 2,
    KLMenuCtlItemTypeCollect = 3,
    KLMenuCtlItemTypeRevoke = 4,
    KLMenuCtlItemTypeDelete = 5,
    KLMenuCtlItemTypeTranslate = 6,
    KLMenuCtlItemTypeAudioBack = 7,
    KLMenuCtlItemTypeAudioOut = 8,
    KLMenuCtlItemTypeMuti = 9,
};

class KLMenuCtlView : public ui::View {
public:
    explicit KLMenuCtlView(gfx::Rect frame = {});
    ~KLMenuCtlView() override;

    // Counts every element; values outside 0 to 9 get no button but count in the size.
    void setupItemTypes(const std::vector<std::string>& types);
    // Hides the menu already in `superView`, then shows this one there, placed for `targetRect`
    // (in `superView`'s coordinates).
    void setSuperViewTargetRect(const std::shared_ptr<ui::View>& superView, const gfx::Rect& targetRect);
    void setTargetRect(const gfx::Rect& targetRect);
    void hideMenuCtlView(bool animated);
    void hideMenuCtlViewNoti();
    void clickItemBtn(ui::Button& btn);

    int32_t itemCount() const { return itemCount_; }
    std::function<void(int64_t type)> menuCtlClickItemBlock;
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& arrowImageView() const { return arrowImageView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    // The button of a type (0 to 9), made on first use; null for other values.
    std::shared_ptr<KLMenuCtlItemBtn> buttonOfType(int64_t type);

private:
    int32_t itemCount_ = 0;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> arrowImageView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<KLMenuCtlItemBtn> buttons_[10];
    std::vector<fnd::ObserverToken> observers_;
    bool hiding_ = false;
};
