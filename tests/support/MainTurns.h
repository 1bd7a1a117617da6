#pragma once
// How the main thread fares while a piece of work goes on: the longest turn of the main run
// loop, as the main thread's own CPU time (a loaded machine makes a turn wait for a core,
// not cost more of it), and the highest resident memory seen between turns. For bounds such
// as "no turn of the main thread takes more than a quarter of a second".
#include <time.h>

#include <algorithm>
#include <functional>

#include "foundation/RunLoop.h"
#include "support/ChildCost.h"

namespace vs {

// How much slower the sanitizers make the same work on the CPU.
#if defined(__SANITIZE_THREAD__)
inline constexpr double kCpuSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr double kCpuSlowdown = 3;
#else
inline constexpr double kCpuSlowdown = 1;
#endif

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct MainTurns {
    double longest = 0;          // CPU seconds of the longest turn (or of one measured step)
    int64_t peakResident = 0;    // the most resident bytes seen between turns

    // Serves the main run loop until `done` (or `timeoutSeconds` of real time), one task a
    // turn, noting each turn's CPU time and the resident memory after it.
    bool serveUntil(const std::function<bool()>& done, double timeoutSeconds) {
        double last = threadCpuSeconds();
        return fnd::RunLoop::main().runUntil(
            [&] {
                const double now = threadCpuSeconds();
                longest = std::max(longest, now - last);
                peakResident = std::max(peakResident, residentBytes());
                last = now;
                return done();
            },
            timeoutSeconds);
    }
    // One step on the main thread taken as a turn of its own (a layout, a draw).
    void step(const std::function<void()>& work) {
        const double start = threadCpuSeconds();
        work();
        longest = std::max(longest, threadCpuSeconds() - start);
        peakResident = std::max(peakResident, residentBytes());
    }
};

}  // namespace vs
