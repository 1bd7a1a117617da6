// Start-up to the first frame of the sign-in page, in-process: the app delegate's whole
// launch (window, logger, channels, edition, observers, push registration, crash-loop
// check, the sign-in page as root) and the first snapshot of the screen; beside it the UI
// layer alone drawing an empty window of the same size. Prints the ratio and the absolute
// time of start-up. Also the whole program: `vesparin --headless --screenshot` of the
// sign-in page in a fresh home and in a used one (its own local service included), from
// start to exit, with the median and the worst of every run (aim: under 0.5 s); with
// VS_BENCH_BASELINE naming another build of the program, that one interleaved beside it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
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

// Every single run of the program, by home (fresh, used): the aim holds for the worst run
// too, which the medians of repetitions hide.
std::map<std::string, std::vector<double>>& programRuns() {
    static std::map<std::string, std::vector<double>> runs;
    return runs;
}

// Runs `vesparin --headless --screenshot png --home home`; seconds from spawn to exit, or a
// negative value when it failed.
double runProgram(const std::string& program, const std::string& home, const std::string& png) {
    std::vector<std::string> args{program, "--headless", "--screenshot", png, "--home", home};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!ok || ::access(png.c_str(), R_OK) != 0) return -1;
    return seconds;
}

// Another build of the program to time beside this one, interleaved with it (for a before
// and after on a busy machine): VS_BENCH_BASELINE=/path/to/vesparin. Copied into this
// build's folder, a program finds the same resources.
std::string baselinePath() {
    const char* given = std::getenv("VS_BENCH_BASELINE");
    return given ? given : "";
}

// First argument 0: a fresh home at every run (first launch: the service creates its data,
// the launch guide comes up); 1: one home that an untimed run used before. Second argument
// 1: the baseline program instead of this build's.
void BM_HeadlessScreenshotProgram(benchmark::State& state) {
    const bool baseline = state.range(1) == 1;
    const std::string program = baseline ? baselinePath() : programPath();
    if (::access(program.c_str(), X_OK) != 0) return state.SkipWithError("vesparin not built");
    char pattern[] = "/tmp/vs-bench-shot-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return state.SkipWithError("no temporary folder");
    const std::string root = made;
    const bool used = state.range(0) == 1;
    auto& runs = programRuns()[std::string(baseline ? "baseline, " : "") + (used ? "used home" : "fresh home")];
    if (used && runProgram(program, root + "/home", root + "/warm.png") < 0) {
        state.SkipWithError("vesparin failed");
    }
    int run = 0;
    for (auto _ : state) {
        const std::string home = used ? root + "/home" : root + "/home" + std::to_string(run);
        const std::string png = root + "/shot" + std::to_string(run) + ".png";
        ++run;
        const double seconds = runProgram(program, home, png);
        if (seconds < 0) {
            state.SkipWithError("vesparin failed");
            break;
        }
        runs.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void printProgramRuns() {
    for (auto& [home, runs] : programRuns()) {
        if (runs.empty()) continue;
        std::sort(runs.begin(), runs.end());
        const size_t n = runs.size();
        const double median = n % 2 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
        std::printf("%-24s vesparin --headless --screenshot, %s: median %.0f ms, best %.0f ms, worst %.0f ms (%zu runs)\n",
                    "program", home.c_str(), median * 1e3, runs.front() * 1e3, runs.back() * 1e3, n);
    }
}

void printProgramRatios(const bench::RatioReporter& reporter) {
    for (const char* home : {"0", "1"}) {
        const std::string self = std::string("BM_HeadlessScreenshotProgram/") + home + "/0";
        const std::string base = std::string("BM_HeadlessScreenshotProgram/") + home + "/1";
        reporter.printRatio("program", std::string(home[0] == '0' ? "fresh" : "used") + " home, this build vs baseline",
                            self, base);
    }
}

}  // namespace

BENCHMARK(BM_StartupToSignInFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    benchmark::RegisterBenchmark("BM_HeadlessScreenshotProgram", BM_HeadlessScreenshotProgram)
        ->ArgsProduct({{0, 1}, baselinePath().empty() ? std::vector<int64_t>{0} : std::vector<int64_t>{0, 1}})
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("start-up", "to sign-in frame vs empty window frame", "BM_StartupToSignInFrame",
                        "BM_EmptyWindowFrame");
    const double ns = reporter.nanos("BM_StartupToSignInFrame");
    if (ns > 0) std::printf("%-24s absolute = %.2f ms\n", "start-up", ns / 1e6);
    printProgramRuns();
    printProgramRatios(reporter);
    KLLoggerManager::stopServer();
    benchmark::Shutdown();
    return 0;
}
