// Drawing frames of the conversation list (1,000 stored rows) at 2x, the way the window
// host does: with the layer compositor, which keeps each view's drawn content, against
// drawing the whole screen again for every frame (the exact snapshot). Two cases: a frame
// after one label changed, and a frame of a scroll by 4 points (turning back at the
// ends). Prints the milliseconds per frame of each and the whole-redraw cost beside
// (aim: one label 2 ms or less, a scroll frame 8 ms or less).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListCell.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

constexpr int kRows = 1000;
constexpr double kScale = 2;
// The share of the screen a frame drew again is printed as "drawn".
const int64_t kScreenPixels = int64_t(375 * kScale) * int64_t(812 * kScale);

std::string& benchDir() {
    static std::string dir;
    return dir;
}

struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KLChatListController> list;
};

Screen& screen() {
    static Screen s = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "vs-bench-drawing-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        benchDir() = made ? made : templ;
        fnd::AppHome::setRoot(benchDir());
        fnd::RunLoop::main().bindToCurrentThread();
        fnd::Clock::useVirtual();
        KLDatabaseManager::setBackgroundCheckDelay(-1);
        auto account = std::make_shared<KLAccount>();
        account->setUid(1);
        KLAccountManager::sharedAccountManager().setAccount(account);
        KLChatList rows;
        for (int i = 0; i < kRows; ++i) {
            auto r = std::make_shared<KLChatListItem>();
            r->setGroupId(i + 1);
            r->setContactId(5000 + i);
            r->setCategoryType(KLChatListCategoryChat);
            r->setNickname("客户 Customer " + std::to_string(i));
            r->setContent(std::string("这个对话的最后一条消息 the last message, ") + std::to_string(i));
            r->setLastMsgTime(1700000000 + i * 37 % 5000);
            r->setUnReadCount(i % 7);
            rows.push_back(r);
        }
        KLChatListDBHelper::insertChatListItems(rows);
        ui::resetForTesting();
        KLNavigationConfig::shared().apply();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        Screen out;
        out.list = std::make_shared<KLChatListController>();
        out.window = std::make_shared<ui::Window>();
        out.window->setRootViewController(std::make_shared<KLNavigationController>(out.list));
        out.window->makeKeyAndVisible();
        fnd::RunLoop::main().drain();
        out.list->initData();
        out.window->layoutIfNeeded();
        return out;
    }();
    return s;
}

// The label of a visible row's name, changed every frame.
std::shared_ptr<ui::Label> someLabel() {
    auto table = screen().list->listTableView();
    for (auto& cell : table->visibleCells())
        if (auto c = std::dynamic_pointer_cast<KLChatListCell>(cell))
            if (auto l = c->nameLabel()) return l;
    return nullptr;
}

void oneLabel(benchmark::State& state, bool layers) {
    auto label = someLabel();
    if (!label) return state.SkipWithError("no row");
    ui::LayerCompositor compositor;
    compositor.composeScreen(NAN, kScale);
    int64_t pixels = 0;
    int n = 0;
    for (auto _ : state) {
        label->setText("客户 Customer " + std::to_string(n++ % 2));
        if (layers) benchmark::DoNotOptimize(&compositor.composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? compositor.pixelsDrawnLastFrame() : kScreenPixels;
    }
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

void scrolling(benchmark::State& state, bool layers) {
    auto table = screen().list->listTableView();
    ui::LayerCompositor compositor;
    compositor.composeScreen(NAN, kScale);
    double y = table->contentOffset().y, step = 4;
    int64_t pixels = 0;
    for (auto _ : state) {
        const double end = table->contentSize().height - table->bounds().height();
        y += step;
        if (y > end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        table->setContentOffset({0, y}, false);
        screen().window->layoutIfNeeded();
        if (layers) benchmark::DoNotOptimize(&compositor.composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? compositor.pixelsDrawnLastFrame() : kScreenPixels;
    }
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

void BM_OneLabelChanged_Layers(benchmark::State& state) { oneLabel(state, true); }
void BM_OneLabelChanged_Whole(benchmark::State& state) { oneLabel(state, false); }
void BM_ScrollFrame_Layers(benchmark::State& state) { scrolling(state, true); }
void BM_ScrollFrame_Whole(benchmark::State& state) { scrolling(state, false); }

BENCHMARK(BM_OneLabelChanged_Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLabelChanged_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Whole)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"OneLabelChanged", "ScrollFrame"}) {
        const double layers = reporter.nanos(std::string("BM_") + kind + "_Layers");
        const double whole = reporter.nanos(std::string("BM_") + kind + "_Whole");
        if (layers > 0 && whole > 0)
            std::printf("%-16s layers %.3f ms per frame, whole redraw %.3f ms (%.1fx less)\n", kind, layers / 1e6,
                        whole / 1e6, whole / layers);
    }
    benchmark::Shutdown();
    screen().window.reset();
    ui::resetForTesting();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    if (!benchDir().empty()) std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
