#include "KLChatListController.h"

#include <algorithm>

#include "DVMT_BaseChatController.h"
#include "DVMT_ScrollViewController.h"
#include "DVSendMessageManager.h"
#include "KLIMClientManager.h"
#include "KLLoginAccountController.h"
#include "KLMessageParserManager.h"
#include "KLMessagePreloadManager.h"
#include "KLBigTitleNavigationView.h"
#include "KLChatListCell.h"
#include "KLChatListDBHelper.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLControllerPushHelper.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageListController.h"
#include "KLMessageReadManager.h"
#include "KLNetworkReachabilityManager.h"
#include "KLNoNetworkTipView.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "KLLocalizedString.h"
#include "foundation/RunLoop.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {
constexpr const char* kReloadNotifications[] = {
    KLMessageCenterDidSendMessageCallback,      KLMessageCenterUpdateChatlistDataNoti,
    KLMessageCenterDidReceivedMessageNoti,      DVNotificationRevokeMessage,
    kKLMessageCenterDidMessageReadNotification, KLMessageCenterDidReceivedNoticeMessageNoti,
    KLMessageCenterSyncChatlistDataFinishNoti,  KLContactOfUserInfoDidChangedNoti,
    KLMessageCenterMessageIsReadNoti,           KLContactOfUserSyncDoneNoti,
};
constexpr const char* kUpdateUnReadCount = KLMessageCenterUpdateUnReadCountNoti;
constexpr const char* kDidMessageRead = kKLMessageCenterDidMessageReadNotification;

void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

std::shared_ptr<KLContactItem> contactForRow(const KLChatListItem& item) {
    if (auto c = KLContactListDBHelper::selectContactWithGroupIdContactId(item.groupId(), item.contactId())) return c;
    auto c = std::make_shared<KLContactItem>();
    c->setGroupId(item.groupId());
    c->setNickname(item.nickname());
    return c;
}
}  // namespace

KLChatListController::KLChatListController() = default;

KLChatListController::~KLChatListController() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
}

void KLChatListController::registerPage() {
    KLPageRegistry::registerPlain<KLChatListController>("KLChatListController");
}

std::shared_ptr<KLChatListController> KLChatListController::self() {
    return std::static_pointer_cast<KLChatListController>(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
}

void KLChatListController::viewDidLoad() {
    setPrefersNavigationBarHidden(true);
    view()->setBackgroundColor(UIColor::commonBackgroundColor());
    setupViews();
    initData();
    networkChanged();
    registerObservers();
}

void KLChatListController::setupViews() {
    std::weak_ptr<KLChatListController> weak = self();
    auto header = KLBigTitleNavigationView::initWithTitle(KLLocalizedString("消息"), 0);
    header->didClickClearBtnBlock = [weak] { if (auto s = weak.lock()) s->clearAllUnread(); };
    header->didClickScanBtnBlock = [] {};
    header->didClickBackBtnBlock = [weak] {
        auto s = weak.lock();
        auto nav = s ? s->navigationController() : nullptr;
        if (nav && nav->topViewController() == s) nav->popViewController(true);
    };
    view()->addSubview(header);
    titleNavView_ = header;
    // The title sits 7 below the status bar and the buttons against the header's bottom,
    // so the header is the status bar plus a bar's height.
    ui::Layout::make(header, [&](ui::ConstraintMaker& m) {
        m.top().left().right().equalToSuperview();
        headerHeight_ = m.height().equalTo(KLStatusBarHeight() + 44.0).constraint();
    });

    listTableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    listTableView_->setBackgroundColor(gfx::Color::clear());
    listTableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::SingleLine);
    listTableView_->setSeparatorColor(UIColor::tableViewSeparatorColor());
    listTableView_->setSeparatorInset({0, 75, 0, 0});
    listTableView_->setRowHeight(72);
    listTableView_->setTableFooterView(std::make_shared<ui::View>());
    listTableView_->setDataSource(self());
    listTableView_->setDelegate(self());
    view()->addSubview(listTableView_);
    ui::Layout::make(listTableView_, [&](ui::ConstraintMaker& m) {
        tableTop_ = m.top().equalTo(header, ui::LayoutAttribute::Bottom).constraint();
        m.left().right().bottom().equalToSuperview();
    });
}

void KLChatListController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Routes push the list over the page on screen; with the bar hidden, the header carries
    // the way back to it. As the first page of a stack it has nothing to go back to.
    auto nav = navigationController();
    const bool pushed = nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() != this;
    if (auto header = titleNavView()) header->setShowsBackButton(pushed);
}

void KLChatListController::viewWillLayoutSubviews() {
    // The status bar is known once the page is on a window.
    const double h = KLStatusBarHeight() + 44.0;
    if (headerHeight_ && headerHeight_->constant() != h) headerHeight_->setConstant(h);
}

void KLChatListController::viewDidLayoutSubviews() {
    // The empty-list placeholder takes the table's size when it is added, which a first load
    // does before the table has its frame: it keeps covering the table as the table settles.
    if (auto placeholder = yf_placeholderContainer(*listTableView_)) {
        const gfx::Rect b = listTableView_->bounds();
        const gfx::Rect want{0, 0, b.width(), b.height()};
        if (placeholder->frame() != want) placeholder->setFrame(want);
    }
}

void KLChatListController::registerObservers() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<KLChatListController> weak = self();
    auto on = [&](const char* name, void (KLChatListController::*op)()) {
        observers_.push_back(center.addObserver(name, [weak, op](const fnd::Notification&) {
            if (auto s = weak.lock()) ((*s).*op)();
        }));
    };
    for (const char* name : kReloadNotifications) on(name, &KLChatListController::delayUpdateTable);
    on(KLNetworkingReachabilityDidChangeNotification, &KLChatListController::networkChanged);
    on(KLIMClientNetworkDisableNotification, &KLChatListController::displayNoNetworkHeader);
    on(KLIMClientNetworkEnableNotification, &KLChatListController::hideNoNetworkHeader);
    on(KLUserDidLoginSuccessNotification, &KLChatListController::initDataSourceWithChechEnable);
}

void KLChatListController::initData() {
    ++loadCount_;
    auto rows = KLChatListDBHelper::selectChatList();
    dataList_ = rows ? *rows : KLChatList{};
    if (dataList_.empty()) {
        yf_showPlaceholderViewWithTypeTitleTapHandle(listTableView_, 1, KLLocalizedString("抱歉，您暂时还没有消息"), nullptr);
        return;
    }
    yf_removePlaceholderView(listTableView_);
    listTableView_->reloadData();
}

void KLChatListController::initDataSourceWithChechEnable() {
    if (isTableScrolling_ || isDragging_) {
        delayTableUpdateAfterScrolling_ = true;
        return;
    }
    initData();
}

void KLChatListController::delayUpdateTable() {
    if (!fnd::isMainThread()) {
        std::weak_ptr<KLChatListController> weak = self();
        fnd::RunLoop::main().post([weak] {
            if (auto s = weak.lock()) s->delayUpdateTable();
        });
        return;
    }
    if (reloadScheduled_) return;
    reloadScheduled_ = true;
    delayed_.perform("delayInitDataMatched", 0.2, [this] { delayInitDataMatched(); });
}

void KLChatListController::delayInitDataMatched() {
    reloadScheduled_ = false;
    initDataSourceWithChechEnable();
}

void KLChatListController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    (void)scrollView;
    delayed_.cancel("scrollViewDidEndScrollingAnimation");
    delayed_.perform("scrollViewDidEndScrollingAnimation", 0.1,
                     [this] { scrollViewDidEndScrollingAnimation(*listTableView_); });
    isTableScrolling_ = true;
}

void KLChatListController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    (void)scrollView;
    delayed_.cancel("scrollViewDidEndScrollingAnimation");
    isTableScrolling_ = false;
    delayed_.cancel("didEndScrollUpdateIfNeeded");
    delayed_.perform("didEndScrollUpdateIfNeeded", 0.1, [this] { didEndScrollUpdateIfNeeded(); });
}

void KLChatListController::didEndScrollUpdateIfNeeded() {
    if (!delayTableUpdateAfterScrolling_) return;
    delayTableUpdateAfterScrolling_ = false;
    initDataSourceWithChechEnable();
}

std::shared_ptr<KLChatListItem> KLChatListController::itemAt(int64_t row) const {
    if (row < 0 || row >= static_cast<int64_t>(dataList_.size())) return nullptr;
    return dataList_[static_cast<size_t>(row)];
}

int64_t KLChatListController::numberOfRows(ui::TableView&, int64_t) { return static_cast<int64_t>(dataList_.size()); }

std::shared_ptr<ui::TableViewCell> KLChatListController::cellForRow(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    auto item = itemAt(indexPath.row);
    if (!item) return std::make_shared<ui::TableViewCell>();
    auto cell = std::dynamic_pointer_cast<KLChatListCell>(tableView.dequeueReusableCell("KLChatListCell"));
    if (!cell) cell = KLChatListCell::initWithStyle(ui::TableViewCellStyle::Default, "KLChatListCell");
    cell->setDelegate(self());
    std::weak_ptr<KLChatListController> weak = self();
    std::weak_ptr<KLChatListCell> weakCell = cell;
    const ui::IndexPath configured = indexPath;
    const auto& bubble = cell->bombButton();
    bubble->dismissCallBackBlock = [weak, weakCell, configured](DVBubbleButton& b) {
        auto s = weak.lock();
        auto c = weakCell.lock();
        if (!s || !c) return;
        s->isDragging_ = false;
        b.setBagdeNumber(0);
        s->reloadRedPointWithTableViewCellIndexPath(*s->listTableView_, *c, configured);
    };
    bubble->moveBeginBlock = [weak](DVBubbleButton&) { if (auto s = weak.lock()) s->isDragging_ = true; };
    bubble->moveCancelBlock = [weak](DVBubbleButton&) {
        if (auto s = weak.lock()) {
            s->isDragging_ = false;
            s->initData();
        }
    };
    cell->configForChatItem(*item);
    return cell;
}

void KLChatListController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRow(indexPath, true);
    auto item = itemAt(indexPath.row);
    if (!item) return;
    if (item->categoryType() == KLChatListCategoryNotice) {
        auto page = KLMessageListController::initWithMessageGroup(item);
        if (auto nav = navigationController()) nav->pushViewController(page, true);
        return;
    }
    KLControllerPushHelper::chatViewCtlWithContactItemNavCtlRemoveCurrentCtl(contactForRow(*item),
                                                                             navigationController(), false);
}

std::optional<int64_t> KLChatListController::currentRow(ui::SwipeTableCell& cell) {
    auto path = listTableView_->indexPathForCell(cell);
    if (!path || !itemAt(path->row)) return std::nullopt;
    return path->row;
}

std::vector<std::shared_ptr<ui::SwipeButton>> KLChatListController::swipeTableCellSwipeButtons(
    ui::SwipeTableCell& cell, ui::SwipeCellDirection direction, ui::SwipeSettings& settings) {
    settings.transition = ui::SwipeTransition::Static;
    if (direction != ui::SwipeCellDirection::RightToLeft) return {};
    auto path = listTableView_->indexPathForCell(cell);
    auto item = path ? itemAt(path->row) : nullptr;
    if (!item) return {};
    std::weak_ptr<KLChatListController> weak = self();
    // Each action finds the row anew: rows may have moved since the buttons were made.
    auto action = [weak](std::function<void(KLChatListController&, int64_t)> body) {
        return [weak, body](ui::SwipeTableCell& c) {
            auto s = weak.lock();
            if (!s) return;
            auto row = s->currentRow(c);
            if (!row) return;
            c.hideSwipe(true);
            body(*s, *row);
        };
    };
    auto del = ui::SwipeButton::buttonWithTitle(KLLocalizedString("删除"), UIColor::textRedColor(), 66,
                                                action([](KLChatListController& s, int64_t row) {
                                                    KLChatListDBHelper::deleteChatListItemWithGroupIdCategoryType(
                                                        s.itemAt(row));
                                                    s.initData();
                                                }));
    const bool pinned = item->sort();
    auto pin = ui::SwipeButton::buttonWithTitle(pinned ? KLLocalizedString("取消置顶") : KLLocalizedString("置顶"), gfx::Color::rgb(200, 199, 204),
                                                pinned ? 103 : 66,
                                                action([](KLChatListController& s, int64_t row) {
                                                    auto it = s.itemAt(row);
                                                    KLChatListDBHelper::updateChatlistSortContact(!it->sort(), it);
                                                    s.initData();
                                                }));
    auto reply = [&](const char* title) {
        // 103 points, or as wide as a longer translation needs ("ทำเป็นยังไม่อ่าน").
        const std::string text = KLLocalizedString(title);
        const double natural = ui::SwipeButton::buttonWithTitle(text, gfx::Color::clear(), 0, nullptr)->buttonWidth();
        return ui::SwipeButton::buttonWithTitle(text, gfx::Color::rgb(255, 156, 0), std::max(103.0, natural),
                                                action([](KLChatListController& s, int64_t row) {
                                                    s.replayChatUser(ui::IndexPath::forRow(row, 0));
                                                }));
    };
    if (item->contactId() < 1) return {del, pin};
    if (item->unReadCount() == 0 && !item->markUnRead()) return {del, reply("标为未读"), pin};
    return {del, reply("回复:好的"), pin};
}

void KLChatListController::replayChatUser(const ui::IndexPath& indexPath) {
    auto item = itemAt(indexPath.row);
    if (!item) return;
    if (item->unReadCount() > 0 || item->markUnRead()) {
        auto contact = contactForRow(*item);
        if (!item->isMyMsg()) {
            auto m = KLMessageDBHelper::selectLocalMaxMessageIdWithChatId(static_cast<int32_t>(item->groupId()));
            if (m && !m->isMyMsg()) KLMessageReadManager::shared().insertRecordForRead(m);
        }
        auto message = KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                KLMessageTypeText, contact, KLLocalizedString("好的"), std::nullopt, std::nullopt, 0, 0, 0, std::nullopt, false,
                std::nullopt);
        if (message) DVSendMessageManager::shared().sendMessageSendMessageType(message, 1);
        KLMessageReadManager::shared().clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(
            static_cast<int32_t>(item->groupId()), item->msgid(), 0);
        post(kDidMessageRead);
        post(kUpdateUnReadCount);
    } else {
        KLChatListDBHelper::updateChatlistMarkUnReadContact(true, item);
        post(kUpdateUnReadCount);
    }
    initData();
}

void KLChatListController::reloadRedPointWithTableViewCellIndexPath(ui::TableView&, KLChatListCell&,
                                                                    const ui::IndexPath& indexPath) {
    auto item = itemAt(indexPath.row);
    if (!item) return;
    KLMessageReadManager::shared().clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(
        static_cast<int32_t>(item->groupId()), item->msgid(), static_cast<uint64_t>(item->categoryType()));
    if (!item->isMyMsg()) {
        auto m = KLMessageDBHelper::selectMessageWithGuid(item->guid());
        // A voice message stays unplayed until it is played.
        if (m && m->msgType() != KLMessageTypeVoice) KLMessageReadManager::shared().insertRecordForRead(m);
    }
}

void KLChatListController::clearAllUnread() {
    KLChatListDBHelper::updateAllChatlistUnReadCountZero();
    delayUpdateTable();
    post(kUpdateUnReadCount);
}

void KLChatListController::networkChanged() {
    if (KLNetworkReachabilityManager::isReachable()) hideNoNetworkHeader();
    else displayNoNetworkHeader();
}

void KLChatListController::displayNoNetworkHeader() {
    if (auto old = tipView()) old->removeFromSuperview();
    const double width = ui::Screen::main().bounds().width() - 30;
    // Under the title bar, not over it, with the list moved down to make room: the banner
    // hides neither the title nor the first conversation.
    auto tip = KLNoNetworkTipView::initWithFrame({15, KLStatusBarHeight() + 44.0 + kBannerGap, width, kBannerHeight});
    view()->addSubview(tip);
    if (auto header = titleNavView()) {
        ui::Layout::make(tip, [&](ui::ConstraintMaker& m) {
            m.top().equalTo(header, ui::LayoutAttribute::Bottom).offset(kBannerGap);
            m.left().equalToSuperview().offset(15);
            m.right().equalToSuperview().offset(-15);
            m.height().equalTo(kBannerHeight);
        });
    }
    tipView_ = tip;
    if (tableTop_) tableTop_->setConstant(kBannerHeight + 2 * kBannerGap);
    view()->setNeedsLayout();
}

void KLChatListController::hideNoNetworkHeader() {
    if (auto tip = tipView()) tip->removeFromSuperview();
    if (tableTop_) tableTop_->setConstant(0);
    view()->setNeedsLayout();
}
