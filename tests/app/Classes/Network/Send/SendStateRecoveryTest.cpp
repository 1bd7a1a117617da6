// A kill right after a send reached the service: at the next start the app asks the service
// which of the sends it left unanswered were accepted, and shows those as sent, stored once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "DVSendStateRecovery.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "service/SendHandlers.h"

namespace {

constexpr int32_t kChat = 880;

class SendStateRecovery : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        svc::registerSendHandlers(*service, [this](uint64_t, uint64_t, const nlohmann::json&, const std::string& id, int64_t) -> int64_t {
            std::lock_guard<std::mutex> lock(keptMutex);
            ++kept[id];
            return 0;
        });
        signInIM();
    }
    void TearDown() override {
        KLIMClientManager::shared().logout();
        MessageServiceTest::TearDown();
    }
    void signInIM() {
        KLIMClientManager::shared().loginWithUidSessionId(msgtest::kUid, msgtest::kSession);
        ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
    }
    std::shared_ptr<KLMessageItem> own(int i, KLMessageStatus status) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(kChat);
        m->setIsMyMsg(true);
        m->setFromId(msgtest::kUid);
        m->setGuid("send-" + std::to_string(i));
        m->setContent(R"({"type":"0","content":"message )" + std::to_string(i) + "\"}");
        m->setStatus(status);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        return m;
    }
    // The send as the send line makes it; its answer never reaches the app (the kill).
    fnd::Json sendReachingTheService(const KLMessageItem& m) {
        std::optional<fnd::Json> answer;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            "customer.visitor.msg.send", {{"content", *m.content()}, {"pro_msg_id", *m.guid()}},
            [&](uint64_t, int32_t, const std::string&, const fnd::Json& data) { answer = data; });
        EXPECT_TRUE(runUntilWithClock([&] { return answer.has_value(); }, 0.0));
        return answer.value_or(fnd::Json());
    }
    size_t keptCount(const std::string& id) {
        std::lock_guard<std::mutex> lock(keptMutex);
        return kept.count(id) ? kept[id] : 0;
    }
    KLMessageStatus statusOf(int i) {
        auto row = KLMessageDBHelper::selectMessageWithGuid("send-" + std::to_string(i));
        return row ? row->status() : KLMessageStatusSent;
    }

    std::mutex keptMutex;
    std::map<std::string, size_t> kept;
};

TEST_F(SendStateRecovery, TheTenthSendThatReachedTheServiceShowsSentAfterTheKill) {
    for (int i = 1; i <= 9; ++i) sendReachingTheService(*own(i, KLMessageStatusSent));
    auto tenth = own(10, KLMessageStatusSending);
    const fnd::Json accepted = sendReachingTheService(*tenth);
    ASSERT_TRUE(accepted.contains("msgid"));
    own(11, KLMessageStatusQueued);  // never went out
    own(12, KLMessageStatusFailed);  // failed before, for a reason of its own

    // The kill, and the next start: leftovers are noted, then failed, then asked about
    // once the link is signed in again.
    KLIMClientManager::shared().logout();
    ASSERT_TRUE(waitFor([&] { return !service->isSignedIn(msgtest::kUid); }));
    DVSendStateRecovery::shared().remember();
    auto waiting = DVSendStateRecovery::shared().waiting();
    std::sort(waiting.begin(), waiting.end());
    EXPECT_EQ(waiting, (std::vector<std::string>{"send-10", "send-11"}));
    KLMessageDBHelper::updateSendingMessageFail();
    EXPECT_EQ(statusOf(10), KLMessageStatusFailed);
    signInIM();
    ASSERT_TRUE(runUntilWithClock([&] { return statusOf(10) == KLMessageStatusSent; }, 0.0));

    auto row = KLMessageDBHelper::selectMessageWithGuid("send-10");
    EXPECT_EQ(row->msgid(), accepted["msgid"].get<int64_t>());
    EXPECT_EQ(row->recordId(), accepted["recordid"].get<int64_t>());
    EXPECT_EQ(statusOf(11), KLMessageStatusFailed);
    EXPECT_EQ(statusOf(12), KLMessageStatusFailed);
    EXPECT_TRUE(DVSendStateRecovery::shared().waiting().empty());
    // Stored once: a resend of the tenth is answered as the first send was.
    EXPECT_EQ(sendReachingTheService(*tenth), accepted);
    EXPECT_EQ(keptCount("send-10"), 1u);
    EXPECT_EQ(keptCount("send-11"), 0u);
}

}  // namespace
