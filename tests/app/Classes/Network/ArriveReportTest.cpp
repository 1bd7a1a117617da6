// Arrive reports against the local service: clearing a conversation or notice category,
// the highest id sent and remembered per conversation and code, accepted or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "KLMessageReadManager.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "KLReadRecordDBHelper.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"

namespace {

using msgtest::kUid;

class ArriveReportTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        manager = KLMessageReadManager::create();
    }

    // Waits until `n` arrive reports have reached the service and every reply is handled
    // (the channel sends from its own queue, so a request may not be pending yet at once).
    bool settled(size_t n) {
        return waitFor([&] {
            return service->requestCount(svc::MessageHandlers::kArrive) == n && KLUdpNetwork::shared().pendingTaskCount() == 0;
        });
    }
    // The parameters of the arrive reports received, in a fixed order (the channel sends
    // from a concurrent queue, so requests made together may arrive in any order).
    std::vector<fnd::Json> arriveRequests() const {
        std::vector<fnd::Json> out;
        for (const auto& r : service->requests())
            if (r.interface == svc::MessageHandlers::kArrive) out.push_back(r.params);
        std::sort(out.begin(), out.end(), [](const fnd::Json& a, const fnd::Json& b) {
            return std::make_tuple(a.value("code", ""), a.value("srcid", ""), a.value("max_msgid", "")) <
                   std::make_tuple(b.value("code", ""), b.value("srcid", ""), b.value("max_msgid", ""));
        });
        return out;
    }
    // (messageId, accepted) of the stored report, (-1, false) when none.
    static std::pair<int64_t, bool> report(int32_t srcid, uint64_t code) {
        auto r = KLReadRecordDBHelper::selectReceiveMessageWithContactIdMessageCode(srcid, code);
        return r ? std::make_pair(r->messageId(), r->isSuccess()) : std::make_pair(int64_t{-1}, false);
    }

    std::shared_ptr<KLMessageReadManager> manager;
};

TEST_F(ArriveReportTest, OpeningAChatReportsItsLatestReceivedMessage) {
    storedReceived(9, "a", 480);
    storedReceived(9, "b", 500);
    auto row = std::make_shared<KLChatListItem>();
    row->setGroupId(9);
    row->setUnReadCount(2);
    ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(row));

    manager->clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(9, 0, 0);
    manager->clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(12, 0, 0);  // nothing received
    ASSERT_TRUE(settled(1));
    auto sent = arriveRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (fnd::Json{{"code", "5"}, {"srcid", "9"}, {"max_msgid", "500"}}));
    EXPECT_EQ(handlers->arrivedUpTo(kUid, 5, 9), 500);
    EXPECT_EQ(report(9, 5), std::make_pair(int64_t{500}, true));
    EXPECT_EQ(report(12, 5).first, -1);
    EXPECT_EQ(chatRow(9)->unReadCount(), 0);
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("b"))->viewed());
}

TEST_F(ArriveReportTest, ClearingANoticeCategoryAlwaysReports) {
    manager->clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(3, 0, 1);
    auto notice = std::make_shared<KLNoticeMessageItem>();
    notice->setMsgType(4);
    notice->setMessageId(71);
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice));
    manager->clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(4, 60, 1);
    ASSERT_TRUE(settled(2));
    auto sent = arriveRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (fnd::Json{{"code", "2"}, {"srcid", "3"}, {"max_msgid", "0"}}));
    EXPECT_EQ(sent[1], (fnd::Json{{"code", "2"}, {"srcid", "4"}, {"max_msgid", "71"}}));
}

TEST_F(ArriveReportTest, LowerThanAcceptedIsNotSentSameIdIsSentAgain) {
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 500, 5);
    ASSERT_TRUE(settled(1));
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 400, 5);
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 500, 5);
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 400, 2);  // another code
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(arriveRequests(), (std::vector<fnd::Json>{{{"code", "2"}, {"srcid", "9"}, {"max_msgid", "400"}},
                                                        {{"code", "5"}, {"srcid", "9"}, {"max_msgid", "500"}},
                                                        {{"code", "5"}, {"srcid", "9"}, {"max_msgid", "500"}}}));
    EXPECT_EQ(report(9, 5), std::make_pair(int64_t{500}, true));
    EXPECT_EQ(report(9, 2), std::make_pair(int64_t{400}, true));
}

TEST_F(ArriveReportTest, FailedReportStaysUnacceptedAndIsNotReplacedByAnOlderSuccess) {
    handlers->setOverride([](const svc::Request& r) -> std::optional<svc::Reply> {
        if (r.interface == svc::MessageHandlers::kArrive && r.params.value("max_msgid", "") == "600")
            return svc::Reply::fail(500, "busy");
        return std::nullopt;
    });
    // 500 is accepted after 600 was already stored as waiting; 600 then fails.
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 500, 5);
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 600, 5);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(report(9, 5), std::make_pair(int64_t{600}, false));
    auto waiting = KLReadRecordDBHelper::selectAllFailReceiveMessages();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0]->messageId(), 600);

    // The next report of the conversation goes out whatever is stored.
    handlers->setOverride(nullptr);
    manager->reqForReceiveMessageCountWithContactIdMessageIdMessageCode(9, 600, 5);
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(report(9, 5), std::make_pair(int64_t{600}, true));
}

}  // namespace
