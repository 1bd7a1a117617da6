/*
 * Sends list usage errors to one process-wide handler kept in a function-local static. When no
 * handler is set, it logs the text, flushes the logger, echoes the text to stderr and aborts.
 */
#include "ui/ListFailure.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/Logger.h"

namespace ui {

namespace {
ListFailureHandler& handlerSlot() {
    static ListFailureHandler handler;
    return handler;
}
}  // namespace

void setListFailureHandler(ListFailureHandler handler) { handlerSlot() = std::move(handler); }

void reportListFailure(const std::string& component, const std::string& message) {
    std::string text = component + ": " + message;
    // A set handler replaces the default entirely: nothing is logged and the process keeps
    // running.
    if (auto& h = handlerSlot()) {
        h(text);
        return;
    }
    KLLogError("%s", text.c_str());
    fnd::Logger::shared().flush();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

}  // namespace ui
