#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "foundation/AppHome.h"
#include "foundation/UserDefaults.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {
class UserDefaultsTest : public vs::TestCase {
protected:
    UserDefaults& d = UserDefaults::standard();
};
}  // namespace

TEST_F(UserDefaultsTest, TypedValuesAndAbsentDefaults) {
    EXPECT_FALSE(d.boolForKey("missing"));
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_EQ(d.doubleForKey("missing"), 0.0);
    EXPECT_FALSE(d.stringForKey("missing"));
    EXPECT_FALSE(d.objectForKey("missing"));

    d.setBool("KLUserDefaultsOfLaunchGuideDisplayed", true);
    d.setInteger("i", -42);
    d.setDouble("x", 2.5);
    d.setString("s", "你好");
    d.setData("bytes", {0, 1, 2, 250, 255});
    d.setObject("o", Json{{"a", 1}});
    EXPECT_TRUE(d.boolForKey("KLUserDefaultsOfLaunchGuideDisplayed"));
    EXPECT_EQ(d.integerForKey("i"), -42);
    EXPECT_DOUBLE_EQ(d.doubleForKey("x"), 2.5);
    EXPECT_EQ(d.stringForKey("s"), "你好");
    EXPECT_EQ(d.dataForKey("bytes"), (std::vector<uint8_t>{0, 1, 2, 250, 255}));
    EXPECT_EQ(*d.objectForKey("o"), (Json{{"a", 1}}));
    // Loose typing between kinds, as the platform's defaults do.
    EXPECT_EQ(d.stringForKey("i"), "-42");
    d.setString("n", "12");
    EXPECT_EQ(d.integerForKey("n"), 12);
}

TEST_F(UserDefaultsTest, RemoveAndNullObject) {
    d.setString("k", "v");
    d.remove("k");
    EXPECT_FALSE(d.stringForKey("k"));
    d.setString("k", "v");
    d.setObject("k", nullptr);
    EXPECT_FALSE(d.objectForKey("k"));
}

TEST_F(UserDefaultsTest, RegistrationDomainIsOverriddenBySetValues) {
    d.registerDefaults(Json{{"a", 1}, {"b", "two"}});
    EXPECT_EQ(d.integerForKey("a"), 1);
    d.setInteger("a", 5);
    EXPECT_EQ(d.integerForKey("a"), 5);
    d.remove("a");
    EXPECT_EQ(d.integerForKey("a"), 1);  // back to the registered value
    auto all = d.dictionaryRepresentation();
    EXPECT_EQ(all["b"], "two");
    // Registered values are not written to the file.
    EXPECT_EQ(vs::readFile(d.filePath()).find("two"), std::string::npos);
}

TEST_F(UserDefaultsTest, SurvivesARestart) {
    d.setString("KLUserDefaultsLastPhone", "13800000000");
    d.setInteger("count", 7);
    EXPECT_TRUE(d.synchronize());
    std::string path = d.filePath();
    EXPECT_EQ(path, home() + "/Library/Preferences/defaults.json");
    ASSERT_TRUE(vs::fileExists(path));
    // A "restart": the in-memory values are dropped and the file read again.
    d.reload();
    EXPECT_EQ(d.stringForKey("KLUserDefaultsLastPhone"), "13800000000");
    EXPECT_EQ(d.integerForKey("count"), 7);
    // The file is plain JSON.
    auto parsed = tryParseJson(vs::readFile(path));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["count"], 7);
}

// The file is replaced on each write, so a write shows as a new file. Nothing to write, no
// write: a set to the value held and a synchronize after a written change leave the file
// alone; a change is still written and read back after a restart.
TEST_F(UserDefaultsTest, OnlyAChangeOrAFailedWriteIsWritten) {
    const auto fileId = [this] {
        struct stat st {};
        if (::stat(d.filePath().c_str(), &st) != 0) return std::pair<dev_t, ino_t>{0, 0};
        return std::pair<dev_t, ino_t>{st.st_dev, st.st_ino};
    };
    d.setBool("open", true);
    const auto written = fileId();
    ASSERT_NE(written.second, 0u);
    d.setBool("open", true);
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(fileId(), written);
    d.setInteger("open", 1);  // another kind of value is a change
    EXPECT_NE(fileId(), written);
    d.setBool("open", false);
    EXPECT_TRUE(d.synchronize());
    d.reload();
    EXPECT_FALSE(d.boolForKey("open"));
    EXPECT_EQ(d.objectForKey("open"), Json(false));

    // A write that fails (a folder in the file's place) is retried by the next synchronize.
    const std::string path = d.filePath();
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    d.setBool("open", true);
    EXPECT_FALSE(d.synchronize());
    std::filesystem::remove(path);
    EXPECT_TRUE(d.synchronize());
    d.reload();
    EXPECT_TRUE(d.boolForKey("open"));
}

// Every change is written as it is made; what changes nothing writes nothing. The file is
// replaced whole at each write: a second name kept for the written file tells whether the
// file under its own name is still that one.
TEST_F(UserDefaultsTest, WritesTheFileOnlyWhenWhatItHoldsChanges) {
    auto sameFile = [&](const std::string& a, const std::string& b) {
        struct stat sa {}, sb {};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino;
    };
    d.setString("token", "ab12");
    const std::string path = d.filePath(), seen = home() + "/seen.json";
    ASSERT_EQ(::link(path.c_str(), seen.c_str()), 0);
    EXPECT_TRUE(d.synchronize());
    d.setString("token", "ab12");
    d.remove("absent");
    EXPECT_TRUE(sameFile(path, seen)) << "a change that changes nothing rewrote the file";
    d.setString("token", "cd34");
    EXPECT_FALSE(sameFile(path, seen));
    // A file taken away is written again.
    std::remove(path.c_str());
    EXPECT_TRUE(d.synchronize());
    d.reload();
    EXPECT_EQ(d.stringForKey("token"), "cd34");
}

TEST_F(UserDefaultsTest, ANewHomeHasItsOwnDefaults) {
    d.setString("k", "first");
    std::string other = vs::tempDir("vs-home2");
    AppHome::setRoot(other);
    EXPECT_FALSE(d.stringForKey("k"));  // noticed without reload()
    d.setString("k", "second");
    AppHome::setRoot(home());
    EXPECT_EQ(d.stringForKey("k"), "first");
}

TEST_F(UserDefaultsTest, CorruptFileReadsAsEmpty) {
    vs::writeFile(d.filePath(), "{not json");
    d.reload();
    EXPECT_EQ(d.dictionaryRepresentation(), Json::object());
    d.setBool("b", true);
    d.reload();
    EXPECT_TRUE(d.boolForKey("b"));
}

TEST_F(UserDefaultsTest, ThreadSafe) {
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                d.setInteger("t" + std::to_string(t), i);
                (void)d.integerForKey("t" + std::to_string((t + 1) % 4));
                (void)d.dictionaryRepresentation();
            }
        });
    }
    for (auto& t : ts) t.join();
    d.reload();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(d.integerForKey("t" + std::to_string(t)), 49);
}
