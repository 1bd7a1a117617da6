#include "TestWindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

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
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &e);
    XSync(display, False);
}

unsigned long TestWindowManager::windowOfSdlWindow(const std::string& title) {
    // SDL numbers its windows from 1 each time its video starts.
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w || title != SDL_GetWindowTitle(w)) continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
    }
    return 0;
}

}  // namespace vs
