// The service's chat history: pushed and sent messages of one conversation, paged from the
// newest backwards, over a signed-in link.
#include <gtest/gtest.h>

#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "KLUdpNetwork.h"
#include "service/MessageHandlers.h"
#include "service/SendHandlers.h"

namespace {

// The conversation that the send handlers file sends under when a send names none.
constexpr uint64_t kGid = 880;
constexpr uint64_t kOtherUid = 5151;

class HistoryRecord : public msgtest::MessageServiceTest {
protected:
    // Sends are kept under `kGid` by default, and the test waits for the service to see the user
    // signed in, since history and recall answer only signed-in links.
    void SetUp() override {
        MessageServiceTest::SetUp();
        svc::registerSendHandlers(*service, handlers->sentKeeper(kGid));
        KLIMClientManager::shared().loginWithUidSessionId(msgtest::kUid, msgtest::kSession);
        ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
    }
    void TearDown() override {
        KLIMClientManager::shared().logout();
        MessageServiceTest::TearDown();
    }
    struct Answer {
        uint64_t state = 99;
        std::string msg;
        fnd::Json data;
    };
    // If no reply arrives, the EXPECT fails and a default Answer with state 99 is returned.
    Answer ask(const std::string& interface, const fnd::Json& params) {
        std::optional<Answer> reply;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            interface, params, [&](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
                reply = Answer{state, msg, data};
            });
        EXPECT_TRUE(runUntilWithClock([&] { return reply.has_value(); }, 0.0));
        return reply.value_or(Answer{});
    }
    // Every parameter goes as text. An anchor of 0 asks for the newest page; any other anchor asks
    // for messages older than that message, at most `num` of them.
    Answer history(int64_t anchor, int num = 15, uint64_t gid = kGid) {
        return ask(svc::MessageHandlers::kRecord, {{"srcid", std::to_string(gid)},
                                                   {"code", "5"},
                                                   {"msgid", std::to_string(anchor)},
                                                   {"num", std::to_string(num)}});
    }
    // Keeps a message from user 77 for the user's sync, with time 1000 + msgid and client id
    // "push-<msgid>".
    void keepPush(uint64_t uid, uint64_t gid, int64_t msgid, const std::string& text) {
        svc::ChatMessage m;
        m.gid = gid;
        m.from = 77;
        m.guid = "push-" + std::to_string(msgid);
        m.msgid = msgid;
        m.time = 1000 + msgid;
        m.content = {{"content", text}};
        handlers->keepForSync(uid, handlers->chatEnvelope(m));
    }
    // The msgid of each entry, or -1 where an entry has none.
    static std::vector<int64_t> ids(const fnd::Json& list) {
        std::vector<int64_t> out;
        for (const auto& e : list) out.push_back(e.value("msgid", int64_t(-1)));
        return out;
    }
};

TEST_F(HistoryRecord, PagesPushesAndSendsOfTheConversationOldestFirst) {
    // Conversation 999 gets a push as well, and its message must not appear in `kGid`'s history.
    for (int64_t id : {10, 20, 30}) keepPush(msgtest::kUid, kGid, id, "pushed " + std::to_string(id));
    keepPush(msgtest::kUid, 999, 25, "another conversation");
    auto sent = ask("customer.visitor.msg.send", {{"content", R"({"type":"0","content":"hello"})"}, {"pro_msg_id", "g-1"}});
    ASSERT_EQ(sent.state, 0u) << sent.msg;
    const int64_t sentId = sent.data.value("msgid", int64_t(0));
    // A resend of the same client id is the same message: kept once.
    ASSERT_EQ(ask("customer.visitor.msg.send", {{"content", R"({"type":"0","content":"hello"})"}, {"pro_msg_id", "g-1"}})
                  .state, 0u);

    auto newest = history(0);
    ASSERT_EQ(newest.state, 0u) << newest.msg;
    EXPECT_EQ(ids(newest.data), (std::vector<int64_t>{10, 20, 30, sentId}));
    const auto& own = newest.data.back();
    // An own send carries its client id as `promsgid` and the sender's uid as `guid`.
    EXPECT_EQ(own.value("promsgid", ""), "g-1");
    EXPECT_EQ(own.value("guid", uint64_t(0)), uint64_t(msgtest::kUid));
    EXPECT_EQ(fnd::parseJson(own.value("content", "")).value("content", ""), "hello") << "content travels as JSON text";

    auto row = KLMessageItem::parserOnlineMessage(
        [&] { fnd::Json d = own; d["content"] = fnd::parseJson(own.value("content", "")); return d; }());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->chatId(), int64_t(kGid));
    EXPECT_TRUE(row->isMyMsg());
    EXPECT_EQ(row->content(), std::optional<std::string>("hello"));

    // Anchor 30 gives only the older 10 and 20; `num` 2 gives the newest two, still listed oldest
    // first.
    EXPECT_EQ(ids(history(30, 15).data), (std::vector<int64_t>{10, 20}));
    EXPECT_EQ(ids(history(0, 2).data), (std::vector<int64_t>{30, sentId})) << "at most num, the newest of them";
    // Anchoring at the oldest message gives an empty array with state 0, not an error.
    auto done = history(10);
    EXPECT_EQ(done.state, 0u);
    EXPECT_TRUE(done.data.is_array() && done.data.empty());
}

TEST_F(HistoryRecord, ForeignConversationsAndBadParametersAreRefused) {
    keepPush(kOtherUid, 4321, 40, "someone else's");
    // A conversation kept only for another user is refused, and the refusal has a message.
    auto foreign = history(0, 15, 4321);
    EXPECT_NE(foreign.state, 0u);
    EXPECT_FALSE(foreign.msg.empty());

    struct Case { const char* name; fnd::Json params; };
    const Case bad[] = {
        {"no srcid", {{"code", "5"}, {"msgid", "0"}, {"num", "15"}}},
        {"negative anchor", {{"srcid", "880"}, {"code", "5"}, {"msgid", "-1"}, {"num", "15"}}},
        {"zero num", {{"srcid", "880"}, {"code", "5"}, {"msgid", "0"}, {"num", "0"}}},
        {"huge num", {{"srcid", "880"}, {"code", "5"}, {"msgid", "0"}, {"num", "100000"}}},
        {"not a number", {{"srcid", "880; DROP"}, {"code", "5"}, {"msgid", "0"}, {"num", "15"}}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ask(svc::MessageHandlers::kRecord, c.params).state, 0u);
    }
}

TEST_F(HistoryRecord, RecallTakesOnlyTheUsersOwnMessageAndTheHistoryAndSyncCarryIt) {
    keepPush(msgtest::kUid, kGid, 10, "from the contact");
    // An own message kept for the sync (sent from another device of the same user).
    svc::ChatMessage mine;
    mine.gid = kGid;
    mine.from = msgtest::kUid;
    mine.guid = "own-kept";
    mine.msgid = 15;
    mine.content = {{"content", "mine elsewhere"}};
    handlers->keepForSync(msgtest::kUid, handlers->chatEnvelope(mine));
    auto sent = ask("customer.visitor.msg.send", {{"content", R"({"type":"0","content":"oops"})"}, {"pro_msg_id", "g-2"}});
    ASSERT_EQ(sent.state, 0u) << sent.msg;
    const int64_t sentId = sent.data.value("msgid", int64_t(0));

    struct Refused { const char* name; fnd::Json params; };
    const Refused refused[] = {
        {"the contact's message", {{"msgid", "10"}}},
        {"no such message", {{"msgid", "987654"}}},
        {"no msgid", fnd::Json::object()},
        {"not a number", {{"msgid", "1 OR 1"}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto reply = ask(svc::MessageHandlers::kRecall, c.params);
        EXPECT_NE(reply.state, 0u);
        EXPECT_FALSE(reply.msg.empty());
    }

    auto syncFrom = [&](int64_t after) {
        return ask(svc::MessageHandlers::kSync, {{"max_ver", std::to_string(after)}, {"code", "5"}});
    };
    auto before = syncFrom(0);
    ASSERT_EQ(before.state, 0u);
    int64_t lastVersion = 0;
    // The highest sync version seen before the recall, so the later sync returns only what the
    // recall changed.
    for (const auto& e : before.data["list"]) lastVersion = std::max(lastVersion, e.value("version", int64_t(0)));

    EXPECT_EQ(ask(svc::MessageHandlers::kRecall, {{"msgid", std::to_string(sentId)}}).state, 0u);
    // The message kept from another device also counts as the user's own, so it can be recalled.
    EXPECT_EQ(ask(svc::MessageHandlers::kRecall, {{"msgid", "15"}}).state, 0u);

    auto typeOf = [](const fnd::Json& e) { return fnd::parseJson(e.value("content", "")).value("type", int64_t(-1)); };
    auto rows = history(0).data;
    // Recalled messages stay in the history with content type 120 instead of being removed.
    ASSERT_EQ(ids(rows), (std::vector<int64_t>{10, 15, sentId}));
    EXPECT_EQ(typeOf(rows[0]), 0) << "the contact's message is untouched";
    EXPECT_EQ(typeOf(rows[1]), 120);
    EXPECT_EQ(typeOf(rows[2]), 120);
    auto after = syncFrom(lastVersion).data["list"];
    // The sync after `lastVersion` returns only message 15, with a new version and type 120.
    ASSERT_EQ(after.size(), 1u) << "the recalled kept message comes again with a new version";
    EXPECT_EQ(after[0].value("promsgid", ""), "own-kept");
    EXPECT_EQ(typeOf(after[0]), 120);
}

// A send names the conversation it was typed in; ids of both directions come from one
// sequence. Kept sends of an older run (ids from a separate sequence far above the pushes')
// still come back in time order, page by page without a gap or a repeat.
TEST_F(HistoryRecord, SendsAreFiledUnderTheirConversationAndHistoryIsInTimeOrder) {
    // `keepSent` stores sends of an older run under 4321 with ids 880001 and 880002 and times 100
    // and 300, so they are older in time than the pushes but higher in id.
    handlers->keepSent(msgtest::kUid, 4321, "old-1", 880001, 100, {{"type", "0"}, {"content", "old send"}});
    handlers->keepSent(msgtest::kUid, 4321, "old-2", 880002, 300, {{"type", "0"}, {"content", "old send"}});
    keepPush(msgtest::kUid, 4321, 5001, "old push");   // time 1000 + id
    keepPush(msgtest::kUid, 4321, 5002, "old push");
    auto sent = ask("customer.visitor.msg.send",
                    {{"content", R"({"type":"0","content":"new"})"}, {"pro_msg_id", "g-new"}, {"srcid", "4321"}});
    ASSERT_EQ(sent.state, 0u) << sent.msg;
    const int64_t sentId = sent.data.value("msgid", int64_t(0));
    // The new send's id goes on above every stored id, including those of the older run.
    EXPECT_GT(sentId, 880002) << "ids go on above every stored one";
    // A push built after the send takes its id from the same sequence, so its id is greater.
    auto pushed = handlers->chatEnvelope([] { svc::ChatMessage m; m.gid = 4321; m.from = 77; m.guid = "p-new"; return m; }());
    EXPECT_GT(pushed.value("msgid", int64_t(0)), sentId) << "a push after the send gets a later id";

    // The send names srcid 4321, so it is filed there and `kGid` stays empty.
    EXPECT_EQ(ids(history(0, 15, kGid).data), std::vector<int64_t>{}) << "filed under the conversation it names";
    // Time order: 880001 (100), 880002 (300), 5001 (6001), 5002 (6002), the new send (now).
    std::vector<int64_t> paged;
    int64_t anchor = 0;
    // Pages of two are prepended, and each next anchor is the oldest message of the page. Anchor 0
    // gives [5002, new], 5002 gives [880002, 5001], 880002 gives [880001], and then the page is
    // empty. The anchor is placed by time, not by comparing id numbers. The five-page cap stops a
    // loop that never reaches an empty page.
    for (int page = 0; page < 5; ++page) {
        auto rows = ids(history(anchor, 2, 4321).data);
        if (rows.empty()) break;
        paged.insert(paged.begin(), rows.begin(), rows.end());
        anchor = rows.front();
    }
    EXPECT_EQ(paged, (std::vector<int64_t>{880001, 880002, 5001, 5002, sentId}));
}

}  // namespace
