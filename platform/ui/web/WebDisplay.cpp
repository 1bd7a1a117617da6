#include "ui/web/WebDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace ui::web {

namespace {

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string startXvfb() {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return "";
    // Numbers well away from the ones people and xvfb-run pick; a number whose socket or
    // lock is there belongs to another server.
    for (int n = 160 + static_cast<int>(getpid() % 200), tries = 0; tries < 40; ++n, ++tries) {
        const std::string num = std::to_string(n);
        const std::string socket = "/tmp/.X11-unix/X" + num;
        if (exists(socket) || exists("/tmp/.X" + num + "-lock")) continue;
        const std::string name = ":" + num;
        std::vector<std::string> args{xvfb, name, "-screen", "0", "1280x1800x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_t pid = fork();
        if (pid < 0) return "";
        if (pid == 0) {
            // The server goes with us, however we end.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(0);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            setsid();
            execv(xvfb.c_str(), argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool up = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (exists(socket)) {
                up = true;
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost a race for the number
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Not ended at exit by us: GTK on the engine's thread still talks to it then, and a
        // display that goes away under GTK ends the process with status 1. The server gets
        // its SIGTERM when this thread, which runs until the process ends, is gone.
        if (up) return name;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return "";
}

}  // namespace

std::string ensureDisplay() {
    static std::once_flag once;
    static std::string display;
    std::call_once(once, [] {
        const char* d = std::getenv("DISPLAY");
        display = (d && *d) ? d : startXvfb();
    });
    return display;
}

}  // namespace ui::web
