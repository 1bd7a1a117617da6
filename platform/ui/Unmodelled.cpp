/*
 * Logs each distinct note once per process, at info level, with a mutex guarding the set of texts
 * already logged.
 */
#include "ui/Unmodelled.h"

#include <mutex>
#include <set>

#include "foundation/Logger.h"

namespace ui {

namespace {
std::mutex gMutex;
std::set<std::string> gSaid;
}  // namespace

void resetNotModelledForTesting() {
    std::lock_guard lock(gMutex);
    gSaid.clear();
}

void noteNotModelled(const std::string& what) {
    {
        std::lock_guard lock(gMutex);
        // A repeated text is skipped; logging happens after the lock is released.
        if (!gSaid.insert(what).second) return;
    }
    fnd::Logger::shared().log(fnd::LogLevel::Info, "not modelled by the UI stand-in: " + what);
}

}  // namespace ui
