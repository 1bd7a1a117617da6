// Start-up to the first frame of the sign-in page, in-process: the app delegate's whole
// launch (window, logger, channels, edition, observers, push registration, crash-loop
// check, the sign-in page as root) and the first snapshot of the screen; beside it the UI
// layer alone drawing an empty window of the same size. Prints the ratio and the absolute
// time of start-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AppDelegate.h"
#include "BenchRatio.h"
#include "KLLoggerManager.h"
#include "foundation/AppHome.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

void prepareHome() {
    static bool done = false;
    if (done) return;
    done = true;
    fnd::RunLoop::main().bindToCurrentThread();
    char pattern[] = "/tmp/vs-bench-startup-XXXXXX";
    const char* dir = mkdtemp(pattern);
    fnd::AppHome::setRoot(dir ? dir : "/tmp/vs-bench-startup");
    fnd::UserDefaults::standard().reload();
    // The sign-in page without the guide over it.
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfLaunchGuideDisplayed, true);
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
}

void BM_StartupToSignInFrame(benchmark::State& state) {
    prepareHome();
    for (auto _ : state) {
        auto delegate = std::make_shared<AppDelegate>();
        ui::Application::shared().launch(delegate);
        auto frame = gfx::snapshotScreenImage(NAN, 2.0);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        delegate->willTerminate(ui::Application::shared());
        ui::Application::shared().setDelegate(nullptr);
        ui::resetForTesting();
        delegate.reset();
        fnd::RunLoop::main().drain();
        state.ResumeTiming();
    }
}

void BM_EmptyWindowFrame(benchmark::State& state) {
    prepareHome();
    for (auto _ : state) {
        auto window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setBackgroundColor(gfx::Color::white());
        window->makeKeyAndVisible();
        auto frame = gfx::snapshotScreenImage(NAN, 2.0);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        window->setHidden(true);
        window.reset();
        ui::resetForTesting();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_StartupToSignInFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("start-up", "to sign-in frame vs empty window frame", "BM_StartupToSignInFrame",
                        "BM_EmptyWindowFrame");
    const double ns = reporter.nanos("BM_StartupToSignInFrame");
    if (ns > 0) std::printf("%-24s absolute = %.2f ms\n", "start-up", ns / 1e6);
    KLLoggerManager::stopServer();
    benchmark::Shutdown();
    return 0;
}
