// Reading a 64 KB text content shaped to make a reader backtrack ("{"a":"" then "x}.^|"
// over and over: a separator every five bytes, each after an open string) beside a plain
// text of the same size (no separator: a copy) and an ordinary composed content (text,
// faces, mentions), through the display text and the separator readers. Prints the ratios:
// the adversarial case must stay within a small factor of the composed one.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatio.h"
#include "DVMessageUtility.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr size_t kBytes = 64 * 1024;

std::string adversarial() {
    std::string s = "{\"a\":\"";
    while (s.size() + 5 <= kBytes) s += "x}.^|";
    return s;
}

std::string plain() {
    std::string s;
    while (s.size() + 11 <= kBytes) s += "plain text ";
    return s;
}

// An ordinary composed content of that size: text with faces and mentions between.
std::string composed() {
    std::string s;
    const std::string unit = "see you {\"type\":\"2\",\"msg\":\"微笑\"}.^| and {\"type\":\"10\",\"uid\":\"7\",\"name\":\"Ann\"}.^| ";
    while (s.size() + unit.size() <= kBytes) s += unit;
    return s;
}

void readAll(benchmark::State& state, const std::string& content) {
    size_t total = 0;
    for (auto _ : state) {
        total += DVMessageUtility::displayTextWithTextContent(content).size();
        total += DVMessageUtility::contentObjects(content).size();
    }
    benchmark::DoNotOptimize(total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}

void BM_Content64KAdversarial(benchmark::State& state) { readAll(state, adversarial()); }
void BM_Content64KPlain(benchmark::State& state) { readAll(state, plain()); }
void BM_Content64KComposed(benchmark::State& state) { readAll(state, composed()); }

BENCHMARK(BM_Content64KAdversarial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content64KPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content64KComposed)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("64 KB text content", "adversarial/plain", "BM_Content64KAdversarial", "BM_Content64KPlain");
    reporter.printRatio("64 KB text content", "adversarial/composed", "BM_Content64KAdversarial", "BM_Content64KComposed");
    benchmark::Shutdown();
    return 0;
}
