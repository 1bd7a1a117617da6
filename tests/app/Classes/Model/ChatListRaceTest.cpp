#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ChatListFixture.h"
#include "KLChatListDBHelper.h"

namespace {

using H = KLChatListDBHelper;

class ChatListRaceTest : public chatlist_test::SignedInTest {};

// The parser's queue stores received messages while the chat screen saves its draft for
// the same conversation from another thread: neither may overwrite the other's change.
TEST_F(ChatListRaceTest, ReceivedMessagesAndDraftSavesLoseNothing) {
    constexpr int kMessages = 1000;
    constexpr int64_t kChat = 42;
    auto partner = contact(kChat, 77);
    std::atomic<bool> receiving{true};
    std::atomic<int> draftSaves{0};

    std::thread drafts([&] {
        // At least a few saves, and keep saving for as long as messages arrive.
        while (receiving.load() || draftSaves.load() < 5) {
            auto draft = received(kChat, "draft text", "draft-guid", 1700000000, 5);
            draft->setIsMyMsg(true);
            H::exitChatCtlWithInsertOrUpdateChatlistRemindStateAudioChatContactItemMessage(KLChatUserRemindStateDraft,
                                                                                          false, partner, draft);
            draftSaves.fetch_add(1);
        }
    });
    std::thread parser([&] {
        for (int i = 0; i < kMessages; ++i)
            H::receivedMessageWithInsertOrUpdateChatlistUnReadInsertTypeTotalNum(
                received(kChat, "message " + std::to_string(i), "g" + std::to_string(i), 1700000000 + i), 1, 0);
        receiving.store(false);
    });
    parser.join();
    drafts.join();

    auto r = H::selectChatListItemWithContactId(kChat);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unReadCount(), kMessages);
    EXPECT_EQ(r->remindState(), KLChatUserRemindStateDraft);
    EXPECT_EQ(r->content(), std::optional<std::string>("draft text"));
    EXPECT_GE(draftSaves.load(), 5);
}

}  // namespace
