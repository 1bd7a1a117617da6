// Logger throughput: entries per second through the app's logger set-up (console output
// silenced, file output to a temporary home), and the secret scrubber on its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "KLLogFormatter.h"
#include "foundation/AppHome.h"
#include "foundation/LogOutputs.h"
#include "foundation/Logger.h"
#include "KLLogFileManager.h"

namespace {

std::string benchHome() {
    static std::string dir = [] {
        char templ[] = "/tmp/vs-bench-logger-XXXXXX";
        const char* d = ::mkdtemp(templ);
        std::string s = d ? d : "/tmp/vs-bench-logger";
        fnd::AppHome::setRoot(s);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(benchHome(), ec); });
        return s;
    }();
    return dir;
}

// The app's file output with its formatter; no console (it would measure the terminal).
void setUpFileLogger() {
    benchHome();
    auto& logger = fnd::Logger::shared();
    logger.removeAllOutputs();
    logger.setLevelMask(15);
    auto fm = std::make_shared<KLLogFileManager>(KLLogFileManager::defaultLogsDirectory());
    fm->setMaximumNumberOfLogFiles(7);
    auto file = std::make_shared<fnd::RollingFileLogOutput>(fm);
    file->setRollingFrequency(86400);
    file->setFormatter(KLLogFormatter::initWithOutputIcon(true));
    logger.addOutput(file, 15);
}

void BM_LogInfoAsync(benchmark::State& state) {
    setUpFileLogger();
    int i = 0;
    for (auto _ : state) KLLogInfo("request %d finished with code %d in %d ms", ++i, 0, 42);
    fnd::Logger::shared().flush();  // counted: entries/s includes writing them
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoAsync)->Unit(benchmark::kNanosecond)->UseRealTime();

void BM_LogInfoAsyncThreads(benchmark::State& state) {
    if (state.thread_index() == 0) setUpFileLogger();
    int i = 0;
    for (auto _ : state) KLLogInfo("request %d finished with code %d in %d ms", ++i, 0, 42);
    if (state.thread_index() == 0) fnd::Logger::shared().flush();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoAsyncThreads)->Threads(4)->UseRealTime();

void BM_LogErrorSync(benchmark::State& state) {
    setUpFileLogger();
    int i = 0;
    for (auto _ : state) KLLogError("Message_Parser_Error = %d", ++i);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogErrorSync);

void BM_LogVerboseFiltered(benchmark::State& state) {
    setUpFileLogger();
    for (auto _ : state) KLLogVerbose("never written %d", 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogVerboseFiltered);

void BM_ScrubPlain(benchmark::State& state) {
    std::string text = "customer.visitor.msg.send finished: state 0, code 0, msg ok, guid 9e107d9d372bb6826bd81d3542a419d6";
    for (auto _ : state) benchmark::DoNotOptimize(fnd::scrubSecrets(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubPlain);

void BM_ScrubJsonWithSecret(benchmark::State& state) {
    std::string text = R"({"code":0,"msg":"ok","data":{"user_id":5,"session_id":"abcdef0123456789","nickname":"Lin"}})";
    for (auto _ : state) benchmark::DoNotOptimize(fnd::scrubSecrets(text));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScrubJsonWithSecret);

}  // namespace

BENCHMARK_MAIN();
