// How a program ends while background work still runs. Each case runs this test program
// again, in a process of its own, with one of the `ProgramEndChild` tests below (which
// skip themselves unless asked for): that process ends through the test main, as every
// program of the project does, and the case reads how it ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/LogOutputs.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "graphics/Image.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

constexpr const char* kChildVariable = "VS_PROGRAM_END_CHILD";
constexpr const char* kLogDirVariable = "VS_PROGRAM_END_LOG_DIR";
constexpr int kDestroyedUnderTask = 3;
constexpr int kTaskNeverSaw = 4;

bool isChild(const std::string& mode) {
    const char* v = std::getenv(kChildVariable);
    return v && mode == v;
}

// A cache of the kind the programs keep in function-local statics, which a task reaches.
// Its destructor holds the exit until the task has seen it gone (the task then ends the
// process), so a program that destroys it under the task fails on every run, not only when
// the task happens to read at the wrong moment.
struct SharedCache {
    std::atomic<bool> destroyed{false};
    ~SharedCache() {
        destroyed = true;
        for (int i = 0; i < 120000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        _exit(kTaskNeverSaw);
    }
};

SharedCache& sharedCache() {
    static SharedCache cache;
    return cache;
}

// ---- the child programs -------------------------------------------------------------------

// Returns from the test, and so from `main`, while a task on a global queue reads the
// picture cache and the cache above in a loop that only the process's end stops.
TEST(ProgramEndChild, ReturnsWhileATaskReadsSharedCaches) {
    if (!isChild("busy")) GTEST_SKIP() << "run by ProgramEnd";
    (void)sharedCache();
    static std::atomic<bool> running{false};
    fnd::globalQueue(fnd::QueuePriority::High).async([] {
        for (;;) {
            (void)gfx::Image::named("guide_1");
            if (sharedCache().destroyed) {
                std::fputs("program end: a static was destroyed under a running task\n", stderr);
                std::fflush(stderr);
                _exit(kDestroyedUnderTask);
            }
            running = true;
            std::this_thread::yield();
        }
    });
    while (!running) std::this_thread::yield();
}

// Writes a log line that only the end of the program flushes, says which folders the end
// must remove, then ends by returning from `main` ("return") or through std::exit ("exit").
TEST(ProgramEndChild, LogsThenEnds) {
    const bool byExit = isChild("exit");
    if (!isChild("return") && !byExit) GTEST_SKIP() << "run by ProgramEnd";
    const char* logDir = std::getenv(kLogDirVariable);
    ASSERT_NE(logDir, nullptr);
    auto& logger = fnd::Logger::shared();
    logger.addOutput(std::make_shared<fnd::RollingFileLogOutput>(std::make_shared<fnd::LogFileManager>(logDir)));
    logger.log(fnd::LogLevel::Info, "written at the end");
    std::printf("home %s\ntemp %s\n", fnd::AppHome::root().c_str(), vs::tempDir("vs-program-end").c_str());
    std::fflush(stdout);
    if (byExit) std::exit(0);
}

// ---- the cases ----------------------------------------------------------------------------

struct Ended {
    int status = -1;  // the exit status; -1 when the child died of a signal
    std::string out, err;
};

Ended runChild(const std::string& test, const std::string& mode, const std::vector<std::string>& moreEnv = {}) {
    const std::string dir = vs::tempDir("vs-program-end-run");
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + mode);
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=ProgramEndChild." + test;
    std::vector<char*> argv{program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Ended ended;
    if (spawned != 0) return ended;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    ended.out = vs::readFile(outPath);
    ended.err = vs::readFile(errPath);
    return ended;
}

// Whatever a sanitizer build or the cache's own check says when something was used after
// it went.
void expectNothingUsedAfterItWent(const Ended& ended) {
    for (const char* said : {"destroyed under a running task", "AddressSanitizer", "ThreadSanitizer",
                             "LeakSanitizer", "runtime error"})
        EXPECT_EQ(ended.err.find(said), std::string::npos) << said << " in:\n" << ended.err;
}

std::string valueAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label + " ");
    if (at == std::string::npos) return "";
    const auto start = at + label.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

TEST(ProgramEnd, AProgramEndingWhileATaskReadsSharedCachesDestroysNothingUnderIt) {
    const Ended ended = runChild("ReturnsWhileATaskReadsSharedCaches", "busy");
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_NE(ended.out.find("[  PASSED  ] 1 test"), std::string::npos) << ended.out;
    expectNothingUsedAfterItWent(ended);
}

// The steps no destructor does any more still run, however the program ends: the log's
// last lines reach their file and the temporary folders go.
TEST(ProgramEnd, WhatAProgramWritesAtItsEndIsWrittenHoweverItEnds) {
    for (const char* mode : {"return", "exit"}) {
        SCOPED_TRACE(mode);
        const std::string logDir = vs::tempDir("vs-program-end-logs");
        const Ended ended = runChild("LogsThenEnds", mode, {std::string(kLogDirVariable) + "=" + logDir});
        EXPECT_EQ(ended.status, 0) << ended.err;
        expectNothingUsedAfterItWent(ended);
        std::string logged;
        for (const auto& name : vs::listDir(logDir)) logged += vs::readFile(logDir + "/" + name);
        EXPECT_NE(logged.find("written at the end"), std::string::npos) << "logs: " << logged;
        const std::string home = valueAfter(ended.out, "home"), temp = valueAfter(ended.out, "temp");
        ASSERT_FALSE(home.empty()) << ended.out;
        ASSERT_FALSE(temp.empty()) << ended.out;
        EXPECT_FALSE(vs::fileExists(home));
        EXPECT_FALSE(vs::fileExists(temp));
    }
}

}  // namespace
