/*
 * Builds the home tab's root page: the account avatar fills the background under a toolbar, a
 * centred two-title bar sits below the status bar, and a page container under it holds one child
 * controller per title. The title bar drives the container, and this controller is the delegate of
 * both: titles_ gives the page count, pageView makes the dashboard for page 0 and the call list
 * otherwise, and containerDidScroll keeps currentIndex_ in step with swipes. The two top
 * constraints saved at load are corrected at each layout once the status bar height is known, and
 * after layout the title bar's frame is forced to the centre.
 */
#include "KLHomePageContainerController.h"

#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageCallListController.h"
#include "KLHomePageInfoController.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "KLUserInfoSetController.h"
#include "UIColor+Theme.h"
#include "ui/Button.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"
#include "ui/Toolbar.h"

namespace {
using ui::LayoutAttribute;
}  // namespace

// titles_ must be set before the title bar is made, since it gives the bar its titles and the
// container its page count.
void KLHomePageContainerController::viewDidLoad() {
    titles_ = {"首页", "服务"};
    setPrefersNavigationBarHidden(true);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    auto root = view();
    root->setBackgroundColor(gfx::Color::white());

    auto blur = std::make_shared<ui::ImageView>();
    blur->setContentMode(ui::ContentMode::ScaleAspectFill);
    blur->setClipsToBounds(true);
    root->addSubview(blur);
    ui::Layout::make(blur, [&](ui::ConstraintMaker& m) { m.edges().equalTo(root); });
    blurImageView_ = blur;
    loadAvatar();
    auto toolbar = std::make_shared<ui::Toolbar>();
    toolbar->setBarStyle(ui::BarStyle::Default);
    blur->addSubview(toolbar);
    ui::Layout::make(toolbar, [&](ui::ConstraintMaker& m) { m.edges().equalTo(blur); });

    const double statusBar = KLStatusBarHeight();
    // The controller must already be owned by a shared pointer, or shared_from_this has no owner
    // to share; the title bar and the container take it as their delegate.
    auto self = std::static_pointer_cast<KLHomePageContainerController>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()));

    categoryView_ = std::make_shared<ui::CategoryTitleView>(gfx::Rect{0, 0, kCategoryWidth, kCategoryHeight});
    categoryView_->setTitles(titles_);
    categoryView_->setBackgroundColor(gfx::Color::clear());
    categoryView_->setDelegate(self);
    categoryView_->setTitleFont(gfx::Font::systemFont(17));
    categoryView_->setTitleSelectedFont(gfx::Font::boldSystemFont(19));
    categoryView_->setTitleColor(UIColor::textBlackColor());
    categoryView_->setTitleSelectedColor(UIColor::textBlackColor());
    categoryView_->setTitleColorGradientEnabled(true);
    categoryView_->setTitleLabelZoomEnabled(false);
    categoryView_->setAverageCellSpacingEnabled(true);
    categoryView_->setClipsToBounds(true);
    categoryView_->setDefaultSelectedIndex(0);
    categoryView_->setIndicator(ui::CategoryIndicatorLine{UIColor::buttonNormalBackgroundColor(), 17, 3, 5});

    listContainerView_ = std::make_shared<ui::PageContainerView>();
    listContainerView_->setBackgroundColor(gfx::Color::clear());
    listContainerView_->scrollView()->setScrollEnabled(true);
    categoryView_->setListContainer(listContainerView_);

    root->addSubview(categoryView_);
    root->addSubview(listContainerView_);
    ui::Layout::make(categoryView_, [&](ui::ConstraintMaker& m) {
        // Kept so viewWillLayoutSubviews can move the bar down once the real status bar height is
        // known; profileTop_ below is kept for the same reason.
        barTop_ = m.top().equalTo(root).offset(statusBar).constraint();
        m.left().right().equalTo(root);
        m.height().equalTo(kCategoryHeight);
    });
    ui::Layout::make(listContainerView_, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(categoryView_, LayoutAttribute::Bottom);
        m.left().right().bottom().equalTo(root);
    });
    listContainerView_->setDelegate(self);

    auto profile = ui::Button::create(ui::ButtonType::System);
    profile->setImage(gfx::Image::named("icon_nav_profile"), ui::ControlStateNormal);
    std::weak_ptr<KLHomePageContainerController> weak = self;
    // The button holds the page only weakly, so the view tree it belongs to does not keep the
    // controller alive.
    profile->addTarget([weak](ui::Control&) {
        if (auto s = weak.lock()) s->clickSetBtn();
    }, ui::TouchUpInside);
    root->addSubview(profile);
    ui::Layout::make(profile, [&](ui::ConstraintMaker& m) {
        m.size().equalTo(gfx::Size{44, 44});
        profileTop_ = m.top().equalTo(root).offset(statusBar).constraint();
        m.left().equalTo(root).offset(5);
    });
    profileButton_ = profile;
}

void KLHomePageContainerController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Reloaded on each appearance, so an avatar changed on the profile page shows on return.
    loadAvatar();
}

void KLHomePageContainerController::loadAvatar() {
    auto blur = blurImageView();
    if (!blur) return;
    auto account = KLAccountManager::currentAccount();
    // With no signed-in account or no avatar URL an empty URL is passed, leaving the boy avatar
    // image in place.
    ui::setImageWithURL(*blur, account ? account->avatarUrl().value_or("") : "",
                        gfx::Image::named("icon_common_avatar_boy"));
}

void KLHomePageContainerController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // The status bar's height is known only once a window shows the page.
    const double statusBar = KLStatusBarHeight();
    // Only a changed constant is written, so this layout pass does not keep asking for another.
    for (const auto& c : {barTop_.lock(), profileTop_.lock()})
        if (c && c->constant() != statusBar) c->setConstant(statusBar);
}

void KLHomePageContainerController::viewDidLayoutSubviews() {
    // Example: on a 375-point screen the bar's x is 375 × 0.5 − 90 = 97.5, and its top is the
    // status bar height.
    ui::ViewController::viewDidLayoutSubviews();
    // Centred and 180 wide on every width, whatever the constraints say.
    categoryView_->setFrame({ui::Screen::main().bounds().width() * 0.5 - kCategoryWidth / 2, KLStatusBarHeight(),
                             kCategoryWidth, kCategoryHeight});
}

int64_t KLHomePageContainerController::numberOfPages(ui::PageContainerView&) {
    return static_cast<int64_t>(titles_.size());
}

std::shared_ptr<ui::View> KLHomePageContainerController::pageView(ui::PageContainerView&, int64_t index) {
    std::shared_ptr<ui::ViewController> page;
    // Page 0 is the dashboard, kept weakly in infoCtl_ so clickSetBtn's callback can refresh it;
    // any other index makes a new call list on each call.
    if (index == 0) {
        auto info = std::make_shared<KLHomePageInfoController>();
        infoCtl_ = info;
        page = info;
    } else {
        page = std::make_shared<KLHomePageCallListController>();
    }
    // A child, so that this page's appearance calls reach it (paging sends none).
    addChild(page);
    auto v = page->view();
    page->didMoveToParent(this);
    return v;
}

void KLHomePageContainerController::containerDidScroll(ui::PageContainerView&, ui::ScrollView& scrollView) {
    const double width = scrollView.bounds().width();
    // A view not yet laid out has no width to divide by.
    if (width <= 0) return;
    // ratio counts pages scrolled: with a 375-wide view at index 0, an offset of 200 gives 0.53
    // and nothing changes, while 375 gives 1, which ends the drag and sets currentIndex_ to 1.
    const double ratio = scrollView.contentOffset().x / width;
    if (std::fabs(ratio - static_cast<double>(currentIndex_)) < 1) return;
    // One page per swipe: end the drag in progress at the page it reached.
    scrollView.panGestureRecognizer()->setEnabled(false);
    scrollView.panGestureRecognizer()->setEnabled(true);
    currentIndex_ = static_cast<int64_t>(std::floor(ratio));
}

void KLHomePageContainerController::categoryViewDidSelectItemAtIndex(ui::CategoryTitleView&, int64_t index) {
    // The navigation back-swipe is turned on only while the first title is selected and off on any
    // other page.
    if (auto nav = navigationController()) nav->interactivePopGestureRecognizer()->setEnabled(index == 0);
}

void KLHomePageContainerController::clickSetBtn() {
    auto nav = navigationController();
    // Without a navigation controller the button does nothing.
    if (!nav) return;
    auto profile = std::make_shared<KLUserInfoSetController>();
    std::weak_ptr<KLHomePageContainerController> weak = std::static_pointer_cast<KLHomePageContainerController>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()));
    // When the profile page reports a change, the dashboard reloads if it still exists; the page
    // is captured weakly so the profile page does not keep it alive.
    profile->updateUserInfoBlock = [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto info = self->infoCtl()) info->refreshData();
    };
    nav->pushViewController(profile, true);
}

void KLHomePageContainerController::registerPage() {
    // Registered with the page registry under its own class name.
    KLPageRegistry::registerPlain<KLHomePageContainerController>("KLHomePageContainerController");
}
