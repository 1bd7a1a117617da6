// The window host under Xvfb: the first frames show the launch guide, and a scripted click
// on its button (SDL mouse events, as a person's click arrives) closes it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AppDelegate.h"
#include "KLLoggerManager.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "host/SdlWindowHost.h"
#include "support/TestSupport.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/IntroductionView.h"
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
        display_ = 90 + static_cast<int>(getpid() % 400);
        const std::string name = ":" + std::to_string(display_);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
        std::vector<std::string> args{xvfb_, name, "-screen", "0", "800x1700x24", "-nolisten", "tcp"};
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
        ui::resetForTesting();
        ui::UserNotificationCenter::current().resetForTesting();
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
    std::string xvfb_, savedDisplay_;
    int display_ = 0;
    pid_t pid_ = -1;
};

bool greenAt(const uint8_t* argb, int stride, int x, int y) {
    const uint8_t* p = argb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    const int b = p[0], g = p[1], r = p[2];
    return g > 150 && r < 150 && b < 150;
}

TEST_F(WindowHostXvfb, ShowsTheGuideAndAClickOnItsButtonClosesIt) {
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
    auto delegate = std::make_shared<AppDelegate>();
    ui::Application::shared().launch(delegate);

    // The button's centre in window pixels (2x): x 187.5 pt, y 812 - 108 + 22 pt.
    const int bx = 375, by = 2 * (812 - 108 + 22);
    bool guideSeen = false, clicked = false, closedFrame = false;
    int turnsAfterClick = 0;
    host::SdlWindowHostOptions options;
    options.onFrame = [&](const uint8_t* argb, int w, int h, int stride) {
        ASSERT_EQ(w, 750);
        ASSERT_EQ(h, 1624);
        if (!clicked && delegate->introductionView() && greenAt(argb, stride, bx, by)) guideSeen = true;
        if (clicked && !delegate->introductionView() && !greenAt(argb, stride, bx, by)) closedFrame = true;
    };
    options.onTurn = [&] {
        if (guideSeen && !clicked) {
            clicked = true;
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event e{};
                e.type = type;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.button.x = bx;
                e.button.y = by;
                SDL_PushEvent(&e);
            }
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

}  // namespace
