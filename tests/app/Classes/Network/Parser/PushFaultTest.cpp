// Faults a phone meets while pushes arrive, against the real local service: a time-out, a
// crash of the parser, a full disk, a restart of the service. Every pushed message ends up
// stored exactly once, and the service is left with nothing unacknowledged.
#include <gtest/gtest.h>

#include <set>

#include "MessageTestSupport.h"
#include "service/TestHttp.h"

namespace {

using msgtest::kPeer;
using msgtest::kSession;
using msgtest::kUid;

class PushFaultTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        parser = KLMessageParserManager::create();
    }
    void TearDown() override {
        parser->updateParserState(KLMessageParserStateStop);
        MessageServiceTest::TearDown();
    }

    void pushChats(const std::string& prefix, int count, const std::string& text = "m") {
        for (int i = 1; i <= count; ++i) {
            svc::ChatMessage m;
            m.gid = 9;
            m.from = kPeer;
            m.guid = prefix + std::to_string(i);
            m.content = {{"content", text}};
            handlers->pushChat(kUid, m);
        }
    }
    // Every stored guid, each once, and nothing else.
    static std::multiset<std::string> storedGuids() {
        std::multiset<std::string> out;
        for (const auto& m : storedMessages()) out.insert(m->guid().value_or(""));
        return out;
    }
    static std::multiset<std::string> guids(const std::string& prefix, int count) {
        std::multiset<std::string> out;
        for (int i = 1; i <= count; ++i) out.insert(prefix + std::to_string(i));
        return out;
    }
    bool allStoredAndAcknowledged(const std::multiset<std::string>& expected) {
        return runUntilWithClock([&] {
            return storedGuids() == expected && parser->messageList().empty() && service->pendingPushCount(kUid) == 0;
        }, 0.03, 10.0);
    }
    // Signs the same interpreter in again over the open link, as the app does after a start.
    void signInAgain() {
        const int before = relay->signIns;
        imManager->loginWithUidSessionId(kUid, kSession);
        ASSERT_TRUE(waitFor([&] { return relay->signIns > before; }));
    }

    // The service's control API, as a script outside the process would drive it.
    int control(const std::string& what) {
        return vs::controlFetch(*service, "POST", what, "{}").status;
    }

    std::shared_ptr<KLMessageParserManager> parser;
};

TEST_F(PushFaultTest, TimeOutWhileTwentyPushesWaitThenReconnect) {
    useVirtualClock();  // the parser's pause only passes when the test moves time
    connectIM(parser);
    pushChats("w-", 20);
    ASSERT_TRUE(waitFor([&] { return storedMessages().size() == 1 && parser->messageList().size() == 19; }));

    ASSERT_EQ(control("drop"), 200);
    ASSERT_TRUE(waitFor([&] { return relay->timeouts >= 1 && relay->signIns >= 2; }));
    EXPECT_TRUE(allStoredAndAcknowledged(guids("w-", 20)));
    EXPECT_EQ(rowCount("MessageTable"), 20);
}

TEST_F(PushFaultTest, ParserLostMidDrainThenSignInAgain) {
    useVirtualClock();
    connectIM(parser);
    pushChats("c-", 20);
    ASSERT_TRUE(waitFor([&] { return parser->messageList().size() == 19; }));
    ASSERT_TRUE(runUntilWithClock([&] { return storedMessages().size() >= 5; }));

    // The app dies: the texts it held are gone, and the next start has a new parser.
    relay->setParser(nullptr);
    parser->updateParserState(KLMessageParserStateStop);
    const size_t survived = storedMessages().size();
    ASSERT_LT(survived, 20u);
    parser = KLMessageParserManager::create();
    relay->setParser(parser);

    signInAgain();
    EXPECT_TRUE(allStoredAndAcknowledged(guids("c-", 20)));
}

TEST_F(PushFaultTest, FullDiskKeepsPushesWithTheServiceUntilTheNextSignIn) {
    connectIM(parser);
    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    ASSERT_TRUE(db);
    int64_t pages = 0;
    db->execute("PRAGMA page_count", {}, [&](const store::Row& r) {
        pages = r.int64(0);
        return false;
    });
    ASSERT_GT(pages, 0);
    // No page more than the file has now: every message below needs new pages.
    db->execute("PRAGMA max_page_count = " + std::to_string(pages), {}, [](const store::Row&) { return false; });

    pushChats("d-", 6, std::string(6000, 'x'));
    // Wait for all six to reach the parser: counting what its list holds raced the parser,
    // which may already have tried and dropped early ones when later ones arrive spaced out.
    ASSERT_TRUE(waitFor([&] { return relay->received >= 6; }, 30));
    ASSERT_TRUE(runUntilWithClock([&] { return parser->messageList().empty(); }));
    // The last text taken has been tried once the parser queue has served this.
    KLMessageParserManager::parserQueue().sync([] {});
    EXPECT_TRUE(storedMessages().empty());
    EXPECT_EQ(service->pendingPushCount(kUid), 6u);

    db->execute("PRAGMA max_page_count = 1073741823", {}, [](const store::Row&) { return false; });
    signInAgain();
    EXPECT_TRUE(allStoredAndAcknowledged(guids("d-", 6)));
}

TEST_F(PushFaultTest, RestartedServiceNumbersItsPushesAfreshAndAllAreStored) {
    connectIM(parser);
    pushChats("r1-", 3);
    ASSERT_TRUE(allStoredAndAcknowledged(guids("r1-", 3)));
    const uint64_t firstRun = service->epoch();

    ASSERT_EQ(control("restart"), 200);
    ASSERT_TRUE(waitFor([&] { return relay->signIns >= 2; }));
    ASSERT_NE(service->epoch(), firstRun);
    pushChats("r2-", 3);  // push ids 1, 2 and 3 again
    auto expected = guids("r1-", 3);
    expected.merge(guids("r2-", 3));
    EXPECT_TRUE(allStoredAndAcknowledged(expected));
}

// Pushes that are not for storing are still answered: a broken text, an unknown code, a
// message already stored. Only what could not be stored stays with the service.
TEST_F(PushFaultTest, EverythingDealtWithIsAcknowledged) {
    storedReceived(9, "known", 1);
    connectIM(parser);
    handlers->pushText(kUid, "{broken");
    handlers->pushText(kUid, R"({"code":7})");
    handlers->pushText(kUid, handlers->chatEnvelope({9, kPeer, "known", 1}).dump());
    pushChats("n-", 2);
    std::multiset<std::string> expected = guids("n-", 2);
    expected.insert("known");
    EXPECT_TRUE(allStoredAndAcknowledged(expected));
}

}  // namespace
