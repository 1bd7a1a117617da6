#pragma once
// The third layer of the chat screen: data source and delegate of the message table and
// of the chat-list column's table. It keeps the message table's rows in order with their
// date rows, appends, removes, updates and recalls rows for the conversation layer above,
// scrolls to the end or counts what arrived while the user reads older rows, reports shown
// received rows as read, opens the keyboard when the table is pulled past its end, and
// keeps the index path of the row whose long-press menu is open.
//
// The row invariant every builder here keeps: a non-empty table starts with a date row; a
// date row stands before each message or notice row whose time is at least 120 s after the
// row before it (119 s: none); a date row is never last, and two never follow each other.
//
// Main thread only. `messageArrayLock()` is the array's object lock: the deletion and the
// fallback search of a voice update hold it while they scan and change the rows.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DVMT_InputBarController.h"
#include "DVMessageCellGestureManagerDelegate.h"

class DVATRemindView;
class KLChatListItem;

// The declared name keeps its spelling.
class DVMT_TableViewControllerDelegte {
public:
    virtual ~DVMT_TableViewControllerDelegte() = default;
    // Answers whether it is implemented.
    virtual bool didSelectChatlist(const ui::IndexPath& indexPath) { (void)indexPath; return false; }
};

class DVMT_TableViewController : public DVMT_InputBarController,
                                 public ui::TableViewDataSource,
                                 public DVMessageCellGestureManagerDelegate {
public:
    // Seconds between two rows' times from which a date row stands between them.
    static constexpr double kDateRowGap = 120;
    static constexpr double kChatListRowHeight = 77;
    static constexpr double kDeferredReloadDelay = 3.0;
    // The pull-past-the-end band and threshold (points).
    static constexpr double kPullBandLow = 10, kPullBandHigh = 50, kPullThreshold = 60;
    static constexpr const char* kTimeCellIdentifier = "DVOtherMessageOfTimeCell";
    static constexpr const char* kNoticeCellIdentifier = "DVOtherMessageOfRedPacketCell";
    static constexpr const char* kChatListCellIdentifier = "DVRecentContactCell";
    static constexpr const char* kChatListHeaderPlaceImage = "头像点击灰色背景_最近联系人";

    DVMT_TableViewController();
    ~DVMT_TableViewController() override;

    // ---- Life cycle.
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Fields.
    std::shared_ptr<DVMT_TableViewControllerDelegte> mt_TableViewControllerDelegate() const { return tableDelegate_.lock(); }
    void setMt_TableViewControllerDelegate(const std::shared_ptr<DVMT_TableViewControllerDelegte>& d) { tableDelegate_ = d; }
    // How many stored rows are shown (a count: older pages are read by key, not from it).
    int64_t mCurrenMsgNum = 0;
    bool localNotExistMsg = false;
    std::vector<std::shared_ptr<KLMessageItem>> allUnreadMessage;
    std::vector<std::shared_ptr<DVATRemindView>> atRemindViewArray;
    std::shared_ptr<DVATRemindView> messageRemindView;
    std::shared_ptr<DVBaseMessageCell> highLightedATCell;
    std::vector<std::shared_ptr<KLChatListItem>> chatlistArray;
    std::vector<std::shared_ptr<KLMessageItem>> mSelectedMsgArray;
    // The object lock of `messageArray`.
    std::recursive_mutex& messageArrayLock() { return messageArrayLock_; }

    // ---- Operations for the upper layers.
    // `messages` newest first; the rows of a first page, oldest first, with their date rows.
    std::vector<std::shared_ptr<KLMessageItem>> insertDateMessage(const std::vector<std::shared_ptr<KLMessageItem>>& messages);
    // Appends one row (and its date row when due), then scrolls or counts. Always true.
    bool insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& message, bool isSend) override;
    // Appends the records not yet shown (a sync's list, in order), refreshes the read state
    // of own rows already shown, then scrolls or counts.
    void insertMessageList(const std::vector<std::shared_ptr<KLMessageItem>>& messages);
    // `isSend` is "1" or "0"; `beforeUpdataCount` the row count before the append.
    void insertRowsAtIndexPathsAndWaitForAnimationDoneIsSendBeforeUpdataCountAnimated(
        const std::vector<ui::IndexPath>& indexPaths, const std::string& isSend, int64_t beforeUpdataCount, bool animated);
    // Deletes a message row from the store and the table with the date-row clean-up.
    bool deleteOneMessage(const std::shared_ptr<KLMessageItem>& message) override;
    // False when the voice message has no row.
    bool updateVoiceMessage(const std::shared_ptr<KLMessageItem>& message);
    // Turns the row into the recall notice of an own message; an index path that names no
    // message row changes nothing.
    void revokeOneMessage(const ui::IndexPath& indexPath);
    bool isExistMessage(const std::shared_ptr<KLMessageItem>& message) const;
    std::vector<std::shared_ptr<KLMessageItem>> configSelectedMessages() const;
    bool scrollToBottomAnimated(bool animated) override;
    void scrollToRowAtIndexPathAtScrollPositionAnimated(const ui::IndexPath& indexPath,
                                                        ui::TableViewScrollPosition position, bool animated);
    bool shouldAllowScroll() const { return !isUserScrolling; }
    void configCouldPullDown(bool couldPullDown);
    void startRecordReadAction();
    void closeRecordReadAction() { isNeedRecordRead = false; }
    void readVisibleCells();
    void reloadMyTabel();
    void reloadTableForFreshHead();
    void deleteRowsAtIndexPathsAndWaitForAnimationDoneIsSend(const std::vector<ui::IndexPath>& indexPaths,
                                                             const std::string& isSend);
    void exChangeMessageDataSourceQueue(std::function<void()> block);
    void exMainQueue(std::function<void()> block);
    // Jumping to a quoted message and the @-mention reminders do nothing in this app.
    bool scrollToMessageWithMsgid(int64_t msgid) override { (void)msgid; return true; }
    void hideReminderView() {}
    void hideReminderViewDirect() {}
    void createATOrNewMessageReminderView() {}
    void didScrollATMessage(const std::shared_ptr<DVATRemindView>& view) { (void)view; }
    void didScrollTopUnreadMessage(const std::shared_ptr<DVATRemindView>& view) { (void)view; }

    // ---- DVMessageCellGestureManagerDelegate (required part).
    std::optional<ui::IndexPath> menuControllerSelectedIndexPath() const override { return menuControllerSelectedIndexPath_; }
    void setMenuControllerSelectedIndexPath(std::optional<ui::IndexPath> indexPath) override {
        menuControllerSelectedIndexPath_ = indexPath;
    }

    // ---- What the bubbles' gestures need of the chat: its stack, its table and rows, its
    // kind; a gesture that opens a page first closes the keyboard or panel.
    std::optional<std::shared_ptr<ui::NavigationController>> cellGestureResponseNavigationController() override;
    std::optional<std::shared_ptr<ui::TableView>> cellGestureResponseTableView() override { return messageTableView(); }
    std::optional<std::vector<std::shared_ptr<KLMessageItem>>> cellGestureResponseDataSource() override {
        return messageArray;
    }
    std::optional<int64_t> cellGestureResponseChatType() override { return chatType(); }
    bool cellGestureResetInputStatus() override {
        resetInputView();
        return true;
    }

    // ---- Table data source and delegate (both tables).
    int64_t numberOfSections(ui::TableView& tableView) override { (void)tableView; return 1; }
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- Scroll callbacks: each runs the lower layer's first.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, gfx::Point velocity,
                                   gfx::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // The pull flags, for tests and the conversation layer.
    bool isUserDragging() const { return isUserDragging_; }
    bool isReloadPending() const { return isReloadMyTabel_; }

private:
    // Appends a date row for `message` to `rows` when its time is due against `previous`.
    static bool dateRowDue(const std::shared_ptr<KLMessageItem>& previous, const std::shared_ptr<KLMessageItem>& message);
    void countUnseen(int64_t count);
    std::shared_ptr<KLMessageItem> rowAt(int64_t row) const;

    std::weak_ptr<DVMT_TableViewControllerDelegte> tableDelegate_;
    std::optional<ui::IndexPath> menuControllerSelectedIndexPath_;
    mutable std::recursive_mutex messageArrayLock_;
    bool isReloadMyTabel_ = false;
    bool isShouldScrollToFirstResponder_ = false;
    bool isUserDragging_ = false;
    bool isMeetScrollToFirstResponderState_ = false;
};
