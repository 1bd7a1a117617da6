// The app home is private to the user, and paths from data are checked against it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/AppHome.h"
#include "foundation/LogOutputs.h"
#include "foundation/Logger.h"
#include "foundation/UserDefaults.h"
#include "store/Database.h"
#include "support/TestSupport.h"

namespace {

// lstat reports on the link itself rather than its target. On failure 07777 comes back, which
// never equals 0700 or 0600, so a missing path fails every check.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 07777;
    return st.st_mode & 0777;
}

class AppHomePrivacyTest : public vs::TestCase {};

TEST_F(AppHomePrivacyTest, FoldersAre0700AndEveryFileTheAppCreatesIs0600) {
    // A root left open by an earlier run is closed when it becomes the home again.
    const std::string root = vs::tempDir("vs-private") + "/home";
    // The root is made 0755 before setRoot, so the 0700 checks below show that an existing, open
    // folder is tightened.
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    fnd::AppHome::setRoot(root);
    for (const std::string& dir : {root, root + "/Documents", root + "/Library", root + "/Library/Caches",
                                   root + "/Library/Preferences", root + "/tmp"}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(modeOf(dir), 0700u);
    }
    // Folders created along the way by ensureDirectory get 0700 too, not just the last one.
    ASSERT_TRUE(fnd::AppHome::ensureDirectory(root + "/Documents/a/b"));
    EXPECT_EQ(modeOf(root + "/Documents/a"), 0700u);
    EXPECT_EQ(modeOf(root + "/Documents/a/b"), 0700u);

    // The store's database (it holds the session id), user defaults, logs and any file
    // written through the C library.
    auto db = store::Database::open(root + "/Documents/CommonDB.sqlite");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("CREATE TABLE t(a)"));
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setString("k", "v");
    ASSERT_TRUE(defaults.synchronize());
    auto files = std::make_shared<fnd::LogFileManager>(root + "/Library/Caches/Logs");
    auto out = std::make_shared<fnd::RollingFileLogOutput>(files);
    fnd::Logger::shared().addOutput(out, 31);
    KLLogError("one line");
    fnd::Logger::shared().flush();
    fnd::Logger::shared().removeAllOutputs();
    // fopen asks for 0666 minus the umask, so a 0600 result means the process umask masks every
    // group and other bit.
    FILE* f = std::fopen((root + "/tmp/download.part").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);

    // The list holds every file made above: the database, the fopen file, each log file, and
    // whatever user defaults wrote under Preferences.
    std::vector<std::string> created = {root + "/Documents/CommonDB.sqlite", root + "/tmp/download.part"};
    for (const auto& name : files->sortedLogFileNames()) created.push_back(files->logsDirectory() + "/" + name);
    for (const auto& e : std::filesystem::directory_iterator(root + "/Library/Preferences"))
        created.push_back(e.path().string());
    // Two fixed paths plus at least one log and one preferences file make four, so an empty
    // listing cannot pass unnoticed.
    EXPECT_GE(created.size(), 4u);
    for (const auto& path : created) {
        SCOPED_TRACE(path);
        EXPECT_EQ(modeOf(path), 0600u);
    }
    // The folder that LogFileManager made for the logs must also be 0700.
    EXPECT_EQ(modeOf(root + "/Library/Caches/Logs"), 0700u);
}

TEST_F(AppHomePrivacyTest, ContainsResolvesDotsAndLinksBeforeDeciding) {
    const std::string h = home();
    const std::string outside = vs::tempDir("vs-elsewhere");
    ASSERT_TRUE(fnd::AppHome::ensureDirectory(h + "/Documents/in"));
    // This link sits inside Documents but points outside the home, so contains must resolve links
    // and not just compare text.
    ASSERT_EQ(::symlink(outside.c_str(), (h + "/Documents/link").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        bool inside;
    };
    // A path that does not exist yet still counts as inside. A sibling whose name only begins like
    // the home is outside, so a plain string-prefix test would fail here. The home itself is
    // outside, since only paths strictly below it count.
    const Case cases[] = {
        {"a file in Documents", h + "/Documents/a.jpg", true},
        {"a file not yet made, in a folder not yet made", h + "/tmp/x/y.aac", true},
        {"dots that stay inside", h + "/Documents/in/../b.png", true},
        {"dots that climb out", h + "/Documents/../../etc/passwd", false},
        {"a link that leads out", h + "/Documents/link/secret", false},
        {"a sibling whose name starts like the home", h + "-other/a", false},
        {"the home itself", h, false},
        {"a system file", "/etc/passwd", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnd::AppHome::contains(c.path), c.inside);
    }
}

}  // namespace
