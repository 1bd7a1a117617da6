// The incoming parser on its own: states and the waiting list, the pause between texts on
// the virtual clock, and what each kind of push stores and announces.
#include <gtest/gtest.h>

#include <algorithm>

#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeManager.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "KLUdpNetwork.h"
#include "MessageTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "kits/KLStringHelpers.h"

namespace {

using msgtest::kPeer;
using msgtest::kUid;
using msgtest::NotificationRecorder;

// Builds a code 5 chat push. gid is the conversation, guid the sender and promsgid the message's
// own guid, and version is msgid + 1. The message body is a second JSON document embedded as a
// string. A state of 1 is used below for a message that is stored but leaves the unread count
// unchanged.
std::string chatPush(const std::string& guid, int64_t msgid, const std::string& text, int64_t gid = 9,
                     int64_t from = kPeer, int state = 0) {
    return kl_JSONString({{"code", 5},
                          {"gid", gid},
                          {"guid", from},
                          {"promsgid", guid},
                          {"msgid", msgid},
                          {"time", 1700000000},
                          {"state", state},
                          {"version", msgid + 1},
                          {"content", kl_JSONString({{"type", 0}, {"content", text}})}});
}

// Builds a code 1 command push around content serialized to a string. Other envelope fields pass
// through, while code and content are always overwritten.
std::string commandPush(const fnd::Json& content, fnd::Json envelope = fnd::Json::object()) {
    envelope["code"] = 1;
    envelope["content"] = kl_JSONString(content);
    return kl_JSONString(envelope);
}

// A recall is command type "120", given as a string. promsgid names the recalled message, guid is
// whoever recalled it and gid is its conversation.
std::string recallPush(const std::string& guid, int64_t from, int64_t gid = 9) {
    return commandPush({{"type", "120"}}, {{"gid", gid}, {"guid", from}, {"promsgid", guid}, {"msgid", 600}, {"time", 1700000100}});
}

// A notice push has its code as the string "2". msg_type is the category that picks the notice
// list and its conversation row.
std::string noticePush(int64_t msgid, int64_t category = 3) {
    return kl_JSONString({{"code", "2"},
                          {"msgid", msgid},
                          {"version", 10},
                          {"content", kl_JSONString({{"tpl_id", "1"}, {"title", "Bill"}, {"msg_type", category}, {"time", 1700000000}})}});
}

// Collects each log entry's level and message. The mutex guards the vector, since entries can be
// written from threads other than the test's.
class LogCapture : public fnd::LogOutput {
public:
    void write(const fnd::LogEntry& e) override {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back({e.level, e.message});
    }
    std::mutex m;
    std::vector<std::pair<fnd::LogLevel, std::string>> lines;
};

// Fixture: it runs on the virtual clock with a freshly opened user database and an account for
// kUid. It gives each test a new parser, which starts stopped ("0"), installs the call signal
// handler and records six notifications. TearDown removes any call banner, lets its animation
// finish, then closes the database and clears the account.
class MessageParserTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        KLDatabaseManager::closeUserTableDatabase();
        auto account = std::make_shared<KLAccount>();
        account->setUid(kUid);
        KLAccountManager::sharedAccountManager().setAccount(account);
        parser = KLMessageParserManager::create();
        KLFaceTimeManager::installCallSignalHandler();  // as the app does at start-up
        recorder.observe({KLMessageCenterDidReceivedMessageNoti, KLMessageCenterDidReceivedNoticeMessageNoti,
                          DVNotificationRevokeMessage, DVNotificationKeyForVideoCallbackNoti,
                          KLMessageCenterOfRefreshCallListNotification, KLMessageCenterOfRefreshUserInfo});
    }
    void TearDown() override {
        auto& calls = KLFaceTimeManager::sharedManager();
        calls.hideQuickEntryViewWithRecordId(calls.quickEntryRecordId());
        calls.setFacetimeDisplaying(false);
        // Let a banner's slide-out end: until it does, its window and the banner keep each
        // other, as any popup on screen does.
        fnd::Clock::advance(1.0);
        fnd::RunLoop::main().runUntilIdle();
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vs::TestCase::TearDown();
    }

    // Feeds the texts to a running parser and lets it work through all of them.
    void parseAll(std::initializer_list<std::string> texts) {
        // Texts given while the parser runs go onto its waiting list, and settle then drains that
        // list.
        parser->updateParserState(KLMessageParserStateRunning);
        for (const auto& t : texts) parser->receivedOnlineMessage(t);
        settle();
    }
    // Runs everything due, moving the virtual clock past every pause, until the parser is idle.
    void settle() {
        // At most 200 rounds, each running all due work and then moving the clock one parse
        // interval. The loop stops only once the waiting list is empty and at least three rounds
        // have run, so work queued by the first rounds still runs. The final interval and drain
        // let the last pause's follow-up finish.
        for (int i = 0; i < 200; ++i) {
            fnd::RunLoop::main().runUntilIdle();
            if (parser->messageList().empty() && i > 1) break;
            fnd::Clock::advance(KLMessageParserManager::kDefaultParseInterval);
        }
        fnd::Clock::advance(KLMessageParserManager::kDefaultParseInterval);
        fnd::RunLoop::main().runUntilIdle();
    }
    static std::vector<std::string> storedGuids() {
        // Lists every stored message guid in ascending msgid order. A row without a guid shows as
        // "(nil)", and a failed query gives an empty list.
        std::vector<std::string> out;
        auto table = KLDatabaseManager::userTableOfMessage();
        for (auto& m : table->select(store::Query().orderBy({KLMessageItem::Columns::msgid().asc()})).value_or(KLMessageList()))
            out.push_back(m->guid().value_or("(nil)"));
        return out;
    }

    std::shared_ptr<KLMessageParserManager> parser;
    NotificationRecorder recorder;
};

TEST_F(MessageParserTest, StateChangesFollowTheTableAndOnlyStopDiscards) {
    // from is the state set first and call the state requested next, with 0 the default state of a
    // new parser. The state is reported as text. Example: a new parser (0) asked for 2 reports "2"
    // and keeps its waiting text, while an unknown value of 9 leaves "0" and empties the list.
    struct Case {
        uint64_t from, call;
        const char* state;
        size_t waiting;  // texts still waiting after the change
    };
    const Case cases[] = {
        {0, 2, "2", 1}, {0, 0, "0", 0}, {0, 9, "0", 0},
        {2, 2, "2", 1}, {2, 0, "2", 0},  // a paused parser stays paused, but a stop still discards
        {1, 2, "2", 0}, {1, 0, "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.call));
        auto p = KLMessageParserManager::create();
        if (c.from != 0) p->updateParserState(c.from);
        fnd::RunLoop::main().runUntilIdle();
        // A running parser would take the text at once, so a text is queued only in the other
        // states.
        if (c.from != 1) p->receivedOnlineMessage(chatPush("w", 1, "waiting"));
        // The empty text is never queued, so the waiting counts cover only the chat push.
        p->receivedOnlineMessage("");  // never queued
        p->updateParserState(c.call);
        EXPECT_EQ(p->parserState(), c.state);
        EXPECT_EQ(p->messageList().size(), c.waiting);
    }
    EXPECT_EQ(KLMessageParserManager::create()->parserState(), "0");
}

TEST_F(MessageParserTest, TextsWaitingWhileStoppedAreParsedInOrderAfterStart) {
    // The new parser is stopped, so the texts wait and settle parses none of them.
    parser->receivedOnlineMessage(chatPush("g1", 1, "one"));
    parser->receivedOnlineMessage(chatPush("g2", 2, "two"));
    parser->receivedOnlineMessage(chatPush("g3", 3, "three"));
    settle();
    EXPECT_EQ(parser->messageList().size(), 3u);
    EXPECT_TRUE(storedGuids().empty());

    parser->updateParserState(KLMessageParserStateRunning);
    settle();
    EXPECT_EQ(storedGuids(), (std::vector<std::string>{"g1", "g2", "g3"}));
    std::vector<std::string> announced;
    for (const auto& e : recorder.entries())
        announced.push_back(std::static_pointer_cast<KLMessageItem>(e.object)->guid().value_or(""));
    EXPECT_EQ(announced, (std::vector<std::string>{"g1", "g2", "g3"}));
    EXPECT_TRUE(recorder.allOnMain());

    // A stop before the start throws the waiting texts away.
    parser->updateParserState(KLMessageParserStateStop);
    // g4 waits while the parser is stopped, and the second stop throws it away. The stored count
    // therefore stays at 3 after the start.
    parser->receivedOnlineMessage(chatPush("g4", 4, "four"));
    parser->updateParserState(KLMessageParserStateStop);
    parser->updateParserState(KLMessageParserStateRunning);
    settle();
    EXPECT_EQ(storedGuids().size(), 3u);
}

TEST_F(MessageParserTest, OneTextPerPauseAndSkippedCodesStillPause) {
    // The first text is parsed at once, then one text per 0.03 s pause. At 0.029 s two texts still
    // wait. The extra 0.001 s reaches the pause, and the code 7 text is taken and skipped but
    // still uses up its pause. Another 0.03 s parses g2.
    parser->updateParserState(KLMessageParserStateRunning);
    parser->receivedOnlineMessage(chatPush("g1", 1, "one"));
    parser->receivedOnlineMessage(R"({"code":7,"content":"{}"})");
    parser->receivedOnlineMessage(chatPush("g2", 2, "two"));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(storedGuids(), std::vector<std::string>{"g1"});

    fnd::Clock::advance(0.029);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(parser->messageList().size(), 2u);  // still within the pause

    fnd::Clock::advance(0.001);  // the code 7 text is taken and skipped
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(parser->messageList().size(), 1u);
    EXPECT_EQ(storedGuids().size(), 1u);

    fnd::Clock::advance(0.03);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(storedGuids(), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 2u);
}

TEST_F(MessageParserTest, ChatMessageIsStoredOnceWithItsConversationRow) {
    // The same push waits twice, then arrives once more after parsing. It leaves one row and one
    // announcement, and the conversation row for gid 9 takes its unread count, content and guid
    // from that message.
    const std::string push = chatPush("g1", 11, "hello");
    parser->receivedOnlineMessage(push);
    parser->receivedOnlineMessage(push);  // identical texts waiting together
    parseAll({});
    parseAll({push});                      // and the same message again later
    ASSERT_EQ(storedGuids(), std::vector<std::string>{"g1"});
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 1u);
    auto message = recorder.last<KLMessageItem>(KLMessageCenterDidReceivedMessageNoti);
    EXPECT_EQ(message->content(), "hello");
    EXPECT_EQ(message->chatId(), 9);
    EXPECT_FALSE(message->isMyMsg());
    auto row = KLChatListDBHelper::selectChatListItemWithContactId(9);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unReadCount(), 1);
    EXPECT_EQ(row->content(), "hello");
    EXPECT_EQ(row->guid(), "g1");
}

TEST_F(MessageParserTest, SeenMessageKeepsTheUnreadCount) {
    // g3, with state 1, is still stored and announced, but the unread count stays at 2 from g1 and
    // g2. The row's content follows the newest message.
    parseAll({chatPush("g1", 1, "a"), chatPush("g2", 2, "b"), chatPush("g3", 3, "c", 9, kPeer, /*state*/ 1)});
    auto row = KLChatListDBHelper::selectChatListItemWithContactId(9);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unReadCount(), 2);
    EXPECT_EQ(row->content(), "c");
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 3u);
}

TEST_F(MessageParserTest, MessageThatCannotBeStoredIsNotAnnounced) {
    // The trigger aborts the insert of guid 'bad'. The good message goes to conversation 10, so no
    // row for 9 may exist.
    ASSERT_TRUE(KLDatabaseManager::userDatabaseForTransactionUse()->execute(
        "CREATE TRIGGER fail_insert BEFORE INSERT ON MessageTable WHEN NEW.guid = 'bad' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    parseAll({chatPush("bad", 1, "lost"), chatPush("good", 2, "kept", 10)});
    EXPECT_EQ(storedGuids(), std::vector<std::string>{"good"});
    EXPECT_FALSE(KLChatListDBHelper::selectChatListItemWithContactId(9));
    ASSERT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 1u);
    EXPECT_EQ(recorder.last<KLMessageItem>(KLMessageCenterDidReceivedMessageNoti)->guid(), "good");
}

TEST_F(MessageParserTest, ConversationRowThatCannotBeStoredTakesItsMessageBack) {
    // The trigger fails the conversation row for group 9. The message's own insert must be taken
    // back with it, and its acknowledgement is never called.
    ASSERT_TRUE(KLDatabaseManager::userDatabaseForTransactionUse()->execute(
        "CREATE TRIGGER fail_row BEFORE INSERT ON ChatListTable WHEN NEW.groupId = 9 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // One counter per push, each incremented by that push's acknowledgement callback.
    int acks[2] = {0, 0};
    parser->updateParserState(KLMessageParserStateRunning);
    parser->receivedOnlineMessage(chatPush("lost", 1, "lost"), [&] { ++acks[0]; });
    parser->receivedOnlineMessage(chatPush("kept", 2, "kept", 10), [&] { ++acks[1]; });
    settle();
    // Nothing of the first one is kept, announced or acknowledged: it comes again.
    EXPECT_EQ(storedGuids(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(KLChatListDBHelper::selectChatListItemWithContactId(9));
    EXPECT_TRUE(KLChatListDBHelper::selectChatListItemWithContactId(10));
    ASSERT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 1u);
    EXPECT_EQ(recorder.last<KLMessageItem>(KLMessageCenterDidReceivedMessageNoti)->guid(), "kept");
    EXPECT_EQ(acks[0], 0);
    EXPECT_EQ(acks[1], 1);
}

TEST_F(MessageParserTest, NoticeIsStoredOnce) {
    // The same notice msgid twice is stored and announced once. The row for category 3 counts one
    // unread notice.
    parseAll({noticePush(31)});
    parseAll({noticePush(31)});
    EXPECT_EQ(KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(3, 0).size(), 1u);
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedNoticeMessageNoti), 1u);
    auto notice = recorder.last<KLNoticeMessageItem>(KLMessageCenterDidReceivedNoticeMessageNoti);
    EXPECT_EQ(notice->title(), "Bill");
    auto row = KLChatListDBHelper::selectNoticeItemWithType(3);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->unReadCount(), 1);
}

TEST_F(MessageParserTest, RecallsTellWhoRecalledAndCountOnlyUnknownMessages) {
    // The first two are stored in conversation 9, one from the peer and one from the account
    // itself. The recalls change those two to the recalled type, with text chosen by who recalled.
    // The unknown guid in conversation 12 creates a new recalled row, and each of the three
    // recalls posts a revoke notification.
    parseAll({chatPush("peer", 1, "secret"), chatPush("mine", 2, "oops", 9, kUid)});
    parseAll({recallPush("peer", kPeer), recallPush("mine", kUid), recallPush("unknown", kPeer, 12)});

    auto peer = KLMessageDBHelper::selectMessageWithGuid(std::string("peer"));
    auto mine = KLMessageDBHelper::selectMessageWithGuid(std::string("mine"));
    auto unknown = KLMessageDBHelper::selectMessageWithGuid(std::string("unknown"));
    ASSERT_TRUE(peer && mine && unknown);
    EXPECT_EQ(peer->content(), "对方撤回了一条消息");
    EXPECT_EQ(mine->content(), "你撤回了一条消息");
    EXPECT_EQ(peer->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(unknown->content(), "对方撤回了一条消息");
    EXPECT_EQ(recorder.count(DVNotificationRevokeMessage), 3u);

    // The recalled messages were counted when they arrived; only the unknown one adds.
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(9)->unReadCount(), 2);
    EXPECT_EQ(KLChatListDBHelper::selectChatListItemWithContactId(12)->unReadCount(), 1);
}

TEST_F(MessageParserTest, CallSignalsDriveTheBannerAndTheCallNotifications) {
    auto& calls = KLFaceTimeManager::sharedManager();
    // Builds a type 210 call signal, with handletype as text and mediaType 1 for a video call.
    auto signal = [](int handletype, const char* recordId) {
        return commandPush({{"type", 210}, {"handletype", std::to_string(handletype)}, {"record_id", recordId},
                            {"mediaType", 1}, {"user_id", "9001"}, {"profile_photo", "http://h/a.png"}, {"nickname", "Ann"}});
    };
    // Handletype 1 shows the banner with the record id, the video flag and the caller. It posts
    // only a call list refresh.
    parseAll({signal(1, "r1")});
    ASSERT_TRUE(calls.isQuickEntryShowing());
    EXPECT_EQ(calls.quickEntryRecordId(), "r1");
    EXPECT_TRUE(calls.quickEntryIsVideo());
    EXPECT_EQ(calls.quickEntryUser()->contactId(), 9001);
    EXPECT_EQ(calls.quickEntryUser()->nickname(), "Ann");
    EXPECT_EQ(calls.quickEntryUser()->avatarUrl(), "http://h/a.png");
    EXPECT_EQ(recorder.names(), std::vector<std::string>{KLMessageCenterOfRefreshCallListNotification});

    recorder.clear();
    // Handletype 16 for a record other than the shown one posts the refresh plus the video
    // callback, whose object carries the signal's content.
    parseAll({signal(16, "other")});  // another call's end leaves the banner
    EXPECT_EQ(calls.quickEntryRecordId(), "r1");
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{KLMessageCenterOfRefreshCallListNotification,
                                                          DVNotificationKeyForVideoCallbackNoti}));
    auto content = recorder.last<fnd::Json>(DVNotificationKeyForVideoCallbackNoti);
    EXPECT_EQ((*content)["record_id"], "other");

    recorder.clear();
    // Handletype 5 for the shown record hides the banner, with the same two notifications.
    parseAll({signal(5, "r1")});
    EXPECT_FALSE(calls.isQuickEntryShowing());
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{KLMessageCenterOfRefreshCallListNotification,
                                                          DVNotificationKeyForVideoCallbackNoti}));

    // While a call shows, a new call is handed to the call screen, not to a banner.
    recorder.clear();
    calls.setFacetimeDisplaying(true);
    // With a call on screen, handletype 1 posts only the video callback, and handletype 3 then
    // posts the refresh and a callback.
    parseAll({signal(1, "r2"), signal(3, "r2")});
    EXPECT_FALSE(calls.isQuickEntryShowing());
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{DVNotificationKeyForVideoCallbackNoti,
                                                          KLMessageCenterOfRefreshCallListNotification,
                                                          DVNotificationKeyForVideoCallbackNoti}));
    EXPECT_TRUE(recorder.allOnMain());
}

TEST_F(MessageParserTest, VoiceCallAndNumericRecordId) {
    auto& calls = KLFaceTimeManager::sharedManager();
    // Handletype and record id may be numbers: 345 is read as "345". mediaType "2", given as text,
    // is not a video call.
    parseAll({commandPush({{"type", 210}, {"handletype", 1}, {"record_id", 345}, {"mediaType", "2"}})});
    ASSERT_TRUE(calls.isQuickEntryShowing());
    EXPECT_EQ(calls.quickEntryRecordId(), "345");
    EXPECT_FALSE(calls.quickEntryIsVideo());
    // Handletype 16 for the record on show hides the banner.
    parseAll({commandPush({{"type", 210}, {"handletype", 16}, {"record_id", "345"}})});
    EXPECT_FALSE(calls.isQuickEntryShowing());
}

TEST_F(MessageParserTest, RefreshCommandOnlyForProfilePages) {
    auto& channel = KLUdpNetwork::shared();
    // Each request takes the next guid from the channel, so the difference counts requests sent.
    // Page 1 and page "2" refresh, whether given as a number or as text, while page 3 and a
    // missing command do not.
    const int32_t lastBefore = channel.reqGuid();
    parseAll({commandPush({{"type", 1}, {"command", {{"page", 1}}}}), commandPush({{"type", 1}, {"command", {{"page", "2"}}}}),
              commandPush({{"type", 1}, {"command", {{"page", 3}}}}), commandPush({{"type", 1}})});
    EXPECT_EQ(recorder.count(KLMessageCenterOfRefreshUserInfo), 2u);
    // No service answers the two profile refreshes here; left waiting, they would go out to
    // the next test's service and change its account.
    EXPECT_EQ(channel.reqGuid() - lastBefore, 2);
    // Cancels each request sent since lastBefore.
    for (int32_t id = lastBefore + 1; id <= channel.reqGuid(); ++id) channel.reqCancel(id);
}

TEST_F(MessageParserTest, MalformedTextsAreSkippedAndBadJsonIsLogged) {
    auto capture = std::make_shared<LogCapture>();
    fnd::Logger::shared().addOutput(capture, 31);
    // Raw text, an array, code 5 without content, a command whose content is not JSON, and a
    // notice without content are all skipped. Only the raw text is logged as an error, the parser
    // stays running ("1") and the final chat push is still stored.
    parseAll({"{not json", "[1,2]", R"({"code":"5"})", R"({"code":1,"content":"not json"})", R"({"code":2})",
              chatPush("after", 1, "still parsed")});
    fnd::Logger::shared().flush();
    fnd::Logger::shared().removeAllOutputs();

    EXPECT_EQ(storedGuids().back(), "after");
    std::vector<std::string> errors;
    for (auto& [level, line] : capture->lines)
        if (level == fnd::LogLevel::Error) errors.push_back(line);
    EXPECT_EQ(errors, std::vector<std::string>{"Message_Parser_Error = {not json"});
    EXPECT_EQ(parser->parserState(), "1");
}

TEST_F(MessageParserTest, DeeplyNestedPushIsSkippedAsBadJsonAndCutInTheLog) {
    // About 20,000 levels once overflowed the parser thread while the record copied its
    // content; now either nesting reads as bad JSON and the next push is still parsed.
    const std::string deepEnvelope = R"({"code":5,"guid":1,"x":)" + std::string(20000, '[') + std::string(20000, ']') + "}";
    const std::string deepContent = kl_JSONString({{"code", 5},
                                                   {"gid", 9},
                                                   {"guid", kPeer},
                                                   {"promsgid", "deep"},
                                                   {"msgid", 2},
                                                   {"content", std::string(20000, '[') + std::string(20000, ']')}});
    auto capture = std::make_shared<LogCapture>();
    fnd::Logger::shared().addOutput(capture, 31);
    parseAll({deepEnvelope, deepContent, chatPush("after", 3, "still parsed")});
    fnd::Logger::shared().flush();
    fnd::Logger::shared().removeAllOutputs();

    auto guids = storedGuids();
    EXPECT_EQ(guids.back(), "after");
    std::vector<std::string> errors;
    for (auto& [level, line] : capture->lines)
        if (level == fnd::LogLevel::Error) errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u);
    // A logged push is cut so the error line stays within 512 characters, keeping only its prefix
    // and the push's opening.
    EXPECT_LE(errors[0].size(), 512u);
    EXPECT_EQ(errors[0].rfind("Message_Parser_Error = {\"code\":5", 0), 0u);
    EXPECT_EQ(parser->parserState(), "1");
}

TEST_F(MessageParserTest, AMessageIsOneTransactionWithItsRepeatCheckInside) {
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    ASSERT_TRUE(db);
    std::vector<std::string> statements;
    // Records every SQL statement the user database runs while the three pushes are parsed.
    db->setStatementObserver([&](const std::string& sql, const std::vector<store::Value>&) { statements.push_back(sql); });
    parseAll({chatPush("g1", 1, "one"), chatPush("g1", 1, "one again", 9, kPeer, 0), chatPush("g2", 2, "two")});
    db->setStatementObserver(nullptr);
    ASSERT_EQ(storedGuids(), (std::vector<std::string>{"g1", "g2"}));

    // Split at each outermost transaction: every statement of a message runs inside one.
    std::vector<std::vector<std::string>> transactions;
    for (const auto& s : statements) {
        // Each outermost transaction opens with this savepoint, so any statement before the first
        // one fails the test.
        if (s == "SAVEPOINT vs_sp1") transactions.emplace_back();
        ASSERT_FALSE(transactions.empty()) << "outside a transaction: " << s;
        transactions.back().push_back(s);
    }
    ASSERT_EQ(transactions.size(), 3u);
    auto has = [](const std::vector<std::string>& tx, const std::string& part) {
        return std::any_of(tx.begin(), tx.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    };
    // The first and third transactions each look up the guid, insert the message and write the
    // conversation row, then end by releasing the savepoint.
    for (size_t i : {0u, 2u}) {
        EXPECT_TRUE(has(transactions[i], "\"guid\"")) << i;
        EXPECT_TRUE(has(transactions[i], "INSERT INTO \"MessageTable\"")) << i;
        EXPECT_TRUE(has(transactions[i], "\"ChatListTable\"")) << i;
        EXPECT_EQ(transactions[i].back(), "RELEASE vs_sp1");
    }
    // The repeat: found by its guid inside its transaction, nothing written.
    EXPECT_TRUE(has(transactions[1], "\"guid\""));
    EXPECT_FALSE(has(transactions[1], "INSERT"));
    EXPECT_FALSE(has(transactions[1], "ChatListTable"));
}

TEST_F(MessageParserTest, IdenticalTextsWaitingApartAreParsedOnceAndEveryPushIsAnswered) {
    const std::string a = chatPush("g1", 1, "one"), b = chatPush("g2", 2, "two");
    // Each push has its own acknowledgement counter. While the parser is stopped the list holds a,
    // b, a. After the start, g1 is stored once, yet both copies of a are acknowledged.
    int acks[4] = {0, 0, 0, 0};
    parser->receivedOnlineMessage(a, [&] { ++acks[0]; });
    parser->receivedOnlineMessage(b, [&] { ++acks[1]; });
    parser->receivedOnlineMessage(a, [&] { ++acks[2]; });
    EXPECT_EQ(parser->messageList(), (std::vector<std::string>{a, b, a}));
    parser->updateParserState(KLMessageParserStateRunning);
    settle();
    EXPECT_TRUE(parser->messageList().empty());
    EXPECT_EQ(storedGuids(), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(recorder.count(KLMessageCenterDidReceivedMessageNoti), 2u);
    // The same text once more after its group was taken: a new entry, answered, not stored twice.
    parser->receivedOnlineMessage(a, [&] { ++acks[3]; });
    settle();
    EXPECT_EQ(storedGuids().size(), 2u);
    for (int n : acks) EXPECT_EQ(n, 1);
}

}  // namespace
