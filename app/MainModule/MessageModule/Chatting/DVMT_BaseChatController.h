#pragma once
// The chat screen: the top layer of the chat controller chain. It owns the conversation
// (which customer, the rows, the pages from the store and the older history from the
// service), the read reports, the broadcast notifications it observes, sending and the
// send progress of the rows, and the navigation bar.
//
// Targeting: the router creates the screen, stores the contact with
// configCurrentChatViewControllerChatType before the view loads, and the first load sets
// the conversation up. A later call re-targets the loaded screen in place: the old
// conversation's playback stops, its draft is saved, its reads are reported, and the new
// one loads.
//
// Pages: the first page is the unsent rows (queued, sending, failed, each oldest first)
// below the 20 newest sent rows; older pages of 20 come from the store off the main
// thread, each read from the place of the oldest stored row read (not from a count of
// rows, which a row stored meanwhile would shift), so a row is never shown twice nor
// skipped whatever is stored while a page is read; once the store has none left, the
// service's history ("msg.member.msg.record") is asked 15 at a time, anchored on the
// oldest id shown. A page is tagged with the conversation generation it was asked for and
// dropped when it arrives after a re-target.
//
// Sending: the send manager may report from any thread; every row and cell change runs on
// the main queue. Main thread otherwise, except the store reads of older pages and the
// read report's anchor search, which work on copies.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVMT_TableViewController.h"
#include "DVSendMessageManager.h"
#include "KLMessageDBHelper.h"
#include "KLContactProtocol.h"
#include "foundation/NotificationCenter.h"

// Posted with no object once the conversation's draft and last message are stored on
// leaving the screen; the conversation list reloads on it.
inline constexpr const char* KLMessageCenterUpdateChatlistDataNoti = "KLMessageCenterUpdateChatlistDataNoti";

class DVEmojiDataManager;
class DVMessageOfVoiceCell;
class KLAudioItem;
class KLVoiceTranslateManager;

class DVMT_BaseChatController : public DVMT_TableViewController,
                                public DVSendMessageManagerDelegate,
                                public DVMT_TableViewControllerDelegte {
public:
    static constexpr const char* kHistoryInterface = "msg.member.msg.record";
    static constexpr int64_t kHistoryPageSize = 15;
    static constexpr size_t kReadReportRows = 15;
    static constexpr double kNavigationRebuildDelay = 0.4;
    static constexpr double kBadgeLeft = 32, kBadgeTop = 11, kBadgeHeight = 22;
    static constexpr const char* kResendFileGoneText = "文件已被删除，无法发送";
    static constexpr const char* kNavigationRebuildCall = "configNavigationItem";

    DVMT_BaseChatController();
    ~DVMT_BaseChatController() override;

    // ---- Targeting.
    void configCurrentChatViewControllerChatType(std::shared_ptr<KLContactProtocol> contact, int64_t chatType);
    const std::shared_ptr<KLContactProtocol>& contact() const { return chatUser; }
    // Conversations switched on a loaded screen.
    int conversationSwitchCount() const { return switches_; }
    // Whether the input bar opens in voice mode.
    bool voiceInputSelected() const { return isShowVoiceDefalut; }
    // Changes at every first page: a page or history reply of an older one is dropped.
    uint64_t conversationGeneration() const { return generation_; }
    // Pages and history replies that arrived for an earlier conversation and were dropped.
    int droppedPageCount() const { return droppedPages_; }

    bool isFirstLoad = true;
    bool isPersonMessageFreshed = false;

    // ---- Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- Data.
    void configData();
    void reConfigMessageDelegate();
    void initMessageData();
    // The chat-list column is never enabled here.
    void initChatlistData() {}
    void registerNotificationCenter();
    // The older page the user pulled for: the store's, then the service's history.
    bool freshMoreMessages() override;
    void freshMorePersonalMessage();
    // The history request's anchor, under the array's lock.
    int64_t historyAnchor();
    // The read report of conversation `uid` (YES: at once with no anchor; NO: the largest id
    // among the last 15 message and notice rows, found off the main thread).
    void readMessageWithUidChatTypeIsMainThread(int32_t uid, int64_t chatType, bool isMainThread);
    void removeOldState();
    void removeOldData();
    void configMenuCtlItems();
    void operationLineFeed() {}
    void operationFullScreenItem() {}
    void didEnterBackgroundAndReadMessage();
    void applicationWillTerminate();
    // The system is short of memory: the pictures kept in memory go (they load again).
    void didReceiveMemoryWarning();

    // ---- Incoming messages, recall, voice, drafts (DVMT_BaseChatController+Receive/Voice/Menu).
    static constexpr const char* kRecallInterface = "msg.member.msg.recall";
    static constexpr double kChatReminderDuration = 5.0;
    static constexpr double kRecallErrorDuration = 1.2;
    static constexpr int64_t kRecallWindow = 300;
    static constexpr double kPlayModeBannerDuration = 1.5;
    static constexpr double kBringIntoViewDelay = 0.1;
    static constexpr const char* kTranslateAlertShownKey = "KLUserDefaultsOfTranslateVoiceAlert";
    static constexpr const char* kTranslateAlertText =
        "长按语音消息后选择“转文字”，此功能目前仅可以转换普通话，结果仅供参考";
    static constexpr const char* kBringIntoViewCall = "scrollTranslatedRowIntoView";

    // 4.103: a stored pushed message; a stored recall notice; the menu's recall.
    void receivedNewMessageNoti(const fnd::Notification& note);
    void revokeMsg(const fnd::Notification& note);
    void operationRevoke();

    // Voice playback and voice-to-text.
    void updateTheVoice(const fnd::Notification& note);
    bool cellGesturePlayVoiceOfMessageCell(DVMessageOfVoiceCell& cell) override;
    void manualAudioPlayWithStatusAudioFinish(int64_t status, const std::shared_ptr<KLAudioItem>& audio, bool finish);
    void aotoAudioPlayWithStatusAudioFinish(int64_t status, const std::shared_ptr<KLAudioItem>& audio, bool finish);
    void operationTranslateVoice();
    bool messageCellDidClickTranslateAudioMessage(const std::shared_ptr<KLMessageItem>& message) override;
    bool messageCellDidRetryTranslate(const std::shared_ptr<KLMessageItem>& message) override;
    void beginTranslateVoiceWithMessage(const std::shared_ptr<KLMessageItem>& message);
    void aotoTranslateVoiceWithStatusAudioFinish(int64_t status, const std::shared_ptr<KLAudioItem>& audio, bool finish);
    void operationChangeVoicePlayType();
    // Created on first use; dropped at a re-target and with the screen.
    const std::shared_ptr<KLVoiceTranslateManager>& voiceTranslateManager();

    // The long-press menu, its actions and the draft.
    bool cellGestureLongPressCellRect(DVBaseMessageCell& cell, const gfx::Rect& rect) override;
    // The menu's item types for a row ("0" copy, "4" recall, "6" to text, "7"/"8" earpiece or
    // speaker); empty: no menu. `now` in Unix seconds.
    static std::vector<std::string> menuItemTypesForMessage(const KLMessageItem& message, double now, bool earpiece);
    void runMenuItem(int64_t type);
    void operationCopy();
    // (NO, YES) on leaving, (YES, NO) at a re-target: stored off the main thread. (NO, NO) is
    // the terminate case, stored before it returns since the process ends right after.
    void saveDraftMessageIsBackGround(bool clearInput, bool isBackGround);
    // The store step, with the values taken on the main thread when the save started.
    static void updateChatlistLastMessage(const std::string& text, const std::shared_ptr<KLContactProtocol>& contact,
                                          const std::shared_ptr<KLMessageItem>& lastRow, bool audioChat);
    // Whether an input text is stored as a draft.
    static bool isDraftText(const std::string& text);
    const std::shared_ptr<class KLMenuCtlView>& menuCtlView() const { return menuCtlView_; }

    // ---- Delegate answers.
    std::optional<bool> isTranslating() override;
    bool didClickChatReminderView() override { return true; }
    bool chatCtlShouldReconfigMenuItems() override;
    bool inputBarClickResentEmojiShow(bool show) override;
    std::optional<std::shared_ptr<ui::NavigationController>> cellGestureResponseNavigationController() override;
    std::optional<std::shared_ptr<ui::TableView>> cellGestureResponseTableView() override;
    std::optional<std::vector<std::shared_ptr<KLMessageItem>>> cellGestureResponseDataSource() override;
    std::optional<std::shared_ptr<KLContactProtocol>> cellGestureResponseChatUser() override;
    bool cellGestureResetInputStatus() override;
    bool cellGestureClickApplyMessageWithMsgid(int64_t msgid) override;

    // ---- Sending.
    bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) override;
    void reloadMessageCellWithSuccessMsgidRecordIdAndGuidShouldUpdateProgress(uint64_t status, int64_t msgid,
                                                                             int64_t recordId, const std::string& guid,
                                                                             bool shouldUpdateProgress);
    void sendMessageBeginSendingIndexIdIsUploading(const std::string& guid, int32_t indexId, bool isUploading) override;
    void sendMessageFinishWithGuidMsgidRecordIdIndexId(const std::string& guid, int64_t msgid, int64_t recordId,
                                                       int32_t indexId) override;
    void sendMessageFailWithGuidIndexId(const std::string& guid, int32_t indexId) override;
    void sendMessageUploadingFileProgressGuidIndexId(double progress, const std::string& guid, int32_t indexId) override;
    bool cellGetureClickResendMessage(const std::shared_ptr<KLMessageItem>& message) override;
    bool cellGetureClickCancelMessage(const std::shared_ptr<KLMessageItem>& message) override;

    // ---- Navigation bar.
    void configNavigationItem();
    void configNavigationView();
    void refreshVoicePlayModeStatus();
    void didMessageUnReadCountChanged();
    void back();
    void didClickPersonDetailBtn();
    // The call button has nothing behind it in this app.
    void didClickVirtualPhone() {}
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& navEarpieceModeBtn() const { return navEarpieceModeBtn_; }
    // The back badge (null while no other conversation has unread messages).
    const std::shared_ptr<ui::Label>& backBadgeLabel() const { return backBadge_; }
    // The title area's width T of the last build, and how many builds ran.
    double titleAreaWidth() const { return titleAreaWidth_; }
    int navigationBuildCount() const { return navigationBuilds_; }

protected:
    // Moves a cell's upload progress (a seam for tests that watch it).
    virtual void applyCellProgress(DVBaseMessageCell& cell, double progress);

private:
    std::shared_ptr<DVMT_BaseChatController> self();
    // Runs `work` on the main queue (at once when already there).
    void onMain(std::function<void()> work);
    // Merges older rows (display order) in front, with their date rows.
    void prependOlderRows(const std::vector<std::shared_ptr<KLMessageItem>>& olderFirst);
    // A page read from the store (newest first), the key after it, and its display block
    // with date rows.
    void mergeOlderPage(KLMessageList page, std::optional<KLMessagePageKey> next,
                        std::vector<std::shared_ptr<KLMessageItem>> block);
    void applyHistoryReply(uint64_t generation, uint64_t state, const fnd::Json& data);
    static std::vector<std::shared_ptr<KLMessageItem>> withDateRows(const std::vector<std::shared_ptr<KLMessageItem>>& rows);

    // Brings a row whose height changed into view when it is the last or ends below the
    // visible area (after kBringIntoViewDelay).
    void bringTranslatedRowIntoView(int64_t row);
    // Changes the row of `guid` in place and reloads it; false when it has none.
    bool updateVoiceRow(const std::string& guid, const std::function<void(KLMessageItem&, const ui::IndexPath&)>& change);
    // The store step, then the list's notification on the main queue.
    static void storeDraft(const std::string& text, const std::shared_ptr<KLContactProtocol>& contact,
                           const std::shared_ptr<KLMessageItem>& lastRow, bool audioChat);

    std::shared_ptr<class KLMenuCtlView> menuCtlView_;
    int switches_ = 0;
    uint64_t generation_ = 0;
    int droppedPages_ = 0;
    // Where the next older page of the store starts.
    std::optional<KLMessagePageKey> olderPageKey_;
    DVEmojiDataManager* emojiDataManager_ = nullptr;
    std::shared_ptr<KLVoiceTranslateManager> voiceTranslateManager_;
    std::vector<fnd::ObserverToken> observers_;
    std::shared_ptr<ui::Label> titleLabel_, backBadge_;
    std::shared_ptr<ui::Button> navEarpieceModeBtn_;
    double titleAreaWidth_ = 0;
    int navigationBuilds_ = 0;
};
