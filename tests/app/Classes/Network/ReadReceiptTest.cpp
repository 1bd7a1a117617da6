// Read receipts against the local service: one request per conversation per second,
// pending receipts in "ReadRecordTable" until confirmed, sent again after an IM sign-in,
// read flags stored 0.3 s after the first read, and the termination hook.
#include <gtest/gtest.h>

#include <algorithm>

#include "KLMessageReadManager.h"
#include "KLReadRecordDBHelper.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "ui/Application.h"

namespace {

using msgtest::kUid;

// The virtual clock means the 1 s batch delay and the 0.3 s flag delay pass only through
// advance().
class ReadReceiptTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        manager = KLMessageReadManager::create();
    }

    // The guid is set only when one is given, so receipts built without a guid leave it unset.
    static std::shared_ptr<KLMessageItem> read(int64_t chatId, int64_t msgid, const std::string& guid = "") {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(chatId);
        m->setMsgid(msgid);
        if (!guid.empty()) m->setGuid(guid);
        m->setIsRead(true);
        return m;
    }
    // Moves the virtual clock, then runs the main loop until it is idle, so timers that came due
    // by then have fired.
    void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().runUntilIdle();
    }
    // The "msgid" lists of the read requests received so far.
    std::vector<std::string> readRequests() const {
        std::vector<std::string> out;
        for (const auto& r : service->requests())
            if (r.interface == svc::MessageHandlers::kRead) out.push_back(r.params.value("msgid", "?"));
        // Sorting makes the result independent of the order in which conversations are sent; "?"
        // marks a request that had no msgid.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stored receipts still awaiting confirmation, as sorted (contact id, message id) pairs.
    static std::vector<std::pair<int32_t, int64_t>> pending() {
        std::vector<std::pair<int32_t, int64_t>> out;
        for (const auto& r : KLReadRecordDBHelper::selectAllFailReadRecords()) out.emplace_back(r->contactId(), r->messageId());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::shared_ptr<KLMessageReadManager> manager;
};

TEST_F(ReadReceiptTest, ReadsWithinASecondGoOutAsOneRequestPerConversation) {
    manager->insertRecordForRead(read(9, 1201));
    advance(0.5);
    manager->insertRecordForRead(read(9, 1202));
    manager->insertRecordForRead(read(9, 1202));  // the same message twice
    manager->insertRecordForRead(read(9, 12));    // a prefix of a listed id is another id
    manager->insertRecordForRead(read(10, 112));
    manager->insertRecordForRead(read(10, 0));    // no server id: nothing happens
    // Reads at 0 s and 0.5 s join one list per chat id, each id followed by a comma. The repeated
    // 1202 appears once, 12 is kept even though "1201" starts with it, and msgid 0 is dropped.
    EXPECT_EQ(manager->readCache(), (std::map<std::string, std::string>{{"9", "1201,1202,12,"}, {"10", "112,"}}));

    // At 0.99 s after the first read nothing has been sent; the window does not restart at the
    // later reads.
    advance(0.49);
    EXPECT_EQ(service->requestCount(svc::MessageHandlers::kRead), 0u);
    advance(0.01);  // 1.0 s after the first read
    EXPECT_TRUE(manager->readCache().empty());
    ASSERT_TRUE(waitFor([&] { return handlers->readIds(kUid).size() == 4; }));
    // The trailing comma is removed when sending. The two requests carry four ids: 1201, 1202, 12
    // and 112.
    EXPECT_EQ(readRequests(), (std::vector<std::string>{"112", "1201,1202,12"}));
    // Confirmed receipts leave the table.
    EXPECT_TRUE(waitFor([&] { return pending().empty(); }));
    EXPECT_FALSE(manager->isPostReadReq());
}

TEST_F(ReadReceiptTest, ReadFlagsAreStoredTogetherAfterAShortDelay) {
    storedReceived(9, "a", 1);
    storedReceived(9, "b", 2);
    manager->insertRecordForRead(read(9, 1, "a"));
    manager->insertRecordForRead(read(9, 2, "b"));
    // At 0.29 s no flag is stored yet. At 0.30 s both messages are written in one pass, after
    // which the update list is empty and the isUpdateDB flag is cleared.
    advance(0.29);
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("a"))->isRead());
    advance(0.01);
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("a"))->isRead());
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("b"))->isRead());
    EXPECT_TRUE(manager->updateMessages().empty());
    EXPECT_FALSE(manager->isUpdateDB());
}

TEST_F(ReadReceiptTest, UnconfirmedReceiptsStayAndGoAgainAfterTheNextSignIn) {
    // Every read request fails with 500, so the single batch for 31 and 32 is refused and both
    // receipts stay in the table.
    handlers->setOverride([](const svc::Request& r) -> std::optional<svc::Reply> {
        if (r.interface == svc::MessageHandlers::kRead) return svc::Reply::fail(500, "busy");
        return std::nullopt;
    });
    manager->insertRecordForRead(read(9, 31));
    manager->insertRecordForRead(read(9, 32));
    advance(1.0);
    ASSERT_TRUE(waitFor([&] {
        // Requiring zero pending UDP tasks means the failure callback has run; runUntilIdle then
        // finishes the main-loop work it queued.
        return service->requestCount(svc::MessageHandlers::kRead) == 1 && KLUdpNetwork::shared().pendingTaskCount() == 0;
    }));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int64_t>>{{9, 31}, {9, 32}}));

    handlers->setOverride(nullptr);
    // The sign-in reloads the pending receipts into the cache as "31,32," and sets isPostReadReq.
    // One more second sends them, and confirmation empties the table.
    connectIM(KLMessageParserManager::create());
    // The sign-in hands the pending receipts back to the batch; they go a second later.
    ASSERT_TRUE(waitFor([&] {
        auto cache = manager->readCache();
        return cache.count("9") && cache["9"] == "31,32," && manager->isPostReadReq();
    }));
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return handlers->readIds(kUid) == std::vector<int64_t>{31, 32}; }));
    EXPECT_TRUE(waitFor([&] { return pending().empty(); }));
}

TEST_F(ReadReceiptTest, TerminationKeepsTheWaitingReceipts) {
    manager->insertRecordForRead(read(9, 41));
    manager->insertRecordForRead(read(11, 42));
    // The terminate notification writes the cached receipts for both chats to the table and sends
    // nothing.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillTerminateNotification);
    EXPECT_EQ(pending(), (std::vector<std::pair<int32_t, int64_t>>{{9, 41}, {11, 42}}));
    EXPECT_EQ(service->requestCount(svc::MessageHandlers::kRead), 0u);
}

}  // namespace
