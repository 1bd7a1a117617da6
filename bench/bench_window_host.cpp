// The window host's cost: the process's CPU time per second of wall time while the host
// shows the home page and nothing happens, and while a list of 500 rows scrolls by 4 points
// every turn (as a wheel or a drag would move it). Each run measures 3 s of real time once
// the first frame is on screen. Runs in
// a real window when there is a display, else on SDL's dummy driver (the same drawing and
// hand-over in software). Prints "cpu_per_s" (1.0 = one core busy) and frames per second.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageContainerController.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "foundation/RunLoop.h"
#include "host/SdlWindowHost.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

constexpr double kSeconds = 3.0;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

class Rows : public ui::TableViewDataSource {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return 500; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("row", ip);
        cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 行 · row " + std::to_string(ip.row + 1));
        return cell;
    }
};

std::shared_ptr<ui::Window> showRoot(std::shared_ptr<ui::ViewController> root) {
    ui::resetForTesting();
    KLNavigationConfig::shared().apply();
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(std::make_shared<KLNavigationController>(std::move(root)));
    fnd::RunLoop::main().drain();
    window->layoutIfNeeded();
    return window;
}

// Runs the host until its first frame is on screen and 0.5 s more (window set-up and the
// first drawing are not what is measured), then kSeconds with `turn` called every loop
// turn; reports the CPU per second of those kSeconds.
void runHost(benchmark::State& state, const char* what, const std::function<void()>& turn) {
    using Clock = std::chrono::steady_clock;
    double cpu = 0, wall = 0;
    int frames = 0;
    for (auto _ : state) {
        bool firstFrame = false, measuring = false;
        Clock::time_point shown, start;
        double cpuStart = 0;
        int framesAtStart = 0, framesSeen = 0;
        host::SdlWindowHostOptions options;
        options.onTurn = [&] {
            const auto now = Clock::now();
            if (!measuring) {
                if (firstFrame && std::chrono::duration<double>(now - shown).count() >= 0.5) {
                    measuring = true;
                    start = now;
                    cpuStart = cpuSeconds();
                    framesAtStart = framesSeen;
                }
                return;
            }
            if (turn) turn();
            if (std::chrono::duration<double>(now - start).count() >= kSeconds) host::stopSdlWindowHost();
        };
        options.onFrame = [&](const uint8_t*, int, int, int) {
            ++framesSeen;
            if (!firstFrame) {
                firstFrame = true;
                shown = Clock::now();
            }
        };
        if (host::runSdlWindowHost(options) != 0 || !measuring) {
            state.SkipWithError("no window");
            return;
        }
        cpu += cpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        frames += framesSeen - framesAtStart;
    }
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["frames_per_s"] = frames / wall;
    std::printf("window host %s: %.1f%% of a core, %.1f frames/s\n", what, 100 * cpu / wall, frames / wall);
}

void BM_WindowHostIdleOnHome(benchmark::State& state) {
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("林悦"));
    account->setServiceStatus(KLServiceStatusOpen);
    KLAccountManager::sharedAccountManager().setAccount(account);
    auto window = showRoot(std::make_shared<KLHomePageContainerController>());
    // Whatever the page starts (requests that go nowhere here, their time-outs) settles first.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.5);
    runHost(state, "idle on the home page", nullptr);
}
BENCHMARK(BM_WindowHostIdleOnHome)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowHostScrollingAList(benchmark::State& state) {
    auto page = std::make_shared<ui::ViewController>();
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<ui::TableView>(page->view()->bounds());
    table->registerCellClass<ui::TableViewCell>("row");
    table->setDataSource(rows);
    page->view()->addSubview(table);
    auto window = showRoot(page);
    table->setFrame(page->view()->bounds());
    table->reloadData();
    double y = 0, step = 4;
    runHost(state, "scrolling a list", [&] {
        const double end = table->contentSize().height - table->bounds().height();
        y += step;
        if (y > end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        table->setContentOffset({0, y}, false);
    });
}
BENCHMARK(BM_WindowHostScrollingAList)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    if (!host::displayAvailable()) setenv("SDL_VIDEODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
