/*
 * Serves as data source and delegate for both the message table and the chat-list column. It keeps
 * messageArray as message rows with generated date rows between them, and it inserts, deletes,
 * updates and recalls rows in it. It marks received messages read as they come into view, and it
 * turns a pull past the table's end into focus on the input text field. Each override calls the
 * DVMT_InputBarController version first. viewDidLoad must run before any table callback, because
 * it is where the controller becomes both tables' delegate and data source. viewDidAppear and
 * viewDidDisappear start and close the read recording.
 */
#include "DVMT_TableViewController.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "DVATRemindView.h"
#include "DVAttributedTextView.h"
#include "DVBaseMessageCell.h"
#include "DVMessageCellGestureManager.h"
#include "DVMessageInputView.h"
#include "DVMessageOfVoiceCell.h"
#include "DVOtherMessageOfRedPacketCell.h"
#include "DVOtherMessageOfTimeCell.h"
#include "DVRecentContactCell.h"
#include "DVTableViewCellUtility.h"
#include "KLAudioPlayer.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLChatLoadManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "foundation/Queue.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {

// The key the deferred reload is registered under in delayedCalls, so the destructor can cancel a
// pending one by name.
constexpr const char* kCallDeferredReload = "reloadTableForFreshHead";

// A null record counts as not a date row.
bool isDateRow(const std::shared_ptr<KLMessageItem>& m) { return m && m->categoryType() == KLMessageCategoryDate; }

// Two records match only when both exist and the first has a non-empty guid equal to the second's,
// so guid-less records never match anything, not even each other.
bool sameGuid(const std::shared_ptr<KLMessageItem>& a, const std::shared_ptr<KLMessageItem>& b) {
    return a && b && a->guid() && !a->guid()->empty() && a->guid() == b->guid();
}

}  // namespace

DVMT_TableViewController::DVMT_TableViewController() = default;

// Cancelling the deferred reload and detaching both table roles keeps any later table callback
// from reaching this half-destroyed object.
DVMT_TableViewController::~DVMT_TableViewController() {
    // No callback may reach the layers being torn down.
    delayedCalls().cancel(kCallDeferredReload);
    if (auto& table = messageTableView()) {
        table->setDelegate(nullptr);
        table->setDataSource(nullptr);
        // The reload runs with no data source left to ask.
        table->reloadData();
    }
}

// ---------------------------------------------------------------------------------------
// Life cycle

void DVMT_TableViewController::viewDidLoad() {
    // The base call comes first because the tables must already exist before they get their
    // delegate and data source.
    DVMT_InputBarController::viewDidLoad();
    auto self = shared_from_this();
    // Both tables share this one controller in both roles, so every callback below tells them
    // apart by comparing against messageTableView.
    auto asDataSource = std::dynamic_pointer_cast<ui::TableViewDataSource>(self);
    auto asDelegate = std::dynamic_pointer_cast<ui::ScrollViewDelegate>(self);
    messageTableView()->setDelegate(asDelegate);
    messageTableView()->setDataSource(asDataSource);
    chatlistTableView()->setDelegate(asDelegate);
    chatlistTableView()->setDataSource(asDataSource);
    // Registered so chat-list dequeues by kChatListCellIdentifier can find the cell; cellForRow
    // still falls back to loading from the nib when dequeue yields nothing.
    DVRecentContactCell::registerNibOnTableView(*chatlistTableView());
}

void DVMT_TableViewController::viewDidAppear(bool animated) {
    DVMT_InputBarController::viewDidAppear(animated);
    // The screen on display answers the bubbles' gestures.
    auto& manager = DVMessageCellGestureManager::sharedManager();
    auto self = std::dynamic_pointer_cast<DVMessageCellGestureManagerDelegate>(shared_from_this());
    // The shared gesture manager is re-pointed, together with the chat user, only when another
    // screen took it over in the meantime.
    if (manager->delegate() != self) {
        manager->setDelegate(self);
        manager->setChatUser(chatUser);
    }
    startRecordReadAction();
}

void DVMT_TableViewController::viewDidDisappear(bool animated) {
    DVMT_InputBarController::viewDidDisappear(animated);
    closeRecordReadAction();
}

std::optional<std::shared_ptr<ui::NavigationController>> DVMT_TableViewController::cellGestureResponseNavigationController() {
    return navigationController();
}

// ---------------------------------------------------------------------------------------
// Rows

std::shared_ptr<KLMessageItem> DVMT_TableViewController::rowAt(int64_t row) const {
    // Out-of-range rows, negative ones included, give null, and each caller treats null as no row.
    if (row < 0 || row >= static_cast<int64_t>(messageArray.size())) return nullptr;
    return messageArray[static_cast<size_t>(row)];
}

bool DVMT_TableViewController::dateRowDue(const std::shared_ptr<KLMessageItem>& previous,
                                          const std::shared_ptr<KLMessageItem>& message) {
    // With no previous record the reference time is 0, so the first message gets a date row
    // whenever its time is at least kDateRowGap.
    const double before = previous ? static_cast<double>(previous->msgTime()) : 0.0;
    return static_cast<double>(message->msgTime()) - before >= kDateRowGap;
}

// Walks the input from its end, so the output reverses the input order. A date row always opens
// the output and precedes each later message whose time is at least kDateRowGap after the previous
// kept one. For example, input [c, b, a] with small gaps becomes [date(a), a, b, c]. Null entries
// are skipped without resetting the previous message.
std::vector<std::shared_ptr<KLMessageItem>> DVMT_TableViewController::insertDateMessage(
    const std::vector<std::shared_ptr<KLMessageItem>>& messages) {
    std::vector<std::shared_ptr<KLMessageItem>> rows;
    std::shared_ptr<KLMessageItem> previous;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const auto& m = *it;
        if (!m) continue;
        if (!previous || dateRowDue(previous, m)) rows.push_back(KLMessageItem::factoryDateMessageWithDate(m->msgTime()));
        rows.push_back(m);
        previous = m;
    }
    return rows;
}

bool DVMT_TableViewController::insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& message, bool isSend) {
    // A null message is answered as handled, with nothing inserted.
    if (!message) return true;
    // The count before appending lets the insert helper check that the table still holds exactly
    // the old rows.
    const int64_t before = static_cast<int64_t>(messageArray.size());
    const auto last = messageArray.empty() ? nullptr : messageArray.back();
    std::vector<ui::IndexPath> paths;
    // The last row may itself be a date row; it carries the time of the message it heads.
    if (dateRowDue(last, message)) {
        messageArray.push_back(KLMessageItem::factoryDateMessageWithDate(message->msgTime()));
        paths.push_back({0, static_cast<int64_t>(messageArray.size()) - 1});
    }
    messageArray.push_back(message);
    paths.push_back({0, static_cast<int64_t>(messageArray.size()) - 1});
    // For example, with 10 rows and a date row due, rows 10 and 11 are appended, the paths are
    // {0,10} and {0,11}, and the count before is 10.
    insertRowsAtIndexPathsAndWaitForAnimationDoneIsSendBeforeUpdataCountAnimated(paths, isSend ? "1" : "0", before, true);
    return true;
}

// Rows are inserted only when the paths end at the new last row and the old count plus the path
// count equals the array size; otherwise the whole table is reloaded. For example, 10 rows before,
// 2 paths and 12 now, with the last path at row 11, is an insert.
void DVMT_TableViewController::insertRowsAtIndexPathsAndWaitForAnimationDoneIsSendBeforeUpdataCountAnimated(
    const std::vector<ui::IndexPath>& indexPaths, const std::string& isSend, int64_t beforeUpdataCount, bool animated) {
    auto table = messageTableView();
    if (table) {
        const int64_t now = static_cast<int64_t>(messageArray.size());
        const bool addsUp = !indexPaths.empty() && indexPaths.back().row == now - 1 &&
                            beforeUpdataCount + static_cast<int64_t>(indexPaths.size()) == now;
        // The table must still hold the rows it had before, or an insert would not add up.
        if (addsUp && table->numberOfSections() == 1 && table->numberOfRowsInSection(0) == beforeUpdataCount)
            table->insertRows(indexPaths, ui::TableViewRowAnimation::None);
        else
            table->reloadData();
    }
    // Any isSend other than "0" scrolls to the end. A message not sent from here, while the view
    // may stay put, adds one unseen message, even when a date row came with it.
    if (isShouldRunToBottom || isSend != "0") scrollToBottomAnimated(animated);
    else countUnseen(1);
}

// Adds to the running total, then unhides the jump button with that total as its title; 32 bytes
// hold any int64 in decimal.
void DVMT_TableViewController::countUnseen(int64_t count) {
    noRunBottomMessageNumber += count;
    auto& button = noRunToBottomMessageButton();
    button->setHidden(false);
    char title[32];
    std::snprintf(title, sizeof title, "%" PRId64, noRunBottomMessageNumber);
    button->setTitle(title, ui::ControlStateNormal);
}

// Appends each new record, with its date row when one is due, and skips records already in the
// table or earlier in the same list. For a repeated own record, it copies the read state and read
// time onto the first unread row with that guid. For example, [a from someone else, the same a
// again, b of mine] appends date(a) if due, then a and b, and counts 2 received.
void DVMT_TableViewController::insertMessageList(const std::vector<std::shared_ptr<KLMessageItem>>& messages) {
    std::vector<std::shared_ptr<KLMessageItem>> fresh;
    int64_t received = 0;
    for (const auto& m : messages) {
        if (!m) continue;
        // A record repeated within the list itself is shown once too.
        const bool listed = std::any_of(fresh.begin(), fresh.end(), [&](const auto& row) {
            return !isDateRow(row) && sameGuid(row, m);
        });
        if (!isExistMessage(m) && !listed) {
            // Date spacing is measured from the last record queued in this call, or from the
            // table's last row when none is queued yet.
            const auto last = !fresh.empty() ? fresh.back() : (messageArray.empty() ? nullptr : messageArray.back());
            if (dateRowDue(last, m)) fresh.push_back(KLMessageItem::factoryDateMessageWithDate(m->msgTime()));
            fresh.push_back(m);
        } else if (m->isMyMsg()) {
            for (auto& row : messageArray) {
                if (isDateRow(row) || !sameGuid(row, m) || row->isRead()) continue;
                row->setIsRead(m->isRead());
                row->setReadTime(m->readTime());
                break;
            }
        }
        // Every record from someone else counts as received, repeats included.
        if (!m->isMyMsg()) ++received;
    }
    messageArray.insert(messageArray.end(), fresh.begin(), fresh.end());
    if (auto& table = messageTableView()) table->reloadData();
    fresh.clear();
    // The view follows the end when asked to or when nothing arrived from others; otherwise the
    // received count is added to the jump button.
    if (isShouldRunToBottom || received == 0) scrollToBottomAnimated(true);
    else countUnseen(received);
}

bool DVMT_TableViewController::deleteOneMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message) return true;
    // Only real message records are deleted from the database; date and notice rows live in memory
    // only.
    if (message->categoryType() == KLMessageCategoryMessage) KLMessageDBHelper::deleteMessageWithGuid(message->guid());
    {
        // The recursive mutex lets code that already holds the lock call in here.
        std::lock_guard<std::recursive_mutex> lock(messageArrayLock_);
        auto it = std::find_if(messageArray.begin(), messageArray.end(), [&](const auto& row) {
            return row && row->categoryType() == KLMessageCategoryMessage && sameGuid(row, message);
        });
        if (it != messageArray.end()) {
            const size_t at = static_cast<size_t>(it - messageArray.begin());
            messageArray.erase(it);
            // If removing the message leaves two date rows side by side, the earlier one goes. For
            // example, [D1, m1, D2, m2] without m1 becomes [D1, D2, m2], and then [D2, m2].
            if (at < messageArray.size() && at > 0 && isDateRow(messageArray[at]) && isDateRow(messageArray[at - 1]))
                messageArray.erase(messageArray.begin() + static_cast<std::ptrdiff_t>(at - 1));
            while (!messageArray.empty() && isDateRow(messageArray.back())) messageArray.pop_back();
        }
    }
    if (auto& table = messageTableView()) table->reloadData();
    if (isViewLoaded()) ui::kl_hideHUD(view());
    // The result is true whether or not a row matched.
    return true;
}

bool DVMT_TableViewController::updateVoiceMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message) return false;
    // Reloads the single row only when the table's row count still matches the array; otherwise it
    // falls back to a full reload.
    auto reloadRow = [this](size_t row) {
        auto& table = messageTableView();
        if (!table) return;
        if (table->numberOfSections() == 1 && table->numberOfRowsInSection(0) == static_cast<int64_t>(messageArray.size()))
            table->reloadRows({{0, static_cast<int64_t>(row)}}, ui::TableViewRowAnimation::None);
        else
            table->reloadData();
    };
    // The same object already in the table only needs its row redrawn.
    auto same = std::find(messageArray.begin(), messageArray.end(), message);
    if (same != messageArray.end()) {
        reloadRow(static_cast<size_t>(same - messageArray.begin()));
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(messageArrayLock_);
    // Searches from the end for a different object with the same guid, puts the new record in its
    // place and reloads that row. The result is false when nothing matches or the message is null.
    for (size_t i = messageArray.size(); i-- > 0;) {
        if (!sameGuid(messageArray[i], message)) continue;
        messageArray[i] = message;
        reloadRow(i);
        return true;
    }
    return false;
}

void DVMT_TableViewController::revokeOneMessage(const ui::IndexPath& indexPath) {
    // The table may have changed since the recall was asked for: only a message row counts.
    if (indexPath.section != 0) return;
    auto record = rowAt(indexPath.row);
    // Date and notice rows, rows beyond the end and rows in other sections are ignored.
    if (!record || record->categoryType() != KLMessageCategoryMessage) return;
    record->setMsgType(KLMessageTypeRecalled);
    // The row's text becomes the localized recall notice, and the changed record is then written
    // to the database.
    record->setContent(KLLocalizedString("你撤回了一条消息"));
    KLMessageDBHelper::updateMessageRevoke(record);
    messageArray[static_cast<size_t>(indexPath.row)] = record;
    auto& table = messageTableView();
    if (!table) return;
    if (table->numberOfSections() == 1 && table->numberOfRowsInSection(0) == static_cast<int64_t>(messageArray.size()))
        table->reloadRows({indexPath}, ui::TableViewRowAnimation::Automatic);
    else
        table->reloadData();
    // A recall on the last row scrolls to the end again, because the redrawn row may differ in
    // height.
    if (indexPath.row == static_cast<int64_t>(messageArray.size()) - 1) scrollToBottomAnimated(true);
}

bool DVMT_TableViewController::isExistMessage(const std::shared_ptr<KLMessageItem>& message) const {
    // A record with no guid or an empty guid is never reported as present.
    if (!message || !message->guid() || message->guid()->empty()) return false;
    // The search runs over a copy of the array, from the newest end.
    const auto rows = messageArray;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it && !isDateRow(*it) && sameGuid(*it, message)) return true;
    return false;
}

std::vector<std::shared_ptr<KLMessageItem>> DVMT_TableViewController::configSelectedMessages() const {
    std::vector<std::shared_ptr<KLMessageItem>> selected;
    // Only message rows flagged as selected while editing are collected, in table order.
    for (const auto& m : messageArray)
        if (m && m->categoryType() == KLMessageCategoryMessage && m->isSelectedWhenEditing()) selected.push_back(m);
    return selected;
}

// ---------------------------------------------------------------------------------------
// Scrolling

bool DVMT_TableViewController::scrollToBottomAnimated(bool animated) {
    auto& table = messageTableView();
    // The result is true even when nothing scrolled: scrolling not allowed, no table, no section
    // or zero rows.
    if (!shouldAllowScroll() || !table || table->numberOfSections() < 1) return true;
    const int64_t rows = table->numberOfRowsInSection(0);
    if (rows > 0) table->scrollToRow({0, rows - 1}, ui::TableViewScrollPosition::Bottom, animated);
    return true;
}

void DVMT_TableViewController::scrollToRowAtIndexPathAtScrollPositionAnimated(const ui::IndexPath& indexPath,
                                                                             ui::TableViewScrollPosition position,
                                                                             bool animated) {
    auto& table = messageTableView();
    // The section and row are checked against what the table holds, so scrollToRow is never asked
    // for a path the table lacks.
    if (!shouldAllowScroll() || !table || table->numberOfSections() <= indexPath.section) return;
    if (indexPath.row < 0 || indexPath.row >= table->numberOfRowsInSection(indexPath.section)) return;
    table->scrollToRow(indexPath, position, animated);
}

void DVMT_TableViewController::configCouldPullDown(bool couldPullDown) {
    // Records that no older messages remain and removes whatever table header was set.
    isNoMoreChatMsg = !couldPullDown;
    if (auto& table = messageTableView()) table->setTableHeaderView(nullptr);
}

// ---------------------------------------------------------------------------------------
// Reads

void DVMT_TableViewController::startRecordReadAction() {
    // From here on, cellForRow marks rows read as they are built, and rows already on screen are
    // read now.
    isNeedRecordRead = true;
    readVisibleCells();
}

void DVMT_TableViewController::readVisibleCells() {
    auto& table = messageTableView();
    // Reads are recorded only for chat type 1.
    if (chatType() != 1 || !table) return;
    for (const auto& path : table->indexPathsForVisibleRows()) {
        if (path.section != 0) continue;
        auto m = rowAt(path.row);
        // Own messages, messages already read and voice messages are skipped, so a voice message
        // is not marked read by being seen.
        if (!m || m->categoryType() != KLMessageCategoryMessage || m->isRead() || m->isMyMsg() ||
            m->msgType() == KLMessageTypeVoice)
            continue;
        // The read is set locally before insertMessageForReadStatus gets the record.
        m->setIsRead(true);
        insertMessageForReadStatus(m);
    }
}

// ---------------------------------------------------------------------------------------
// Deferred reload and the unused queue helpers

void DVMT_TableViewController::reloadMyTabel() {
    // Coalesces reloads: while one is pending, further calls do nothing, so three calls within
    // kDeferredReloadDelay make one reload.
    if (isReloadMyTabel_) return;
    isReloadMyTabel_ = true;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    delayedCalls().perform(kCallDeferredReload, kDeferredReloadDelay, [this, weak] {
        // The weak check keeps the delayed step from running on a controller that is already gone.
        if (weak.lock()) reloadTableForFreshHead();
    });
}

void DVMT_TableViewController::reloadTableForFreshHead() {
    if (auto& table = messageTableView()) table->reloadData();
    // Clearing the flag only after the reload lets the next request schedule a new one.
    isReloadMyTabel_ = false;
}

// Expects messageArray to be shrunk already. For example, 8 rows left after removing 2 while the
// table shows 10 is a delete; any other count reloads. The second argument is ignored.
void DVMT_TableViewController::deleteRowsAtIndexPathsAndWaitForAnimationDoneIsSend(
    const std::vector<ui::IndexPath>& indexPaths, const std::string&) {
    auto& table = messageTableView();
    if (!table) return;
    const int64_t now = static_cast<int64_t>(messageArray.size());
    if (table->numberOfSections() == 1 &&
        table->numberOfRowsInSection(0) == now + static_cast<int64_t>(indexPaths.size()))
        table->deleteRows(indexPaths, ui::TableViewRowAnimation::None);
    else
        table->reloadData();
}

void DVMT_TableViewController::exChangeMessageDataSourceQueue(std::function<void()> block) {
    // Runs the block asynchronously on the default-priority global queue; a null block is ignored.
    if (block) fnd::globalQueue(fnd::QueuePriority::Default).async(std::move(block));
}

void DVMT_TableViewController::exMainQueue(std::function<void()> block) {
    // Runs the block asynchronously on the main queue; a null block is ignored.
    if (block) fnd::mainQueue().async(std::move(block));
}

// ---------------------------------------------------------------------------------------
// Table data source and delegate

int64_t DVMT_TableViewController::numberOfRows(ui::TableView& tableView, int64_t) {
    // Any table other than the message table is treated as the chat list.
    if (&tableView == messageTableView().get()) return static_cast<int64_t>(messageArray.size());
    return static_cast<int64_t>(chatlistArray.size());
}

std::shared_ptr<ui::TableViewCell> DVMT_TableViewController::cellForRow(ui::TableView& tableView,
                                                                        const ui::IndexPath& indexPath) {
    if (&tableView != messageTableView().get()) {
        auto cell = std::dynamic_pointer_cast<DVRecentContactCell>(
            tableView.dequeueReusableCell(kChatListCellIdentifier, indexPath));
        if (!cell) cell = DVRecentContactCell::loadFromNib();
        // The cell is configured only for rows inside chatlistArray.
        if (indexPath.row >= 0 && indexPath.row < static_cast<int64_t>(chatlistArray.size()))
            cell->configWithUser(chatlistArray[static_cast<size_t>(indexPath.row)]);
        return cell;
    }
    auto message = rowAt(indexPath.row);
    // A missing record still gets a blank cell, because the table needs one for every row it
    // counts.
    if (!message) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    const auto kind = message->categoryType();
    // Date rows use the time cell and notice rows use the red-packet cell, each under its own
    // reuse identifier.
    if (kind == KLMessageCategoryDate || kind == KLMessageCategoryNotice) {
        const std::string identifier = kind == KLMessageCategoryDate ? kTimeCellIdentifier : kNoticeCellIdentifier;
        auto cell = std::dynamic_pointer_cast<DVOtherBaseMessageCell>(tableView.dequeueReusableCell(identifier));
        if (!cell) {
            if (kind == KLMessageCategoryDate)
                cell = std::make_shared<DVOtherMessageOfTimeCell>(ui::TableViewCellStyle::Default, identifier);
            else
                cell = std::make_shared<DVOtherMessageOfRedPacketCell>(ui::TableViewCellStyle::Default, identifier);
        }
        cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(message, chatType(), isEditingState,
                                                                  isChatBackgroundSkinEnable);
        return cell;
    }
    // While read recording is on, building the cell of a received, unread, non-voice message in
    // chat type 1 records its read; this does not set isRead itself.
    if (chatType() == 1 && isNeedRecordRead && !message->isMyMsg() && !message->isRead() &&
        message->msgType() != KLMessageTypeVoice)
        readMessageIndex(message, indexPath);
    auto cell = DVTableViewCellUtility::dequeueReusableDVMessageCellWithMessageForIndexPathTableView(*message, indexPath,
                                                                                                   tableView);
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(message, indexPath, chatType(), isEditingState);
    cell->setGestureDelegate(DVMessageCellGestureManager::sharedManager());
    // A voice cell starts loading its audio if needed and matches its play state to the player's
    // current ID; with no current ID the cell's state is left as it was.
    if (auto voice = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(cell)) {
        const auto& bound = voice->message();
        if (bound && !bound->audioLoaded()) KLChatLoadManager::shared().loadAudioMessage(bound);
        const auto current = KLAudioPlayer::audioPlayerCurrentID();
        if (current && !current->empty()) {
            if (bound && bound->guid() && !bound->guid()->empty() && *bound->guid() == *current)
                voice->startPlayAudio();
            else
                voice->stopPlayAudio();
        }
    }
    return cell;
}

std::optional<double> DVMT_TableViewController::heightForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Chat-list rows have a fixed height; a missing message row gets height 0.
    if (&tableView != messageTableView().get()) return kChatListRowHeight;
    auto message = rowAt(indexPath.row);
    if (!message) return 0.0;
    return DVTableViewCellUtility::heightForRowWithMessageChatType(*message, chatType());
}

std::optional<double> DVMT_TableViewController::heightForHeader(ui::TableView& tableView, int64_t) {
    // Only the chat list has a header, and only while there is a chat user.
    if (&tableView == messageTableView().get()) return 0.0;
    return chatUser ? kChatListRowHeight : 0.0;
}

std::shared_ptr<ui::View> DVMT_TableViewController::viewForHeader(ui::TableView& tableView, int64_t) {
    if (&tableView == messageTableView().get() || !chatUser) return nullptr;
    auto header = DVRecentContactCell::loadFromNib();
    // The header shows the current conversation's chat-list item, looked up by the user's groupId,
    // with the unread badge and number hidden.
    header->configWithUser(KLChatListDBHelper::selectChatListItemWithContactId(chatUser->groupId()));
    if (auto badge = header->numberBackgroudView()) badge->setHidden(true);
    if (header->numL()) header->numL()->setHidden(true);
    header->contentView()->setBackgroundColor(UIColor::commonBackgroundColor());
    if (auto place = header->mPlaceView()) place->setImage(gfx::Image::named(kChatListHeaderPlaceImage));
    header->setIsHeaderView(true);
    return header;
}

void DVMT_TableViewController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (&tableView != messageTableView().get()) {
        // A chat-list tap is passed on to the table delegate, when one is set.
        if (auto d = mt_TableViewControllerDelegate()) d->didSelectChatlist(indexPath);
        return;
    }
    // Any tap on the message table first closes the keyboard or panel.
    resetInputView();
    if (!isEditingState) return;
    auto cell = std::dynamic_pointer_cast<DVBaseMessageCell>(tableView.cellForRow(indexPath));
    auto message = rowAt(indexPath.row);
    if (!cell || !message || !message->isEnableSelected()) return;
    // Selection toggles only while editing, for a selectable message whose check box is visible.
    if (!cell->checkBoxImageView() || cell->checkBoxImageView()->isHidden()) return;
    message->setIsSelectedWhenEditing(!message->isSelectedWhenEditing());
    // mSelectedMsgArray gains a message only if it is missing and loses it only if present, so it
    // never holds duplicates.
    auto at = std::find(mSelectedMsgArray.begin(), mSelectedMsgArray.end(), message);
    if (message->isSelectedWhenEditing()) {
        if (at == mSelectedMsgArray.end()) mSelectedMsgArray.push_back(message);
    } else if (at != mSelectedMsgArray.end()) {
        mSelectedMsgArray.erase(at);
    }
    if (mSelectedMsgArray.empty()) configEditBtnsState(true);
    cell->configEditSelectViewState(message->isSelectedWhenEditing());
}

// ---------------------------------------------------------------------------------------
// Scroll callbacks

void DVMT_TableViewController::scrollViewWillBeginDragging(ui::ScrollView& s) {
    DVMT_InputBarController::scrollViewWillBeginDragging(s);
    if (&s == messageTableView().get()) {
        // A new drag disarms the end-of-drag permission and marks the user as dragging; both feed
        // the pull check in scrollViewDidScroll.
        isShouldScrollToFirstResponder_ = false;
        isUserDragging_ = true;
    }
    // Starting to drag anything of the screen closes the keyboard or panel.
    resetInputView();
}

void DVMT_TableViewController::scrollViewWillEndDragging(ui::ScrollView& s, gfx::Point velocity,
                                                         gfx::Point& targetContentOffset) {
    DVMT_InputBarController::scrollViewWillEndDragging(s, velocity, targetContentOffset);
    // The finger has lifted, but deceleration may still move the table.
    if (&s == messageTableView().get()) isUserDragging_ = false;
}

void DVMT_TableViewController::scrollViewDidEndDragging(ui::ScrollView& s, bool willDecelerate) {
    DVMT_InputBarController::scrollViewDidEndDragging(s, willDecelerate);
    // A drag that ended further down the content than start_y lets the pull check keep counting
    // while the table decelerates.
    if (&s == messageTableView().get() && s.contentOffset().y > start_y) isShouldScrollToFirstResponder_ = true;
}

// When deceleration ends on the message table, all three pull flags reset, so every pull needs a
// new drag.
void DVMT_TableViewController::scrollViewDidEndDecelerating(ui::ScrollView& s) {
    DVMT_InputBarController::scrollViewDidEndDecelerating(s);
    if (&s != messageTableView().get()) return;
    isShouldScrollToFirstResponder_ = false;
    isUserDragging_ = false;
    isMeetScrollToFirstResponderState_ = false;
}

void DVMT_TableViewController::scrollViewDidScroll(ui::ScrollView& s) {
    DVMT_InputBarController::scrollViewDidScroll(s);
    // The pull check runs only for the message table, only with no panel open, only after the view
    // appeared and never while editing.
    if (&s != messageTableView().get() || textViewInputViewType != 0 || !isViewDidAppear || isEditingState) return;
    const double y = s.contentOffset().y;
    const double C = s.contentSize().height, B = s.bounds().height(), I = s.contentInset().bottom;
    // pastEnd is how far the offset lies beyond the lowest resting offset. For example, with C
    // 2000, B 700 and I 0 the rest is 1300, so y 1360 gives pastEnd 60.
    const double pastEnd = y - (C - B + I);
    auto inBand = [](double v) { return v > kPullBandLow && v < kPullBandHigh; };
    // Passing through the kPullBandLow to kPullBandHigh band, near the top or just past the end,
    // arms the pull until deceleration ends.
    if (inBand(y) || inBand(pastEnd)) isMeetScrollToFirstResponderState_ = true;
    // Content taller than the view needs pastEnd beyond kPullThreshold during a drag or its
    // deceleration; shorter content compares the raw offset instead.
    const bool pulled = C > B ? pastEnd > kPullThreshold && (isShouldScrollToFirstResponder_ || isUserDragging_)
                              : y > kPullThreshold;
    if (!pulled || !isMeetScrollToFirstResponderState_) return;
    auto bar = messageInputView();
    if (!bar || !bar->inputTextView() || !bar->inputTextView()->isUserInteractionEnabled()) return;
    // The flag is set before focusing, so the focus change can tell it came from this pull.
    isShouldScrollWithDelegateMethod = true;
    bar->inputTextView()->becomeFirstResponder();
}
