#include "KLMessageListController.h"

#include "KLControllerPushHelper.h"
#include "DVMT_ScrollViewController.h"
#include "KLMessageParserManager.h"
#include "KLMessageReadManager.h"
#include "KLMessageTemplate1Cell.h"
#include "KLMessageTemplate2Cell.h"
#include "KLMessageTemplate3Cell.h"
#include "KLMessageTemplate4Cell.h"
#include "KLMessageTemplate5Cell.h"
#include "KLMessageTemplate6Cell.h"
#include "KLMessageUnsupportedCell.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLPageRegistry.h"
#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "KLLocalizedString.h"
#include "KLNavigationController.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"

namespace {
constexpr int32_t kPageSize = 20;
constexpr double kTipHeight = 46;
const char* const kCardIds[] = {"kKLMessageTemplate1CellIdentifier", "kKLMessageTemplate2CellIdentifier",
                                "kKLMessageTemplate3CellIdentifier", "kKLMessageTemplate4CellIdentifier",
                                "kKLMessageTemplate5CellIdentifier", "kKLMessageTemplate6CellIdentifier"};
}  // namespace

KLMessageListController::KLMessageListController() : groupItem_(std::make_shared<KLChatListItem>()) {}

KLMessageListController::~KLMessageListController() {
    if (auto t = tableView()) {
        t->setDataSource(nullptr);
        t->setDelegate(nullptr);
    }
}

std::shared_ptr<KLMessageListController> KLMessageListController::initWithMessageGroup(
    const std::shared_ptr<KLChatListItem>& group) {
    auto page = std::make_shared<KLMessageListController>();
    if (group) page->groupItem_ = group;
    return page;
}

void KLMessageListController::registerPage() {
    KLPageRegistry::registerPlain<KLMessageListController>("KLMessageListController");
}

std::shared_ptr<KLMessageListController> KLMessageListController::self() {
    return std::static_pointer_cast<KLMessageListController>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void KLMessageListController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController())
        KLNavigationController::configTitleColorBarTintColor(*nav, UIColor::textBlackColor(), gfx::Color::white());
}

void KLMessageListController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::white());
    const auto& name = groupItem_->nickname();
    setTitle(name && !name->empty() ? *name : KLLocalizedString("消息通知"));
    shouldScrollToTop_ = true;

    auto table = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::white());
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    table->setEstimatedRowHeight(100);
    table->setRowHeight(ui::kTableViewAutomaticDimension);
    table->registerCellClass<KLMessageTemplate1Cell>(kCardIds[0]);
    table->registerCellClass<KLMessageTemplate2Cell>(kCardIds[1]);
    table->registerCellClass<KLMessageTemplate3Cell>(kCardIds[2]);
    table->registerCellClass<KLMessageTemplate4Cell>(kCardIds[3]);
    table->registerCellClass<KLMessageTemplate5Cell>(kCardIds[4]);
    table->registerCellClass<KLMessageTemplate6Cell>(kCardIds[5]);
    table->setDataSource(self());
    table->setDelegate(self());
    view()->addSubview(table);
    tableView_ = table;
    table->setFrame(view()->bounds());

    loadMessages();
    registerNotification();
    readMessage();
}

gfx::EdgeInsets KLMessageListController::safeInsets() {
    // The phone's safe area of a page under a visible navigation bar ends below the bar.
    gfx::EdgeInsets safe = view()->safeAreaInsets();
    auto nav = navigationController();
    if (nav && !nav->isNavigationBarHidden() && view()->window()) {
        auto bar = nav->navigationBar();
        const gfx::Rect r = bar->convertRectTo(bar->bounds(), view().get());
        safe.top = std::max(safe.top, r.maxY());
    }
    return safe;
}

void KLMessageListController::viewDidLayoutSubviews() {
    // The table fills the safe area, which is known only once the page is on screen.
    auto table = tableView();
    if (!table) return;
    const gfx::EdgeInsets safe = safeInsets();
    const gfx::Rect b = view()->bounds();
    const gfx::Rect frame{safe.left, safe.top, b.width() - safe.left - safe.right, b.height() - safe.top - safe.bottom};
    if (table->frame() != frame) table->setFrame(frame);
    if (tipBottom_) tipBottom_->setConstant(safe.top + (tipVisible_ ? kTipHeight : 0));
}

void KLMessageListController::loadMessages() {
    dbOffset_ = 0;
    auto page = KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(groupItem_->groupId(), 0);
    dbOffset_ += static_cast<int32_t>(page.size());
    isShowTableViewFooterView(page.size() == kPageSize);
    messageItems_.clear();
    messageItems_ = configTimeStatusWithNewList(page);
    auto table = tableView();
    table->reloadData();
    if (messageItems_.empty()) yf_showPlaceholderViewWithTypeTapHandle(view(), 1, nullptr);
    else yf_removePlaceholderView(view());
}

void KLMessageListController::refreshMoreMessageList() {
    auto page = KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(groupItem_->groupId(), dbOffset_);
    dbOffset_ += static_cast<int32_t>(page.size());
    isShowTableViewFooterView(page.size() == kPageSize);
    auto flagged = configTimeStatusWithNewList(page);
    messageItems_.insert(messageItems_.end(), flagged.begin(), flagged.end());
    if (auto t = tableView()) t->reloadData();
}

KLNoticeMessageList KLMessageListController::configTimeStatusWithNewList(const KLNoticeMessageList& list) const {
    KLNoticeMessageList out = list;
    std::shared_ptr<KLNoticeMessageItem> anchor = messageItems_.empty() ? nullptr : messageItems_.back();
    for (auto& notice : out) {
        if (!anchor || anchor->time() - notice->time() > 300) {
            notice->setTimeDisplayStatus(true);
            anchor = notice;
        } else {
            notice->setTimeDisplayStatus(false);
        }
    }
    return out;
}

void KLMessageListController::isShowTableViewFooterView(bool show) {
    if (footer_) footer_->endRefreshing();
    auto table = tableView();
    if (!table) return;
    if (show) {
        std::weak_ptr<KLMessageListController> weak = self();
        footer_ = ui::AutoLoadMoreFooter::attach(table, [weak] {
            if (auto s = weak.lock()) s->refreshMoreMessageList();
        });
        footer_->setHidden(false);
    } else if (footer_) {
        footer_->setHidden(true);
    }
}

void KLMessageListController::readMessage() {
    const int64_t maxId = KLNoticeMessageDBHelper::selectMaxMessageIdWithMsgType(groupItem_->groupId());
    KLMessageReadManager::shared().clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(
        static_cast<int32_t>(groupItem_->groupId()), maxId, 1);
    fnd::NotificationCenter::defaultCenter().post(kKLMessageCenterDidMessageReadNotification);
}

void KLMessageListController::registerNotification() {
    std::weak_ptr<KLMessageListController> weak = self();
    observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
        KLMessageCenterDidReceivedNoticeMessageNoti, [weak](const fnd::Notification& n) {
            if (auto s = weak.lock()) s->didReceiveNewMessage(n);
        });
}

void KLMessageListController::didReceiveNewMessage(const fnd::Notification& notification) {
    auto notice = std::static_pointer_cast<KLNoticeMessageItem>(notification.object);
    if (!notice || notice->msgType() != groupItem_->groupId()) return;
    dbOffset_ += 1;
    notice->setTimeDisplayStatus(true);
    messageItems_.insert(messageItems_.begin(), notice);
    auto table = tableView();
    table->reloadData();
    yf_removePlaceholderView(view());
    if (shouldScrollToTop_ && !messageItems_.empty())
        table->scrollToRow(ui::IndexPath::forRow(0, 0), ui::TableViewScrollPosition::Top, true);
    else
        configMessageTipVisible(true);
    fnd::NotificationCenter::defaultCenter().post(kKLMessageCenterDidMessageReadNotification);
}

void KLMessageListController::ensureTipView() {
    if (messageTipView_) return;
    messageTipView_ = std::make_shared<ui::View>();
    messageTipView_->setBackgroundColor(UIColor::colorWithHexAlpha(0xffffff, 0.95));
    view()->addSubview(messageTipView_);
    const gfx::EdgeInsets safe = safeInsets();
    ui::Layout::make(messageTipView_, [&](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(safe.left);
        m.right().equalToSuperview().offset(-safe.right);
        m.height().equalTo(kTipHeight);
        tipBottom_ = m.bottom().equalTo(view(), ui::LayoutAttribute::Top).offset(safe.top).constraint();
    });
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::systemFont(14));
    label->setTextColor(UIColor::colorWithHexString("#ffaa24"));
    label->setText(KLLocalizedString("您有新消息"));
    messageTipView_->addSubview(label);
    ui::Layout::make(label, [&](ui::ConstraintMaker& m) { m.center().equalToSuperview(); });
    std::weak_ptr<KLMessageListController> weak = self();
    messageTipView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        auto s = weak.lock();
        if (s && g.state() == ui::GestureState::Ended) s->tipClickHandle();
    }));
    view()->layoutIfNeeded();
}

void KLMessageListController::configMessageTipVisible(bool visible) {
    ensureTipView();
    tipVisible_ = visible;
    const double top = safeInsets().top;
    ui::animate(0.5, [&] {
        tipBottom_->setConstant(top + (visible ? kTipHeight : 0));
        view()->layoutIfNeeded();
    });
}

void KLMessageListController::tipClickHandle() {
    configMessageTipVisible(false);
    auto table = tableView();
    if (table && !messageItems_.empty())
        table->scrollToRow(ui::IndexPath::forRow(0, 0), ui::TableViewScrollPosition::Top, true);
}

int64_t KLMessageListController::numberOfRows(ui::TableView&, int64_t) {
    return static_cast<int64_t>(messageItems_.size());
}

std::shared_ptr<ui::TableViewCell> KLMessageListController::cellForRow(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(messageItems_.size()))
        return std::make_shared<ui::TableViewCell>();
    const auto& notice = messageItems_[static_cast<size_t>(indexPath.row)];
    const std::string tpl = notice->tplId().value_or("");
    int card = 0;
    if (tpl.size() == 1 && tpl[0] >= '1' && tpl[0] <= '5') card = tpl[0] - '0';
    else if (tpl == "8") card = 6;
    if (card == 0) {
        auto cell = std::dynamic_pointer_cast<KLMessageUnsupportedCell>(tableView.dequeueReusableCell("unBuildCellId"));
        if (!cell) cell = std::make_shared<KLMessageUnsupportedCell>(ui::TableViewCellStyle::Default, "unBuildCellId");
        cell->configMessageTypeItem(notice);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<KLBaseMessageCell>(
        tableView.dequeueReusableCell(kCardIds[card - 1], indexPath));
    if (!cell) return std::make_shared<ui::TableViewCell>();
    cell->configMessageTypeItem(notice);
    if (card == 6) {
        std::weak_ptr<KLMessageListController> weak = self();
        std::static_pointer_cast<KLMessageTemplate6Cell>(cell)->setTapLinkListViewBlock(
            [weak](const std::shared_ptr<KLNoticeMessageItem>& item, int64_t index) {
                auto s = weak.lock();
                if (!s || !item || !item->tplLinkList().is_array()) return;
                if (index < 0 || index >= static_cast<int64_t>(item->tplLinkList().size())) return;
                s->openRoute(item->tplLinkList()[static_cast<size_t>(index)]);
            });
    }
    return cell;
}

void KLMessageListController::openRoute(const fnd::Json& route) {
    std::weak_ptr<KLMessageListController> weak = self();
    KLControllerPushHelper::getTargetControllerWithPushInfoCompletionHandler(
        route, [weak](bool success, std::shared_ptr<ui::ViewController> target) {
            auto s = weak.lock();
            if (!s || !success || !target) return;
            if (auto nav = s->navigationController()) nav->pushViewController(target, true);
        });
}

void KLMessageListController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(messageItems_.size())) return;
    openRoute(messageItems_[static_cast<size_t>(indexPath.row)]->linkParamer());
}

void KLMessageListController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto table = tableView();
    if (!table || &scrollView != table.get()) return;
    const double y = scrollView.contentOffset().y;
    shouldScrollToTop_ = y < 200;
    if (y > preOffsetY_ && scrollView.contentSize().height > scrollView.bounds().height()) {
        auto row = table->indexPathForRowAtPoint({table->bounds().width() / 2, table->bounds().height() + y});
        if (row && row->row + 3 == table->numberOfRowsInSection(0) && footer_ && !footer_->isRefreshing() &&
            !footer_->isHidden())
            footer_->beginRefreshing();
    }
    preOffsetY_ = y;
}
