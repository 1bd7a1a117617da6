#pragma once
// A console reporter that also keeps each benchmark's real time per iteration (in
// nanoseconds, by full name, aggregates keyed with their suffix, e.g. "_median"), so a
// program can print its ratios after the table.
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
            times_[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Nanoseconds per iteration; 0 when the benchmark did not run (or failed).
    double nanos(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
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
    std::map<std::string, double> times_;
};

}  // namespace bench
