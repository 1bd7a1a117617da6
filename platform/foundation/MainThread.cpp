/*
 * Debug builds check that entry points run on the main thread. A violation goes to a replaceable
 * handler, kept under a mutex. Without a handler, it is logged, printed and the program aborts.
 */
#include "foundation/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/Logger.h"
#include "foundation/RunLoop.h"

namespace fnd {

namespace {

struct Violations {
    std::mutex m;
    MainThreadViolationHandler handler;
};

Violations& violations() {
    static Violations* v = new Violations;
    return *v;
}

void report(const char* where) {
    // The handler is copied under the lock and called after releasing it, so a handler may call
    // setMainThreadViolationHandler without deadlocking.
    MainThreadViolationHandler handler;
    {
        std::lock_guard<std::mutex> lk(violations().m);
        handler = violations().handler;
    }
    if (handler) {
        handler(where);
        return;
    }
    // Error entries are written and flushed before log returns, so the line reaches the outputs
    // before abort.
    KLLogError("%s called off the main thread", where);
    std::fprintf(stderr, "main-thread check: %s called off the main thread\n", where);
    std::abort();
}

}  // namespace

#ifndef NDEBUG
void assertMainThread(const char* where) {
    if (!isMainThread()) report(where);
}
#endif

MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler) {
    std::lock_guard<std::mutex> lk(violations().m);
    auto previous = std::move(violations().handler);
    violations().handler = std::move(handler);
    return previous;
}

}  // namespace fnd
