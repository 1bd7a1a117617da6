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
// thread; once the store has none left, the service's history ("msg.member.msg.record")
// is asked 15 at a time, anchored on the oldest id shown. A page is tagged with the
// conversation generation it was asked for and dropped when it arrives after a re-target.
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
#include "KLContactProtocol.h"
#include "foundation/NotificationCenter.h"

// Posted with no object once the conversation's draft and last message are stored on
// leaving the screen; the conversation list reloads on it.
inline constexpr const char* KLMessageCenterUpdateChatlistDataNoti = "KLMessageCenterUpdateChatlistDataNoti";

class DVEmojiDataManager;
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

    // ---- Incoming messages, recall, voice, drafts: the next layer of work fills these in.
    void receivedNewMessageNoti(const fnd::Notification& note) { (void)note; }
    void revokeMsg(const fnd::Notification& note) { (void)note; }
    void updateTheVoice(const fnd::Notification& note) { (void)note; }
    void saveDraftMessageIsBackGround(bool clearInput, bool isBackGround) { (void)clearInput; (void)isBackGround; }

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
    void applyHistoryReply(uint64_t generation, uint64_t state, const fnd::Json& data);
    static std::vector<std::shared_ptr<KLMessageItem>> withDateRows(const std::vector<std::shared_ptr<KLMessageItem>>& rows);

    int switches_ = 0;
    uint64_t generation_ = 0;
    int droppedPages_ = 0;
    DVEmojiDataManager* emojiDataManager_ = nullptr;
    std::shared_ptr<KLVoiceTranslateManager> voiceTranslateManager_;
    std::vector<fnd::ObserverToken> observers_;
    std::shared_ptr<ui::Label> titleLabel_, backBadge_;
    std::shared_ptr<ui::Button> navEarpieceModeBtn_;
    double titleAreaWidth_ = 0;
    int navigationBuilds_ = 0;
};
