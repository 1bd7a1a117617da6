// The window host under Xvfb: the window fits the screen it opens on and a scripted click
// on the launch guide's button (SDL mouse events, as a person's click arrives, in window
// pixels) closes it; digits typed into the sign-in code boxes show in the window as the
// exact rendering draws them; the window's focus reaches the app's life-cycle; idle, the
// host sleeps and draws nothing, and work posted from another thread wakes it; closed the
// way a window manager closes it while other threads keep posting, it ends cleanly: the one
// X error a late wake-up brings back is survived, every other reaches the handler before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "AppDelegate.h"
#include "DDCodeSplitInputView.h"
#include "KLLoggerManager.h"
#include "KLLoginAccountController.h"
#include "KLNavigationController.h"
#include "TestWindowManager.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "graphics/Image.h"
#include "ui/Snapshot.h"
#include "ui/Window.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "host/SdlWindowHost.h"
#include "support/TestSupport.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/IntroductionView.h"
#include "ui/ViewController.h"
#include "ui/Screen.h"
#include "ui/Testing.h"
#include "ui/UserNotificationCenter.h"

extern char** environ;

namespace {

std::string findXvfb() {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

class WindowHostXvfb : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        xvfb_ = findXvfb();
        if (xvfb_.empty()) GTEST_SKIP() << "Xvfb is not installed";
        ui::resetForTesting();
        ui::UserNotificationCenter::current().resetForTesting();
        // A death test's own process runs on its parent's server (DISPLAY is inherited).
        if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
        display_ = 90 + static_cast<int>(getpid() % 400);
        const std::string name = ":" + std::to_string(display_);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
        std::vector<std::string> args{xvfb_, name, "-screen", "0", screen_, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid_, xvfb_.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        struct stat st {};
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return stat(socket.c_str(), &st) == 0; }, 20.0))
            << "Xvfb did not start";
        savedDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", name.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
    }
    void TearDown() override {
        ui::Application::shared().setDelegate(nullptr);
        ui::resetForTesting();
        KLLoggerManager::stopServer();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (savedDisplay_.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", savedDisplay_.c_str(), 1);
        vs::TestCase::TearDown();
    }
    std::string screen_ = "1280x1024x24";  // a common desktop screen: the phone at 2x does not fit
    std::string xvfb_, savedDisplay_;
    int display_ = 0;
    pid_t pid_ = -1;
};

bool greenAt(const uint8_t* argb, int stride, int x, int y) {
    const uint8_t* p = argb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    const int b = p[0], g = p[1], r = p[2];
    return g > 150 && r < 150 && b < 150;
}

void push(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void click(int x, int y) {
    push(SDL_MOUSEBUTTONDOWN, x, y);
    push(SDL_MOUSEBUTTONUP, x, y);
}

TEST(WindowHostScale, FitsTheUsableHeightWithRoomForDecorations) {
    struct Case {
        const char* name;
        int w, h;
        double scale;
    };
    const Case cases[] = {
        {"tall screen: the phone at 2x", 800, 1700, 2.0},
        {"1280x1024: (1024 - 40) / 812 = 1.21", 1280, 1024, 1.2},
        {"1920x1080: (1080 - 40) / 812 = 1.28", 1920, 1080, 1.25},
        {"a narrow screen: the width decides", 300, 1700, 0.7},
        {"tiny: never below half", 200, 300, 0.5},
        {"unknown: 2x", 0, 0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(host::fittingScale(375, 812, c.w, c.h), c.scale);
    }
}

TEST(WindowHostLifeCycle, WindowFocusAndVisibilityMapToTheApplicationsStates) {
    using host::ApplicationChange;
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), ApplicationChange::BecomeActive);
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_RESTORED), ApplicationChange::BecomeActive);
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), ApplicationChange::ResignActive);
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_MINIMIZED), ApplicationChange::EnterBackground);
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_HIDDEN), ApplicationChange::EnterBackground);
    EXPECT_EQ(host::applicationChangeForWindowEvent(SDL_WINDOWEVENT_EXPOSED), ApplicationChange::None);
}

// On a 1280x1024 screen the window is the phone at 1.2 (975 pixels high, all of it on
// screen), and a click at the button's place in window pixels reaches the button.
TEST_F(WindowHostXvfb, FitsTheScreenAndAClickOnTheGuidesButtonClosesIt) {
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(delegate);

    const double scale = host::fittingScale(375, 812, 1280, 1024);
    ASSERT_DOUBLE_EQ(scale, 1.2);
    // The button's centre: x 187.5 pt, y 812 - 108 + 22 pt.
    const int bx = int(187.5 * scale), by = int((812 - 108 + 22) * scale);
    bool guideSeen = false, clicked = false, closedFrame = false;
    int turnsAfterClick = 0;
    host::SdlWindowHostOptions options;
    options.onFrame = [&](const uint8_t* argb, int w, int h, int stride) {
        ASSERT_EQ(w, 450);
        ASSERT_EQ(h, 975);
        if (!clicked && delegate->introductionView() && greenAt(argb, stride, bx, by)) guideSeen = true;
        if (clicked && !delegate->introductionView() && !greenAt(argb, stride, bx, by)) closedFrame = true;
    };
    options.onTurn = [&] {
        if (guideSeen && !clicked) {
            clicked = true;
            click(bx, by);
        } else if (clicked && ++turnsAfterClick > 5 && closedFrame) {
            host::stopSdlWindowHost();
        } else if (turnsAfterClick > 400) {
            host::stopSdlWindowHost();
        }
    };
    // Ends on its own once the guide is gone; a hung run fails the ctest timeout.
    EXPECT_EQ(host::runSdlWindowHost(options), 0);
    EXPECT_TRUE(guideSeen);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(delegate->introductionView(), nullptr);
    EXPECT_TRUE(closedFrame);
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfLaunchGuideDisplayed));
}

// The sign-in page at --scale 1: a click on the code boxes, then two digits typed as the
// keyboard's text events. The first two boxes in the window hold what drawing the whole
// screen gives (the cursor blinks in the third); the window's focus lost and back makes
// the app resign and become active again.
TEST_F(WindowHostXvfb, TypedCodeDigitsShowAndFocusReachesTheApp) {
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto window = std::make_shared<ui::Window>();
    auto page = std::make_shared<KLLoginAccountController>();
    window->setRootViewController(std::make_shared<KLNavigationController>(page));
    window->makeKeyAndVisible();
    ui::Application::shared().becomeActive();
    window->layoutIfNeeded();
    auto code = page->codeView();
    ASSERT_NE(code, nullptr);
    const gfx::Rect at = code->convertRectTo(code->bounds(), nullptr);

    std::vector<std::string> heard;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto t1 = center.addObserver(ui::kApplicationWillResignActiveNotification, [&](const fnd::Notification&) { heard.push_back("resign"); });
    auto t2 = center.addObserver(ui::kApplicationDidBecomeActiveNotification, [&](const fnd::Notification&) { heard.push_back("active"); });

    enum Step { Click, Type, Look, Focus, Done } step = Click;
    std::vector<uint8_t> last;
    int w = 0, h = 0, stride = 0, turns = 0, framesSinceType = 0, lookTurns = 0;
    host::SdlWindowHostOptions options;
    options.scale = 1;
    options.onFrame = [&](const uint8_t* argb, int fw, int fh, int fs) {
        last.assign(argb, argb + size_t(fs) * fh);
        w = fw, h = fh, stride = fs;
        ++framesSinceType;
    };
    options.onTurn = [&] {
        ++turns;
        if (turns > 3000) host::stopSdlWindowHost();
        if (step == Click && !last.empty()) {
            click(int(at.midX()), int(at.midY()));
            step = Type;
        } else if (step == Type && code->textField()->isFirstResponder()) {
            for (const char* digit : {"1", "2"}) {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                std::snprintf(e.text.text, sizeof e.text.text, "%s", digit);
                SDL_PushEvent(&e);
            }
            framesSinceType = 0;
            step = Look;
        } else if (step == Look && code->text() == "12" && framesSinceType > 0 && ++lookTurns > 60) {
            step = Focus;
            for (Uint8 event : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.event = event;
                SDL_PushEvent(&e);
            }
        } else if (step == Focus && heard.size() >= 2) {
            step = Done;
            host::stopSdlWindowHost();
        }
    };
    EXPECT_EQ(host::runSdlWindowHost(options), 0);
    EXPECT_EQ(step, Done);
    EXPECT_EQ(code->text(), "12");
    EXPECT_EQ(heard, (std::vector<std::string>{"resign", "active"}));
    ASSERT_EQ(w, 375);
    ASSERT_EQ(h, 812);

    // The two filled boxes, from the top of the view to its bottom line (where the view is
    // now: the keyboard may have moved the page).
    const gfx::Rect box = code->convertRectTo(code->bounds(), nullptr);
    auto exact = gfx::snapshotScreenImage(NAN, 1);
    cairo_surface_t* ref = exact->surface();
    cairo_surface_flush(ref);
    const uint8_t* rdata = cairo_image_surface_get_data(ref);
    const int rstride = cairo_image_surface_get_stride(ref);
    int differ = 0, ink = 0;
    const int x0 = int(box.minX()) + 1, x1 = int(box.minX() + code->boxX(2)) - 2;
    for (int y = int(box.minY()) + 1; y < int(box.maxY()) - 2; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* a = last.data() + size_t(y) * stride + size_t(x) * 4;
            const uint8_t* b = rdata + size_t(y) * rstride + size_t(x) * 4;
            if (a[1] < 128) ++ink;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 2) {
                    ++differ;
                    break;
                }
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 20);  // the digits are there, not only white
    t1.remove();
    t2.remove();
}

// On the real clock: a still page draws no frame while nothing changes, and work another
// thread posts (a reply read from a socket) runs and shows without waiting for a poll.
// Tolerances are those of a loaded machine: what is checked is that the wait ends on the
// post, not how fast the machine is.
TEST_F(WindowHostXvfb, SleepsWhileIdleAndWakesForPostedWork) {
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    auto page = window->rootViewController()->view();
    page->setBackgroundColor(gfx::Color::white());
    ui::Application::shared().becomeActive();

    using Steady = std::chrono::steady_clock;
    std::atomic<int> frames{0};
    std::atomic<bool> ran{false}, redFrame{false};
    Steady::time_point posted, done;
    int idleFrames = -1;
    host::SdlWindowHostOptions options;
    options.scale = 1;
    options.onFrame = [&](const uint8_t* argb, int, int, int stride) {
        ++frames;
        const uint8_t* p = argb + size_t(400) * stride + 100 * 4;
        if (p[2] > 200 && p[1] < 60 && p[0] < 60) redFrame = true;
    };
    std::thread driver([&] {
        auto until = [](auto done, double seconds) {
            const auto end = Steady::now() + std::chrono::duration<double>(seconds);
            while (!done() && Steady::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        until([&] { return frames.load() > 0; }, 30);
        // The window mapped and shown: the frames its mapping, exposure and focus ask for
        // have come and gone once none has come for 0.3 s, however long a loaded machine
        // took over them.
        int seen = frames;
        auto quietSince = Steady::now();
        until([&] {
            if (frames.load() != seen) {
                seen = frames;
                quietSince = Steady::now();
            }
            return Steady::now() - quietSince >= std::chrono::milliseconds(300);
        }, 30);
        const int before = frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        idleFrames = frames - before;
        posted = Steady::now();
        fnd::mainQueue().async([&] {
            done = Steady::now();
            ran = true;
            page->setBackgroundColor(gfx::Color::rgb(230, 20, 20));
        });
        until([&] { return redFrame.load(); }, 10);
        host::stopSdlWindowHost();
    });
    EXPECT_EQ(host::runSdlWindowHost(options), 0);
    driver.join();
    ASSERT_TRUE(ran);
    // The status bar's minute may turn once in the idle time.
    EXPECT_LE(idleFrames, 1);
    EXPECT_LT(std::chrono::duration<double>(done - posted).count(), 0.5);
    EXPECT_TRUE(redFrame);
}

// Closes the window as a window manager does while other threads keep posting work to the
// main queue (replies, timers: each post wakes the waiting loop through SDL, which sends
// the window a message for it), round after round. In each round, just before the close, a
// wake-up comes too late: a message to a window that is gone, which the server refuses
// (SDL's own comes back so when the server takes it after the window's end, now and then;
// here it comes back every time). The number of rounds that did not end with status 0.
int closeWhilePosting(int rounds) {
    constexpr int kPosters = 4;
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    window->rootViewController()->view()->setBackgroundColor(gfx::Color::white());
    vs::TestWindowManager manager;
    if (!manager.connected()) return rounds;
    int unclean = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> ended{false}, forced{false};
        std::promise<unsigned long> shown;
        std::promise<void> endedPromise;
        bool seen = false;
        std::vector<std::thread> posters;
        for (int i = 0; i < kPosters; ++i)
            posters.emplace_back([&] {
                while (!ended) {
                    // Bounded: the loop may take its time over a frame.
                    if (fnd::mainQueueTasksPending() < 200) fnd::mainQueue().async([] {});
                    std::this_thread::yield();
                }
            });
        host::SdlWindowHostOptions options;
        options.title = "closing " + std::to_string(round);
        options.scale = 0.5;
        options.onFrame = [&](const uint8_t*, int, int, int) {
            if (seen) return;
            seen = true;
            shown.set_value(vs::TestWindowManager::windowOfSdlWindow(options.title));
        };
        std::thread closer([&, shownWindow = shown.get_future(), end = endedPromise.get_future()]() mutable {
            const auto cap = std::chrono::seconds(30);
            if (shownWindow.wait_for(cap) != std::future_status::ready) return;
            manager.sendToAGoneWindow();
            manager.close(shownWindow.get());
            // A window that did not close is the test's failure, not a hang.
            if (end.wait_for(cap) != std::future_status::ready) {
                forced = true;
                host::stopSdlWindowHost();
            }
        });
        if (host::runSdlWindowHost(options) != 0 || forced) ++unclean;
        ended = true;
        endedPromise.set_value();
        closer.join();
        for (auto& t : posters) t.join();
        fnd::RunLoop::main().drain();
    }
    return unclean;
}

// Closed while other threads post, the host ends with status 0 every time and no X error
// ends the program (Xlib's own answer to one is status 1, before the app's shutdown). In a
// process of its own, so that whatever ends it shows as its exit status.
TEST_F(WindowHostXvfb, ClosedWhileThreadsPostItEndsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(std::min(closeWhilePosting(20), 100)), testing::ExitedWithCode(0),
                testing::Not(testing::HasSubstr("X Error")));
}

// While the host runs, a message refused for a window that is gone is survived (logged),
// and every other X error still reaches the handler that was there before (here a log of
// the test's, in place of Xlib's own, which would end the program); once the host has
// ended, that handler is in place again.
TEST_F(WindowHostXvfb, OnlyARefusedMessageToAGoneWindowIsSurvivedAndTheHandlerComesBack) {
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    vs::TestWindowManager manager;
    ASSERT_TRUE(manager.connected());
    vs::XErrorLog log;
    bool shown = false, done = false;
    host::SdlWindowHostOptions options;
    options.scale = 0.5;
    options.onFrame = [&](const uint8_t*, int, int, int) { shown = true; };
    options.onTurn = [&] {
        if (!shown || done) return;
        done = true;
        manager.sendToAGoneWindow();
        manager.askForAnUnknownAtom();
        host::stopSdlWindowHost();
    };
    EXPECT_EQ(host::runSdlWindowHost(options), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(log.heard(), (std::vector<std::pair<int, int>>{{vs::XErrorLog::badAtom(), vs::XErrorLog::getAtomNameRequest()}}));
    EXPECT_TRUE(log.inPlace());
    // The host's handler is gone with the host: a refusal now is the previous handler's.
    manager.sendToAGoneWindow();
    EXPECT_EQ(log.heard().size(), 2u);
}
}  // namespace
