// The vesparin program, headless: what its first screen shows on a fresh home (its first
// frame and the settled screen), after the launch guide, signed in against a service, and after a tapped push; and under Xvfb, a
// click on the guide's button closes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLDatabaseManager.h"
#include "foundation/AppHome.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "service/LocalService.h"
#include "service/ServiceStore.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"

namespace {

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

constexpr uint64_t kUid = 10001;
constexpr const char* kSession = "0123456789abcdef0123456789abcdef";
// Inside the home page's avatar on the tall phone, in screenshot pixels.
constexpr int kAvatarX = 375, kAvatarY = 300;

class VesparinProgram : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        dir_ = vs::tempDir("vs-vesparin");
    }
    void TearDown() override {
        KLDatabaseManager::closeUserTableDatabase();
        vs::TestCase::TearDown();
    }
    std::string commandLine(const std::vector<std::string>& args, const std::string& env = "") {
        std::string cmd = env + " FONTCONFIG_FILE=" + quoted(vs::resourcePath("fonts/fonts.conf")) +
                          " VESPARIN_RESOURCES=" + quoted(std::string(VS_SOURCE_DIR) + "/resources") + " " +
                          quoted(std::string(VS_BINARY_DIR) + "/vesparin") + " --home " + quoted(home());
        for (const auto& a : args) cmd += " " + quoted(a);
        return cmd + " >" + quoted(dir_ + "/out") + " 2>" + quoted(dir_ + "/err");
    }
    // Runs the program on the test's home; returns its exit code.
    int run(const std::vector<std::string>& args, const std::string& env = "") {
        int status = std::system(commandLine(args, env).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts the program on the test's home and leaves it running; see end().
    pid_t start(const std::vector<std::string>& args) {
        const std::string cmd = "exec env" + commandLine(args);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // Ends a program start() left running (the browser engine's display goes with it).
    static void end(pid_t pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        if (!fnd::RunLoop::main().runUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    gfx::ImagePtr shot(const std::vector<std::string>& extra = {}) {
        const std::string png = dir_ + "/shot.png";
        std::vector<std::string> args{"--headless", "--screenshot", png};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args), 0) << vs::readFile(dir_ + "/err");
        auto bytes = vs::readFile(png);
        return gfx::Image::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), 2);
    }
    static void setGuideSeen(bool privacyAgreed = false) {
        fnd::UserDefaults::standard().setBool("KLUserDefaultsOfPrivacyGuideAgree", privacyAgreed);
        fnd::UserDefaults::standard().setBool("KLUserDefaultsOfLaunchGuideDisplayed", true);
        fnd::UserDefaults::standard().synchronize();
    }
    static void storeAccount(const std::string& session = kSession) {
        auto a = std::make_shared<KLAccount>();
        a->setUid(static_cast<int32_t>(kUid));
        a->setSessionId(session);
        a->setIsLogin(1);
        // Into this test's home: an earlier test of the process may have opened another.
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
        ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(a));
        KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
    }
    // The guide's enter button, at the centre of its frame on the tall phone, on the guide's
    // white page (the home page's wider green button sits on a tinted background there).
    static bool guideButtonShows(const gfx::Image& img) {
        const int y = 2 * (812 - 108 + 22);
        gfx::Color c = img.pixelAt(375, y);
        gfx::Color beside = img.pixelAt(20, y);
        return c.g > 0.6 && c.r < 0.6 && c.b < 0.6 && beside.r > 0.98 && beside.g > 0.98 && beside.b > 0.98;
    }
    std::string dir_;
};

TEST_F(VesparinProgram, FreshHomeShowsTheGuideThenTheSignInPage) {
    // A first launch shows the sign-in page at once (its first frame, written apart), the
    // guide over it later (the settled screen).
    const std::string rootPng = dir_ + "/root.png";
    auto first = shot({"--first-frame", rootPng});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelWidth(), 750);
    EXPECT_EQ(first->pixelHeight(), 1624);
    EXPECT_TRUE(guideButtonShows(*first));
    const std::string rootBytes = vs::readFile(rootPng);
    auto root = gfx::Image::decode(std::vector<uint8_t>(rootBytes.begin(), rootBytes.end()), 2);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->pixelHeight(), 1624);
    EXPECT_FALSE(guideButtonShows(*root));
    // The sign-in button, grey while nothing is typed, where the guide has its green picture.
    const gfx::Color button = root->pixelAt(375, 676);
    EXPECT_NEAR(button.r, 0.87, 0.05);
    EXPECT_NEAR(button.g, button.r, 0.02);
    const gfx::Color guide = first->pixelAt(375, 676);
    EXPECT_GT(guide.g - guide.r, 0.05);

    setGuideSeen();
    auto second = shot({"--profile", "667"});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixelHeight(), 1334);
    EXPECT_FALSE(guideButtonShows(*second));
    // The sign-in page's white between the code row and the agreement (its keyboard is up
    // below).
    EXPECT_GT(second->pixelAt(375, 480).r, 0.98);
}

TEST_F(VesparinProgram, SaysHowToRunHeadlessWithoutADisplay) {
    EXPECT_EQ(run({}, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"), 1);
    auto err = vs::readFile(dir_ + "/err");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(run({"--profile", "999"}), 2);
}

TEST_F(VesparinProgram, SignedInShowsHomeAndATappedWebPushOpensTheWebPage) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    service.addUser({kUid, kSession, "13800000000", "tester", ""});
    setGuideSeen(true);
    storeAccount();
    auto home = shot({"--service", service.httpBase()});
    ASSERT_NE(home, nullptr);
    if (const char* keep = std::getenv("VS_KEEP_SHOTS")) home->writePng(std::string(keep) + "/home.png");
    EXPECT_FALSE(guideButtonShows(*home));
    // The home page's grey list background, where the sign-in and web pages are white.
    EXPECT_LT(home->pixelAt(375, 1200).r, 0.97);

    // The pushed page, at an address of the service's web host that no other page uses.
    const std::string pagePath = "/pushed-page.html";
    service.registerHttpRoute(pagePath, [](const svc::HttpRequestView&) {
        return svc::LocalService::HttpAnswer{200, {{"Content-Type", "text/html; charset=utf-8"}},
            "<!doctype html><html><head><title>pushed</title></head><body>pushed</body></html>"};
    });
    service.clearHttpRequests();
    const std::string payload = dir_ + "/push.json";
    ASSERT_TRUE(vs::writeFile(payload, fnd::Json{{"aps", {{"alert", "x"}, {"klPush", {{"pushUrl",
        fnd::Json{{"page", "wop://webview"}, {"key1", service.httpBase() + pagePath}}.dump()}}}}}}.dump()));
    // The page opened is the pushed address. The program runs (headless, without a screenshot,
    // whose moment is bounded) until the service has been asked, however long the browser
    // engine takes to start on this machine.
    auto asked = [&] {
        for (const auto& r : service.httpRequests())
            if (r.method == "GET" && r.target.rfind(pagePath, 0) == 0) return true;
        return false;
    };
    const pid_t program = start({"--headless", "--service", service.httpBase(), "--push", payload});
    ASSERT_GT(program, 0);
    const bool opened = fnd::RunLoop::main().runUntil(asked, 180);
    end(program);
    EXPECT_TRUE(opened) << vs::readFile(dir_ + "/err");
    service.stop();
}

// The embedded service keeps its sessions in the home: a relaunch signs in with the stored
// one and lands on the home page, not on a kick-out; the avatar comes from the service of
// this run.
TEST_F(VesparinProgram, ARelaunchStaysSignedInAgainstTheEmbeddedService) {
    setGuideSeen(true);
    ASSERT_NE(shot(), nullptr);  // the first run makes the service's data
    std::string session;
    {
        auto store = svc::ServiceStore::open(home() + "/service");
        ASSERT_NE(store, nullptr);
        for (const auto& u : store->users())
            if (u.uid == kUid) session = u.session;
    }
    ASSERT_FALSE(session.empty());
    // As the sign-in of the first run would have left it.
    storeAccount(session);
    auto relaunched = shot();
    ASSERT_NE(relaunched, nullptr);
    if (const char* keep = std::getenv("VS_KEEP_SHOTS")) relaunched->writePng(std::string(keep) + "/relaunch.png");
    const std::string err = vs::readFile(dir_ + "/err");
    EXPECT_LT(relaunched->pixelAt(375, 1200).r, 0.97) << err;
    // The fixture avatar of the interpreter: a solid orange.
    gfx::Color avatar = relaunched->pixelAt(kAvatarX, kAvatarY);
    EXPECT_NEAR(avatar.r, 0xe8 / 255.0, 0.03);
    EXPECT_NEAR(avatar.g, 0x9a / 255.0, 0.03);
    EXPECT_NEAR(avatar.b, 0x5b / 255.0, 0.03);
}

// What the sign-in page does not use is loaded when first used, not at start-up: the
// dynamic loader's own record of every library the program loads, whether it was linked
// or opened later, names none of the media, GIF/JPEG, PDF, HTTP, web, window, speech,
// TLS or Unicode (ICU) libraries (the codecs come with FFmpeg). The first run makes the embedded service's fixtures
// (encoded with FFmpeg, in the service) and is not the one looked at.
TEST_F(VesparinProgram, StartsUpToTheSignInPageWithoutTheLibrariesItDoesNotUse) {
    setGuideSeen();
    ASSERT_NE(shot(), nullptr);
    const std::string trace = dir_ + "/loaded";
    ASSERT_EQ(run({"--headless", "--screenshot", dir_ + "/traced.png"}, "LD_DEBUG=files LD_DEBUG_OUTPUT=" + quoted(trace)), 0)
        << vs::readFile(dir_ + "/err");
    std::string loaded;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename().string().rfind("loaded.", 0) == 0) loaded += vs::readFile(entry.path().string());
    std::set<std::string> files;
    const std::regex file(R"(file=(\S+) )");
    for (auto it = std::sregex_iterator(loaded.begin(), loaded.end(), file); it != std::sregex_iterator(); ++it)
        files.insert((*it)[1]);
    ASSERT_TRUE(files.count("libsqlite3.so.0")) << loaded.substr(0, 2000);
    const std::regex unused(R"(^lib(av(codec|format|util|device|filter)|sw(scale|resample)|x264|x265|vpx|opus|speex|)"
                            R"(poppler|curl|SDL2|webkit2gtk|javascriptcoregtk|gtk-3|pocketsphinx|sphinxbase|ssl|crypto|gif|jpeg|icu[a-z0-9]+)[.-])");
    for (const auto& f : files) EXPECT_FALSE(std::regex_search(f, unused)) << f << " is loaded at start-up";
}

}  // namespace
