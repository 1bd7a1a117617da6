// Opening a conversation of 5,000 stored messages on the chat screen (first page, table
// load and layout) and loading two older pages (store reads off the main thread, date rows,
// merge and reload), beside raw SQLite selects of the same 60 rows in the same order
// reading every column. Prints the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "BenchUserHome.h"
#include "DVMT_BaseChatController.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/Testing.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kMessages = 5000;
constexpr int64_t kChat = 42;
// The opening shows 20 messages and each of the two older pages adds 20, giving 60. Both
// benchmarks compare their count to this.
constexpr int kRowsRead = 60;  // the first page and two older pages of 20

// Runs at the start of each benchmark, before timing. If the user home cannot be set up, nothing
// is stored.
void setUp() {
    if (!bench::setUpUserHome("vs-bench-chatopen")) return;
    KLMessageList messages;
    for (int i = 0; i < kMessages; ++i) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(kChat);
        // Every third message (i = 0, 3, 6, …) comes from account 1 and is marked as mine. The
        // others come from 9000, the contact that the chat is opened with.
        const bool mine = i % 3 == 0;
        m->setFromId(mine ? 1 : 9000);
        m->setIsMyMsg(mine);
        m->setGuid("bench-" + std::to_string(i));
        // `msgid` and `msgTime` both grow with i, so newest-first by either one gives the same
        // order. The last message has time 1700000000 + 4999 × 45 = 1700224955.
        m->setMsgid(10000 + i);
        m->setMsgTime(1700000000 + i * 45);
        m->setViewed(true);
        m->setIsRead(true);
        m->setContent("Message number " + std::to_string(i) + ", about the meeting tomorrow at ten.");
        messages.push_back(m);
    }
    KLMessageDBHelper::insertMessages(messages);
}

void BM_ChatOpen_WithTwoOlderPages(benchmark::State& state) {
    setUp();
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(kChat);
    contact->setContactId(9000);
    contact->setNickname(std::string("Customer"));
    for (auto _ : state) {
        // Each iteration builds a new controller and window, so every opening reads its first page
        // from the store again.
        auto chat = std::make_shared<DVMT_BaseChatController>();
        chat->configCurrentChatViewControllerChatType(contact, 1);
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(chat));
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        for (int page = 0; page < 2; ++page) {
            // The target is 20 more than is shown now: 20 → 40 after the first page, then 40 → 60.
            const int64_t want = chat->mCurrenMsgNum + 20;
            chat->freshMoreMessages();
            // The page is read off the main thread, so the main run loop is spun until the merged
            // count reaches the target or the 10.0 limit passes. A short page then shows up in the
            // check that follows.
            fnd::RunLoop::main().runUntil([&] { return chat->mCurrenMsgNum >= want; }, 10.0);
        }
        window->layoutIfNeeded();
        if (chat->mCurrenMsgNum != kRowsRead) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(chat->messageArray.size());
        // Teardown is not paused, so destroying the window and controller and draining their
        // leftover main-loop tasks count in each iteration's time.
        window.reset();
        chat.reset();
        ui::resetForTesting();
        fnd::RunLoop::main().drain();
    }
}

void BM_ChatOpen_RawSelects(benchmark::State& state) {
    setUp();
    bench::UserDatabaseStatement raw(
        "SELECT * FROM MessageTable WHERE chatId = ? ORDER BY status DESC, msgid DESC, msgTime DESC LIMIT 20 OFFSET ?");
    if (!raw.ok()) {
        state.SkipWithError("cannot open");
        return;
    }
    sqlite3_stmt* st = raw.get();
    for (auto _ : state) {
        int n = 0;
        int64_t sum = 0;
        // Offsets 0, 20 and 40 read three pages of 20, matching `kRowsRead`.
        for (int offset = 0; offset < kRowsRead; offset += 20) {
            sqlite3_bind_int64(st, 1, kChat);
            // Both parameters are bound again for each page, with only the offset changing.
            sqlite3_bind_int64(st, 2, offset);
            while (sqlite3_step(st) == SQLITE_ROW) {
                sum += bench::sumOfRow(st);
                ++n;
            }
            // Rewinds the statement so it can run again with the next offset.
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(sum);
        if (n != kRowsRead) state.SkipWithError("rows missing");
    }
}

BENCHMARK(BM_ChatOpen_WithTwoOlderPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatOpen_RawSelects)->Unit(benchmark::kMicrosecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    return bench::runWithRatio(argc, argv, "ChatOpen/5000", "open+2 pages / raw selects",
                               "BM_ChatOpen_WithTwoOlderPages", "BM_ChatOpen_RawSelects");
}
