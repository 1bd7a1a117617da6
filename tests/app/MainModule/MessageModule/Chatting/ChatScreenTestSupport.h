/*
 * Signs the test interpreter in before each test, then shows an empty root controller inside a
 * navigation controller and settles the window. SetUp registers the send handlers before logging
 * in, then waits until the service reports the sign-in. A fatal failure there skips the test body,
 * but TearDown still runs. open and close push and pop a fresh ChatUnderTest. The remaining
 * helpers seed the message store, the service's history and the chat list, so a test can arrange
 * data before or between screens. TearDown closes any open chat before it clears pending sends, so
 * the screen is gone before the base fixture stops the service.
 */
#pragma once
// The chat screen on a navigation stack in a key window, on the virtual clock, for the
// signed-in interpreter of the local service (history and send interfaces registered).
// The screen under test records the upload progress its cells are given and, when asked,
// what reaches sendMessageChatType instead of sending it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../common/ShellTestSupport.h"
#include "DVAttributedTextView.h"
#include "DVBaseMessageCell.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageCellGestureManager.h"
#include "DVMessageInputView.h"
#include "DVSendMessageManager.h"
#include "KLAudioPlayer.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/UserDefaults.h"
#include "service/MessageHandlers.h"
#include "service/SendHandlers.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Application.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"

namespace chattest {

// SetUp passes this id to sentKeeper, so the service keeps the sends of this conversation and not
// of the other ids below.
constexpr int64_t kGid = msgtest::kServiceUid;
// A second conversation, used for rows that must not affect the open screen.
constexpr int64_t kOtherGid = 6060;
// Only used for the chat-list row that setOtherUnread writes.
constexpr int64_t kUnreadGid = 7070;

// Each override forwards to the base controller unless a test opts in, so the screen behaves as
// the real one by default.
class ChatUnderTest : public DVMT_BaseChatController {
public:
    // When true, the message is kept in recorded and true is returned without calling the base, so
    // nothing reaches the send manager. Tests set it after open.
    bool recordSends = false;
    std::vector<std::shared_ptr<KLMessageItem>> recorded;
    // The guid is empty when the cell has no message or its message has no guid.
    std::vector<std::pair<std::string, double>> progress;  // (guid, fraction)

    bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) override {
        if (!recordSends) return DVMT_BaseChatController::sendMessageChatType(message, chatType);
        recorded.push_back(message);
        return true;
    }

    // Runs at the start of every upload progress report, on the thread that reports.
    std::function<void()> progressHook;
    // The hook runs before the base controller sees the report, so a test can park the reporting
    // thread at exactly that point.
    void sendMessageUploadingFileProgressGuidIndexId(double fraction, const std::string& guid,
                                                     int32_t indexId) override {
        if (progressHook) progressHook();
        DVMT_BaseChatController::sendMessageUploadingFileProgressGuidIndexId(fraction, guid, indexId);
    }

protected:
    void applyCellProgress(DVBaseMessageCell& cell, double fraction) override {
        // Records first and then forwards, so the entry exists even if the base ignores the
        // fraction.
        progress.emplace_back(cell.message() ? cell.message()->guid().value_or("") : "", fraction);
        DVMT_BaseChatController::applyCellProgress(cell, fraction);
    }
};

class ChatScreenTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        ui::Application::shared().becomeActive();
        svc::registerSendHandlers(*service, handlers->sentKeeper(kGid));
        KLIMClientManager::shared().loginWithUidSessionId(msgtest::kUid, msgtest::kSession);
        ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        showWindow(nav_);
        settle();
    }
    // Closing first means the controller is popped and released while the service and the window
    // still exist.
    void TearDown() override {
        close();
        DVSendMessageManager::shared().deleteAllSendMessage();
        // Puts back the default hook, which stops KLAudioPlayer, in case a test replaced it.
        DVMT_ScrollViewController::stopAudioHook() = [] { KLAudioPlayer::stopAudio(); };
        nav_.reset();
        root_.reset();
        ShellServiceTest::TearDown();
    }

    // Group and contact ids are both set to gid, so the contact maps to that conversation.
    static std::shared_ptr<KLContactProtocol> contactFor(int64_t gid) {
        auto c = std::make_shared<KLContactItem>();
        c->setGroupId(gid);
        c->setContactId(gid);
        c->setNickname("客户 " + std::to_string(gid));
        return c;
    }
    // Every call builds a new controller with chat type 1. The settle, layout and idle run let the
    // table load its rows before the test inspects them.
    void open(int64_t gid = kGid) {
        chat = std::make_shared<ChatUnderTest>();
        chat->setAllowsSendVoice(true);
        chat->configCurrentChatViewControllerChatType(contactFor(gid), 1);
        nav_->pushViewController(chat, false);
        settle();
        window_->layoutIfNeeded();
        fnd::RunLoop::main().runUntilIdle();
    }
    void close() {
        // Safe to call twice, or after a failed SetUp, because it returns when no chat is open.
        if (!chat) return;
        nav_->popToRootViewController(false);
        settle();
        // The controller is popped while the test still holds it, and released afterwards. The
        // last idle run serves whatever its teardown posted to the main queue.
        chat.reset();
        fnd::RunLoop::main().runUntilIdle();
    }
    // A stored message of the conversation; own and unsent when the status is not 0.
    static std::shared_ptr<KLMessageItem> stored(const std::string& guid, int64_t msgid, int64_t time,
                                                 KLMessageStatus status = KLMessageStatusSent, int64_t gid = kGid,
                                                 KLMessageType type = KLMessageTypeText) {
        // Example: stored("t1", 0, 1000, KLMessageStatusQueued) gives an own row from kUid with no
        // msgid yet and content "text t1". A failed insert is reported, but the item is still
        // returned.
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(gid);
        m->setGuid(guid);
        m->setMsgid(msgid);
        m->setMsgTime(time);
        m->setStatus(status);
        m->setMsgType(type);
        m->setIsMyMsg(status != KLMessageStatusSent);
        m->setFromId(status != KLMessageStatusSent ? msgtest::kUid : msgtest::kPeer);
        m->setViewed(true);
        m->setContent("text " + guid);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        return m;
    }
    // Queues a peer push, with guid "push-<msgid>", for the signed-in user's next sync.
    void keepHistory(int64_t gid, int64_t msgid, int64_t time) {
        svc::ChatMessage m;
        m.gid = static_cast<uint64_t>(gid);
        m.from = msgtest::kPeer;
        m.guid = "push-" + std::to_string(msgid);
        m.msgid = msgid;
        m.time = time;
        m.content = {{"content", "history " + std::to_string(msgid)}};
        handlers->keepForSync(msgtest::kUid, handlers->chatEnvelope(m));
    }
    // Returns the parameters of every history request the service received, in the order they
    // arrived.
    std::vector<fnd::Json> historyRequests() const {
        std::vector<fnd::Json> out;
        for (const auto& r : service->requests())
            if (r.interface == DVMT_BaseChatController::kHistoryInterface) out.push_back(r.params);
        return out;
    }
    // What the scroll layer does when the user pulls at the top, then waits for the end.
    void pullOlder() {
        // The flag is set before the call, as the scroll layer would do. The wait ends when the
        // controller clears it. An ASSERT here only leaves this helper, not the test.
        chat->isLoading = true;
        chat->freshMoreMessages();
        ASSERT_TRUE(runUntilWithClock([&] { return !chat->isLoading; }, 0.0));
    }
    // Writes an unread count for a conversation other than the one on screen.
    static void setOtherUnread(int count) {
        auto row = std::make_shared<KLChatListItem>();
        row->setGroupId(kUnreadGid);
        row->setContactId(kUnreadGid);
        row->setUnReadCount(count);
        ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(row));
    }

    // Null whenever no screen is open; close and TearDown rely on that.
    std::shared_ptr<ChatUnderTest> chat;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
};

}  // namespace chattest
