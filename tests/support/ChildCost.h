#pragma once
// What one piece of work costs, measured in a forked child so that nothing the test process
// did before (or keeps in its caches) blurs the figure: the child's CPU time and how far its
// resident memory rose above the parent's at the fork. For bounds such as "refused within
// 0.1 s and 64 MB"; CPU time rather than the wall clock, so a loaded machine does not fail it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace vs {

struct ChildCost {
    bool finished = false;   // the child ran the work to its end
    bool result = false;     // what the work returned
    double cpuSeconds = 0;   // user + system
    int64_t extraBytes = 0;  // peak resident memory above the parent's at the fork
};

// Resident memory the work's own bytes account for: ThreadSanitizer keeps about four bytes
// of shadow for every byte the program touches, so a bound on a peak scales by this.
#if defined(__SANITIZE_THREAD__)
inline constexpr int64_t kResidentPerByte = 5;
#else
inline constexpr int64_t kResidentPerByte = 1;
#endif

inline int64_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

inline ChildCost costInChild(const std::function<bool()>& work) {
    ChildCost cost;
    const int64_t before = residentBytes();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    if (pid < 0) return cost;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.finished = WIFEXITED(status);
    cost.result = cost.finished && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
    cost.extraBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024 - before;
    return cost;
}

}  // namespace vs
