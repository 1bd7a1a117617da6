// Start-up to the first frame of the sign-in page, in-process: the app delegate's whole
// launch (window, logger, channels, edition, observers, push registration, crash-loop
// check, the sign-in page as root) and the first snapshot of the screen; beside it the UI
// layer alone drawing an empty window of the same size. Prints the ratio and the absolute
// time of start-up. Also the whole program: `vesparin --headless --screenshot` of the
// sign-in page in a fresh home (its own local service included), from start to exit
// (aim: under 0.5 s).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

extern "C" char** environ;

// The app program beside this benchmark's folder (build/<preset>/vesparin).
std::string programPath() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "vesparin").string();
}

void BM_HeadlessScreenshotProgram(benchmark::State& state) {
    const std::string program = programPath();
    if (::access(program.c_str(), X_OK) != 0) return state.SkipWithError("vesparin not built");
    char pattern[] = "/tmp/vs-bench-shot-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return state.SkipWithError("no temporary folder");
    const std::string root = made;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string home = root + "/home" + std::to_string(run), png = root + "/shot" + std::to_string(run) + ".png";
        ++run;
        std::vector<std::string> args{program, "--headless", "--screenshot", png, "--home", home};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        state.ResumeTiming();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vesparin failed");
        }
        state.PauseTiming();
        posix_spawn_file_actions_destroy(&actions);
        if (::access(png.c_str(), R_OK) != 0) state.SkipWithError("no screenshot");
        state.ResumeTiming();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

BENCHMARK(BM_HeadlessScreenshotProgram)->Iterations(3)->Unit(benchmark::kMillisecond);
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
    const double shot = reporter.nanos("BM_HeadlessScreenshotProgram");
    if (shot > 0) std::printf("%-24s vesparin --headless --screenshot = %.0f ms\n", "program", shot / 1e6);
    KLLoggerManager::stopServer();
    benchmark::Shutdown();
    return 0;
}
