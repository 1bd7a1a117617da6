/*
 * Loads SDL2 on first use through dlopen and finds each SDL function by name for the pointer
 * wrappers declared in SdlLibrary.h. A failed load is reported once on stderr, and load() returns
 * false from then on. It also holds an Xlib error handler that XErrorGuard installs and removes.
 * That handler logs and ignores only a BadWindow reply to X_SendEvent, and passes every other
 * error to the handler that was in place before, which is kept in an atomic.
 */
#include <SDL.h>

#include "host/SdlLibrary.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/LoadedLibrary.h"
#include "foundation/Logger.h"

namespace host::sdllib {

namespace {

void* library() {
    // The static lambda runs once; a null handle is cached too, so a failed load is never retried.
    static void* handle = [] {
        void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!h) {
            const char* why = dlerror();
            std::fprintf(stderr, "vesparin: cannot load SDL2: %s\n", why ? why : "unknown error");
        }
        return h;
    }();
    return handle;
}

using XErrorFunction = int (*)(Display*, XErrorEvent*);
using SetXErrorHandler = XErrorFunction (*)(XErrorFunction);

std::atomic<XErrorFunction> gPreviousXErrorHandler{nullptr};

int survivableXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
        char line[160];
        std::snprintf(line, sizeof line, "window host: a message to window 0x%lx, already gone, was refused (serial %lu); ignored",
                      static_cast<unsigned long>(error->resourceid), error->serial);
        fnd::Logger::shared().log(fnd::LogLevel::Warning, line);
        return 0;
    }
    const XErrorFunction previous = gPreviousXErrorHandler.load();
    // With no earlier handler the error is dropped, not left to Xlib's default, which would end
    // the program.
    return previous ? previous(display, error) : 0;
}

// Xlib's XSetErrorHandler, or null where SDL will not use X.
SetXErrorHandler xErrorHandlerSetter() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Example: SDL_VIDEODRIVER=wayland lacks "x11", so no handler is installed; an unset or empty
    // driver keeps X.
    if (!display || !*display || (driver && *driver && !std::strstr(driver, "x11"))) return nullptr;
    // Made once and never freed, so libX11 stays loaded for the process.
    static const auto* xlib = new fnd::LoadedLibrary("Xlib", "window host", {"libX11.so.6"});
    if (!xlib->load()) return nullptr;
    return reinterpret_cast<SetXErrorHandler>(xlib->symbol("XSetErrorHandler"));
}

}  // namespace

XErrorGuard::XErrorGuard() {
    if (auto set = xErrorHandlerSetter()) {
        gPreviousXErrorHandler = set(&survivableXError);
        setHandler_ = reinterpret_cast<void*>(set);
    }
}

XErrorGuard::~XErrorGuard() {
    if (!setHandler_) return;
    const auto set = reinterpret_cast<SetXErrorHandler>(setHandler_);
    // A handler installed after this one stays.
    const XErrorFunction current = set(gPreviousXErrorHandler.exchange(nullptr));
    // The swap hands back whichever handler is current; if it is not ours, a later one was
    // installed over ours and is put back.
    if (current != &survivableXError) set(current);
}

bool load() { return library() != nullptr; }

void* symbol(const char* name) {
    void* h = library();
    void* fn = h ? dlsym(h, name) : nullptr;
    if (!fn) {
        // A call through a null pointer would crash somewhere less clear.
        std::fprintf(stderr, "vesparin: SDL2 has no %s\n", name);
        std::abort();
    }
    return fn;
}

}  // namespace host::sdllib
