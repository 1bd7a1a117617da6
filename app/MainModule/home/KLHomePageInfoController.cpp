/*
 * Runs the dashboard page: a scroll view with pull-to-refresh holds the profile header, the
 * service panel and a large button that starts or stops taking orders. Each appearance, each pull
 * and refreshData fetch the current user info and, on success, reload both views and the button
 * title. The button sends the opposite order state and, on success, stores it into the account
 * that sent it and into that account's database record. At each layout the content's height is
 * measured, the button shrinks to fit a short visible area, and the result becomes the scroll
 * view's content size.
 */
#include "KLHomePageInfoController.h"

#include <algorithm>
#include <string>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLHomePageContentView.h"
#include "KLHomePageInfoView.h"
#include "KLRequestDeadline.h"
#include "KLUserInfoSetController.h"
#include "KLLocalizedString.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

namespace {

using ui::LayoutAttribute;

constexpr double kMessageSeconds = 1.2;
// The order button's place: gap above, height, gap below; and the short screen's.
constexpr double kButtonGap = 29;
constexpr double kButtonHeight = 111;
constexpr double kButtonBottom = 20;
// The compact gap is kept only while 60 points remain for the button; below that the gap shrinks
// first, to 4 at least, and the button to 44 at least.
constexpr double kCompactGap = 12;
constexpr double kCompactButtonHeight = 60;
constexpr double kLeastGap = 4;
constexpr double kLeastButtonHeight = 44;  // the least comfortable tap height

}  // namespace

// Needs the controller to be owned by a shared pointer; callbacks keep this weak form so that none
// of them keeps the page alive.
std::weak_ptr<KLHomePageInfoController> KLHomePageInfoController::weakSelf() {
    return std::static_pointer_cast<KLHomePageInfoController>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void KLHomePageInfoController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::clear());
    setupViews();
    // Fills the views from the stored account before any network reply, so the page is not empty
    // while the refresh runs.
    if (auto info = infoView()) info->reloadData();
    if (auto content = contentView()) content->reloadData();
    updateButtonTitle();
}

void KLHomePageInfoController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Fetched on every appearance; the container adds this page as a child so that these calls
    // reach it.
    refreshUserInfo();
}

void KLHomePageInfoController::setupViews() {
    auto root = view();
    auto weak = weakSelf();

    auto scroll = std::make_shared<ui::ScrollView>();
    scroll->setDelegate(std::static_pointer_cast<KLHomePageInfoController>(weak.lock()));
    scroll->setBackgroundColor(gfx::Color::clear());
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setContentInset({0, 0, 0, 0});
    root->addSubview(scroll);
    ui::Layout::make(scroll, [&](ui::ConstraintMaker& m) { m.edges().equalTo(root); });
    scrollContainerView_ = scroll;

    // A pull fetches the user info; refreshUserInfo ends the header's spinner whatever the result.
    header_ = ui::RefreshHeader::attach(scroll, [weak] {
        if (auto self = weak.lock()) self->refreshUserInfo();
    });

    auto content = std::make_shared<ui::View>();
    content->setBackgroundColor(gfx::Color::clear());
    scroll->addSubview(content);
    // The content is as wide as the screen and as tall as its constraints need; its size is
    // the scroll view's content size (set at each layout).
    content_ = content;

    auto info = std::make_shared<KLHomePageInfoView>();
    info->setBackgroundColor(gfx::Color::clear());
    info->editUserInfoBlock = [weak] {
        auto self = weak.lock();
        if (!self || !self->navigationController()) return;
        auto profile = std::make_shared<KLUserInfoSetController>();
        // After a profile edit only the header view reloads; no fetch is made.
        profile->updateUserInfoBlock = [weak] {
            if (auto page = weak.lock())
                if (auto header = page->infoView()) header->reloadData();
        };
        self->navigationController()->pushViewController(profile, true);
    };
    content->addSubview(info);
    ui::Layout::make(info, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(content);
        m.left().right().equalTo(content);
    });
    infoView_ = info;

    auto panel = std::make_shared<KLHomePageContentView>();
    panel->setBackgroundColor(gfx::Color::clear());
    content->addSubview(panel);
    ui::Layout::make(panel, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(info, LayoutAttribute::Bottom);
        m.left().right().equalTo(content);
    });
    contentView_ = panel;

    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setBackgroundImage(gfx::Image::named("icon_home_page_btn_normal"), ui::ControlStateNormal);
    button->setBackgroundImage(gfx::Image::named("icon_home_page_btn_high"), ui::ControlStateHighlighted);
    button->titleLabel()->setFont(gfx::Font::boldSystemFont(24));
    button->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->clickStartBtn();
    }, ui::TouchUpInside);
    content->addSubview(button);
    ui::Layout::make(button, [&](ui::ConstraintMaker& m) {
        // Pinning the button's bottom to the content closes the chain, so the fitting height
        // measured at layout includes the button; all three constants are kept so layout can
        // change them.
        buttonTop_ = m.top().equalTo(panel, LayoutAttribute::Bottom).offset(kButtonGap).constraint();
        m.left().equalTo(content).offset(20);
        m.right().equalTo(content).offset(-20);
        buttonHeight_ = m.height().equalTo(kButtonHeight).constraint();
        buttonBottom_ = m.bottom().equalTo(content).offset(-kButtonBottom).constraint();
    });
    startBtn_ = button;
}

void KLHomePageInfoController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto content = content_.lock();
    auto scroll = scrollContainerView();
    if (!content || !scroll) return;
    const double width = ui::Screen::main().bounds().width();
    // The content has no size constraints, so its height is what its subviews need at screen
    // width.
    auto fittingHeight = [&] { return ui::Layout::fittingSizeForWidth(*content, width).height; };
    double height = fittingHeight();
    // Example: with the button at 12, 68 and −20 and a measured height of 640, regular is 640 + 17
    // + 43 + 0 = 700; the bottom constant is negative, hence the plus.
    if (buttonTop_ && buttonHeight_ && buttonBottom_) {
        // The height the page has with the regular button, whatever the button has now.
        const double regular = height + (kButtonGap - buttonTop_->constant()) +
                               (kButtonHeight - buttonHeight_->constant()) +
                               (kButtonBottom + buttonBottom_->constant());
        // What of the page shows on the screen: the scroll view may reach below its foot.
        double visible = scroll->bounds().height();
        // Off a window the scroll view's own height is used; on one, its rect converted with no
        // target view and clipped to the screen limits it when the view reaches past the screen's
        // foot.
        if (scroll->window()) {
            const gfx::Rect shown =
                scroll->convertRectTo(scroll->bounds(), nullptr).intersection(ui::Screen::main().bounds());
            if (shown.height() > 0) visible = std::min(visible, shown.height());
        }
        double top = kButtonGap, button = kButtonHeight, bottom = kButtonBottom;
        // A zero visible height, as before the first layout, keeps the regular sizes.
        if (visible > 0 && regular > visible) {
            // A short screen (375 x 667): the button keeps its gap to the foot of the screen
            // and gives up height first, then the gap above it, so the page's main action
            // shows whole with its title at once and never sits on the edge.
            const double room = visible - (regular - kButtonGap - kButtonHeight - kButtonBottom);
            // Example: regular 700 and visible 640 leave room 640 − 540 = 100, so top = min(12,
            // 100 − 20 − 60) = 12 and button = min(111, 100 − 12 − 20) = 68, making the page 540 +
            // 12 + 68 + 20 = 640.
            top = std::max(kLeastGap, std::min(kCompactGap, room - bottom - kCompactButtonHeight));
            button = std::max(kLeastButtonHeight, std::min(kButtonHeight, room - top - bottom));
        }
        // Constants change only when they must, so this layout does not ask for another.
        if (buttonTop_->constant() != top || buttonHeight_->constant() != button ||
            buttonBottom_->constant() != -bottom) {
            buttonTop_->setConstant(top);
            buttonHeight_->setConstant(button);
            buttonBottom_->setConstant(-bottom);
            // Measured again, since the new constants change the content's height.
            height = fittingHeight();
        }
    }
    // The content's frame and the scroll view's content size both take the final height, so the
    // page scrolls exactly over it.
    content->setFrame({0, 0, width, height});
    content->layoutIfNeeded();
    scroll->setContentSize({width, height});
}

void KLHomePageInfoController::updateButtonTitle() {
    auto button = startBtn();
    if (!button) return;
    auto account = KLAccountManager::currentAccount();
    // The title names the action the button will take: stop while taking orders, start otherwise.
    const bool taking = account && static_cast<uint64_t>(account->serviceStatus()) == 1;
    button->setTitle(KLLocalizedString(taking ? "停止接单" : "开始接单"), ui::ControlStateNormal);
}

void KLHomePageInfoController::refreshData() {
    // The header reloads at once from what is stored; refreshUserInfo then updates every view when
    // the fetch succeeds.
    if (auto info = infoView()) info->reloadData();
    refreshUserInfo();
}

void KLHomePageInfoController::refreshUserInfo() {
    auto weak = weakSelf();
    KLAccountManager::reqCurrentUserInfoComplicationBlock([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        if (ok) {
            if (auto info = self->infoView()) info->reloadData();
            if (auto content = self->contentView()) content->reloadData();
            self->updateButtonTitle();
        }
        // The spinner stops on failure too; a failed fetch leaves the views as they were.
        if (auto header = self->refreshHeader()) header->endRefreshing();
    });
}

void KLHomePageInfoController::clickStartBtn() {
    auto account = KLAccountManager::currentAccount();
    const bool taking = account && static_cast<uint64_t>(account->serviceStatus()) == 1;
    // Status 1 means taking orders; the button then asks for 2, and for 1 otherwise.
    reqForServiceStatus(taking ? 2 : 1);
}

void KLHomePageInfoController::reqForServiceStatus(uint64_t status) {
    ui::kl_showActivity(view());
    auto sender = KLAccountManager::currentAccount();
    // The uid is taken at send time, or 0 with no account, so the reply updates the account that
    // asked.
    const int64_t senderUid = sender ? sender->uid() : 0;
    auto weak = weakSelf();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        kKLSetInterpreterOrderInterface, fnd::Json{{"order_state", std::to_string(status)}},
        [weak, status, senderUid](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            // Any non-zero state is a failure: the service's message shows if the page still
            // exists, and the account is left as it was.
            if (state != 0) {
                if (self) ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
                return;
            }
            if (self)
                ui::kl_showMessageWithGestureEnableDuration(self->view(), status == 1 ? kStartedText : kStoppedText,
                                                            kMessageSeconds);
            // Only into the account that asked: another sign-in since must not take it.
            auto account = KLAccountManager::sharedAccountManager().updateAccountOfUid(
                senderUid, [status](KLAccount& a) { a.setServiceStatus(static_cast<KLServiceStatus>(status)); });
            if (!account) return;
            // The account and its database record are updated even when the page has gone; only
            // the view updates below need the page.
            KLAccountDBHelper::updateAccountInfo(account);
            if (!self) return;
            if (auto content = self->contentView()) content->reloadData();
            self->updateButtonTitle();
        });
}

void KLHomePageInfoController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Forwarded to whoever set scrollCallback; nothing happens when it is unset.
    if (scrollCallback) scrollCallback(scrollView);
}
