#pragma once
// A console reporter that also keeps each benchmark's real time per iteration (in
// nanoseconds, by function name and arguments), so a program can print its ratios after
// the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const double ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") medians_[name] = ns;
            } else {
                runs_[name].push_back(ns);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Nanoseconds per iteration of "BM_Name/args": the median of the repetitions when there
    // were several, else the mean of the runs; 0 when it did not run (or failed).
    double nanos(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto it = runs_.find(name);
        if (it == runs_.end() || it->second.empty()) return 0;
        double sum = 0;
        for (double v : it->second) sum += v;
        return sum / double(it->second.size());
    }
    // Prints "label  what = 1.23x" when both ran; returns the ratio (0 when not).
    double printRatio(const std::string& label, const std::string& what, const std::string& numerator,
                      const std::string& denominator, double scale = 1.0) const {
        double a = nanos(numerator), b = nanos(denominator);
        if (a <= 0 || b <= 0) return 0;
        double ratio = a / b * scale;
        std::printf("%-24s %s = %.2fx\n", label.c_str(), what.c_str(), ratio);
        return ratio;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> runs_;
};

// Starts Google Benchmark with repetitions interleaved at random (so a drift in the
// machine's load does not favour the side that ran first) and their medians reported,
// unless the command line says otherwise.
inline void initializeWithFairDefaults(int& argc, char**& argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string(argv[i]).rfind(flag, 0) == 0) return true;
        return false;
    };
    for (int i = 0; i < argc; ++i) texts.emplace_back(argv[i]);
    if (!given("--benchmark_repetitions")) texts.emplace_back("--benchmark_repetitions=5");
    if (!given("--benchmark_enable_random_interleaving")) texts.emplace_back("--benchmark_enable_random_interleaving=true");
    if (!given("--benchmark_report_aggregates_only")) texts.emplace_back("--benchmark_report_aggregates_only=true");
    for (auto& t : texts) args.push_back(t.data());
    args.push_back(nullptr);
    argc = static_cast<int>(texts.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
}

}  // namespace bench
