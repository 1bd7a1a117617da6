#pragma once
// What a window manager does when a window's close button is pressed: a WM_DELETE_WINDOW
// message to the window, from an X connection of its own (DISPLAY's). Kept apart from the
// tests' own code: Xlib's headers define names (None, Window, Status) that clash with it.
#include <string>

namespace vs {

class TestWindowManager {
public:
    TestWindowManager();
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    bool connected() const { return display_ != nullptr; }
    // Asks the X window `window` (which must exist) to close. From one thread at a time.
    void close(unsigned long window);

    // The X window of the SDL window titled so (0 when there is none); on the thread that
    // runs SDL's video (the window host's).
    static unsigned long windowOfSdlWindow(const std::string& title);

private:
    void* display_;
};

}  // namespace vs
