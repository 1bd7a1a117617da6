// The conversation list with 1,000 stored rows: `initData` (the store's select into
// records) plus the table's reload and layout of the visible rows, beside a raw SQLite
// select of the same rows in the same order reading every column. Prints the ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "BenchUserHome.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "ui/NavigationController.h"
#include "ui/Testing.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

// Both benchmarks compare their row count to this, and `setUp` stores exactly this many rows.
constexpr int kRows = 1000;

// Runs at the start of each benchmark, before timing. If the user home cannot be set up, it
// returns without storing any rows.
void setUp() {
    if (!bench::setUpUserHome("vs-bench-chatlist")) return;
    KLChatList rows;
    for (int i = 0; i < kRows; ++i) {
        auto r = std::make_shared<KLChatListItem>();
        r->setGroupId(i + 1);
        // One row in ten (i = 0, 10, 20, …) is a notice with contact 0, which gives 100 notices.
        // Every other row gets its own contact, such as 5007 for i = 7.
        r->setContactId(i % 10 == 0 ? 0 : 5000 + i);
        r->setCategoryType(i % 10 == 0 ? KLChatListCategoryNotice : KLChatListCategoryChat);
        r->setNickname("Customer " + std::to_string(i));
        r->setContent(std::string("The last message of this conversation, ") + std::to_string(i));
        // This parses as `(i * 37) % 5000`, so the times wrap around and do not grow with i. For
        // example, i = 135 gives 4995 and i = 136 gives 32.
        r->setLastMsgTime(1700000000 + i * 37 % 5000);
        r->setUnReadCount(i % 7);
        // Every fiftieth row (20 rows in all) has sort 1, so the raw select's `sort DESC` puts
        // these rows first.
        r->setSort(i % 50 == 0);
        rows.push_back(r);
    }
    KLChatListDBHelper::insertChatListItems(rows);
}

void BM_ChatList_InitData(benchmark::State& state) {
    setUp();
    auto list = std::make_shared<KLChatListController>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::NavigationController>(list));
    window->makeKeyAndVisible();
    // The list is shown and laid out once before timing, so the loop measures reloading a list
    // that is already on screen, not its first appearance.
    window->layoutIfNeeded();
    for (auto _ : state) {
        list->initData();
        list->listTableView()->layoutIfNeeded();
        benchmark::DoNotOptimize(list->dataList().size());
    }
    // This check runs once, after the loop, on the list that the last iteration left.
    if (list->dataList().size() != kRows) state.SkipWithError("rows missing");
    window.reset();
    ui::resetForTesting();
}

void BM_ChatList_RawSelect(benchmark::State& state) {
    setUp();
    // The statement is prepared once, outside the timed loop. Each iteration steps it to the end
    // and then rewinds it.
    bench::UserDatabaseStatement raw(
        "SELECT * FROM ChatListTable ORDER BY sort DESC, lastMsgTime DESC, contactId DESC");
    if (!raw.ok()) {
        state.SkipWithError("cannot open");
        return;
    }
    sqlite3_stmt* st = raw.get();
    for (auto _ : state) {
        int n = 0;
        int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += bench::sumOfRow(st);
            ++n;
        }
        // Rewinds the statement so that the next iteration reads all the rows again from the first
        // one.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        if (n != kRows) state.SkipWithError("rows missing");
    }
}

BENCHMARK(BM_ChatList_InitData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChatList_RawSelect)->Unit(benchmark::kMicrosecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    // Prints the first named benchmark's time over the second's, under the given labels.
    return bench::runWithRatio(argc, argv, "ChatList/1000", "initData+reload / raw select", "BM_ChatList_InitData",
                               "BM_ChatList_RawSelect");
}
