/*
 * Checks the message-table helper against the user database of a signed-in account. SetUp signs in
 * uid 5, and each test stores messages made by the msg factory, then reads them back through the
 * helper and compares guids, fields, counts and order. The helper opens the account's database on
 * first use, so the close around each test and the account clear in TearDown keep any handle from
 * passing into the next test. Two tests also record the one statement a page query runs and ask
 * SQLite for its plan, to show that the page is read by walking an index rather than by sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

namespace {

using Helper = KLMessageDBHelper;

class DatabaseMessageQueriesTest : public vs::TestCase {
protected:
    // Closing first drops any handle left open for another account. The helper then opens the
    // database of the account set here on its first call, as the signed-out test shows when its
    // row comes back after signing in again.
    void SetUp() override {
        vs::TestCase::SetUp();
        KLDatabaseManager::closeUserTableDatabase();
        auto account = std::make_shared<KLAccount>();
        account->setUid(5);
        KLAccountManager::sharedAccountManager().setAccount(account);
    }
    // Closes the database while the account is still set, then clears the account, so the next
    // test starts signed out with nothing open.
    void TearDown() override {
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        vs::TestCase::TearDown();
    }

    // Builds an unsaved message whose content is derived from the guid, so a test can tell whether
    // a later write touched it, for example "content of g1" after a refused insert. The defaults
    // are chat 1, sent, no server id, time 0 and received.
    static std::shared_ptr<KLMessageItem> msg(const std::string& guid, int64_t chatId = 1,
                                              KLMessageStatus status = KLMessageStatusSent, int64_t msgid = 0,
                                              int64_t time = 0, bool mine = false) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(guid);
        m->setChatId(chatId);
        m->setStatus(status);
        m->setMsgid(msgid);
        m->setMsgTime(time);
        m->setIsMyMsg(mine);
        m->setContent("content of " + guid);
        return m;
    }
    // Turns a query result into its guids in list order. A failed query (an empty optional) gives
    // an empty vector, and a message with no guid shows as "<nil>" so it stays apart from the
    // empty guid "".
    static std::vector<std::string> guids(const std::optional<KLMessageList>& list) {
        std::vector<std::string> out;
        if (list)
            for (auto& m : *list) out.push_back(m->guid().value_or("<nil>"));
        return out;
    }
    // Returns one stored row by guid, or null when there is none or no account is signed in.
    static std::shared_ptr<KLMessageItem> row(const std::string& guid) {
        return Helper::selectMessageWithGuid(guid);
    }
    // Counts the rows of every chat together; a failed count reads as 0.
    static size_t countAll() { return KLDatabaseManager::userTableOfMessage()->count().value_or(0); }
};

TEST_F(DatabaseMessageQueriesTest, DuplicateInsertIsRefusedAndLeavesTheRow) {
    auto first = msg("g1", 1, KLMessageStatusQueued, 0, 100);
    ASSERT_TRUE(Helper::insertMessage(first));
    auto second = msg("g1", 2, KLMessageStatusSent, 9, 200);
    second->setContent(std::string("other"));
    // The insert is refused only because guid g1 exists. Chat, status, server id, time and content
    // all differ, and none of them replaces the stored values checked below.
    EXPECT_FALSE(Helper::insertMessage(second));
    auto stored = row("g1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), std::optional<std::string>("content of g1"));
    EXPECT_EQ(stored->status(), KLMessageStatusQueued);
    EXPECT_EQ(stored->msgTime(), 100);
    EXPECT_EQ(stored->chatId(), 1);
    EXPECT_FALSE(Helper::insertMessage(nullptr));
}

TEST_F(DatabaseMessageQueriesTest, BatchWithADuplicateStoresNone) {
    ASSERT_TRUE(Helper::insertMessage(msg("dup")));
    // The batch stores all or nothing: "a" comes before the duplicate in the list, yet it is
    // absent afterwards, so one clash undoes the whole batch.
    EXPECT_FALSE(Helper::insertMessages({msg("a"), msg("dup"), msg("c")}));
    EXPECT_FALSE(row("a"));
    EXPECT_FALSE(row("c"));
    EXPECT_EQ(countAll(), 1u);
    // An empty batch succeeds while signed in. The signed-out test shows the same call failing, so
    // the result reflects the database and not the rows.
    EXPECT_TRUE(Helper::insertMessages({}));
    EXPECT_TRUE(Helper::insertMessages({msg("a"), msg("c")}));
    // The 1 row from before plus "a" and "c" makes 3.
    EXPECT_EQ(countAll(), 3u);
}

TEST_F(DatabaseMessageQueriesTest, ConversationPagesGiveEveryMessageOnce) {
    KLMessageList all;
    // 3 unsent (msgid 0, ordered by time) and 45 sent with growing server ids, all in
    // conversation 7; conversation 8 and -1 must stay out.
    all.push_back(msg("queued", 7, KLMessageStatusQueued, 0, 500));
    all.push_back(msg("failed", 7, KLMessageStatusFailed, 0, 300));
    all.push_back(msg("sending", 7, KLMessageStatusSending, 0, 400));
    for (int i = 1; i <= 45; ++i) all.push_back(msg("s" + std::to_string(i), 7, KLMessageStatusSent, 1000 + i, i));
    all.push_back(msg("other", 8, KLMessageStatusQueued, 0, 1));
    all.push_back(msg("negative", -1, KLMessageStatusSent, 5000, 1));
    ASSERT_TRUE(Helper::insertMessages(all));

    // Unsent messages of chat 7 come oldest first by time: failed at 300, sending at 400, queued
    // at 500. The queued message of chat 8 stays out.
    EXPECT_EQ(guids(Helper::selectUnSuccessMessageListWithChatId(7)),
              (std::vector<std::string>{"failed", "sending", "queued"}));
    std::vector<std::string> sent;
    // Offset 3 skips the three unsent messages, which lead the offset order (see the first page
    // below), so these pages hold only sent ones.
    int64_t offset = 3;
    std::vector<size_t> pageSizes;
    for (int i = 0; i < 4; ++i) {
        auto page = guids(Helper::selectMessageListWithChatIdOffset(7, offset));
        pageSizes.push_back(page.size());
        sent.insert(sent.end(), page.begin(), page.end());
        // The offset moves by the rows actually returned, and the loop ends after the first empty
        // page. The 45 sent rows give pages of 20, 20, 5 and then 0.
        offset += static_cast<int64_t>(page.size());
        if (page.empty()) break;
    }
    EXPECT_EQ(pageSizes, (std::vector<size_t>{20, 20, 5, 0}));
    ASSERT_EQ(sent.size(), 45u);
    // Server ids 1000 + i grow with i, so newest first runs from s45 down to s1.
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], "s" + std::to_string(45 - i));  // newest first

    auto first = guids(Helper::selectMessageListWithChatIdOffset(7, 0));
    ASSERT_EQ(first.size(), 20u);
    // From offset 0, the three unsent messages fill the top of the first page, ahead of the newest
    // sent one.
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 4),
              (std::vector<std::string>{"queued", "sending", "failed", "s45"}));
    // 32-bit conversation ids are sign-extended.
    EXPECT_EQ(guids(Helper::selectMessageListWithChatIdOffset(-1, 0)), std::vector<std::string>{"negative"});
}

// Opening a chat must not read and sort the whole conversation: SQLite's own plan for the
// statement the page query runs walks the chat's order index and sorts nothing, whatever
// the page and however many other chats share the table. The pages still give the sorted
// order, messages with equal keys in the order they were stored.
TEST_F(DatabaseMessageQueriesTest, ChatPageIsAnIndexWalkWithoutASort) {
    KLMessageList all, chat2;
    const KLMessageStatus statuses[] = {KLMessageStatusSent, KLMessageStatusSent, KLMessageStatusFailed,
                                        KLMessageStatusQueued, KLMessageStatusSending};
    // Spreads 300 messages over chats 1 to 3 by i % 3, with statuses cycling through five values.
    // Only sent ones get a server id, 1000 + i / 9, and times are 100 + i / 12, so keys repeat and
    // ties are common. Chat 2 gets i = 1, 4, ..., 298, which is 100 messages.
    for (int i = 0; i < 300; ++i) {
        auto status = statuses[i % 5];
        auto m = msg("m" + std::to_string(i), 1 + i % 3, status, status == KLMessageStatusSent ? 1000 + i / 9 : 0,
                     100 + i / 12);
        all.push_back(m);
        if (m->chatId() == 2) chat2.push_back(m);
    }
    ASSERT_TRUE(Helper::insertMessages(all));
    // Builds the expected order: descending by status, then server id, then time, compared as one
    // tuple. stable_sort keeps equal keys in the order they were pushed, which is also the order
    // they were stored.
    std::stable_sort(chat2.begin(), chat2.end(), [](const auto& a, const auto& b) {
        auto key = [](const KLMessageItem& m) { return std::tuple(int64_t(m.status()), m.msgid(), m.msgTime()); };
        return key(*a) > key(*b);
    });

    // The user database handle; its statement observer sees what the helper runs, together with
    // the bound values.
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    ASSERT_TRUE(db);
    std::vector<std::string> paged;
    // Offsets 0, 20, ..., 100 give six pages. The last one lies past the end and is empty, and its
    // plan is checked as well.
    for (int64_t offset = 0; offset <= int64_t(chat2.size()); offset += 20) {
        SCOPED_TRACE(offset);
        std::vector<std::pair<std::string, std::vector<store::Value>>> statements;
        // Captures by reference into this page's list. It is removed right after the call so that
        // nothing else run on the handle is recorded.
        db->setStatementObserver([&](const std::string& sql, const std::vector<store::Value>& args) {
            statements.emplace_back(sql, args);
        });
        auto page = guids(Helper::selectMessageListWithChatIdOffset(2, offset));
        db->setStatementObserver(nullptr);
        paged.insert(paged.end(), page.begin(), page.end());
        // One page is one statement, so the plan below covers the whole read.
        ASSERT_EQ(statements.size(), 1u);
        // SQLite reports a sort as an extra USE TEMP B-TREE FOR ORDER BY step. A plan of just this
        // single SEARCH line means the rows come straight from the index on chatId.
        EXPECT_EQ(db->queryPlan(statements[0].first, statements[0].second),
                  std::vector<std::string>{"SEARCH MessageTable USING INDEX MessageTablechatOrderIndex (chatId=?)"});
    }
    // The concatenated pages equal the stably sorted chat, so no message is lost, repeated or
    // reordered across page edges.
    EXPECT_EQ(paged, guids(chat2));
}

// Pages by key: a walk from the newest sent message gives every one once, in the page
// order, with rows stored between the pages: newer ones stay out of it, older ones come in
// their place, and more messages sharing one place than a page holds all come. Each page is
// a walk of the chat's order index.
TEST_F(DatabaseMessageQueriesTest, KeyedPagesGiveEachSentMessageOnceWhateverIsStoredMeanwhile) {
    KLMessageList rows;
    // Sent messages s1..s30 with server ids 10..300 and times 1001..1030.
    for (int i = 1; i <= 30; ++i) rows.push_back(msg("s" + std::to_string(i), 7, KLMessageStatusSent, i * 10, 1000 + i));
    // 45 messages without a server id at one time, between s10 and s11 in the order.
    for (int i = 1; i <= 45; ++i) rows.push_back(msg("t" + std::to_string(i), 7, KLMessageStatusSent, 105, 1105));
    // Neither this failed message nor chat 8's message may appear in the sent walk.
    rows.push_back(msg("unsent", 7, KLMessageStatusFailed, 0, 2000, true));
    rows.push_back(msg("elsewhere", 8, KLMessageStatusSent, 55, 1055));
    ASSERT_TRUE(Helper::insertMessages(rows));

    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    ASSERT_TRUE(db);
    std::vector<std::string> walked;
    std::vector<size_t> sizes;
    // No key asks for the first page, which starts from the newest sent message.
    std::optional<KLMessagePageKey> key;
    for (int page = 0; page < 10; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::pair<std::string, std::vector<store::Value>>> statements;
        db->setStatementObserver([&](const std::string& sql, const std::vector<store::Value>& args) {
            statements.emplace_back(sql, args);
        });
        auto list = Helper::selectSentMessagePageWithChatId(7, key);
        db->setStatementObserver(nullptr);
        ASSERT_TRUE(list);
        ASSERT_EQ(statements.size(), 1u);
        // rfind(prefix, 0) == 0 is a prefix test. The prefix ends after status=?, so each step
        // must search the order index on chat and status, and it may add further key terms after
        // them.
        for (const auto& step : db->queryPlan(statements[0].first, statements[0].second))
            EXPECT_EQ(step.rfind("SEARCH MessageTable USING INDEX MessageTablechatOrderIndex (chatId=? AND status=?", 0), 0u)
                << step;
        sizes.push_back(list->size());
        for (const auto& g : guids(list)) walked.push_back(g);
        // The next key comes from the page just read together with the key that fetched it. It is
        // computed before the empty check, so the loop ends on the first empty page.
        key = Helper::pageKeyAfter(*list, key);
        if (list->empty()) break;
        if (page == 0) {
            // Stored once the first page was read: one newer than it, one sharing the
            // tied place, one older than every other.
            ASSERT_TRUE(Helper::insertMessages({msg("newer", 7, KLMessageStatusSent, 999, 3000),
                                                msg("t46", 7, KLMessageStatusSent, 105, 1105),
                                                msg("oldest", 7, KLMessageStatusSent, 1, 900)}));
        }
    }
    // The walk gives 77 messages: s30..s11, the 46 tied t-messages, s10..s1 and "oldest". "newer",
    // stored after page 0, sorts ahead of the key and never comes.
    EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 20, 17, 0}));
    std::vector<std::string> expected;
    for (int i = 30; i >= 11; --i) expected.push_back("s" + std::to_string(i));
    // Positions 20 to 65 hold the 46 tied messages, t46 among them. Their order among themselves
    // is not checked, only that each comes once.
    std::vector<std::string> tied(walked.begin() + 20, walked.begin() + 66);
    std::sort(tied.begin(), tied.end());
    std::vector<std::string> allTied;
    for (int i = 1; i <= 46; ++i) allTied.push_back("t" + std::to_string(i));
    std::sort(allTied.begin(), allTied.end());
    EXPECT_EQ(tied, allTied) << "each message of the shared place once";
    for (int i = 10; i >= 1; --i) expected.push_back("s" + std::to_string(i));
    expected.push_back("oldest");
    // With the ties removed, the rest must match exactly: s30..s11, then s10..s1, then the message
    // older than all.
    walked.erase(walked.begin() + 20, walked.begin() + 66);
    EXPECT_EQ(walked, expected);
}

TEST_F(DatabaseMessageQueriesTest, UnsentMessagesFailOnce) {
    ASSERT_TRUE(Helper::insertMessages({msg("sent", 1, KLMessageStatusSent), msg("failed", 1, KLMessageStatusFailed),
                                        msg("sending", 1, KLMessageStatusSending),
                                        msg("queued", 2, KLMessageStatusQueued)}));
    // Every failed, sending or queued message becomes failed in any chat (queued is in chat 2),
    // while sent ones keep their status.
    ASSERT_TRUE(Helper::updateSendingMessageFail());
    EXPECT_EQ(row("sent")->status(), KLMessageStatusSent);
    for (const char* g : {"failed", "sending", "queued"}) EXPECT_EQ(row(g)->status(), KLMessageStatusFailed) << g;
    EXPECT_EQ(row("queued")->content(), std::optional<std::string>("content of queued"));
}

TEST_F(DatabaseMessageQueriesTest, MaximaCountOnlyReceivedSentMessages) {
    // An empty table gives 0 for both maxima and no message for the chat.
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 0);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 0);
    EXPECT_FALSE(Helper::selectLocalMaxMessageIdWithChatId(1));

    auto own = msg("own", 1, KLMessageStatusSent, 90, 0, true);
    own->setVersionId(90);
    auto unsent = msg("unsent", 1, KLMessageStatusFailed, 80);
    unsent->setVersionId(80);
    ASSERT_TRUE(Helper::insertMessages({own, unsent}));
    // Neither message counts: own is the user's own message and unsent has failed, even though
    // both carry the highest ids so far.
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 0);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 0);
    EXPECT_FALSE(Helper::selectLocalMaxMessageIdWithChatId(1));

    auto a = msg("a", 1, KLMessageStatusSent, 40);
    a->setVersionId(7);
    auto b = msg("b", 2, KLMessageStatusSent, 60);
    b->setVersionId(3);
    ASSERT_TRUE(Helper::insertMessages({a, b}));
    // Each maximum is taken on its own across all chats: the version 7 comes from a, and the
    // server id 60 comes from b in chat 2.
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 7);
    EXPECT_EQ(Helper::selectLocalMaxMessageId(), 60);
    // Chat 1's received sent message with the highest server id is a (40), not own (90).
    EXPECT_EQ(Helper::selectLocalMaxMessageIdWithChatId(1)->guid(), std::optional<std::string>("a"));
}

TEST_F(DatabaseMessageQueriesTest, GuidListsAreValuesNeverSql) {
    ASSERT_TRUE(Helper::insertMessages({msg("a"), msg("b"), msg("c"), msg("")}));
    const std::string hostile = "x' OR '1'='1";
    // The text with quotes and OR is matched as one guid value, so it finds no row. The writes
    // below likewise change nothing, as the count of 4 and the unchanged statuses show.
    EXPECT_TRUE(Helper::selectLocalMessagesWithGuids(hostile)->empty());
    EXPECT_TRUE(Helper::deleteMessagesWithGuids(hostile));
    // The quotes, parenthesis, comment marker and quoted "b" split at the comma into two guids
    // that match no row, so neither a nor b is deleted.
    EXPECT_TRUE(Helper::deleteMessagesWithGuids("a') OR 1=1 --,\"b\""));
    EXPECT_TRUE(Helper::updateMessageStatusGuid(KLMessageStatusFailed, hostile));
    EXPECT_TRUE(Helper::deleteMessageWithGuid(hostile));
    EXPECT_EQ(countAll(), 4u);
    for (const char* g : {"a", "b", "c"}) EXPECT_EQ(row(g)->status(), KLMessageStatusSent);

    // "a,c" splits at the comma into two guids; the order of the result is not checked.
    auto two = guids(Helper::selectLocalMessagesWithGuids("a,c"));
    EXPECT_EQ(std::set<std::string>(two.begin(), two.end()), (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(guids(Helper::selectLocalMessagesWithGuids("")), std::vector<std::string>{""});  // one empty guid
    ASSERT_TRUE(Helper::deleteMessagesWithGuids("a,c"));
    EXPECT_EQ(countAll(), 2u);
    EXPECT_TRUE(row("b"));
}

TEST_F(DatabaseMessageQueriesTest, UpdatesWriteOnlyTheirColumns) {
    auto m = msg("g", 3, KLMessageStatusQueued, 0, 10);
    // Stores size 1 so later checks can see which update replaced it.
    m->setFilesize(1);
    ASSERT_TRUE(Helper::insertMessage(m));

    ASSERT_TRUE(Helper::updateMessageUrlGuid(std::string("http://h/f"), std::string("g")));
    ASSERT_TRUE(Helper::updateMessageStatusGuid(KLMessageStatusSending, std::string("g")));
    auto carrier = std::make_shared<KLMessageItem>();  // no guid: the argument names the row
    carrier->setStatus(KLMessageStatusSent);
    carrier->setMsgid(77);
    carrier->setRecordId(8);
    carrier->setMsgTime(20);
    carrier->setContent(std::string("not written"));
    // The row is named by the guid argument. Status, server id, record id and time are copied from
    // the carrier, but its content is not.
    ASSERT_TRUE(Helper::updateMessageSuccessGuid(carrier, std::string("g")));
    auto r = row("g");
    EXPECT_EQ(r->fileurl(), std::optional<std::string>("http://h/f"));
    EXPECT_EQ(r->status(), KLMessageStatusSent);
    EXPECT_EQ(r->msgid(), 77);
    EXPECT_EQ(r->recordId(), 8);
    EXPECT_EQ(r->msgTime(), 20);
    EXPECT_EQ(r->content(), std::optional<std::string>("content of g"));

    // Changes a row object read back from the table and writes it back; the path lies under the
    // current home.
    r->setFilepath(home() + "/Documents/5/Image/x.jpg");
    r->setFilesize(2048);
    r->setContent(std::string("changed"));
    ASSERT_TRUE(Helper::updateMessageFilepath(r));
    r->setMsgType(KLMessageTypeRecalled);
    r->setContent(std::string("recalled"));
    r->setVoiceTranslateText(std::string("words"));
    ASSERT_TRUE(Helper::updateMessageRevoke(r));
    ASSERT_TRUE(Helper::updateVoiceTranslateText(r));
    auto after = row("g");
    EXPECT_EQ(after->filepath(), home() + "/Documents/5/Image/x.jpg");
    EXPECT_EQ(after->filesize(), 2048);
    EXPECT_EQ(after->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(after->content(), std::optional<std::string>("recalled"));
    EXPECT_EQ(after->voiceTranslateText(), std::optional<std::string>("words"));

    // The given path is under /x, yet it reads back under the current home: the part from
    // /Documents on is kept, giving home() + "/Documents/5/Voice/v.aac". The size 2048 is left as
    // it was.
    ASSERT_TRUE(Helper::updateAudioMessageFilepathDurationGuid(std::string("/x/Documents/5/Voice/v.aac"), 3.5,
                                                               std::string("g")));
    after = row("g");
    EXPECT_EQ(after->filepath(), home() + "/Documents/5/Voice/v.aac");
    EXPECT_DOUBLE_EQ(after->duration(), 3.5);
    EXPECT_EQ(after->filesize(), 2048);

    // No matching row is a success that changes nothing.
    EXPECT_TRUE(Helper::updateMessageStatusGuid(KLMessageStatusFailed, std::string("missing")));
    EXPECT_TRUE(Helper::deleteMessageWithGuid(std::string("missing")));
    EXPECT_FALSE(Helper::updateMessageFilepath(nullptr));
}

TEST_F(DatabaseMessageQueriesTest, ReadAndViewedFlags) {
    ASSERT_TRUE(Helper::insertMessages({msg("in1", 4, KLMessageStatusSent, 11), msg("in2", 4, KLMessageStatusSent, 12),
                                        msg("mine", 4, KLMessageStatusSent, 13, 0, true),
                                        msg("elsewhere", 5, KLMessageStatusSent, 11)}));
    // Lists chat 4's messages not yet viewed, highest server id first (13, 12, 11).
    EXPECT_EQ(guids(Helper::selectUnViewMessageListWithChatId(4)), (std::vector<std::string>{"mine", "in2", "in1"}));
    ASSERT_TRUE(Helper::updateMessagesViewedWithChatId(4));
    // Marking the chat viewed leaves the user's own message out, and chat 5 is not touched.
    EXPECT_EQ(guids(Helper::selectUnViewMessageListWithChatId(4)), std::vector<std::string>{"mine"});
    EXPECT_FALSE(row("elsewhere")->viewed());

    // Server ids are matched within chat 4 only. elsewhere also has id 11 but stays unread, while
    // in1 and mine get the read flag and the read time.
    ASSERT_TRUE(Helper::updateMessagesReadStatusWithChatIdReadTimeMsgids(4, 1700000000, {11, 13}));
    EXPECT_TRUE(row("in1")->isRead());
    EXPECT_EQ(row("in1")->readTime(), 1700000000);
    EXPECT_FALSE(row("in2")->isRead());
    EXPECT_TRUE(row("mine")->isRead());
    EXPECT_FALSE(row("elsewhere")->isRead());

    auto a = row("in2");
    a->setIsRead(true);
    auto b = row("elsewhere");
    b->setIsRead(true);
    // Each item's read flag is written to its row by guid, in any chat; one null item makes the
    // whole call fail.
    ASSERT_TRUE(Helper::updateMessagesRead({a, b}));
    EXPECT_TRUE(row("in2")->isRead());
    EXPECT_TRUE(row("elsewhere")->isRead());
    EXPECT_FALSE(Helper::updateMessagesRead({a, nullptr}));

    // Takes ids strictly greater than 11 in chat 4, highest first, so in1 itself is left out.
    EXPECT_EQ(guids(Helper::selectMessagesBiggerThanMsgidChatId(11, 4)), (std::vector<std::string>{"mine", "in2"}));
    auto file = msg("file", 9);
    file->setMsgType(KLMessageTypeFile);
    ASSERT_TRUE(Helper::insertMessage(file));
    // File messages are taken from every chat, and only this message has the file type.
    EXPECT_EQ(guids(Helper::selectFileMessages()), std::vector<std::string>{"file"});
    ASSERT_TRUE(Helper::deleteAllMessages());
    EXPECT_EQ(countAll(), 0u);
}

TEST_F(DatabaseMessageQueriesTest, SignedOutEveryOperationDoesNothing) {
    ASSERT_TRUE(Helper::insertMessage(msg("kept")));
    KLDatabaseManager::closeUserTableDatabase();
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    // Signed out, every write fails and every read gives no result. This includes an empty batch,
    // which succeeds when signed in. The row stored before stays stored.
    EXPECT_FALSE(Helper::insertMessage(msg("x")));
    EXPECT_FALSE(Helper::insertMessages({}));
    EXPECT_FALSE(Helper::deleteAllMessages());
    EXPECT_FALSE(Helper::updateSendingMessageFail());
    EXPECT_FALSE(Helper::updateMessagesRead({}));
    EXPECT_FALSE(Helper::selectMessageWithGuid(std::string("kept")));
    EXPECT_FALSE(Helper::selectMessageListWithChatIdOffset(1, 0));
    EXPECT_FALSE(Helper::selectUnSuccessMessageListWithChatId(1));
    EXPECT_EQ(Helper::selectLocalMaxVersion(), 0);

    auto account = std::make_shared<KLAccount>();
    account->setUid(5);
    // Signing the same uid back in reopens that account's database on the next call, with its row.
    KLAccountManager::sharedAccountManager().setAccount(account);
    EXPECT_TRUE(row("kept"));
    EXPECT_EQ(countAll(), 1u);
}

}  // namespace
