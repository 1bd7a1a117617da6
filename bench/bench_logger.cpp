// Logger throughput: entries per second through the app's logger set-up (console output
// silenced, file output to a temporary home), against formatting, scrubbing and writing
// the same lines on the caller's thread; and the secret scrubber on its own. Prints the
// logger/raw time ratio at the end. The temporary home is removed before the program ends.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "KLLogFormatter.h"
#include "foundation/Clock.h"
#include "foundation/AppHome.h"
#include "foundation/LogOutputs.h"
#include "foundation/Logger.h"
#include "KLLogFileManager.h"
#include "foundation/ProgramEnd.h"

namespace {

std::string& benchDir() {
    static std::string dir;
    return dir;
}

std::string benchHome() {
    if (benchDir().empty()) {
        std::string templ = (std::filesystem::temp_directory_path() / "vs-bench-logger-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        benchDir() = made ? made : templ;
        fnd::AppHome::setRoot(benchDir());
    }
    return benchDir();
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

// The same lines made and written by the caller: printf-style text, the scrubber, the
// app's formatter, and a buffered append to a file, written out in the same 256 KB steps
// as the file output.
void BM_LogInfoRaw(benchmark::State& state) {
    benchHome();
    std::string path = benchDir() + "/raw.log";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    auto formatter = KLLogFormatter::initWithOutputIcon(true);
    std::string buffer;
    auto writeOut = [&] {
        if (fd >= 0 && ::write(fd, buffer.data(), buffer.size()) < 0) state.SkipWithError("write failed");
        buffer.clear();
    };
    int i = 0;
    for (auto _ : state) {
        fnd::LogEntry e{fnd::LogLevel::Info, fnd::Clock::now(),
                        fnd::scrubSecrets(fnd::strprintf("request %d finished with code %d in %d ms", ++i, 0, 42)),
                        __FILE__, __func__, __LINE__};
        buffer += formatter->format(e);
        buffer += '\n';
        if (buffer.size() >= 256 * 1024) writeOut();
    }
    writeOut();
    if (fd >= 0) ::close(fd);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoRaw)->Unit(benchmark::kNanosecond)->UseRealTime();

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

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("LogInfo", "logger/raw", "BM_LogInfoAsync", "BM_LogInfoRaw");
    benchmark::Shutdown();
    // Every entry written and the file closed before the folder goes.
    fnd::Logger::shared().removeAllOutputs();
    std::error_code ec;
    if (!benchDir().empty()) std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
