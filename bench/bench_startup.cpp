// Start-up to the first frame: `vesparin --headless --screenshot` of the sign-in page (in a
// home used before, with the launch guide seen) and of a first launch (a fresh home), timed
// from spawn to the picture's file written and to exit, beside the bare program
// (bench/bare-first-frame: linking only what the first screen needs, drawing a comparable
// frame) run the same way, interleaved. A first launch shows its root (the sign-in page) at
// once and the launch guide over it 0.1 s later; both programs keep that schedule and write
// both frames (the root with --first-frame), and both are timed. Prints the medians and
// ranges of every run and the ratios app / bare. With VS_BENCH_BASELINE naming another build
// of the program, that one runs beside them too (a before and after; its root frame is timed
// only when it takes --first-frame). Also the app delegate's launch to the first snapshot
// in-process, as an absolute time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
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
#include <cstring>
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
#include "foundation/ProgramEnd.h"

namespace {

// The in-process launches' home, removed when the program ends.
std::string& inProcessHome() {
    static std::string home;
    return home;
}

void prepareHome() {
    static bool done = false;
    if (done) return;
    done = true;
    fnd::RunLoop::main().bindToCurrentThread();
    char pattern[] = "/tmp/vs-bench-startup-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir) inProcessHome() = dir;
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

extern "C" char** environ;

std::filesystem::path buildFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

// The app program beside this benchmark's folder (build/<preset>/vesparin).
std::string programPath() { return (buildFolder() / "vesparin").string(); }

// The bare program: links only what the first screen needs, draws a comparable frame.
std::string barePath() { return (buildFolder() / "bench" / "bare-first-frame").string(); }

// Another build of the program to time beside this one, interleaved with it (for a before
// and after on a busy machine): VS_BENCH_BASELINE=/path/to/vesparin. Copied into this
// build's folder, a program finds the same resources.
std::string baselinePath() {
    const char* given = std::getenv("VS_BENCH_BASELINE");
    return given ? given : "";
}

struct RunTimes {
    double firstFrame = -1;  // spawn to the first frame's file closed
    double lastFrame = -1;   // spawn to the screenshot's file closed
    double whole = -1;       // spawn to exit
};

// Runs `program args... --screenshot png` (and `--first-frame first` when given) with its
// output discarded. A frame is timed at the moment its picture's file is closed after
// writing (inotify), so that what the program does after it (stopping its service, freeing)
// is timed apart. Without a first frame file the screenshot is the first frame. Negative
// times: it failed.
RunTimes runProgram(const std::string& program, std::vector<std::string> args, const std::string& png,
                    const std::string& first = "") {
    RunTimes times;
    const std::filesystem::path shot(png), firstShot(first);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, shot.parent_path().c_str(), IN_CLOSE_WRITE) < 0) {
        if (watch >= 0) ::close(watch);
        return times;
    }
    args.insert(args.begin(), program);
    args.insert(args.end(), {"--screenshot", png});
    if (!first.empty()) args.insert(args.end(), {"--first-frame", first});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        ::close(watch);
        return times;
    }
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    double firstFrame = -1, lastFrame = -1;
    bool done = exited < 0;
    while (!done) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) break;
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && shot.filename() == event->name && lastFrame < 0) lastFrame = since();
                if (event->len && !first.empty() && firstShot.filename() == event->name && firstFrame < 0)
                    firstFrame = since();
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (fds[1].revents & POLLIN) done = true;
    }
    int status = 0;
    const bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double whole = since();
    if (exited >= 0) ::close(exited);
    ::close(watch);
    if (first.empty()) firstFrame = lastFrame;
    if (!ok || firstFrame < 0 || lastFrame < 0 || ::access(png.c_str(), R_OK) != 0) return times;
    return {firstFrame, lastFrame, whole};
}

enum Side { kApp = 0, kBare = 1, kBaseline = 2 };
enum Screen { kSignIn = 0, kGuide = 1 };

const char* sideName(int side) { return side == kApp ? "app" : side == kBare ? "bare" : "baseline app"; }

// Every single run, by screen and side: the first frames, the guide frames of a first
// launch, and the whole runs.
struct Runs {
    std::vector<double> firstFrames, guideFrames, wholes;
};
std::map<std::pair<int, int>, Runs>& programRuns() {
    static std::map<std::pair<int, int>, Runs> runs;
    return runs;
}

// Whether a build of the program can write its first frame apart (older ones cannot).
bool takesFirstFrame(const std::string& program) {
    static std::map<std::string, bool> known;
    if (auto it = known.find(program); it != known.end()) return it->second;
    std::string command = "'" + program + "' --help 2>/dev/null";
    bool takes = false;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            if (std::strstr(buffer, "--first-frame")) takes = true;
        ::pclose(p);
    }
    return known[program] = takes;
}

// The sign-in page comes first in a home whose launch guide was seen: the app's user
// defaults say so before its first run.
bool markGuideSeen(const std::string& home) {
    std::error_code ec;
    std::filesystem::create_directories(home + "/Library/Preferences", ec);
    FILE* f = std::fopen((home + "/Library/Preferences/defaults.json").c_str(), "w");
    if (!f) return false;
    std::fputs("{\"KLUserDefaultsOfLaunchGuideDisplayed\":true}", f);
    return std::fclose(f) == 0;
}

// First argument: the screen (0 the sign-in page, in one home that an untimed run used
// before; 1 a first launch, in a fresh home at every run, whose embedded service also makes
// its fixtures: the root, then the launch guide over it). Second: the side (0 this build's
// app, 1 the bare program, 2 the baseline app). Timed to the last frame written (the sign-in
// page; the launch guide).
void BM_FirstFrameProgram(benchmark::State& state) {
    const int screen = int(state.range(0)), side = int(state.range(1));
    const std::string program = side == kApp ? programPath() : side == kBare ? barePath() : baselinePath();
    if (::access(program.c_str(), X_OK) != 0) return state.SkipWithError((program + " not built").c_str());
    char pattern[] = "/tmp/vs-bench-shot-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return state.SkipWithError("no temporary folder");
    const std::string root = made;
    auto& runs = programRuns()[{screen, side}];
    std::vector<std::string> extra;
    if (side == kBare && screen == kGuide) extra.push_back("--guide");
    auto homeArgs = [&](const std::string& home) {
        std::vector<std::string> args{"--home", home};
        args.insert(args.end(), extra.begin(), extra.end());
        if (side != kBare) args.push_back("--headless");
        return args;
    };
    if (screen == kSignIn &&
        (!markGuideSeen(root + "/home") || runProgram(program, homeArgs(root + "/home"), root + "/warm.png").whole < 0)) {
        state.SkipWithError("the untimed first run failed");
    }
    int run = 0;
    for (auto _ : state) {
        const std::string home = screen == kSignIn ? root + "/home" : root + "/home" + std::to_string(run);
        const std::string png = root + "/shot" + std::to_string(run) + ".png";
        const std::string first =
            screen == kGuide && (side != kBaseline || takesFirstFrame(program)) ? root + "/root" + std::to_string(run) + ".png" : "";
        ++run;
        const RunTimes t = runProgram(program, homeArgs(home), png, first);
        if (t.firstFrame < 0) {
            state.SkipWithError((program + " failed").c_str());
            break;
        }
        if (screen == kSignIn || !first.empty()) runs.firstFrames.push_back(t.firstFrame);
        if (screen == kGuide) runs.guideFrames.push_back(t.lastFrame);
        runs.wholes.push_back(t.whole);
        state.SetIterationTime(t.lastFrame);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

struct Summary {
    double median = 0, best = 0, worst = 0;
    size_t n = 0;
};
Summary summarize(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back(), n};
}

// The medians over every single run (the repetitions' medians hide the worst run): the first
// frame (a first launch's root), the launch guide's frame and the whole run, and the ratios
// of the app (and the baseline) to the bare program.
void printProgramRuns() {
    const char* screens[] = {"sign-in", "first launch"};
    auto line = [](const char* screen, const char* what, int side, const Summary& s) {
        std::printf("%-24s %s, %s: %s median %.0f ms (%.0f-%.0f), %zu runs\n", "program", screen, sideName(side), what,
                    s.median * 1e3, s.best * 1e3, s.worst * 1e3, s.n);
    };
    for (int screen : {kSignIn, kGuide}) {
        const char* firstName = screen == kSignIn ? "first frame" : "first frame (root)";
        std::map<int, Summary> first, guide, whole;
        for (int side : {kApp, kBare, kBaseline}) {
            auto it = programRuns().find({screen, side});
            if (it == programRuns().end() || it->second.wholes.empty()) continue;
            if (!it->second.firstFrames.empty()) line(screens[screen], firstName, side, first[side] = summarize(it->second.firstFrames));
            if (!it->second.guideFrames.empty())
                line(screens[screen], "guide frame", side, guide[side] = summarize(it->second.guideFrames));
            line(screens[screen], "whole run", side, whole[side] = summarize(it->second.wholes));
        }
        if (!whole.count(kBare)) continue;
        for (int side : {kApp, kBaseline}) {
            if (!whole.count(side)) continue;
            if (first.count(side) && first.count(kBare))
                std::printf("%-24s %s, %s %s / bare = %.2fx (aim: <= 1.5x)\n", "start-up", screens[screen], firstName,
                            sideName(side), first[side].median / first[kBare].median);
            if (guide.count(side) && guide.count(kBare))
                std::printf("%-24s %s, guide frame %s / bare = %.2fx (aim: <= 1.5x)\n", "start-up", screens[screen],
                            sideName(side), guide[side].median / guide[kBare].median);
            std::printf("%-24s %s, whole run %s / bare = %.2fx\n", "start-up", screens[screen], sideName(side),
                        whole[side].median / whole[kBare].median);
        }
    }
}

}  // namespace

BENCHMARK(BM_StartupToSignInFrame)->Unit(benchmark::kMillisecond);

static int runBenchmarks(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runBenchmarks(argc, argv)); }

static int runBenchmarks(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    std::vector<int64_t> sides{kApp, kBare};
    if (!baselinePath().empty()) sides.push_back(kBaseline);
    benchmark::RegisterBenchmark("BM_FirstFrameProgram", BM_FirstFrameProgram)
        ->ArgsProduct({{kSignIn, kGuide}, sides})
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ns = reporter.nanos("BM_StartupToSignInFrame");
    if (ns > 0) std::printf("%-24s in-process, launch to the sign-in frame = %.2f ms\n", "start-up", ns / 1e6);
    printProgramRuns();
    KLLoggerManager::stopServer();
    if (!inProcessHome().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(inProcessHome(), ec);
    }
    benchmark::Shutdown();
    return 0;
}
