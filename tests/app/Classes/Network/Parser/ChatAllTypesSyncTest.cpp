// The local service's conversation with one message of every kind from the service contact:
// what it keeps and pushes, that keeping it again adds nothing, that its media are on the file host,
// and that the offline sync stores every message.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DVMessageUtility.h"
#include "KLMessagePreloadManager.h"
#include "MessageTestSupport.h"
#include "service/ChatAllTypes.h"
#include "ui/Application.h"

namespace {

using msgtest::kUid;
using msgtest::NotificationRecorder;

// Fixture: it runs on the virtual clock, creates a preload manager and records the chat list
// sync's finish notification. The parser is stopped in both SetUp and TearDown, so no parsing
// carries over between tests.
class ChatAllTypesSyncTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        preload = KLMessagePreloadManager::create();
        recorder.observe({KLMessageCenterSyncChatlistDataFinishNoti});
        KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
    }
    void TearDown() override {
        KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
        ui::Application::shared().resetForTesting();
        MessageServiceTest::TearDown();
    }
    // The notification count is taken before the sync starts, so only a new notification counts.
    // Success needs exactly one more finish notification and the manager no longer reporting a
    // sync in progress.
    bool sync() {
        const size_t before = recorder.count(KLMessageCenterSyncChatlistDataFinishNoti);
        preload->syncChatlist();
        return runUntilWithClock(
            [&] { return recorder.count(KLMessageCenterSyncChatlistDataFinishNoti) == before + 1 && !preload->isSyncChatlist(); },
            0.0, 30.0);
    }

    std::shared_ptr<KLMessagePreloadManager> preload;
    NotificationRecorder recorder;
};

TEST_F(ChatAllTypesSyncTest, EveryKindIsKeptOnceAndStoredBySync) {
    // Keeping adds eight messages per user of the service; with two users the first call returns
    // 16.
    const size_t users = service->users().size();
    ASSERT_EQ(svc::keepChatAllTypes(*service, *handlers), 8 * users);
    // The second call returns 0, so the count covers only newly kept messages.
    EXPECT_EQ(svc::keepChatAllTypes(*service, *handlers), 0u) << "keeping it again adds nothing";
    // For the test account: eight messages kept, and the same eight waiting to be pushed.
    EXPECT_EQ(handlers->keptCount(kUid), 8u);
    EXPECT_EQ(service->pendingPushCount(kUid), 8u) << "pushed at the next sign-in";

    ASSERT_TRUE(sync());
    // The conversation constant is narrowed to int32 for the query, and offset 0 reads from the
    // first stored message.
    auto stored = KLMessageDBHelper::selectMessageListWithChatIdOffset(static_cast<int32_t>(svc::kChatAllTypesConversation), 0);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 8u);
    // A multiset, because two kinds occur twice each. byType keeps only the last stored message of
    // each type.
    std::multiset<int64_t> types;
    std::map<int64_t, std::shared_ptr<KLMessageItem>> byType;
    for (const auto& m : *stored) {
        types.insert(m->msgType());
        byType[m->msgType()] = m;
        EXPECT_FALSE(m->isMyMsg());
        EXPECT_EQ(m->fromId(), int64_t(svc::kChatAllTypesContact));
    }
    EXPECT_EQ(types, (std::multiset<int64_t>{0, 3, 3, 4, 5, 6, 6, 8}));

    // The media are real files of their kinds on the host.
    auto bytes = [&](KLMessageType type) { return service->fileBytes(byType[type]->fileurl().value_or("")).value_or(""); };
    // An MP4 file has its "ftyp" box name at byte offset 4.
    EXPECT_EQ(bytes(KLMessageTypeShortVideo).substr(4, 4), "ftyp");
    const std::string voice = bytes(KLMessageTypeVoice);
    ASSERT_GE(voice.size(), 2u);
    // An ADTS audio frame starts with 0xFF, followed by a byte whose top four bits are all set.
    EXPECT_EQ(uint8_t(voice[0]), 0xFF) << "ADTS";
    EXPECT_EQ(uint8_t(voice[1]) & 0xF0, 0xF0);
    // A PNG file has "PNG" at bytes 1 to 3 of its signature.
    EXPECT_EQ(bytes(KLMessageTypeImage).substr(1, 3), "PNG");
    // Pictures and the video carry their sizes as the app reads them: no thumbnail first.
    std::map<std::string, std::pair<double, double>> sizes;
    // Only pictures and the video carry a size in their content JSON. The width and height come
    // back as text, are converted with stod and are keyed by file name.
    for (const auto& m : *stored) {
        if (m->msgType() != KLMessageTypeImage && m->msgType() != KLMessageTypeShortVideo) continue;
        const auto size = DVMessageUtility::imageJsonDataParserSize(m->content().value_or(""));
        ASSERT_TRUE(size) << m->filename().value_or("");
        sizes[m->filename().value_or("")] = {std::stod((*size)[0]), std::stod((*size)[1])};
    }
    EXPECT_EQ(sizes, (std::map<std::string, std::pair<double, double>>{{"chat-all-types-beach.png", {1280, 720}},
                                                                         {"chat-all-types-spinner.gif", {96, 96}},
                                                                         {"chat-all-types-clip.mp4", {320, 180}}}));
    // The location message carries the place name as its content and its latitude, which is
    // compared within 1e-9.
    const auto& place = byType[KLMessageTypeLocation];
    EXPECT_EQ(place->content(), "中国国家博物馆");
    EXPECT_NEAR(place->latitude(), 39.9128, 1e-9);
}

}  // namespace
