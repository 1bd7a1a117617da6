// The web thread at the process's exit: out of its loop, but never ended. Its end would run
// the per-thread teardown of WebKit, GTK and the GL libraries under them while the exit
// handlers after the engine's own run those libraries' destructors, which free the same
// state (a heap corrupted at exit, now and then). The process under test is a death test's
// own, started afresh.
#include <gtest/gtest.h>

#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"

namespace {

std::atomic<bool> probePlaced{false};
std::atomic<bool> probeEnded{false};

// Ends first of everything the thread's end tears down.
struct ThreadEndProbe {
    ~ThreadEndProbe() { probeEnded = true; }
};

// Runs on the web thread: GTK's thread runs the default GLib context.
gboolean placeProbe(gpointer) {
    thread_local ThreadEndProbe probe;
    (void)&probe;
    probePlaced = true;
    return G_SOURCE_REMOVE;
}

enum ChildExit { kExited = 0, kThreadEnded = 3, kNoEngine = 4, kNoProbe = 5 };

// Registered before the engine's own exit handler, so it runs after it, as the libraries'
// destructors do. It gives the processor up a while first: a thread on its way to its end
// gets there meanwhile.
void checkTheWebThreadHasNotEnded() {
    for (int i = 0; i < 2000; ++i) sched_yield();
    if (probeEnded) _exit(kThreadEnded);
}

class WebThreadExit : public vs::TestCase {};

TEST_F(WebThreadExit, TheThreadLeavesItsLoopButNeverRunsItsEndDuringTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(checkTheWebThreadHasNotEnded);
            ui::web::installWebKitEngine();
            auto view = std::make_shared<ui::WebView>(gfx::Rect{0, 0, 100, 100});
            if (!view->hasEngine()) _exit(kNoEngine);
            g_idle_add(&placeProbe, nullptr);
            fnd::RunLoop::main().runUntil([] { return probePlaced.load(); }, 20.0);
            view.reset();
            std::exit(probePlaced ? kExited : kNoProbe);
        },
        testing::ExitedWithCode(kExited), "");
}

}  // namespace
