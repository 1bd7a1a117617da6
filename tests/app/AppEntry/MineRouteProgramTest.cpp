// The vesparin program, headless and signed in: a tapped push that names the mine page by
// class name opens it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLDatabaseManager.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"

namespace {

// Wraps the string in single quotes and turns each quote inside it into '\'' (close, escaped
// quote, reopen), so the shell passes it on as one word, unchanged: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class MineRouteProgram : public vs::TestCase {
protected:
    void TearDown() override {
        KLDatabaseManager::closeUserTableDatabase();
        vs::TestCase::TearDown();
    }
    // Runs the built program once, headless, on this test's home with the test fonts and
    // resources, and screenshots into a fresh temp directory; the program's stdout and stderr go
    // to files there. The PNG is decoded whatever the exit status, so a failing run still yields
    // an image or nullptr.
    gfx::ImagePtr shot(const std::vector<std::string>& extra) {
        const std::string dir = vs::tempDir("vs-mine-route");
        const std::string png = dir + "/shot.png";
        std::string cmd = "FONTCONFIG_FILE=" + shellQuoted(vs::resourcePath("fonts/fonts.conf")) +
                          " VESPARIN_RESOURCES=" + shellQuoted(std::string(VS_SOURCE_DIR) + "/resources") + " " +
                          shellQuoted(std::string(VS_BINARY_DIR) + "/vesparin") + " --home " + shellQuoted(home()) +
                          " --headless --screenshot " + shellQuoted(png);
        for (const auto& a : extra) cmd += " " + shellQuoted(a);
        cmd += " >" + shellQuoted(dir + "/out") + " 2>" + shellQuoted(dir + "/err");
        // A program killed by a signal fails the check as well, since only WIFEXITED with status 0
        // passes.
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vs::readFile(dir + "/err");
        auto bytes = vs::readFile(png);
        return gfx::Image::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), 2);
    }
};

TEST_F(MineRouteProgram, APushNamingTheMinePageOpensIt) {
    constexpr int32_t kUid = 10001;
    const std::string session = "0123456789abcdef0123456789abcdef";
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    service.addUser({kUid, session, "13800000000", "林悦", ""});
    // Both guide flags are set and synchronized before the separate program starts, so it reads
    // them at launch.
    fnd::UserDefaults::standard().setBool("KLUserDefaultsOfPrivacyGuideAgree", true);
    fnd::UserDefaults::standard().setBool("KLUserDefaultsOfLaunchGuideDisplayed", true);
    fnd::UserDefaults::standard().synchronize();
    auto account = std::make_shared<KLAccount>();
    account->setUid(kUid);
    account->setSessionId(session);
    account->setIsLogin(1);
    // Clearing the common database first makes the insert go into this test's home rather than a
    // database an earlier test opened; it is cleared again afterwards so no handle from this test
    // carries over.
    KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account));
    KLDatabaseManager::sharedManager().setCommonDatabase(nullptr);

    const std::string payload = home() + "/push.json";
    // pushUrl is a JSON string holding another JSON object, so the inner object is dumped to text
    // before the outer one is.
    ASSERT_TRUE(vs::writeFile(payload, fnd::Json{{"aps", {{"alert", "x"}, {"klPush", {{"pushUrl",
        fnd::Json{{"page", "KLMineController"}}.dump()}}}}}}.dump()));
    auto mine = shot({"--service", service.httpBase(), "--push", payload});
    ASSERT_NE(mine, nullptr);
    if (const char* keep = std::getenv("VS_KEEP_SHOTS")) mine->writePng(std::string(keep) + "/mine-route.png");
    // The white balance card under the header (the home page has its green button there).
    const gfx::Color card = mine->pixelAt(2 * 180, 2 * (44 + 44 + 188 + 59));
    EXPECT_GT(card.r, 0.97);
    EXPECT_GT(card.g, 0.97);
    EXPECT_GT(card.b, 0.97);
    service.stop();
}

}  // namespace
