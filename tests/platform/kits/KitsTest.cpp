/*
 * Tests the small kit helpers: MD5 text hashing, JSON text parsing and printing, per-user folder
 * and file paths under the home's Documents, the localisation tables and the language switch, and
 * date texts. Folder paths take the user id from a replaceable provider. The fixture clears that
 * provider after each test, so later tests fall back to uid 0. Date texts depend on the fixed UTC
 * offset set by each test, and cell times also on the virtual clock. The chosen language is kept
 * in user defaults and announced by notification, so it follows the app home root.
 */
#include <algorithm>
#include <cctype>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "kits/KLDateHelper.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLLocalizedHelper.h"
#include "kits/KLStringHelpers.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {
class KitsTest : public vs::TestCase {
protected:
    // Clears the provider so the next test sees uid 0, which FoldersExistAndFollowTheCurrentUser
    // expects.
    void TearDown() override {
        KLFileManagerHelper::setCurrentUidProvider(nullptr);
        vs::TestCase::TearDown();
    }
};
}  // namespace

// Each expected value is the 32-character lowercase hex MD5 digest of the input's bytes.
TEST(KLHashTest, Md5Vectors) {
    EXPECT_EQ(kl_hash(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(kl_hash("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(kl_hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(kl_hash("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(kl_hash("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(kl_hash("你好"), "7eca689f0d3389d9dea66ae112e5cfd7");  // UTF-8 bytes
    // Input with an embedded NUL must still hash. Only the digest's length is checked here.
    EXPECT_EQ(kl_hash(std::string_view("a\0b", 3)).size(), 32u);
}

TEST(KLJsonTextTest, ObjectsAndArraysOnly) {
    EXPECT_EQ(kl_JSONObject(R"({"a":1})"), (Json{{"a", 1}}));
    EXPECT_EQ(kl_JSONObject("[1,2]"), (Json{1, 2}));
    // Scalars, malformed text and empty text all yield no value: only objects and arrays are
    // accepted.
    EXPECT_FALSE(kl_JSONObject("12"));
    EXPECT_FALSE(kl_JSONObject(R"("text")"));
    EXPECT_FALSE(kl_JSONObject("{bad"));
    EXPECT_FALSE(kl_JSONObject(""));
    // Keys come out as a then b even though b was given first, and the non-ASCII text is printed
    // as is, not escaped.
    EXPECT_EQ(kl_JSONString(Json{{"b", "二"}, {"a", 1}}), R"({"a":1,"b":"二"})");
    EXPECT_EQ(*kl_JSONObject(kl_JSONString(Json{{"x", {1, "y"}}})), (Json{{"x", {1, "y"}}}));
}

TEST_F(KitsTest, FoldersExistAndFollowTheCurrentUser) {
    EXPECT_EQ(KLFileManagerHelper::pathForDocumentsDirectory(), home() + "/Documents");
    // Asking for a uid's documents folder also creates it, as the next check shows.
    EXPECT_EQ(KLFileManagerHelper::documentsDirectoryWithUid(1001), home() + "/Documents/1001");
    EXPECT_TRUE(vs::fileExists(home() + "/Documents/1001"));
    // No provider: uid 0.
    EXPECT_EQ(KLFileManagerHelper::imageDirectoryPathOfCurrentUser(), home() + "/Documents/0/Image");
    int64_t uid = 77;
    // The provider captures uid by reference, so later changes to uid change the answer without
    // setting a new provider.
    KLFileManagerHelper::setCurrentUidProvider([&] { return uid; });
    EXPECT_EQ(KLFileManagerHelper::imageDirectoryPathOfCurrentUser(), home() + "/Documents/77/Image");
    EXPECT_EQ(KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser(), home() + "/Documents/77/Thumbnail");
    EXPECT_EQ(KLFileManagerHelper::videoDirectoryPathOfCurrentUser(), home() + "/Documents/77/Video");
    EXPECT_EQ(KLFileManagerHelper::voiceDirectoryPathOfCurrentUser(), home() + "/Documents/77/Voice");
    EXPECT_EQ(KLFileManagerHelper::fileDirectoryPathOfCurrentUser(), home() + "/Documents/77/File");
    // Each current-user getter above also created its folder.
    for (auto p : {"Image", "Thumbnail", "Video", "Voice", "File"}) {
        EXPECT_TRUE(vs::fileExists(home() + "/Documents/77/" + p)) << p;
    }
    uid = -3;  // a signed-out answer
    // A negative uid is treated as 0.
    EXPECT_EQ(KLFileManagerHelper::currentUid(), 0);
}

TEST_F(KitsTest, FilePathOfCurrentUser) {
    KLFileManagerHelper::setCurrentUidProvider([] { return 5; });
    std::string dir = home() + "/Documents/5/File/";
    // Every file sits in a folder named by the hash of its whole URL, so equal names from
    // different URLs never collide.
    auto in = [&](const std::string& url) { return dir + kl_hash(url) + "/"; };
    const struct {
        const char* url;
        std::string name;
        std::string expected;
    } cases[] = {
        {"http://h/x/a.pdf", "b.pdf", "b.pdf"},
        {"http://h/x/a.pdf?x=1", "", "a.pdf"},
        {"http://h/x/", "", kl_hash("http://h/x/")},
        {"http://h/x/a.pdf", "../../evil", "evil"},
        {"http://h/x/a.pdf", "a/b", "b"},
        {"http://h/x/a.pdf", "..", "a.pdf"},
        {"http://h/x/a.pdf", ".", "a.pdf"},
        {"http://h/..", "..", kl_hash("http://h/..")},
        {"http://h/x/a.pdf", std::string("a\0b", 3), "a.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(" / ") + c.name);
        const std::string path = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(c.url, c.name);
        EXPECT_EQ(path, in(c.url) + c.expected);
    }
    // Two files of one name from two URLs have two places.
    EXPECT_NE(KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename("http://h/1/r.pdf", "r.pdf"),
              KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename("http://h/2/r.pdf", "r.pdf"));
    EXPECT_TRUE(KLFileManagerHelper::existsItemAtPath(home()));
    EXPECT_FALSE(KLFileManagerHelper::existsItemAtPath(home() + "/nope"));
    // An empty path counts as not existing.
    EXPECT_FALSE(KLFileManagerHelper::existsItemAtPath(""));
}

TEST_F(KitsTest, LocalisationFallbackAndSwitch) {
    auto& l = KLLocalizedHelper::shared();
    EXPECT_EQ(l.currentLanguage(), "zh");
    EXPECT_EQ(KLLocalizedHelper::currentLanguageType(), 0);
    // In Chinese each text is its own key, and a key missing from the table comes back unchanged
    // in every language.
    EXPECT_EQ(l.localizedStringForKey("[图片]"), "[图片]");
    EXPECT_EQ(l.localizedStringForKey("没有这个键"), "没有这个键");

    std::vector<std::string> changes;
    // Records the language carried by each change notification, so the order of switches can be
    // checked at the end.
    auto token = NotificationCenter::defaultCenter().addObserver(
        KLLocalizedChangedNotification, [&](const Notification& n) { changes.push_back(jsonString(n.userInfo["language"])); });
    l.setCurrentLanguage("en");
    EXPECT_EQ(l.localizedStringForKey("[图片]"), "[Image]");
    EXPECT_EQ(l.localizedStringForKey("网络异常，请稍后重试"), "Network error, please try again later");
    EXPECT_EQ(l.localizedStringForKey("没有这个键"), "没有这个键");
    EXPECT_EQ(KLLocalizedHelper::currentLanguageForDisplay(), "English");
    // The switch is persisted under this user-defaults key.
    EXPECT_EQ(UserDefaults::standard().stringForKey("KLLocalizedCurrentLanguage"), "en");

    bool called = false;
    // Type 2 selects Thai, and the callback has already run when the call returns.
    l.setCurrentLanguageTypeCallback(2, [&] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(l.currentLanguage(), "th");
    EXPECT_EQ(l.localizedStringForKey("[语音]"), "[ข้อความเสียง]");
    EXPECT_EQ(KLLocalizedHelper::currentLanguageForDisplay(), "ไทย");

    l.setCurrentLanguage("fr");  // ignored
    l.setCurrentLanguage("th");  // no change: no notification
    EXPECT_EQ(l.currentLanguage(), "th");
    // Only the two real switches were announced: the unsupported "fr" and the repeated "th" posted
    // nothing.
    EXPECT_EQ(changes, (std::vector<std::string>{"en", "th"}));

    // The language lives in user defaults: a fresh home starts in Chinese again.
    AppHome::setRoot(vs::tempDir("vs-lang"));
    EXPECT_EQ(l.currentLanguage(), "zh");
}

TEST(KLLocalizedTablesTest, EveryLanguageHasTheSameKeys) {
    auto zh = kl_JSONObject(vs::readFile(vs::resourcePath("Localizable/zh.json")));
    auto en = kl_JSONObject(vs::readFile(vs::resourcePath("Localizable/en.json")));
    auto th = kl_JSONObject(vs::readFile(vs::resourcePath("Localizable/th.json")));
    ASSERT_TRUE(zh && en && th);
    ASSERT_GT(zh->size(), 10u);
    for (auto it = zh->begin(); it != zh->end(); ++it) {
        // The Chinese text is its own key; the few named keys (the tab titles' "tab_index_…")
        // carry their Chinese text as the value.
        const std::string& key = it.key();
        // A named key is one made only of ASCII letters, digits and underscores. Bytes of Chinese
        // text are above 127, so in the default C locale isalnum rejects them.
        const bool named = std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        if (named) EXPECT_NE(it.value(), key) << key;
        else EXPECT_EQ(it.key(), it.value()) << "the Chinese text is its own key";
        EXPECT_TRUE(en->contains(it.key())) << it.key();
        EXPECT_TRUE(th->contains(it.key())) << it.key();
    }
    // Equal sizes, together with every Chinese key being present, mean the other tables hold no
    // extra keys.
    EXPECT_EQ(zh->size(), en->size());
    EXPECT_EQ(zh->size(), th->size());
}

TEST_F(KitsTest, DateTexts) {
    // At UTC+8, 1700000000 (22:13:20 UTC) becomes 2023-11-15 06:13:20. Types 0 to 4 drop parts of
    // that text, and an unknown type such as 99 falls back to type 0.
    Clock::setFixedUtcOffset(8 * 3600);
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 0), "2023-11-15 06:13:20");
    // The fraction .9 is cut off, not rounded up.
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000.9", 0), "2023-11-15 06:13:20");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 1), "2023-11-15 06:13");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 2), "2023-11-15");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 3), "11-15 06:13");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 4), "06:13");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("1700000000", 99), "2023-11-15 06:13:20");
    // The epoch shows as 08:00 at this offset. Text that is empty or not a number gives an empty
    // result.
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("0", 0), "1970-01-01 08:00:00");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("abc", 0), "");
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("", 0), "");
    EXPECT_FALSE(KLDateHelper::dateWithTimestampType("1e300", 0).empty());  // clamps
    // -86400 is one day before the epoch, 1969-12-31 00:00 UTC, which is 08:00 at UTC+8 and still
    // on the 31st.
    EXPECT_EQ(KLDateHelper::dateWithTimestampType("-86400", 2), "1969-12-31");
    Clock::setFixedUtcOffset(0);
    // At offset 0 the same stamp is 22:13, or 10:13 PM with h and a. Quoted text such as 'at' is
    // copied literally.
    EXPECT_EQ(KLDateHelper::stringFromTimestamp(1700000000, "yyyy年MM月dd日 HH:mm"), "2023年11月14日 22:13");
    EXPECT_EQ(KLDateHelper::stringFromTimestamp(1700000000, "'at' h:mm a"), "at 10:13 PM");
    // 951782400 is 2000-02-29 00:00 UTC. yy gives two digits, while M and d are not padded.
    EXPECT_EQ(KLDateHelper::stringFromTimestamp(951782400, "yy/M/d"), "00/2/29");
}

TEST_F(KitsTest, CellDisplayTime) {
    Clock::setFixedUtcOffset(0);
    useVirtualClock(1700000000.0);  // 2023-11-14 22:13:20 UTC
    // 1000 s earlier, on the same day, only the time is shown.
    EXPECT_EQ(KLDateHelper::cellDisplayTime("1699999000"), "21:56");
    // 1699833600 is 2023-11-13 00:00 UTC, the day before "now", so it is shown as yesterday with
    // the time.
    EXPECT_EQ(KLDateHelper::cellDisplayTime("1699833600"), "昨天 00:00");
    // Earlier in the same year, the month, day and time are shown. In an earlier year, only the
    // date is shown.
    EXPECT_EQ(KLDateHelper::cellDisplayTime("1690000000"), "07-22 04:26");
    EXPECT_EQ(KLDateHelper::cellDisplayTime("1600000000"), "2020-09-13");
    KLLocalizedHelper::shared().setCurrentLanguage("en");
    // The "yesterday" word follows the current language.
    EXPECT_EQ(KLDateHelper::cellDisplayTime("1699833600"), "Yesterday 00:00");
    EXPECT_EQ(KLDateHelper::cellDisplayTime("x"), "");
}
