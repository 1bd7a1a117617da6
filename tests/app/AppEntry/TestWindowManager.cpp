/*
 * Drives the X server from a connection of its own, opened at construction and closed at
 * destruction; each TestWindowManager method returns at once if that connection failed. close
 * sends a WM_PROTOCOLS message carrying WM_DELETE_WINDOW, and the two error helpers cause a
 * BadWindow and a BadAtom. Each ends with XSync, so the server's replies and errors are handled
 * before it returns. XErrorLog installs a process-wide handler that appends (error code, request
 * code) pairs to one mutex-guarded list, cleared by each new log, and puts the earlier handler
 * back on destruction.
 */
#include "TestWindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <mutex>

namespace vs {

TestWindowManager::TestWindowManager() : display_(XOpenDisplay(nullptr)) {}

TestWindowManager::~TestWindowManager() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void TestWindowManager::close(unsigned long window) {
    auto* display = static_cast<Display*>(display_);
    if (!display || !window) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    // With format 32, data.l holds longs: the delete atom first, then the timestamp.
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}

void TestWindowManager::sendToAGoneWindow() {
    auto* display = static_cast<Display*>(display_);
    if (!display) return;
    // A window made and destroyed at once gives an id known to be gone.
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 8;
    XSendEvent(display, gone, False, NoEventMask, &e);
    XSync(display, False);
}

void TestWindowManager::askForAnUnknownAtom() {
    auto* display = static_cast<Display*>(display_);
    if (!display) return;
    // XGetAtomName returns null when the server refuses, so the name is freed only when one came
    // back.
    if (char* name = XGetAtomName(display, static_cast<Atom>(0x7ffffff0))) XFree(name);
    XSync(display, False);
}

unsigned long TestWindowManager::windowOfSdlWindow(const std::string& title) {
    // SDL numbers its windows from 1 each time its video starts.
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w || title != SDL_GetWindowTitle(w)) continue;
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo requires the version field to be filled in first.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
    }
    return 0;
}

namespace {

std::mutex gLogLock;
std::vector<std::pair<int, int>> gHeard;

int logError(Display*, XErrorEvent* error) {
    std::lock_guard<std::mutex> hold(gLogLock);
    // The lock guards the shared list; Xlib ignores the handler's return value.
    gHeard.emplace_back(error->error_code, error->request_code);
    return 0;
}

}  // namespace

XErrorLog::XErrorLog() {
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        gHeard.clear();
    }
    // The previous handler is kept as void* so Xlib's types stay out of the header.
    previous_ = reinterpret_cast<void*>(XSetErrorHandler(&logError));
}

XErrorLog::~XErrorLog() { XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_)); }

std::vector<std::pair<int, int>> XErrorLog::heard() const {
    std::lock_guard<std::mutex> hold(gLogLock);
    return gHeard;
}

bool XErrorLog::inPlace() const {
    // XSetErrorHandler can only be read by replacing the handler, so the one returned is put back
    // when it is not this log's.
    const XErrorHandler now = XSetErrorHandler(&logError);
    if (now != &logError) XSetErrorHandler(now);
    return now == &logError;
}

// These return Xlib's constants, so tests can compare heard() without including Xlib's headers.
int XErrorLog::badWindow() { return BadWindow; }
int XErrorLog::badAtom() { return BadAtom; }
int XErrorLog::sendEventRequest() { return X_SendEvent; }
int XErrorLog::getAtomNameRequest() { return X_GetAtomName; }

}  // namespace vs
