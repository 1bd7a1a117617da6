/*
 * Shows the long-press menu. setupItemTypes turns type strings into cached buttons and lays them
 * out in rows of five inside the rounded panel. setSuperViewTargetRect hides any other menu in the
 * parent, adds this one and fades it in. setTargetRect sizes the view and places it and its arrow
 * against the target rectangle. A tap reports the button's tag, which is its type, through
 * menuCtlClickItemBlock and then hides the menu. The touch hook and the notifications observed in
 * the constructor also start an animated hide.
 */
#include "KLMenuCtlView.h"

#include <cmath>
#include <cstdlib>

#include "KLScreenMetrics.h"
#include "UIApplication+MenuCtlGesture.h"
#include "UIColor+KLBaseKit.h"
#include "KLLocalizedString.h"
#include "ui/Animation.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

bool KLMenuCtlViewShowing = false;

namespace {

// A full row, with 4 points on each side, is 4 + 5 × 56 + 4 = 288 wide; setTargetRect uses this
// width from five items up.
constexpr double kItemWidth = 56;
constexpr double kItemHeight = 71;
constexpr int kItemsPerRow = 5;
constexpr double kFade = 0.16;

// The menu on show: only its hide ends the showing state (a menu replaced by a newer one
// fades out while the newer one shows).
KLMenuCtlView* gShownMenu = nullptr;

struct ItemSpec {
    const char* title;
    const char* icon;
};
// Indexed by item type (0 to 9): the localised title key and the icon of each button.
const ItemSpec kItems[10] = {
    {"复制", "icon_menu_ctl_copy"},         {"转发", "icon_menu_ctl_forward"},
    {"分享", "icon_menu_ctl_share"},        {"收藏", "icon_menu_ctl_collect"},
    {"撤回", "icon_menu_ctl_revoke"},       {"删除", "icon_menu_ctl_delete"},
    {"转文字", "icon_menu_ctl_translate"},  {"听筒播放", "icon_menu_ctl_audio_back"},
    {"扬声器播放", "icon_menu_ctl_audio_out"}, {"多选", "icon_menu_ctl_muti"},
};

}  // namespace

KLMenuCtlView::KLMenuCtlView(gfx::Rect frame) : ui::View(frame) {
    arrowImageView_ = std::make_shared<ui::ImageView>();
    addSubview(arrowImageView_);
    backgroundImageView_ = std::make_shared<ui::ImageView>(UIImage::kl_imageWithColor(UIColor::colorWithHexString("5C5C5C")));
    backgroundImageView_->setUserInteractionEnabled(true);
    backgroundImageView_->setClipsToBounds(true);
    backgroundImageView_->setCornerRadius(5);
    backgroundImageView_->setBorderColor(gfx::Color::clear());
    addSubview(backgroundImageView_);
    containerView_ = std::make_shared<ui::View>();
    backgroundImageView_->addSubview(containerView_);

    // Every menu's constructor calls this; later calls return at once while the hook is still
    // installed.
    UIApplication_MenuCtlGesture_install();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Each of these five notifications starts an animated hide of this menu.
    for (const char* name : {kUIApplicationDidTouchBeginNoti, ui::kKeyboardWillChangeFrameNotification,
                             ui::kTextViewTextDidChangeNotification, ui::kTextFieldTextDidChangeNotification,
                             kKLMenuCtlViewShouldHideWhenScrollViewDidScrollNoti})
        observers_.push_back(center.addObserver(name, [this](const fnd::Notification&) { hideMenuCtlViewNoti(); }));
}

KLMenuCtlView::~KLMenuCtlView() {
    if (gShownMenu == this) gShownMenu = nullptr;
}

// A type's button is made on the first request and cached in buttons_, so each type has one
// button. Its tag is the type, which clickItemBtn passes on.
std::shared_ptr<KLMenuCtlItemBtn> KLMenuCtlView::buttonOfType(int64_t type) {
    if (type < 0 || type > 9) return nullptr;
    auto& btn = buttons_[type];
    if (!btn) {
        const auto& spec = kItems[type];
        btn = KLMenuCtlItemBtn::factoryBtnWithIconTitle(spec.icon,
                                                        KLLocalizedString(spec.title));
        btn->setTag(type);
        btn->addTarget([this](ui::Control& c) { clickItemBtn(static_cast<ui::Button&>(c)); }, ui::TouchUpInside);
    }
    return btn;
}

void KLMenuCtlView::setupItemTypes(const std::vector<std::string>& types) {
    itemCount_ = static_cast<int32_t>(types.size());
    int placed = 0;
    double x = 4, y = 0;
    for (const auto& t : types) {
        // std::strtoll gives 0, the copy type, for a string without leading digits. Values outside
        // 0 to 9 get no button and take no slot.
        auto btn = buttonOfType(std::strtoll(t.c_str(), nullptr, 10));
        if (!btn) continue;
        // Every fifth placed button starts a new row. With the first row at y 0, the rule goes at
        // 71 and the second row at 72.
        if (placed > 0 && placed % kItemsPerRow == 0) {
            // A new row below the previous button, with a rule on that button's bottom.
            auto rule = std::make_shared<ui::View>();
            rule->setBackgroundColor(UIColor::colorWithHexString("6D6D6D"));
            containerView_->addSubview(rule);
            rule->setAttached<bool>("menu.rule", true);
            const double ruleTop = y + kItemHeight;
            // The rule gets its width in setTargetRect, which finds it by the "menu.rule" mark.
            rule->setFrame({20, ruleTop, 0, 0.5});
            x = 4;
            y = ruleTop + 1;
        }
        containerView_->addSubview(btn);
        btn->setFrame({x, y, kItemWidth, kItemHeight});
        x += kItemWidth;
        ++placed;
    }
    setNeedsLayout();
}

void KLMenuCtlView::setSuperViewTargetRect(const std::shared_ptr<ui::View>& superView, const gfx::Rect& targetRect) {
    // The view must be held by a shared pointer to be added to the parent; otherwise nothing
    // happens.
    auto self = std::static_pointer_cast<ui::View>(weak_from_this().lock());
    if (!superView || !self) return;
    for (const auto& v : superView->subviews())
        if (auto other = std::dynamic_pointer_cast<KLMenuCtlView>(v); other && other.get() != this) {
            other->hideMenuCtlView(true);
            break;
        }
    setAlpha(0);
    superView->addSubview(self);
    setTargetRect(targetRect);
    // Clearing hiding_ makes a fade-out still running on this menu finish without removing it.
    hiding_ = false;
    ui::animate(kFade, ui::AnimationOptions{}, [this] { setAlpha(1); });
    KLMenuCtlViewShowing = true;
    gShownMenu = this;
}

void KLMenuCtlView::setTargetRect(const gfx::Rect& target) {
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double W = screen.width(), H = screen.height();
    const int n = itemCount_;
    // o is the width and l the height. For seven items o is 288, rows is 2 and l is 71 × 2 + 1 + 5
    // = 148.
    const double o = n < kItemsPerRow ? kItemWidth * n + 8 : 288;
    const int rows = (n + kItemsPerRow - 1) / kItemsPerRow;
    const double l = kItemHeight * rows + std::floor(n / static_cast<double>(kItemsPerRow)) + 5;

    const double cx = target.x() + target.width() / 2;
    double menuX;
    // The menu centres on the target but keeps 8 points from the nearer edge. On a 375-wide screen
    // with the centre at 300 and o at 288, 300 + 144 passes 375, so menuX is 375 − 8 − 288 = 79.
    if (cx <= W / 2) menuX = std::max(cx - o / 2, 8.0);
    else menuX = cx + o / 2 < W ? cx - o / 2 : W - 8 - o;

    // The menu goes above the target first. It goes below when above would reach into the status
    // bar. It goes to half the screen's height when it would then pass the bottom less 34 on
    // devices with a bottom safe area.
    double menuY = target.y() - l - 6;
    if (menuY < KLStatusBarHeight()) menuY = target.y() + target.height() + 6;
    const double B = KLHasBottomSafeArea() ? 34 : 0;
    if (menuY > H - l - B) menuY = H / 2;

    setFrame({menuX, menuY, o, l});
    double arrowY;
    // A menu below the target points its arrow up from its top edge and moves the panel 5 lower; a
    // menu above points the arrow down from its bottom.
    if (menuY > target.y()) {
        backgroundImageView_->setFrame({0, 5, o, l - 6});
        arrowImageView_->setImage(gfx::Image::named("icon_menu_ctl_arrow_up"));
        arrowY = 0;
    } else {
        backgroundImageView_->setFrame({0, 0, o, l - 6});
        arrowImageView_->setImage(gfx::Image::named("icon_menu_ctl_arrow_down"));
        arrowY = l - 7;
    }
    containerView_->setFrame({0, 0, o, l - 6});
    for (const auto& v : containerView_->subviews())
        if (v->attached<bool>("menu.rule")) v->setFrame({20, v->frame().y(), o - 40, 0.5});
    // Centres the 13-wide arrow on the target's centre, in the menu's own coordinates.
    arrowImageView_->setFrame({target.width() / 2 + target.x() - menuX - 6.5, arrowY, 13, 6});
}

void KLMenuCtlView::hideMenuCtlView(bool animated) {
    auto finish = [this] {
        removeFromSuperview();
        if (gShownMenu == this) {
            gShownMenu = nullptr;
            KLMenuCtlViewShowing = false;
        }
    };
    if (!animated) {
        // keep holds the view alive while it removes itself from its parent.
        auto keep = weak_from_this().lock();
        finish();
        return;
    }
    // Does nothing while a hide is already running or when the menu has no parent, so repeated
    // notifications don't start more fades.
    if (hiding_ || !superviewPointer()) return;
    hiding_ = true;
    auto self = std::static_pointer_cast<KLMenuCtlView>(weak_from_this().lock());
    if (!self) return;
    ui::animate(kFade, ui::AnimationOptions{}, [this] { setAlpha(0); },
                [self, finish](bool) {
                    // self keeps the menu alive until the fade ends. The removal happens only if
                    // no new show has reset hiding_ in the meantime.
                    if (self->hiding_) finish();
                });
}

void KLMenuCtlView::hideMenuCtlViewNoti() { hideMenuCtlView(true); }

void KLMenuCtlView::clickItemBtn(ui::Button& btn) {
    if (menuCtlClickItemBlock) menuCtlClickItemBlock(btn.tag());
    hideMenuCtlView(true);
}
