// Reading a 64 KB text content shaped to make a reader backtrack ("{"a":"" then "x}.^|"
// over and over: a separator every five bytes, each after an open string) beside a plain
// text of the same size, through the display text and the separator readers. Prints the
// ratio: a reader that stays linear keeps it a small constant.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatio.h"
#include "DVMessageUtility.h"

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

BENCHMARK(BM_Content64KAdversarial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Content64KPlain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("64 KB text content", "adversarial/plain", "BM_Content64KAdversarial", "BM_Content64KPlain");
    benchmark::Shutdown();
    return 0;
}
