#include "foundation/ProgramEnd.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VS_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VS_LEAK_CHECK_AT_END 1
#endif
#endif
#ifdef VS_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

namespace fnd {
namespace {

struct EndSteps {
    std::mutex m;
    std::vector<std::function<void()>> steps;
    bool ran = false;
};

// Never destroyed, as everything a late task may reach.
EndSteps& endSteps() {
    static EndSteps* s = new EndSteps;
    return *s;
}

void runEndSteps() {
    std::vector<std::function<void()>> steps;
    {
        auto& s = endSteps();
        std::lock_guard<std::mutex> lk(s.m);
        if (s.ran) return;
        s.ran = true;
        steps.swap(s.steps);
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // One failed step must not cost the others (a log unflushed, folders left).
        }
    }
}

}  // namespace

void atProgramEnd(std::function<void()> step) {
    if (!step) return;
    static std::once_flag installed;
    std::call_once(installed, [] { std::atexit(runEndSteps); });
    auto& s = endSteps();
    std::lock_guard<std::mutex> lk(s.m);
    s.steps.push_back(std::move(step));
}

void exitProgram(int status) {
    runEndSteps();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef VS_LEAK_CHECK_AT_END
    // What LeakSanitizer's own exit handler would have checked, which _exit skips.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

}  // namespace fnd
