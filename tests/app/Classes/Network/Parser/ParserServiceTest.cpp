// Pushes from the local service through the IM wrapper into the parser and the per-user
// database: the whole incoming path, including a lost link and its reconnect.
#include <gtest/gtest.h>

#include <algorithm>

#include "KLFaceTimeManager.h"
#include "KLNoticeMessageDBHelper.h"
#include "MessageTestSupport.h"

namespace {

using msgtest::kPeer;
using msgtest::kUid;
using msgtest::NotificationRecorder;

// Each test gets a parser of its own from create(), which connectIM hands to the relay. The
// recorder keeps message, notice, recall, call-callback and call-list notifications in arrival
// order, so tests can check counts, order and the last posted object.
class ParserServiceTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        parser = KLMessageParserManager::create();
        // Installed before any push, so the call signals pushed in the recall test are handled as
        // they are at app start-up.
        KLFaceTimeManager::installCallSignalHandler();  // as the app does at start-up
        // Observers are registered before connectIM, so an announcement of an early push cannot be
        // posted before the recorder listens.
        recorder.observe({KLMessageCenterDidReceivedMessageNoti, KLMessageCenterDidReceivedNoticeMessageNoti,
                          DVNotificationRevokeMessage, DVNotificationKeyForVideoCallbackNoti,
                          KLMessageCenterOfRefreshCallListNotification});
    }
    void TearDown() override {
        auto& calls = KLFaceTimeManager::sharedManager();
        // The call manager is shared between tests, so any quick-entry view a call signal left
        // showing is hidden before the next test starts.
        calls.hideQuickEntryViewWithRecordId(calls.quickEntryRecordId());
        // The parser is stopped before the base TearDown signs out and closes the per-user
        // database, so nothing queued is parsed after that.
        parser->updateParserState(KLMessageParserStateStop);
        MessageServiceTest::TearDown();
    }

    // Builds a chat in conversation 9 from the peer. With viewed true the message counts as seen
    // elsewhere, which the first test shows keeps it out of the unread count.
    svc::ChatMessage chat(const std::string& guid, int64_t msgid, const std::string& text, bool viewed = false) {
        svc::ChatMessage m;
        m.gid = 9;
        m.from = kPeer;
        m.guid = guid;
        m.msgid = msgid;
        m.content = {{"content", text}};
        m.viewed = viewed;
        return m;
    }
    // Requires both n stored rows and an empty parser list, so later assertions cannot race a
    // message that is still being parsed or announced.
    bool waitForStored(size_t n) {
        return runUntilWithClock([&] { return storedMessages().size() >= n && parser->messageList().empty(); });
    }

    std::shared_ptr<KLMessageParserManager> parser;
    NotificationRecorder recorder;
};

TEST_F(ParserServiceTest, PushedChatMessageIsStoredListedAndAnnouncedOnce) {
    connectIM(parser);
    // One serialized envelope is pushed twice, so both pushes carry guid g-1 and msgid 501. Only
    // one row and one announcement must come of them.
    const std::string text = handlers->chatEnvelope(chat("g-1", 501, "hello")).dump();
    handlers->pushText(kUid, text);
    handlers->pushText(kUid, text);  // the service sends the same message twice
    handlers->pushChat(kUid, chat("g-2", 502, "seen elsewhere", /*viewed*/ true));
    // Two rows are expected: g-1 once despite its duplicate, plus g-2.
    ASSERT_TRUE(waitForStored(2));
    ASSERT_TRUE(waitFor([&] { return recorder.count(KLMessageCenterDidReceivedMessageNoti) == 2; }));

    auto stored = KLMessageDBHelper::selectMessageWithGuid(std::string("g-1"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), "hello");
    EXPECT_EQ(stored->msgid(), 501);
    EXPECT_EQ(stored->fromId(), kPeer);
    EXPECT_EQ(stored->status(), KLMessageStatusSent);
    auto row = chatRow(9);
    ASSERT_TRUE(row);
    // The count is 1: g-1 counts once, its duplicate adds nothing, and the viewed g-2 adds
    // nothing.
    EXPECT_EQ(row->unReadCount(), 1);  // the one seen elsewhere does not count
    // The row's content follows the newest message, even one already seen elsewhere.
    EXPECT_EQ(row->content(), "seen elsewhere");
    // The nickname is the service name that signIn put in the account's seller info.
    EXPECT_EQ(row->nickname(), "Service desk");
    EXPECT_TRUE(recorder.allOnMain());
    EXPECT_EQ(recorder.last<KLMessageItem>(KLMessageCenterDidReceivedMessageNoti)->guid(), "g-2");
}

TEST_F(ParserServiceTest, DeepPushIsAcknowledgedAndSkippedAndTheNextOneIsStored) {
    connectIM(parser);
    // The content nests 20000 arrays. The returned push id is kept so its acknowledgement can be
    // found later.
    const uint64_t deep = handlers->pushText(kUid, R"({"code":5,"content":)" + std::string(20000, '[') +
                                                       std::string(20000, ']') + "}");
    handlers->pushChat(kUid, chat("after-deep", 701, "still here"));
    // Only after-deep is stored. The deep push stored nothing and did not block the push behind
    // it.
    ASSERT_TRUE(waitForStored(1));
    EXPECT_EQ(storedMessages().size(), 1u);
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("after-deep")));
    // Handled as far as the service is concerned: it is not sent again at the next start.
    ASSERT_TRUE(waitFor([&] {
        auto acked = service->ackedPushIds();
        return std::find(acked.begin(), acked.end(), deep) != acked.end();
    }));
}

TEST_F(ParserServiceTest, RecallsNoticesAndCallSignalsArriveOverTheLink) {
    connectIM(parser);
    handlers->pushChat(kUid, chat("peer-msg", 601, "to be recalled"));
    handlers->pushRecall(kUid, 9, kPeer, "peer-msg", 601);
    // The sender is this user (kUid), and own-msg was never pushed as a chat. The test still
    // expects a row for it, carrying the other recall text.
    handlers->pushRecall(kUid, 9, kUid, "own-msg", 602);
    svc::Notice notice;
    notice.msgid = 77;
    notice.category = 4;
    notice.title = "Payout";
    handlers->pushNotice(kUid, notice);
    // The same notice msgid is pushed twice. Only one stored notice and one announcement are
    // expected.
    handlers->pushNotice(kUid, notice);
    handlers->pushCallSignal(kUid, {{"handletype", 1}, {"record_id", "call-1"}, {"mediaType", 1}, {"user_id", 55}});
    // The second signal for record call-1 is the one the test counts as the hang-up. After it, the
    // quick entry must not be showing.
    handlers->pushCallSignal(kUid, {{"handletype", 16}, {"record_id", "call-1"}});
    // The malformed text is pushed last. The wait below needs the parser list empty, so this text
    // must not hold up the parser.
    handlers->pushText(kUid, "{broken");

    // Two call-list refreshes are expected, one for each call signal.
    ASSERT_TRUE(runUntilWithClock([&] {
        return recorder.count(KLMessageCenterOfRefreshCallListNotification) == 2 && parser->messageList().empty();
    }));
    auto peer = KLMessageDBHelper::selectMessageWithGuid(std::string("peer-msg"));
    auto own = KLMessageDBHelper::selectMessageWithGuid(std::string("own-msg"));
    ASSERT_TRUE(peer && own);
    // The recall text depends on who recalled: the peer's recall gives this text, and this user's
    // own recall gives the next one.
    EXPECT_EQ(peer->content(), "对方撤回了一条消息");
    EXPECT_EQ(own->content(), "你撤回了一条消息");
    EXPECT_EQ(recorder.count(DVNotificationRevokeMessage), 2u);
    // Category 4 holds one notice despite the two pushes.
    EXPECT_EQ(KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(4, 0).size(), 1u);
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedNoticeMessageNoti), 1u);
    EXPECT_EQ(recorder.count(DVNotificationKeyForVideoCallbackNoti), 1u);  // the hang-up
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().isQuickEntryShowing());
}

TEST_F(ParserServiceTest, PushesWaitingForTheStartAreParsedInArrivalOrder) {
    // With startOnSignIn false, sign-in leaves the parser not running, so every push waits in its
    // messageList.
    connectIM(parser, /*startOnSignIn*/ false);
    for (int i = 1; i <= 4; ++i) handlers->pushChat(kUid, chat("o-" + std::to_string(i), 700 + i, "m"));
    ASSERT_TRUE(waitFor([&] { return parser->messageList().size() == 4; }));
    EXPECT_TRUE(storedMessages().empty());

    // Starting the parser drains the waiting list.
    parser->updateParserState(KLMessageParserStateRunning);
    ASSERT_TRUE(waitForStored(4));
    ASSERT_TRUE(waitFor([&] { return recorder.count(KLMessageCenterDidReceivedMessageNoti) == 4; }));
    std::vector<std::string> order;
    // Only message notifications arrive in this test, so each recorded object is a KLMessageItem.
    // Their order must match push order.
    for (const auto& e : recorder.entries()) order.push_back(std::static_pointer_cast<KLMessageItem>(e.object)->guid().value_or(""));
    EXPECT_EQ(order, (std::vector<std::string>{"o-1", "o-2", "o-3", "o-4"}));
}

TEST_F(ParserServiceTest, LinkTimeOutAndReconnectLoseNoReceivedPush) {
    // Plain waitFor does not move the virtual clock, so the wait below sees exactly one message
    // stored and four waiting.
    useVirtualClock();  // the pause between texts only passes when the test moves time
    connectIM(parser);
    for (int i = 1; i <= 5; ++i) handlers->pushChat(kUid, chat("t-" + std::to_string(i), 800 + i, "m"));
    // The first is parsed at once, the rest wait behind the pause.
    ASSERT_TRUE(waitFor([&] { return storedMessages().size() == 1 && parser->messageList().size() == 4; }));

    // Dropping the connections makes the link time out, and the relay pauses the parser. The
    // wrapper's reconnect and second sign-in then set it running again.
    service->dropConnections();
    ASSERT_TRUE(waitFor([&] { return relay->timeouts >= 1; }));
    ASSERT_TRUE(waitFor([&] { return relay->signIns >= 2; }));  // reconnected and signed in again
    // "1" is the state that Running gives, as the last preload test shows. Here it comes from the
    // reconnect's sign-in.
    EXPECT_EQ(parser->parserState(), "1");

    // The four pushes that were waiting survive the pause. Five rows in total shows none were lost
    // and none stored twice.
    ASSERT_TRUE(waitForStored(5));
    EXPECT_EQ(storedMessages().size(), 5u);
    EXPECT_TRUE(waitFor([&] { return recorder.count(KLMessageCenterDidReceivedMessageNoti) == 5; }));
}

}  // namespace
