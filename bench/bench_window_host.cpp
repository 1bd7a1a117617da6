// The window host's cost: the process's CPU time per second of wall time while the host
// shows the home page and nothing happens, and while a list of 500 rows scrolls by 4 points
// every turn (as a wheel or a drag would move it). Each run measures 3 s of real time once
// the first frame is on screen. Runs in
// a real window when there is a display, else on SDL's dummy driver (the same drawing and
// hand-over in software). Prints "cpu_per_s" (1.0 = one core busy) and frames per second.
//
// Idle is compared with a bare SDL program in the same run: a window of the same size,
// one frame shown, then SDL's event wait with the same one-minute deadline (the status
// bar's clock). Both print their wake-ups a second (the main thread's voluntary context
// switches) and CPU, and the ratio of the host's wake-ups to the bare loop's.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <cmath>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageContainerController.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "host/SdlWindowHost.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr double kSeconds = 3.0;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Voluntary context switches of the calling thread: each time it slept and woke again.
long threadWakeUps() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

double gHostIdleWakeUps = 0, gBareIdleWakeUps = 0;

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
        options.scale = 2;  // the phone at 2x whatever the screen, as the bare loop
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

// The host left alone: no onTurn (which would make it turn every 12 ms); timers of the
// main queue start and end the measured seconds, as any timer of the app wakes it.
void runHostIdle(benchmark::State& state, const char* what) {
    using Clock = std::chrono::steady_clock;
    double cpu = 0, wall = 0, wakes = 0;
    for (auto _ : state) {
        bool measuring = false, started = false;
        Clock::time_point start;
        double cpuStart = 0;
        long wakesStart = 0;
        host::SdlWindowHostOptions options;
        options.scale = 2;  // the phone at 2x whatever the screen, as the bare loop
        options.onFrame = [&](const uint8_t*, int, int, int) {
            if (started) return;
            started = true;
            fnd::after(0.5, [&] {
                measuring = true;
                start = Clock::now();
                cpuStart = cpuSeconds();
                wakesStart = threadWakeUps();
                fnd::after(kSeconds, [] { host::stopSdlWindowHost(); });
            });
        };
        if (host::runSdlWindowHost(options) != 0 || !measuring) {
            state.SkipWithError("no window");
            return;
        }
        cpu += cpuSeconds() - cpuStart;
        wakes += double(threadWakeUps() - wakesStart);
        wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["wakeups_per_s"] = wakes / wall;
    gHostIdleWakeUps = wakes / wall;
    std::printf("window host %s: %.2f%% of a core, %.1f wake-ups/s\n", what, 100 * cpu / wall, wakes / wall);
}

// The bare equivalent: an SDL window of the same size showing one frame, then waiting for
// events with the status bar's one-minute deadline.
void BM_BareSdlIdle(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double cpu = 0, wall = 0, wakes = 0;
    for (auto _ : state) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no window");
        const int w = 750, h = 1624;
        SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
        SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h)
                                        : nullptr;
        if (!texture) {
            SDL_Quit();
            return state.SkipWithError("no window");
        }
        std::vector<uint32_t> white(size_t(w) * h, 0xffffffffu);
        SDL_UpdateTexture(texture, nullptr, white.data(), w * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event e;
        const auto settle = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < settle) SDL_WaitEventTimeout(&e, 50);
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        const long wakesStart = threadWakeUps();
        for (;;) {
            const double left = kSeconds - std::chrono::duration<double>(Clock::now() - start).count();
            if (left <= 0) break;
            if (SDL_WaitEventTimeout(&e, int(std::ceil(std::min(left, 60.0) * 1000))) && e.type == SDL_WINDOWEVENT &&
                e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_RenderPresent(renderer);
            }
        }
        cpu += cpuSeconds() - cpuStart;
        wakes += double(threadWakeUps() - wakesStart);
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["wakeups_per_s"] = wakes / wall;
    gBareIdleWakeUps = wakes / wall;
    std::printf("bare SDL idle: %.2f%% of a core, %.1f wake-ups/s\n", 100 * cpu / wall, wakes / wall);
}
BENCHMARK(BM_BareSdlIdle)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowHostIdleOnHome(benchmark::State& state) {
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("林悦"));
    account->setServiceStatus(KLServiceStatusOpen);
    KLAccountManager::sharedAccountManager().setAccount(account);
    auto window = showRoot(std::make_shared<KLHomePageContainerController>());
    // Whatever the page starts (requests that go nowhere here, their time-outs) settles first.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.5);
    runHostIdle(state, "idle on the home page");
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

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    if (!host::displayAvailable()) setenv("SDL_VIDEODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gBareIdleWakeUps > 0 || gHostIdleWakeUps > 0)
        std::printf("idle wake-ups: host %.2f/s, bare SDL %.2f/s, host - bare = %.2f/s\n", gHostIdleWakeUps,
                    gBareIdleWakeUps, gHostIdleWakeUps - gBareIdleWakeUps);
    return 0;
}
