// Opening a conversation whose newest message is one 64 KB word (no space, no break
// opportunity), beside the same conversation with an ordinary message in its place: a
// bubble lays out only what it shows, so the two open in nearly the same time. Prints
// the ratio (the goal is 1.2 at most).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchRatio.h"
#include "BenchUserHome.h"
#include "DVMT_BaseChatController.h"
#include "KLChatCache.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/Testing.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kMessages = 60;
constexpr int64_t kPlainChat = 42, kLongChat = 43;

void setUp() {
    static bool done = false;
    if (done || !bench::setUpUserHome("vs-bench-chatlongword")) return;
    done = true;
    KLMessageList messages;
    for (int64_t chat : {kPlainChat, kLongChat}) {
        for (int i = 0; i < kMessages; ++i) {
            auto m = std::make_shared<KLMessageItem>();
            m->setChatId(chat);
            const bool mine = i % 3 == 0;
            m->setFromId(mine ? 1 : 9000);
            m->setIsMyMsg(mine);
            m->setGuid("bench-" + std::to_string(chat) + "-" + std::to_string(i));
            m->setMsgid(10000 + i);
            m->setMsgTime(1700000000 + i * 45);
            m->setViewed(true);
            m->setIsRead(true);
            const bool newest = i == kMessages - 1;
            m->setContent(newest && chat == kLongChat ? std::string(64 * 1024, 'w')
                                                      : "Message number " + std::to_string(i) + ", about the meeting.");
            messages.push_back(m);
        }
    }
    KLMessageDBHelper::insertMessages(messages);
}

void openChat(benchmark::State& state, int64_t chatId) {
    setUp();
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(chatId);
    contact->setContactId(9000);
    contact->setNickname(std::string("Customer"));
    for (auto _ : state) {
        // Each opening measures afresh, as the first opening after a start does.
        state.PauseTiming();
        KLChatCache::shared().msgSizeCache().removeAllObjects();
        KLChatCache::shared().msgContentCache().removeAllObjects();
        state.ResumeTiming();
        auto chat = std::make_shared<DVMT_BaseChatController>();
        chat->configCurrentChatViewControllerChatType(contact, 1);
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(chat));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        fnd::RunLoop::main().runUntil([&] { return chat->mCurrenMsgNum >= 20; }, 10.0);
        window->layoutIfNeeded();
        if (chat->mCurrenMsgNum < 20) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(chat->messageArray.size());
        state.PauseTiming();
        window.reset();
        chat.reset();
        ui::resetForTesting();
        fnd::RunLoop::main().drain();
        state.ResumeTiming();
    }
}

void BM_ChatOpen_OneLongWord(benchmark::State& state) { openChat(state, kLongChat); }
void BM_ChatOpen_Plain(benchmark::State& state) { openChat(state, kPlainChat); }

BENCHMARK(BM_ChatOpen_OneLongWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatOpen_Plain)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    return bench::runWithRatio(argc, argv, "ChatOpen/64KB word", "with / without",
                               "BM_ChatOpen_OneLongWord", "BM_ChatOpen_Plain");
}
