/*
 * The chat screen: it keeps `messageArray`, a list of message rows with date rows mixed in, loads
 * it from the local store, and extends it upwards with older pages. Older pages come from the
 * store off the main thread, keyed by `olderPageKey_`, and come from the server once the store
 * runs out. It also reports read messages, follows sends through the send manager's delegate calls
 * matched by guid, and builds a navigation bar with an unread badge. `generation_` rises on each
 * reload of the conversation, so any store or server page that returns afterwards is dropped and
 * counted in `droppedPages_`. Before `viewDidLoad`, `configCurrentChatViewControllerChatType` only
 * records the target; after it, each call tears down the old conversation and builds the new one.
 */
#include "DVMT_BaseChatController.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "DVBaseMessageCell.h"
#include "DVEmojiDataManager.h"
#include "DVEmojiMenuView.h"
#include "DVMessageCellGestureManager.h"
#include "DVMessageInputView.h"
#include "DVAttributedTextView.h"
#include "DVMoreMenuView.h"
#include "DVNameUtility.h"
#include "DVReceivedFilesVC.h"
#include "KLAccountManager.h"
#include "KLAudioPlayer.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLChatLoadManager.h"
#include "KLContactItem.h"
#include "KLControllerPushHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageParserManager.h"
#include "KLUdpNetwork.h"
#include "KLVoiceTranslateManager.h"
#include "UIColor+Theme.h"
#include "foundation/Json.h"
#include "foundation/MainThread.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "ui/ImageCache.h"
#include "foundation/UserDefaults.h"
#include "kits/KLPhotoKit.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/BarItems.h"
#include "ui/EditMenu.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using MessagePtr = std::shared_ptr<KLMessageItem>;

// Separates real message and notice rows from date rows and other categories, so anchors and read
// reports look only at messages.
bool isMessageOrNotice(const KLMessageItem& m) {
    return m.categoryType() == KLMessageCategoryMessage || m.categoryType() == KLMessageCategoryNotice;
}

// A missing contact maps to conversation 0; otherwise the group id is narrowed to 32 bits for the
// store queries.
int32_t conversationOf(const std::shared_ptr<KLContactProtocol>& contact) {
    return contact ? static_cast<int32_t>(contact->groupId()) : 0;
}

// Checks the file path first, passing an error code so that a filesystem error counts as "not
// there" instead of throwing. Failing that, it accepts a photo library asset found by the local
// identifier. An empty path or identifier counts as absent.
bool fileStillThere(const KLMessageItem& m) {
    std::error_code ec;
    if (auto path = m.filepath(); path && !path->empty() && std::filesystem::is_regular_file(*path, ec)) return true;
    const auto& id = m.localIdentifier();
    return id && !id->empty() && KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(*id) != nullptr;
}

}  // namespace

// Starting with `isFirstLoad` set makes a configure call made before the view loads store the
// target only.
DVMT_BaseChatController::DVMT_BaseChatController() { isFirstLoad = true; }

DVMT_BaseChatController::~DVMT_BaseChatController() {
    // The screen owns views: its last reference must go on the main thread (see the send
    // manager's reports).
    fnd::assertMainThread("DVMT_BaseChatController::~DVMT_BaseChatController");
    // The observers are released before anything else, so no notification reaches a half-destroyed
    // screen.
    observers_.clear();
    delayedCalls().cancelAll();
    auto& manager = DVSendMessageManager::shared();
    // The manager's delegate is cleared only while it is still this screen; a newer screen that
    // registered itself keeps its registration.
    if (auto d = manager.sendCommonMessageDelegate(); d && d.get() == static_cast<DVSendMessageManagerDelegate*>(this))
        manager.setSendCommonMessageDelegate({});
    // The hook is a callable that may be empty; it is called only when set.
    if (auto& stop = stopAudioHook()) stop();
    if (voiceTranslateManager_) voiceTranslateManager_->clearManager();
}

// Relies on the screen being owned by a shared pointer, since `shared_from_this` has no owner to
// share otherwise; the result is downcast from the responder base without a check.
std::shared_ptr<DVMT_BaseChatController> DVMT_BaseChatController::self() {
    return std::static_pointer_cast<DVMT_BaseChatController>(shared_from_this());
}

// On the main thread the work runs at once. From any other thread it is posted to the main run
// loop and runs only if the screen still exists when the post is served. This matters because
// callers capture `this`.
void DVMT_BaseChatController::onMain(std::function<void()> work) {
    if (fnd::isMainThread()) {
        work();
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, work = std::move(work)] {
        if (weak.lock()) work();
    });
}

// ---------------------------------------------------------------------------------------
// Targeting and set-up

void DVMT_BaseChatController::configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact,
                                                                     int64_t chatType) {
    // First call, made before the view loads: `viewDidLoad` will run `configData` itself, so only
    // the target and type are stored here.
    if (isFirstLoad) {
        // A new screen opens with the keyboard, not the hold-to-talk panel.
        isShowVoiceDefalut = false;
        chatUser = std::move(contact);
        setChatType(chatType);
        return;
    }
    // Counts conversation switches made on a loaded screen.
    ++switches_;
    // The old state goes first, while `chatUser` still names the old contact. Saving the draft and
    // reporting reads after the assignment would file them under the new conversation.
    removeOldState();
    removeOldData();
    if (emojiDataManager_) emojiDataManager_->updateRecentEmoji();
    chatUser = std::move(contact);
    setChatType(chatType);
    // `configData` rebuilds everything for the new contact, then the new conversation is reported
    // as read.
    configData();
    readMessageWithUidChatTypeIsMainThread(currentUserID(), this->chatType(), false);
}

// Tears down the old conversation: stops audio, discards the translate manager, hides the banners,
// saves the draft and reports reads, all for the contact still in `chatUser`.
void DVMT_BaseChatController::removeOldState() {
    if (auto& stop = stopAudioHook()) stop();
    if (voiceTranslateManager_) {
        voiceTranslateManager_->clearManager();
        voiceTranslateManager_.reset();
    }
    hideChatReminderView();
    hideNoMsgLabel();
    saveDraftMessageIsBackGround(true, false);
    readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), false);
    readChatUserAllMessage();
}

// Resets the screen's own controls for a new conversation. The observers dropped here are added
// again by `registerNotificationCenter` inside `configData`.
void DVMT_BaseChatController::removeOldData() {
    if (auto& stop = stopAudioHook()) stop();
    if (voiceTranslateManager_) {
        voiceTranslateManager_->clearManager();
        voiceTranslateManager_.reset();
    }
    configCouldPullDown(true);
    resetInputView();
    observers_.clear();
}

void DVMT_BaseChatController::viewDidLoad() {
    DVMT_TableViewController::viewDidLoad();
    // From here on, a configure call takes the full switch path.
    isFirstLoad = false;
    auto me = self();
    setMt_InputBarControllerDelegate(me);
    setMt_TableViewControllerDelegate(me);
    setMt_ScrollVCViewDelegate(me);
    // The emoji manager is a process-wide singleton held by plain pointer; it is not owned by the
    // screen.
    emojiDataManager_ = &DVEmojiDataManager::sharedEmojiManager();
    configData();
    readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), false);
    const int32_t uid = KLAccountManager::currentUid();
    std::weak_ptr<DVMT_BaseChatController> weak = me;
    // The emoji groups come back through a callback that checks the weak reference first. The last
    // argument is the screen as a type-erased weak token.
    emojiDataManager_->emojiGroupDataByUserIDChatTypeComplete(
        std::to_string(uid), chatType(),
        [weak](const DVEmojiGroupList& groups) {
            auto screen = weak.lock();
            if (!screen) return;
            if (auto panel = screen->emojiMenuView()) panel->setEmojiGroupData(groups);
        },
        std::weak_ptr<const void>(std::static_pointer_cast<const void>(me)));
    configMenuCtlItems();
}

// Order matters here. The send delegate is registered first, so sends made during set-up report to
// this screen. The nav bar reads the unread count before the messages are loaded. A draft is
// restored only when the chat list row has `remindState` 1 and non-empty content.
void DVMT_BaseChatController::configData() {
    reConfigMessageDelegate();
    configNavigationItem();
    if (emojiDataManager_) {
        emojiDataManager_->configMoreMenuViewDataSourceIsStaff(chatType(), false);
        if (moreMenuView()) moreMenuView()->setDataSource(emojiDataManager_->moreMenuDataSource());
    }
    initMessageData();
    initChatlistData();
    if (auto row = KLChatListDBHelper::selectChatListItemWithContactId(chatUser ? chatUser->groupId() : 0);
        row && row->remindState() == 1 && row->content() && !row->content()->empty()) {
        if (auto bar = messageInputView(); bar && bar->inputTextView()) {
            bar->inputTextView()->setText(*row->content());
            // Calling `textViewDidChange` by hand lets the bar update as if the draft had been
            // typed.
            bar->textViewDidChange(*bar->inputTextView());
        }
    }
    auto& gestures = DVMessageCellGestureManager::sharedManager();
    // The shared gesture manager is pointed at this screen and contact, so long-press and tap
    // actions act on this conversation.
    gestures->setDelegate(self());
    gestures->setChatUser(chatUser);
    registerNotificationCenter();
    // Read recording starts here only for chat type 1; `viewDidAppear` starts it for every type.
    if (chatType() == 1) startRecordReadAction();
    if (auto bar = messageInputView(); bar && bar->isReplyMessageState()) didTextViewRemoveReplyMessageState();
    refreshInputMenuViewStatus();
}

void DVMT_BaseChatController::reConfigMessageDelegate() {
    // Registers weakly, so the manager never keeps the screen alive; the destructor compares
    // against this pointer.
    DVSendMessageManager::shared().setSendCommonMessageDelegate(
        std::weak_ptr<DVSendMessageManagerDelegate>(std::static_pointer_cast<DVSendMessageManagerDelegate>(self())));
}

void DVMT_BaseChatController::registerNotificationCenter() {
    // Clearing first keeps repeated calls from stacking duplicate observers.
    observers_.clear();
    addForeBackgroundChangeNoti();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    // `on` captures the centre and the weak reference by reference. It is only called within this
    // method, so those references stay valid. Each handler reaches the screen through the weak
    // reference and does nothing once it is gone.
    auto on = [&](const char* name, std::function<void(DVMT_BaseChatController&, const fnd::Notification&)> handler) {
        observers_.push_back(center.addObserver(name, [weak, handler](const fnd::Notification& n) {
            if (auto screen = weak.lock()) handler(*screen, n);
        }));
    };
    on(KLMessageCenterDidReceivedMessageNoti, [](auto& s, const auto& n) { s.receivedNewMessageNoti(n); });
    on(DVNotificationRevokeMessage, [](auto& s, const auto& n) { s.revokeMsg(n); });
    on(DVNotificationVoiceDownloadFinish, [](auto& s, const auto& n) { s.updateTheVoice(n); });
    // Entering the background and resigning active both lead to the same read report.
    on(ui::kApplicationDidEnterBackgroundNotification, [](auto& s, const auto&) { s.didEnterBackgroundAndReadMessage(); });
    on(ui::kApplicationWillResignActiveNotification, [](auto& s, const auto&) { s.didEnterBackgroundAndReadMessage(); });
    on(ui::kApplicationWillTerminateNotification, [](auto& s, const auto&) { s.applicationWillTerminate(); });
    on(kDVFinishDownloadToReloadDataNotification, [](auto& s, const auto&) { s.reloadMyTabel(); });
    on(kKLMessageCenterDidMessageReadNotification, [](auto& s, const auto&) { s.didMessageUnReadCountChanged(); });
    on(ui::kApplicationDidReceiveMemoryWarningNotification, [](auto& s, const auto&) { s.didReceiveMemoryWarning(); });
}

void DVMT_BaseChatController::didReceiveMemoryWarning() { ui::ImageCache::shared().clearMemory(); }

// ---------------------------------------------------------------------------------------
// Pages

std::vector<MessagePtr> DVMT_BaseChatController::withDateRows(const std::vector<MessagePtr>& rows) {
    // Expects rows oldest first. It puts a date row before the first message and before each
    // message whose time is at least `kDateRowGap` after the previous one. With gap G and times t,
    // t+G-1, t+2G-1, that gives a date row before the first and third messages only. Reserving
    // twice the input covers at most one date row per message.
    std::vector<MessagePtr> out;
    out.reserve(rows.size() * 2);
    MessagePtr previous;
    for (const auto& m : rows) {
        if (!previous || static_cast<double>(m->msgTime()) - static_cast<double>(previous->msgTime()) >= kDateRowGap)
            out.push_back(KLMessageItem::factoryDateMessageWithDate(m->msgTime()));
        out.push_back(m);
        previous = m;
    }
    return out;
}

void DVMT_BaseChatController::initMessageData() {
    // Raising the generation marks every store or server page still in flight as stale.
    ++generation_;
    // A load of the previous conversation still under way ends here; its result is dropped.
    if (isLoading) hideFreshView();
    isFirstLoadData = true;
    isShouldRunToBottom = true;
    noRunBottomMessageNumber = 0;
    mCurrenMsgNum = 0;
    localNotExistMsg = false;
    isPersonMessageFreshed = false;
    allUnreadMessage.clear();
    const int32_t chatId = conversationOf(chatUser);
    // Unviewed messages are refetched for the new conversation; a failed query yields an empty
    // list instead of an error.
    allUnreadMessage = KLMessageDBHelper::selectUnViewMessageListWithChatId(chatId).value_or(KLMessageList());
    auto unsent = KLMessageDBHelper::selectUnSuccessMessageListWithChatId(chatId).value_or(KLMessageList());
    mCurrenMsgNum = static_cast<int64_t>(unsent.size());
    auto page = KLMessageDBHelper::selectSentMessagePageWithChatId(chatId, std::nullopt).value_or(KLMessageList());
    // The key for the next older page is taken from this first page, so pulling down continues
    // exactly where it ends.
    olderPageKey_ = KLMessageDBHelper::pageKeyAfter(page, std::nullopt);
    // Unsent rows come before the first sent page. Both go through `insertDateMessage`, not
    // `withDateRows`.
    std::vector<MessagePtr> newestFirst(unsent.begin(), unsent.end());
    newestFirst.insert(newestFirst.end(), page.begin(), page.end());
    auto rows = insertDateMessage(newestFirst);
    {
        std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
        messageArray = std::move(rows);
    }
    // `mCurrenMsgNum` ends as unsent plus sent rows loaded, for example 2 unsent and a page of 20
    // gives 22.
    mCurrenMsgNum += static_cast<int64_t>(page.size());
    if (auto table = messageTableView()) table->reloadData();
    scrollToBottomAnimated(false);
}

void DVMT_BaseChatController::prependOlderRows(const std::vector<MessagePtr>& olderFirst) {
    // Expects rows oldest first. Date rows are computed within the block only, so no date row is
    // added between its last row and the first existing one.
    auto block = withDateRows(olderFirst);
    std::vector<MessagePtr> merged;
    merged.reserve(block.size() + messageArray.size());
    merged.insert(merged.end(), block.begin(), block.end());
    merged.insert(merged.end(), messageArray.begin(), messageArray.end());
    std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
    messageArray = std::move(merged);
}

bool DVMT_BaseChatController::freshMoreMessages() {
    // Once the local store has nothing older, chat types other than 2 ask the server instead. The
    // result is always `true`.
    if (localNotExistMsg) {
        if (chatType() != 2) freshMorePersonalMessage();
        return true;
    }
    // The generation and conversation are captured now, so a page that returns after a switch can
    // be recognised as stale.
    const uint64_t generation = generation_;
    const int32_t chatId = conversationOf(chatUser);
    // The page is read from the place of the oldest stored row read so far, not from a
    // count of rows: the parser stores a received row before it announces it, so a count
    // taken here may already be one short, and a page read by it would repeat a row and
    // skip another.
    const auto from = olderPageKey_;
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    // The store is read off the main thread; the key and the rows change on the main
    // queue only, and only for the conversation the page was asked for.
    fnd::globalQueue().async([weak, generation, chatId, from] {
        auto page = KLMessageDBHelper::selectSentMessagePageWithChatId(chatId, from).value_or(KLMessageList());
        auto next = KLMessageDBHelper::pageKeyAfter(page, from);
        // Reversing turns the store's page into oldest-first order, and its date rows are computed
        // on the background queue.
        std::vector<MessagePtr> olderFirst(page.rbegin(), page.rend());
        auto block = withDateRows(olderFirst);
        fnd::RunLoop::main().post(
            [weak, generation, page = std::move(page), next = std::move(next), block = std::move(block)]() mutable {
                auto screen = weak.lock();
                if (!screen) return;
                // Stale pages are counted, not merged.
                if (screen->generation_ != generation) {
                    ++screen->droppedPages_;
                    return;
                }
                screen->mergeOlderPage(std::move(page), std::move(next), std::move(block));
            });
    });
    return true;
}

void DVMT_BaseChatController::mergeOlderPage(KLMessageList page, std::optional<KLMessagePageKey> next,
                                             std::vector<MessagePtr> block) {
    // An empty page marks the store as exhausted. Chat type 2 just ends the refresh; other types
    // continue from the server.
    if (page.empty()) {
        localNotExistMsg = true;
        if (chatType() != 2) freshMorePersonalMessage();
        else hideFreshView();
        return;
    }
    // The key advances before duplicates are removed, so the repeated pull at `page.empty()` reads
    // further back instead of rereading the same page.
    olderPageKey_ = std::move(next);
    // A row shown since the read began (announced after it was stored, or an old message
    // that arrived late) is not shown twice.
    std::unordered_set<std::string> shown;
    // Builds the set of guids already on screen, skipping date rows.
    for (const auto& m : messageArray)
        if (m->categoryType() != KLMessageCategoryDate && m->guid()) shown.insert(*m->guid());
    const auto isShown = [&](const MessagePtr& m) { return m->guid() && shown.count(*m->guid()); };
    if (std::any_of(page.begin(), page.end(), isShown)) {
        page.erase(std::remove_if(page.begin(), page.end(), isShown), page.end());
        // Every row of the page was shown: the next one, within the same pull.
        if (page.empty()) {
            freshMoreMessages();
            return;
        }
        // With rows removed, the date rows are computed again from the remaining ones, oldest
        // first.
        block = withDateRows(std::vector<MessagePtr>(page.rbegin(), page.rend()));
    }
    // Only rows actually added are counted.
    mCurrenMsgNum += static_cast<int64_t>(page.size());
    std::vector<MessagePtr> merged = std::move(block);
    merged.insert(merged.end(), messageArray.begin(), messageArray.end());
    {
        std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
        messageArray = std::move(merged);
    }
    // `false` is always passed here, unlike `applyHistoryReply`, which passes whether the list was
    // empty.
    getMoreMsgDoneWithNeedRemeberContentOffset(false);
}

// Before any server page, the anchor is the smallest positive message id. Unsent rows with id 0
// are skipped, so ids 0, 57 and 42 give 42. After a server page, it is the id of the topmost
// message or notice row. An empty list gives 0.
int64_t DVMT_BaseChatController::historyAnchor() {
    std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
    if (messageArray.empty()) return 0;
    if (isPersonMessageFreshed) {
        for (const auto& m : messageArray)
            if (isMessageOrNotice(*m)) return m->msgid();
        return 0;
    }
    int64_t smallest = 0;
    for (const auto& m : messageArray) {
        if (!isMessageOrNotice(*m) || m->msgid() <= 0) continue;
        if (smallest == 0 || m->msgid() < smallest) smallest = m->msgid();
    }
    return smallest;
}

void DVMT_BaseChatController::freshMorePersonalMessage() {
    const int64_t anchor = historyAnchor();
    // Every parameter goes as a string; the source is the contact's group id, or 0 without a
    // contact.
    const fnd::Json params = {{"srcid", std::to_string(chatUser ? chatUser->groupId() : 0)},
                              {"code", "5"},
                              {"msgid", std::to_string(anchor)},
                              {"num", std::to_string(kHistoryPageSize)}};
    // As with store pages, the generation lets a reply for a previous conversation be dropped.
    const uint64_t generation = generation_;
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
        kHistoryInterface, params,
        [weak, generation](uint64_t state, int32_t, const std::string&, const fnd::Json& data) {
            if (auto screen = weak.lock()) screen->applyHistoryReply(generation, state, data);
        });
}

void DVMT_BaseChatController::applyHistoryReply(uint64_t generation, uint64_t state, const fnd::Json& data) {
    if (generation != generation_) {
        ++droppedPages_;
        return;
    }
    // A non-zero state only ends the refresh; the pull can be tried again.
    if (state != 0) {
        hideFreshView();
        return;
    }
    std::vector<MessagePtr> rows;
    if (data.is_array()) {
        for (const auto& element : data) {
            // An element that is not a message in its wire form is skipped, not fatal.
            if (!element.is_object()) continue;
            auto content = element.find("content");
            if (content == element.end() || !content->is_string()) continue;
            // The content field arrives as a JSON string and must parse into an object before the
            // message parser accepts the element.
            fnd::Json parsed = fnd::parseJson(content->get<std::string>());
            if (parsed.is_discarded() || !parsed.is_object()) continue;
            fnd::Json copy = element;
            copy["content"] = std::move(parsed);
            auto m = KLMessageItem::parserOnlineMessage(std::move(copy));
            if (!m) continue;
            // A recalled message comes back as a bare recall: it reads as the sync's does.
            if (m->msgType() == KLMessageTypeRecalled)
                m->setContent(KLLocalizedString(m->fromId() == KLAccountManager::currentUid() ? "你撤回了一条消息"
                                                                                            : "对方撤回了一条消息"));
            rows.push_back(std::move(m));
        }
    }
    // An empty reply switches off pull-down, ends the refresh and shows the no-messages label.
    if (rows.empty()) {
        configCouldPullDown(false);
        getMoreMsgDoneWithNeedRemeberContentOffset(false);
        showNoMsgLabel();
        return;
    }
    // The anchor switches to topmost-row mode before the chat check, so it applies even when the
    // page is rejected next.
    isPersonMessageFreshed = true;
    const int64_t chatId = chatUser ? chatUser->groupId() : 0;
    // One row from another conversation rejects the whole page; nothing is prepended.
    for (const auto& m : rows) {
        if (m->chatId() != chatId) {
            getMoreMsgDoneWithNeedRemeberContentOffset(false);
            return;
        }
    }
    // Whether the list was empty is passed on as the remember-offset flag for the refresh's end.
    const bool wasEmpty = messageArray.empty();
    // Rows are prepended in the order the reply lists them.
    prependOlderRows(rows);
    getMoreMsgDoneWithNeedRemeberContentOffset(wasEmpty);
}

// The chat type argument is unused. With `isMainThread` set, the report is made at once with id 0.
void DVMT_BaseChatController::readMessageWithUidChatTypeIsMainThread(int32_t uid, int64_t, bool isMainThread) {
    if (isMainThread) {
        reqForReadChatUserAllMessage(uid, 0);
        return;
    }
    // The ids are copied here: the rows' fields change on the main thread (a send's reply
    // sets its id), so the other queue never reads a row itself.
    std::vector<int64_t> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(messageArrayLock());
        // Only the last `kReadReportRows` rows are looked at; a shorter list is taken whole.
        const size_t from = messageArray.size() > kReadReportRows ? messageArray.size() - kReadReportRows : 0;
        for (size_t i = from; i < messageArray.size(); ++i)
            if (isMessageOrNotice(*messageArray[i])) ids.push_back(messageArray[i]->msgid());
    }
    fnd::globalQueue().async([uid, ids = std::move(ids)] {
        // The largest copied id is reported, so ids 10, 0, 12 report 12; no ids report 0.
        int64_t largest = 0;
        for (int64_t id : ids) largest = std::max(largest, id);
        reqForReadChatUserAllMessage(uid, largest);
    });
}

// ---------------------------------------------------------------------------------------
// Life cycle

void DVMT_BaseChatController::viewWillAppear(bool animated) {
    DVMT_TableViewController::viewWillAppear(animated);
    // Clears any recording flag left from before the screen was covered.
    isRecordingVoice = false;
}

void DVMT_BaseChatController::viewDidAppear(bool animated) {
    DVMT_TableViewController::viewDidAppear(animated);
    startRecordReadAction();
    auto& gestures = DVMessageCellGestureManager::sharedManager();
    // Another chat screen may have taken the shared gesture manager; it is reclaimed only in that
    // case.
    if (gestures->delegate().get() != static_cast<DVMessageCellGestureManagerDelegate*>(this)) {
        gestures->setDelegate(self());
        gestures->setChatUser(chatUser);
    }
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    // The unread-audio check is posted, so it runs on a later turn of the main loop, after the
    // appearance finishes.
    fnd::RunLoop::main().post([weak] {
        if (auto screen = weak.lock()) screen->calcuteCurrentUnReadTopAudioCell();
    });
}

namespace {
// Whether the screen is still on the navigation stack of the displayed page.
bool onDisplayedStack(const ui::ViewController& screen) {
    // With no displayed controller or no navigation controller, the screen counts as off the
    // stack.
    auto shown = KLControllerPushHelper::getCurrentDisplayCtl();
    auto nav = shown ? shown->navigationController() : nullptr;
    if (!nav) return false;
    for (const auto& vc : nav->viewControllers())
        if (vc.get() == &screen) return true;
    return false;
}
}  // namespace

void DVMT_BaseChatController::viewWillDisappear(bool animated) {
    DVMT_TableViewController::viewWillDisappear(animated);
    // The draft is saved only when the screen is leaving the stack, not when another screen is
    // pushed over it.
    if (!onDisplayedStack(*this)) saveDraftMessageIsBackGround(false, true);
}

void DVMT_BaseChatController::viewDidDisappear(bool animated) {
    DVMT_TableViewController::viewDidDisappear(animated);
    // Read recording stops and reads are reported on every disappearance.
    closeRecordReadAction();
    readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), false);
    // Once off the stack, the screen stops listening and cancels its delayed calls, so a popped
    // screen no longer reacts.
    if (!onDisplayedStack(*this)) {
        observers_.clear();
        delayedCalls().cancelAll();
        readChatUserAllMessage();
    }
}

void DVMT_BaseChatController::didEnterBackgroundAndReadMessage() {
    // Audio stops on every trip to the background.
    if (auto& stop = stopAudioHook()) stop();
    auto nav = navigationController();
    auto top = nav ? nav->topViewController() : nullptr;
    // The read report is made only when the top of this screen's navigation stack is a chat screen
    // of this class or a subclass. That need not be this one.
    if (top && std::dynamic_pointer_cast<DVMT_BaseChatController>(top)) {
        readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), false);
        readChatUserAllMessage();
    }
}

void DVMT_BaseChatController::applicationWillTerminate() {
    // Reported on the calling thread instead of a background queue, as the process is about to
    // end.
    readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), true);
    saveDraftMessageIsBackGround(false, false);
}

// ---------------------------------------------------------------------------------------
// Delegate answers

std::optional<bool> DVMT_BaseChatController::isTranslating() {
    // Without a translate manager the answer is `false`, so the optional always holds a value
    // here.
    return voiceTranslateManager_ ? voiceTranslateManager_->translating() : false;
}

bool DVMT_BaseChatController::chatCtlShouldReconfigMenuItems() {
    configMenuCtlItems();
    return true;
}

bool DVMT_BaseChatController::inputBarClickResentEmojiShow(bool show) {
    // Hiding the recent emoji needs no work.
    if (!show) return true;
    if (emojiDataManager_) emojiDataManager_->updateRecentEmoji();
    auto bar = messageInputView();
    const bool hasText = bar && bar->inputTextView() && !bar->inputTextView()->text().empty();
    // The emoji panel's delete button shows only while the input has text.
    if (auto panel = emojiMenuView()) panel->configEmojiDeleteBtnShow(hasText);
    return true;
}

void DVMT_BaseChatController::configMenuCtlItems() {
    // Each item pairs a localized title with an action name.
    ui::EditMenu::shared().setMenuItems({{KLLocalizedString("换行"), "operationLineFeed:"},
                                         {KLLocalizedString("全屏输入"), "operationFullScreenItem:"}});
}

std::optional<std::shared_ptr<ui::NavigationController>> DVMT_BaseChatController::cellGestureResponseNavigationController() {
    return navigationController();
}
std::optional<std::shared_ptr<ui::TableView>> DVMT_BaseChatController::cellGestureResponseTableView() {
    return messageTableView();
}
// Hands back a copy of the row list, taken without the list's lock.
std::optional<std::vector<MessagePtr>> DVMT_BaseChatController::cellGestureResponseDataSource() { return messageArray; }
std::optional<std::shared_ptr<KLContactProtocol>> DVMT_BaseChatController::cellGestureResponseChatUser() {
    return chatUser;
}
bool DVMT_BaseChatController::cellGestureResetInputStatus() {
    auto bar = messageInputView();
    // Resets the input only while its text view holds the keyboard.
    if (bar && bar->inputTextView() && bar->inputTextView()->isFirstResponder()) resetInputView();
    return true;
}
bool DVMT_BaseChatController::cellGestureClickApplyMessageWithMsgid(int64_t msgid) {
    scrollToMessageWithMsgid(msgid);
    return true;
}

// ---------------------------------------------------------------------------------------
// Sending

bool DVMT_BaseChatController::sendMessageChatType(const MessagePtr& message, int64_t chatType) {
    // A null message is ignored, yet still answered `true`.
    if (!message) return true;
    bool shown = false;
    // A voice message may update a row that is already shown; only when it does not is a new row
    // inserted.
    if (message->msgType() == KLMessageTypeVoice) shown = updateVoiceMessage(message);
    if (!shown) insertOneDataMessageIsSend(message, true);
    readMessageWithUidChatTypeIsMainThread(currentUserID(), this->chatType(), false);
    // Chat type 2 sends as type 2 and every other type as 1.
    DVSendMessageManager::shared().sendMessageSendMessageType(message, chatType == 2 ? 2 : 1);
    mCurrenMsgNum += 1;
    return true;
}

void DVMT_BaseChatController::applyCellProgress(DVBaseMessageCell& cell, double progress) {
    cell.setProgressAnimated(progress, true);
}

void DVMT_BaseChatController::reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(
    uint64_t status, int64_t msgid, int64_t recordId, const std::string& guid, bool shouldUpdateProgress) {
    // The work runs on the main thread, since it changes rows and cells.
    onMain([this, status, msgid, recordId, guid, shouldUpdateProgress] {
        // Searches from the end, where the newest rows are, for the first row with this guid. Rows
        // without a guid are skipped.
        for (size_t i = messageArray.size(); i-- > 0;) {
            const auto& row = messageArray[i];
            if (!row->guid() || row->guid()->empty() || *row->guid() != guid) continue;
            row->setStatus(static_cast<KLMessageStatus>(status));
            row->setMsgid(msgid);
            row->setRecordId(recordId);
            // Only a visible cell is reconfigured; otherwise the row's new fields show when the
            // table next draws it.
            const ui::IndexPath path{0, static_cast<int64_t>(i)};
            auto table = messageTableView();
            auto cell = table ? std::dynamic_pointer_cast<DVBaseMessageCell>(table->cellForRow(path)) : nullptr;
            if (cell) {
                cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(row, path, chatType(), false);
                // A progress of 0.99 shows the cell as almost done without finishing it.
                if (shouldUpdateProgress) applyCellProgress(*cell, 0.99);
            }
            return;
        }
        // A guid not on screen reloads the whole conversation, but only if the store places that
        // message in the current chat.
        auto stored = KLMessageDBHelper::selectMessageWithGuid(guid);
        if (stored && chatUser && stored->chatId() == chatUser->groupId()) initMessageData();
    });
}

void DVMT_BaseChatController::sendMessageBeginSendingIndexIdIsUploading(const std::string& guid, int32_t,
                                                                       bool isUploading) {
    // Marks the row as sending. The near-complete progress appears only when nothing is being
    // uploaded.
    reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(KLMessageStatusSending, 0, 0, guid, !isUploading);
}

void DVMT_BaseChatController::sendMessageFinishWithGuidMsgidRecordIdIndexId(const std::string& guid, int64_t msgid,
                                                                           int64_t recordId, int32_t) {
    reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(KLMessageStatusSent, msgid, recordId, guid, false);
}

void DVMT_BaseChatController::sendMessageFailWithGuidIndexId(const std::string& guid, int32_t) {
    reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(KLMessageStatusFailed, 0, 0, guid, false);
}

void DVMT_BaseChatController::sendMessageUploadingFileProgressGuidIndexId(double progress, const std::string& guid,
                                                                          int32_t) {
    onMain([this, progress, guid] {
        // A copy is iterated, so changes to the list during the loop cannot disturb it. The
        // progress goes to the visible cell only and is not stored on the row.
        const auto rows = messageArray;
        for (size_t i = rows.size(); i-- > 0;) {
            const auto& row = rows[i];
            if (!row->guid() || row->guid()->empty() || *row->guid() != guid) continue;
            auto table = messageTableView();
            auto cell = table ? std::dynamic_pointer_cast<DVBaseMessageCell>(table->cellForRow({0, static_cast<int64_t>(i)}))
                              : nullptr;
            if (cell) applyCellProgress(*cell, progress);
            return;
        }
    });
}

bool DVMT_BaseChatController::cellGetureClickResendMessage(const MessagePtr& message) {
    // A message without a guid cannot be matched to its row, so it is ignored.
    if (!message || !message->guid() || message->guid()->empty()) return true;
    const bool needsFile = message->msgType() == KLMessageTypeImage || message->msgType() == KLMessageTypeShortVideo;
    // A path that is set but names no file any more cannot be sent again either.
    if (needsFile && !fileStillThere(*message)) {
        auto alert = ui::AlertController::create(KLLocalizedString(kResendFileGoneText), "", ui::AlertStyle::Alert);
        alert->addAction(ui::AlertAction::create(KLLocalizedString("确定"), ui::AlertActionStyle::Default));
        present(alert, true);
        return true;
    }
    // The queued status is written to the store and to the row before sending. The chat type is
    // passed as it stands, with no mapping to 1 or 2.
    KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusQueued, message->guid());
    reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(KLMessageStatusQueued, 0, 0, *message->guid(),
                                                                         false);
    DVSendMessageManager::shared().sendMessageSendMessageType(message, static_cast<uint64_t>(chatType()));
    return true;
}

bool DVMT_BaseChatController::cellGetureClickCancelMessage(const MessagePtr& message) {
    // Only a short video that is not yet sent can be cancelled, and only one with a guid.
    if (!message || message->msgType() != KLMessageTypeShortVideo || message->status() == KLMessageStatusSent) return true;
    if (!message->guid() || message->guid()->empty()) return true;
    // The upload under way cannot be withdrawn: it goes on, and its row keeps its status.
    if (!DVSendMessageManager::shared().deleteSendMessageWithGuid(*message->guid())) return true;
    // Once the manager drops the send, the message is marked failed in the store and on screen.
    KLMessageDBHelper::updateMessageStatusGuid(KLMessageStatusFailed, message->guid());
    reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(KLMessageStatusFailed, 0, 0, *message->guid(),
                                                                         false);
    return true;
}

// ---------------------------------------------------------------------------------------
// Navigation bar

void DVMT_BaseChatController::configNavigationItem() {
    // Counts nav bar rebuilds; each rebuild creates new title, badge and earpiece views.
    ++navigationBuilds_;
    const double W = ui::Screen::main().bounds().width();
    const int32_t unread = KLChatListDBHelper::selectUnReadMessageCountWithContactId(conversationOf(chatUser));
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    auto goBack = [weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->back();
    };

    auto backButton = ui::Button::create(ui::ButtonType::Custom, {0, 0, 40, 44});
    backButton->setImage(gfx::Image::named("icon_nav_back_normal"));
    backButton->setImage(gfx::Image::named("icon_nav_back_high"), ui::ControlStateHighlighted);
    backButton->addTarget(goBack, ui::TouchUpInside);
    // The title area is the screen width less 150 without a badge, for example 240 on a 390-wide
    // screen, and a fixed 180 with one.
    double T = W - 150;
    backBadge_.reset();
    if (unread < 1) {
        navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(backButton));
    } else {
        auto container = std::make_shared<ui::View>(gfx::Rect{0, 0, 85, 44});
        container->setBackgroundColor(gfx::Color::clear());
        container->addSubview(backButton);
        // Badge width grows with digits: 1–9 gives 22, 10–99 gives 30, anything above gives 42
        // with the text capped at "99＋". So 7 unread shows "7" in a 22-wide badge.
        const double badgeWidth = unread <= 9 ? 22 : unread <= 99 ? 30 : 42;
        backBadge_ = std::make_shared<ui::Label>();
        backBadge_->setFrame({kBadgeLeft, kBadgeTop, badgeWidth, kBadgeHeight});
        backBadge_->setText(unread > 99 ? std::string("99＋") : std::to_string(unread));
        backBadge_->setTextAlignment(gfx::TextAlignment::Center);
        backBadge_->setTextColor(UIColor::textBlackColor());
        backBadge_->setFont(gfx::Font::systemFont(14));
        backBadge_->setBackgroundColor(gfx::Color::fromHex("E1E1E1").value_or(gfx::Color::white()));
        backBadge_->setClipsToBounds(true);
        backBadge_->setBorderColor(gfx::Color::clear());
        backBadge_->setBorderWidth(0.5);
        backBadge_->setCornerRadius(kBadgeHeight / 2);
        backBadge_->setUserInteractionEnabled(true);
        // The badge has its own tap handler, so tapping the count also goes back.
        backBadge_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
            if (auto screen = weak.lock()) screen->back();
        }));
        container->addSubview(backBadge_);
        navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withCustomView(container));
        T = 180;
    }
    // Stored for `configNavigationView`, which falls back to it when the label has no superview.
    titleAreaWidth_ = T;

    auto titleView = std::make_shared<ui::View>(gfx::Rect{0, 0, T, 44});
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTextColor(UIColor::textBlackColor());
    titleLabel_->setFont(gfx::Font::systemFont(18));
    titleView->addSubview(titleLabel_);
    navEarpieceModeBtn_ = ui::Button::create(ui::ButtonType::Custom);
    navEarpieceModeBtn_->setExclusiveTouch(true);
    navEarpieceModeBtn_->setImage(gfx::Image::named("icon_nav_hearing_normal"));
    navEarpieceModeBtn_->setImage(gfx::Image::named("icon_nav_hearing_pressed"), ui::ControlStateHighlighted);
    navEarpieceModeBtn_->setHidden(true);
    titleView->addSubview(navEarpieceModeBtn_);
    navigationItem()->setTitleView(titleView);
    // Run after the title view is installed, so the label's superview supplies the area width.
    configNavigationView();

    auto right = std::make_shared<ui::View>(gfx::Rect{0, 0, 80, 44});
    // The person button sits at x 44 and the call button at x 0 within the 80-wide right
    // container.
    auto person = ui::Button::create(ui::ButtonType::Custom, {44, 0, 40, 44});
    person->setImage(gfx::Image::named("icon_nav_contact_detail_normal"));
    person->setImage(gfx::Image::named("icon_nav_contact_detail_high"), ui::ControlStateHighlighted);
    person->setTitleColor(gfx::Color::white());
    person->setImageEdgeInsets({0, -8, 0, 8});
    person->addTarget([weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->didClickPersonDetailBtn();
    }, ui::TouchUpInside);
    auto call = ui::Button::create(ui::ButtonType::Custom, {0, 0, 40, 44});
    call->setImage(gfx::Image::named("icon_nav_contact_call_normal"));
    call->setImage(gfx::Image::named("icon_nav_contact_call_high"), ui::ControlStateHighlighted);
    call->setImageEdgeInsets({0, -8, 0, 8});
    call->addTarget([weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->didClickVirtualPhone();
    }, ui::TouchUpInside);
    right->addSubview(person);
    right->addSubview(call);
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withCustomView(right));
    refreshVoicePlayModeStatus();
}

void DVMT_BaseChatController::configNavigationView() {
    if (!titleLabel_) return;
    std::string name;
    // A full contact item is named through the name utility; any other contact uses its nickname
    // or nothing.
    if (auto item = std::dynamic_pointer_cast<KLContactItem>(chatUser)) name = DVNameUtility::selectNameShow(item);
    else if (chatUser) name = chatUser->nickname().value_or("");
    titleLabel_->setText(name);
    titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
    // The label is centred in the title area, at most T - 20 wide; the earpiece indicator
    // (20 x 44) sits right before it and never leaves the area.
    auto area = titleLabel_->superview();
    const double T = area ? area->bounds().width() : titleAreaWidth_;
    // For T = 180, a label that fits at 100 is placed at x 40 with the indicator at x 20. One that
    // fits at 200 is cut to 160 and placed at x 20, with the indicator at x 0.
    const gfx::Size fit = titleLabel_->sizeThatFits({T - 20, 44});
    const double width = std::min(fit.width, T - 20);
    const double height = std::min(fit.height, 44.0);
    const double x = std::max((T - width) / 2, 20.0);
    titleLabel_->setFrame({x, (44 - height) / 2, width, height});
    // The indicator's y works out to 0 for every height, since (44 - h) / 2 + h / 2 - 22 is 0.
    if (navEarpieceModeBtn_) navEarpieceModeBtn_->setFrame({x - 20, (44 - height) / 2 + height / 2 - 22, 20, 44});
}

void DVMT_BaseChatController::refreshVoicePlayModeStatus() {
    // The indicator shows only while the player's stored play-state flag is true.
    if (navEarpieceModeBtn_)
        navEarpieceModeBtn_->setHidden(!fnd::UserDefaults::standard().boolForKey(KLAudioPlayer::kPlayStateKey));
}

void DVMT_BaseChatController::didMessageUnReadCountChanged() {
    std::weak_ptr<DVMT_BaseChatController> weak = self();
    // Cancelling the pending rebuild first means a burst of read notifications rebuilds the bar
    // once, after `kNavigationRebuildDelay`.
    delayedCalls().cancel(kNavigationRebuildCall);
    delayedCalls().perform(kNavigationRebuildCall, kNavigationRebuildDelay, [weak] {
        if (auto screen = weak.lock()) screen->configNavigationItem();
    });
}

void DVMT_BaseChatController::back() {
    // Pops this screen with animation when it has a navigation controller.
    if (auto nav = navigationController()) nav->popViewController(true);
}

void DVMT_BaseChatController::didClickPersonDetailBtn() {
    // Here only the input is reset and reads are reported; no screen is opened.
    resetInputView();
    readMessageWithUidChatTypeIsMainThread(currentUserID(), chatType(), false);
    readChatUserAllMessage();
}
