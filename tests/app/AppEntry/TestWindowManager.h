#pragma once
// The X side of the window host's tests, from an X connection of their own (DISPLAY's):
// what a window manager does when a window's close button is pressed (a WM_DELETE_WINDOW
// message to the window), and X errors made on purpose. Kept apart from the tests' own
// code: Xlib's headers define names (None, Window, Status) that clash with it.
#include <string>
#include <vector>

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
    // What a wake-up that comes late does: a message to a window that is gone (one made and
    // ended here), which the server refuses with BadWindow; the refusal is read before this
    // returns, so whatever error handler is in place hears it now.
    void sendToAGoneWindow();
    // Another error: the name of an atom that does not exist (BadAtom), read at once.
    void askForAnUnknownAtom();

    // The X window of the SDL window titled so (0 when there is none); on the thread that
    // runs SDL's video (the window host's).
    static unsigned long windowOfSdlWindow(const std::string& title);

private:
    void* display_;
};

// An X error handler that only writes down what it hears: (error code, request code).
class XErrorLog {
public:
    XErrorLog();   // installs it
    ~XErrorLog();  // puts the one before back
    XErrorLog(const XErrorLog&) = delete;
    XErrorLog& operator=(const XErrorLog&) = delete;

    std::vector<std::pair<int, int>> heard() const;
    bool inPlace() const;  // the handler Xlib calls now is this log's

    static int badWindow();
    static int badAtom();
    static int sendEventRequest();
    static int getAtomNameRequest();

private:
    void* previous_;
};

}  // namespace vs
