/*
 * Builds the big-title header. The factory creates the view and then runs setupViews, which lays
 * out the title label under the status bar with a spinner to its left and a clear button to its
 * right, a hidden bottom line, a hidden back button, and scan or search buttons chosen by
 * naviType. Button taps reach the click methods through weak pointers, and those methods run the
 * public blocks when set. layoutSubviews keeps the title's top offset in step with the status bar
 * height.
 */
#include "KLBigTitleNavigationView.h"

#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "ui/Layout.h"
#include "ui/Screen.h"

std::shared_ptr<KLBigTitleNavigationView> KLBigTitleNavigationView::initWithTitle(const std::string& title,
                                                                                  uint64_t naviType) {
    auto v = std::make_shared<KLBigTitleNavigationView>(title, naviType);
    // setupViews runs after make_shared because it calls shared_from_this, which needs the view to
    // be owned by a shared_ptr already.
    v->setupViews();
    return v;
}

KLBigTitleNavigationView::KLBigTitleNavigationView(std::string title, uint64_t naviType)
    : ui::View(gfx::Rect{}), title_(std::move(title)), naviType_(naviType) {}

void KLBigTitleNavigationView::setupViews() {
    setBackgroundColor(gfx::Color::white());
    // Button targets capture this weak pointer, so the buttons, which the view owns, never keep
    // the view itself alive.
    std::weak_ptr<KLBigTitleNavigationView> weak =
        std::static_pointer_cast<KLBigTitleNavigationView>(shared_from_this());

    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::boldSystemFont(17));
    label->setTextColor(UIColor::textBlackColor());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setText(title_);
    addSubview(label);
    bigTitleLabel_ = label;
    const double screenWidth = ui::Screen::main().bounds().width();
    // The title starts 7 below the status bar; with a status bar of 20 it starts at 27.
    const float titleTop = KLStatusBarHeight() + 7.0f;
    ui::Layout::make(label, [&](ui::ConstraintMaker& m) {
        // The title sits 8 left of centre and is at most screen width minus 140 wide, for example
        // 235 on a 375-wide screen, leaving room for the spinner and clear button beside it.
        m.centerX().equalToSuperview().offset(-8);
        m.width().lessThanOrEqualTo(screenWidth - 140);
        // The top constraint is kept so that layoutSubviews can move the title later.
        titleTop_ = m.top().equalToSuperview().offset(titleTop).constraint();
        m.height().equalTo(30);
    });

    auto spinner = std::make_shared<ui::ActivityIndicatorView>();
    addSubview(spinner);
    indicatorView_ = spinner;
    ui::Layout::make(spinner, [&](ui::ConstraintMaker& m) {
        // The spinner's right edge meets the title's left edge, and the two share a vertical
        // centre.
        m.right().equalTo(label, ui::LayoutAttribute::Left);
        m.centerY().equalTo(label);
        m.size().equalTo(gfx::Size{30, 30});
    });

    auto clear = std::make_shared<ui::Button>(ui::ButtonType::System);
    clear->setImage(gfx::Image::named("icon_nav_message_top_clear"));
    clear->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->clearBtnClick(); }, ui::TouchUpInside);
    addSubview(clear);
    clearButton_ = clear;
    ui::Layout::make(clear, [&](ui::ConstraintMaker& m) {
        m.centerY().equalTo(label);
        // The clear button overlaps the title's right edge by 6 points.
        m.left().equalTo(label, ui::LayoutAttribute::Right).offset(-6);
        m.size().equalTo(gfx::Size{44, 44});
    });

    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(UIColor::commonBackgroundColor());
    line->setHidden(true);
    addSubview(line);
    lineView_ = line;
    ui::Layout::make(line, [&](ui::ConstraintMaker& m) {
        // A 0.5-high line along the bottom edge, hidden until setBottomLineHide(false).
        m.left().right().bottom().equalToSuperview();
        m.height().equalTo(0.5);
    });

    auto makeBarButton = [&](const char* normal, const char* high) {
        auto b = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        b->setImage(gfx::Image::named(normal));
        b->setImage(gfx::Image::named(high), ui::ControlStateHighlighted);
        addSubview(b);
        return b;
    };
    // The same 40 x 44 back button as the other pages' bars, in the header's bar row.
    auto back = makeBarButton("icon_nav_back_normal", "icon_nav_back_high");
    // The back button stays hidden until setShowsBackButton(true).
    back->setHidden(true);
    back->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->backBtnClick(); }, ui::TouchUpInside);
    backButton_ = back;
    ui::Layout::make(back, [&](ui::ConstraintMaker& m) {
        m.left().equalToSuperview();
        m.bottom().equalToSuperview();
        m.size().equalTo(gfx::Size{40, 44});
    });

    std::shared_ptr<ui::Button> search;
    // naviType 0 or 2 puts scan at the right edge, inset by 4, with search to its left. Type 1
    // puts only search there. Any other value adds neither, and searchButton_ stays unset.
    if (naviType_ == 0 || naviType_ == 2) {
        auto scan = makeBarButton("icon_nav_scan_normal", "icon_nav_scan_high");
        scan->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->clickScanBtn(); }, ui::TouchUpInside);
        scanButton_ = scan;
        ui::Layout::make(scan, [&](ui::ConstraintMaker& m) {
            m.right().equalToSuperview().offset(-4);
            m.bottom().equalToSuperview();
            m.size().equalTo(gfx::Size{44, 44});
        });
        search = makeBarButton("icon_nav_search_normal", "icon_nav_search_high");
        ui::Layout::make(search, [&](ui::ConstraintMaker& m) {
            m.right().equalTo(scan, ui::LayoutAttribute::Left);
            m.bottom().equalToSuperview();
            m.size().equalTo(gfx::Size{44, 44});
        });
    } else if (naviType_ == 1) {
        search = makeBarButton("icon_nav_search_normal", "icon_nav_search_high");
        ui::Layout::make(search, [&](ui::ConstraintMaker& m) {
            m.right().equalToSuperview().offset(-4);
            m.bottom().equalToSuperview();
            m.size().equalTo(gfx::Size{44, 44});
        });
    }
    // A single target serves whichever search button was made.
    if (search) {
        search->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->clickSearchBtn(); }, ui::TouchUpInside);
        searchButton_ = search;
    }
}

void KLBigTitleNavigationView::layoutSubviews() {
    // The status bar is known once the header is on a window.
    const double top = KLStatusBarHeight() + 7.0f;
    // The constant is set only when the height has changed; the base layout runs afterwards, so a
    // new offset applies in this same pass.
    if (titleTop_ && titleTop_->constant() != top) titleTop_->setConstant(top);
    ui::View::layoutSubviews();
}

void KLBigTitleNavigationView::setTitle(const std::string& title) {
    title_ = title;
    // title_ is updated even when there is no label, and the label is changed only when one
    // exists.
    if (auto l = bigTitleLabel()) l->setText(title);
}

void KLBigTitleNavigationView::setBottomLineHide(bool hide) {
    bottomLineHide_ = hide;
    if (auto l = lineView()) l->setHidden(hide);
}

// Without a back button this reports false.
bool KLBigTitleNavigationView::showsBackButton() const {
    auto b = backButton();
    return b && !b->isHidden();
}

void KLBigTitleNavigationView::setShowsBackButton(bool shows) {
    // Without a back button the call does nothing.
    if (auto b = backButton()) b->setHidden(!shows);
}

// Each click method does nothing while its block is unset.
void KLBigTitleNavigationView::clickSearchBtn() { if (didClickSearchBtnBlock) didClickSearchBtnBlock(); }
void KLBigTitleNavigationView::clickScanBtn() { if (didClickScanBtnBlock) didClickScanBtnBlock(); }
void KLBigTitleNavigationView::clearBtnClick() { if (didClickClearBtnBlock) didClickClearBtnBlock(); }
void KLBigTitleNavigationView::backBtnClick() { if (didClickBackBtnBlock) didClickBackBtnBlock(); }

void KLBigTitleNavigationView::configTitleSyncSuc(const std::string&, bool) {}
