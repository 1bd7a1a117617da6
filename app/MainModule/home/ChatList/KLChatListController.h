#pragma once
// The conversation list: one row per stored conversation and notice category, pinned rows
// first, then the most recent. Reloads coalesced over 0.2 s on the message centre's
// notifications, postponed while the table scrolls or a bubble is held; swipe buttons to
// delete, pin and reply "好的" or mark unread; a dragged-away bubble marks the row read;
// a banner while the network is unreachable. Opened by the router by class name.
// Main thread, except `delayUpdateTable`, which may be called from any thread.
#include <memory>
#include <vector>

#include "KLChatListItem.h"
#include "foundation/NotificationCenter.h"
#include "ui/DelayedCalls.h"
#include "ui/Layout.h"
#include "ui/SwipeTableCell.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

// Posted with no object when a row is marked read or unread here.
inline constexpr const char* KLMessageCenterUpdateUnReadCountNoti = "KLMessageCenterUpdateUnReadCountNoti";
// Observed by the list, which reloads on them; nothing in the app posts them.
inline constexpr const char* KLContactOfUserInfoDidChangedNoti = "KLContactOfUserInfoDidChangedNoti";
inline constexpr const char* KLMessageCenterMessageIsReadNoti = "KLMessageCenterMessageIsReadNoti";
inline constexpr const char* KLContactOfUserSyncDoneNoti = "KLContactOfUserSyncDoneNoti";

class KLBigTitleNavigationView;
class KLNoNetworkTipView;
class KLChatListCell;

class KLChatListController : public ui::ViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SwipeTableCellDelegate {
public:
    KLChatListController();
    ~KLChatListController() override;
    static void registerPage();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;

    void initData();
    void initDataSourceWithChechEnable();
    // The coalesced reload: one `initData` at the end of a 0.2 s window, per page.
    void delayUpdateTable();
    void delayInitDataMatched();
    void networkChanged();
    void displayNoNetworkHeader();
    void hideNoNetworkHeader();
    void replayChatUser(const ui::IndexPath& indexPath);
    void reloadRedPointWithTableViewCellIndexPath(ui::TableView& tableView, KLChatListCell& cell,
                                                  const ui::IndexPath& indexPath);
    void didEndScrollUpdateIfNeeded();
    void clearAllUnread();

    // Table.
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    std::vector<std::shared_ptr<ui::SwipeButton>> swipeTableCellSwipeButtons(ui::SwipeTableCell& cell,
                                                                              ui::SwipeCellDirection direction,
                                                                              ui::SwipeSettings& settings) override;

    std::shared_ptr<KLBigTitleNavigationView> titleNavView() const { return titleNavView_.lock(); }
    const std::shared_ptr<ui::TableView>& listTableView() const { return listTableView_; }
    const KLChatList& dataList() const { return dataList_; }
    std::shared_ptr<KLNoNetworkTipView> tipView() const { return tipView_.lock(); }
    bool isDragging() const { return isDragging_; }
    bool isTableScrolling() const { return isTableScrolling_; }
    bool delayTableUpdateAfterScrolling() const { return delayTableUpdateAfterScrolling_; }
    // How many times the rows were read from the store (tests and benchmarks).
    int loadCount() const { return loadCount_; }

private:
    std::shared_ptr<KLChatListController> self();
    void setupViews();
    void registerObservers();
    std::shared_ptr<KLChatListItem> itemAt(int64_t row) const;
    // The row's current index, found from the cell the button belongs to.
    std::optional<int64_t> currentRow(ui::SwipeTableCell& cell);

    std::weak_ptr<KLBigTitleNavigationView> titleNavView_;
    std::shared_ptr<ui::TableView> listTableView_;
    ui::ConstraintPtr headerHeight_;
    // The list's top below the title bar: lowered while the no-network banner shows.
    ui::ConstraintPtr tableTop_;
    static constexpr double kBannerHeight = 44;
    static constexpr double kBannerGap = 6;
    KLChatList dataList_;
    std::weak_ptr<KLNoNetworkTipView> tipView_;
    bool isDragging_ = false, isTableScrolling_ = false, delayTableUpdateAfterScrolling_ = false;
    // A coalesced reload is scheduled on this page. Per page: a second list page must not
    // swallow this one's reloads.
    bool reloadScheduled_ = false;
    int loadCount_ = 0;
    ui::DelayedCalls delayed_;
    std::vector<fnd::ObserverToken> observers_;
};
