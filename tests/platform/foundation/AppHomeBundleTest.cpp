/*
 * Tests AppHome, which lays out the app's standard folders under one root and can take that root
 * from command-line arguments, and Bundle::main, which reads its info values from Info.json in a
 * resource root and turns resource names into paths. Bundle::main is one shared object, so the
 * tests that move its resource or generated root save the old values first and put them back at
 * the end. Lookups try the generated root before the checked-in root, and a bare file name is also
 * searched for in folders below the root.
 */
#include <cstdlib>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"

using namespace fnd;

namespace {
class AppHomeBundleTest : public vs::TestCase {};
}  // namespace

// The fixture has already made home() the root, so every standard folder must exist before the
// test creates anything itself.
TEST_F(AppHomeBundleTest, FreshHomeWithItsFolders) {
    EXPECT_EQ(AppHome::root(), home());
    EXPECT_EQ(AppHome::documents(), home() + "/Documents");
    EXPECT_EQ(AppHome::library(), home() + "/Library");
    EXPECT_EQ(AppHome::caches(), home() + "/Library/Caches");
    EXPECT_EQ(AppHome::tmp(), home() + "/tmp");
    for (auto p : {AppHome::documents(), AppHome::library(), AppHome::caches(), AppHome::tmp()}) {
        EXPECT_TRUE(vs::fileExists(p)) << p;
    }
    // All three missing levels are made in one call, while an empty path yields false.
    EXPECT_TRUE(AppHome::ensureDirectory(home() + "/a/b/c"));
    EXPECT_FALSE(AppHome::ensureDirectory(""));
}

TEST_F(AppHomeBundleTest, HomeFromArguments) {
    std::string dir = vs::tempDir("vs-args");
    std::string arg = dir;
    char prog[] = "vesparin";
    char flag[] = "--home";
    // argv ends in nullptr like a real main's, and argc counts only the three real entries.
    char* argv[] = {prog, flag, arg.data(), nullptr};
    EXPECT_TRUE(AppHome::initFromArguments(3, argv));
    EXPECT_EQ(AppHome::root(), dir);
    // The joined form "--home=DIR" is accepted as well as the flag followed by a separate
    // argument.
    std::string eq = "--home=" + dir + "/x";
    char* argv2[] = {prog, eq.data(), nullptr};
    EXPECT_TRUE(AppHome::initFromArguments(2, argv2));
    EXPECT_EQ(AppHome::root(), dir + "/x");
    // Without a --home argument the call returns false.
    char* argv3[] = {prog, nullptr};
    EXPECT_FALSE(AppHome::initFromArguments(1, argv3));
}

// The reference from root() is read after setRoot and must still hold the old text, so setRoot may
// neither free nor overwrite the string it refers to.
TEST_F(AppHomeBundleTest, RootReferenceStaysValidAcrossChanges) {
    const std::string& before = AppHome::root();
    std::string copy = before;
    AppHome::setRoot(vs::tempDir("vs-other"));
    EXPECT_EQ(before, copy);  // still readable
}

// These values come from Info.json in the source tree's resources folder, and an absent key gives
// a result that tests as false.
TEST_F(AppHomeBundleTest, BundleInfo) {
    auto& b = Bundle::main();
    EXPECT_EQ(b.resourceRoot(), std::string(VS_SOURCE_DIR) + "/resources");
    EXPECT_EQ(b.shortVersion(), "1.0.0");
    EXPECT_EQ(b.bundleIdentifier(), "com.kelvor.vesparin");
    EXPECT_EQ(b.infoValue("CFBundleShortVersionString"), "1.0.0");
    EXPECT_FALSE(b.infoValue("NoSuchKey"));
}

TEST_F(AppHomeBundleTest, ResourceLookup) {
    auto& b = Bundle::main();
    // The extension can be passed separately or as part of the name, and a name with a folder is
    // taken relative to the root.
    EXPECT_EQ(b.pathForResource("Info", "json"), b.resourceRoot() + "/Info.json");
    EXPECT_EQ(b.pathForResource("Info.json"), b.resourceRoot() + "/Info.json");
    EXPECT_EQ(b.pathForResource("Localizable/en", "json"), b.resourceRoot() + "/Localizable/en.json");
    // A file below the root is found by its name alone.
    EXPECT_EQ(b.pathForResource("th", "json"), b.resourceRoot() + "/Localizable/th.json");
    EXPECT_FALSE(b.pathForResource("does-not-exist", "png"));
    EXPECT_FALSE(b.pathForResource(""));
}

// Info.json is read again from the new root, so restoring the saved root brings back the normal
// version for later tests.
TEST_F(AppHomeBundleTest, ResourceRootCanBeChanged) {
    auto& b = Bundle::main();
    std::string saved = b.resourceRoot();
    std::string dir = vs::tempDir("vs-res");
    vs::writeFile(dir + "/Info.json", R"({"CFBundleShortVersionString":"9.9","CFBundleIdentifier":"x.y"})");
    b.setResourceRoot(dir);
    EXPECT_EQ(b.shortVersion(), "9.9");
    b.setResourceRoot(saved);
    EXPECT_EQ(b.shortVersion(), "1.0.0");
}

// The build's own pictures come first, the checked-in ones after; both through the folders
// the build recorded next to this program.
TEST_F(AppHomeBundleTest, TheGeneratedRootIsLookedInFirst) {
    auto& b = Bundle::main();
    EXPECT_EQ(b.recordFile(), std::string(VS_BINARY_DIR) + "/tests/" + Bundle::kRecordFileName);
    EXPECT_EQ(b.generatedRoot(), std::string(VS_BINARY_DIR) + "/resources");
    const std::string savedRoot = b.resourceRoot(), savedGenerated = b.generatedRoot();
    const std::string checkedIn = vs::tempDir("vs-res"), generated = vs::tempDir("vs-gen");
    vs::writeFile(checkedIn + "/images/both.txt", "checked in");
    vs::writeFile(checkedIn + "/images/only-checked-in.txt", "checked in");
    vs::writeFile(generated + "/images/both.txt", "generated");
    b.setResourceRoot(checkedIn);
    b.setGeneratedRoot(generated);
    // both.txt exists in both roots, so the generated copy wins. A name found only in the
    // checked-in root falls through to it, and an empty generated root turns the first step off.
    EXPECT_EQ(b.pathForResource("both.txt"), generated + "/images/both.txt");
    EXPECT_EQ(b.pathForResource("images/both.txt"), generated + "/images/both.txt");
    EXPECT_EQ(b.pathForResource("only-checked-in.txt"), checkedIn + "/images/only-checked-in.txt");
    b.setGeneratedRoot("");
    EXPECT_EQ(b.pathForResource("both.txt"), checkedIn + "/images/both.txt");
    b.setResourceRoot(savedRoot);
    b.setGeneratedRoot(savedGenerated);
}
