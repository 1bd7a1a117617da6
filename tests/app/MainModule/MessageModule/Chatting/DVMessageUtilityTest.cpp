/*
 * Tests message guid creation under concurrency and the per-type summary text in zh and en.
 * TearDown clears the signed-in account and puts back zh, because the guid test installs an
 * account and the summary test switches languages.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kits/KLLocalizedHelper.h"
#include "support/TestSupport.h"
#include "DVMessageUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLMessageItem.h"

namespace {

using Text = std::optional<std::string>;

class DVMessageUtilityTest : public vs::TestCase {
protected:
    void TearDown() override {
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
        vs::TestCase::TearDown();
    }
};

TEST_F(DVMessageUtilityTest, GuidIsThirtyTwoHexCharactersAndNeverRepeats) {
    // Frozen time means every call below falls in the same millisecond.
    useVirtualClock(1700000000.123);
    auto account = std::make_shared<KLAccount>();
    account->setUid(1001);
    KLAccountManager::sharedAccountManager().setAccount(account);

    // Same millisecond, same arguments, from several threads at once.
    std::mutex m;
    std::set<std::string> seen;
    std::vector<std::thread> threads;
    // 4 threads × 250 calls = 1000 guids. With the time and arguments all equal, every one must
    // still differ.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                auto g = DVMessageUtility::createGuidStringMsgTypeChatUser(std::string("hi"), "0", 2002);
                EXPECT_EQ(g.size(), 32u);
                EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos) << g;
                // The lock guards only the shared set; the guid calls themselves run concurrently.
                std::lock_guard<std::mutex> lock(m);
                seen.insert(g);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(seen.size(), 1000u);

    // Nil seed and no account still give an id.
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    // A missing seed, no account and a negative chat user still give a full-length id.
    EXPECT_EQ(DVMessageUtility::createGuidStringMsgTypeChatUser(std::nullopt, "5", -1).size(), 32u);
}

TEST_F(DVMessageUtilityTest, SummaryByMessageType) {
    struct Case {
        KLMessageType type;
        Text zh;
        Text en;
    };
    // An en value of nullopt means that type is only checked in zh.
    const std::vector<Case> cases = {
        {KLMessageTypeText, "body", "body"},
        {KLMessageTypeRecalled, "body", "body"},
        {KLMessageTypeImage, "[图片]", "[Image]"},
        {KLMessageTypeLocation, "[地理位置]", "[Location]"},
        {KLMessageTypeVoice, "[语音]", std::nullopt},
        {KLMessageTypeFile, "[文件]", std::nullopt},
        {KLMessageTypeShortVideo, "[短视频]", std::nullopt},
        {static_cast<KLMessageType>(77), "未解析的消息类型", "Unsupported message type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<uint64_t>(c.type)));
        KLMessageItem m;
        m.setMsgType(c.type);
        m.setContent(std::string("body"));
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
        EXPECT_EQ(DVMessageUtility::displayMessageTextContent(m), c.zh);
        if (c.en) {
            KLLocalizedHelper::shared().setCurrentLanguage("en");
            EXPECT_EQ(DVMessageUtility::displayMessageTextContent(m), c.en);
        }
    }
    KLMessageItem nilText;
    // An item with no content set has no summary at all, rather than an empty string.
    EXPECT_EQ(DVMessageUtility::displayMessageTextContent(nilText), std::nullopt);
}

}  // namespace
