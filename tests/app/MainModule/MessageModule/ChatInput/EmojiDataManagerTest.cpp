/*
 * Tests the manager that builds the emoji panel's face group from two bundle plists and from
 * recent picks stored through KLEmojiDBHelper. FaceList.plist is an array of bracketed tokens and
 * EmojisList.plist is a dict keyed by number. Builds run in the background and publish only when
 * the main run loop is drained, which is also when completions are called. A virtual clock gives
 * each stored pick a later time, so the order of the recent row is fixed. Other tests cover
 * malformed lists, re-notifying the latest request, dropping completions whose owner has gone, the
 * fixed menus and groups, and the animated face cache.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DVEmojiDataManager.h"
#include "KLCacheManager.h"
#include "KLEmojiDBHelper.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/StoreTestSupport.h"

namespace {

using Text = std::optional<std::string>;

// A face list "[f0]".."[f<n-1>]" and an emoji list, written as the bundle's plists.
std::string writeLists(int faces, const std::string& emojiPlist) {
    const std::string dir = vs::tempDir("vs-emoji-lists");
    std::string faceList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    // Three faces give "[f0]", "[f1]" and "[f2]".
    for (int i = 0; i < faces; ++i) faceList += "<string>[f" + std::to_string(i) + "]</string>\n";
    faceList += "</array>\n</plist>\n";
    // A negative count writes no face file, and an empty emojiPlist writes no emoji file.
    if (faces >= 0) vs::writeFile(dir + "/FaceList.plist", faceList);
    if (!emojiPlist.empty()) vs::writeFile(dir + "/EmojisList.plist", emojiPlist);
    return dir;
}

// The keys are written as 10, 2, 1, so a numeric sort (1, 2, 10) can be told apart from both file
// order and text order.
const std::string kEmoji =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>10</key><string>🍎</string>\n<key>2</key><string>😂</string>\n<key>1</key><string>😀</string>\n"
    "</dict>\n</plist>\n";

std::vector<std::string> names(const DVEmojiList& list) {
    std::vector<std::string> out;
    // "<nil>" stands in for an entry with no name.
    for (const auto& e : list) out.push_back(e->emojiName().value_or("<nil>"));
    return out;
}

class EmojiDataManagerTest : public vs::SignedInTestCase {
protected:
    void SetUp() override {
        vs::SignedInTestCase::SetUp();
        // Starts every test from the same virtual time.
        useVirtualClock(1700000000.0);
    }

    // Records a pick of a face (by name) or of an emoji (by key), one second after the last.
    static void pick(const std::string& name, DVEmojiType type = DVEmojiTypeFace, Text storedText = std::nullopt) {
        // Each pick is one second later than the last, so the stored order of picks is the order
        // of calls.
        fnd::Clock::advance(1);
        auto e = std::make_shared<DVEmoji>();
        e->setType(type);
        e->setEmojiName(name);
        // The stored text goes into the path field, and it may be absent.
        e->setEmojiPath(storedText);
        ASSERT_TRUE(KLEmojiDBHelper::insertOneEmoji(e));
    }
    // Runs the queued builds and then their main-thread part.
    static void settle(DVEmojiDataManager& m) {
        // Both steps are needed. After the background builds alone, nothing is published until the
        // main run loop runs.
        m.waitForBuilds();
        fnd::RunLoop::main().drain();
    }
    // The face group after one group request.
    static std::shared_ptr<DVEmojiGroup> request(DVEmojiDataManager& m) {
        DVEmojiGroupList got;
        m.emojiGroupDataByUserIDChatTypeComplete("5", 1, [&](const DVEmojiGroupList& g) { got = g; });
        settle(m);
        // Only the face group is expected; a wrong count yields null so that the caller's ASSERT
        // stops the test.
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? nullptr : got.front();
    }
};

TEST_F(EmojiDataManagerTest, RecentRowIsTheStoredRowsPaddedWithOtherFaces) {
    struct Case {
        const char* name;
        std::vector<std::string> picks;  // picked once each, in this order (latest first in the row)
        std::vector<std::string> row;
    };
    const Case cases[] = {
        {"no rows: the first seven faces", {}, {"f0", "f1", "f2", "f3", "f4", "f5", "f6"}},
        {"three rows, then faces not among them", {"f1", "f8", "f3"}, {"f3", "f8", "f1", "f0", "f2", "f4", "f5"}},
        {"seven rows: no face added", {"f9", "f8", "f7", "f6", "f5", "f4", "f3"}, {"f3", "f4", "f5", "f6", "f7", "f8", "f9"}},
    };
    // The row holds seven entries. Stored picks come first, latest first, and are then padded with
    // listed faces not already in the row, in list order. Picks f1, f8, f3 give f3, f8, f1, then
    // f0, f2, f4, f5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears stored picks so that each case starts from none.
        ASSERT_TRUE(KLEmojiDBHelper::clearAllEmojis());
        for (const auto& p : c.picks) pick(p);
        auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
        auto face = request(*m);
        ASSERT_TRUE(face);
        EXPECT_EQ(names(face->recentData()), c.row);
        EXPECT_EQ(face->type(), DVEmojiGroupTypeFace);
        EXPECT_EQ(face->groupIcon(), Text("icon_chat_input_emoji_bar_face"));
        EXPECT_EQ(face->groupIconHigh(), face->groupIcon());
    }
}

TEST_F(EmojiDataManagerTest, FewFacesAndNoRowsGiveEveryFaceOnce) {
    auto m = DVEmojiDataManager::create(writeLists(5, kEmoji));
    auto face = request(*m);
    ASSERT_TRUE(face);
    // With only five faces and no picks, the row stops at five and repeats none.
    EXPECT_EQ(names(face->recentData()), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
    EXPECT_EQ(names(face->data()), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
    for (const auto& f : face->data()) {
        EXPECT_EQ(f->type(), DVEmojiTypeFace);
        EXPECT_EQ(f->groupID(), Text("1"));
    }
}

TEST_F(EmojiDataManagerTest, EmojiComeInNumericKeyOrderAndRecentEmojiTakeTheirTextByKey) {
    // Key 2 is in the list, so its text comes from the list and not from "stale text".
    pick("2", DVEmojiTypeEmoji, std::string("stale text"));  // the stored text is not used
    // Key 77 stays in the row but has no text, since the list has no such key.
    pick("77", DVEmojiTypeEmoji, std::string("😎"));         // a key no longer in the list
    auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
    auto face = request(*m);
    ASSERT_TRUE(face);

    std::vector<std::pair<std::string, std::string>> emoji;
    for (const auto& e : face->emojiData()) emoji.emplace_back(*e->emojiName(), e->emojiPath().value_or("<nil>"));
    EXPECT_EQ(emoji, (std::vector<std::pair<std::string, std::string>>{{"1", "😀"}, {"2", "😂"}, {"10", "🍎"}}));

    const DVEmojiList& row = face->recentData();
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0]->emojiName(), Text("77"));
    EXPECT_EQ(row[0]->emojiPath(), std::nullopt);
    EXPECT_EQ(row[1]->emojiName(), Text("2"));
    EXPECT_EQ(row[1]->emojiPath(), Text("😂"));
    // Two stored picks leave room for five faces.
    EXPECT_EQ(names({row.begin() + 2, row.end()}), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
}

TEST_F(EmojiDataManagerTest, MissingOrMalformedListsGiveEmptyLists) {
    pick("2", DVEmojiTypeEmoji, std::string("😂"));
    struct Case {
        const char* name;
        Text faceList, emojiList;  // file contents; none: no file
        bool emojiRead;
    };
    const Case cases[] = {
        {"no files at all", std::nullopt, std::nullopt, false},
        {"files that are not property lists", std::string("<plist"), std::string("not a plist"), false},
        {"each list of the other's shape", kEmoji, std::string("<plist version=\"1.0\"><array><string>x</string></array></plist>"),
         false},
        {"a face list of the wrong shape beside a good emoji list", kEmoji, kEmoji, true},
    };
    // A face list must be an array and an emoji list a dict. Any other file leaves that list
    // empty, and a bad face list does not stop a good emoji list from being read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = vs::tempDir("vs-emoji-lists");
        if (c.faceList) vs::writeFile(dir + "/FaceList.plist", *c.faceList);
        if (c.emojiList) vs::writeFile(dir + "/EmojisList.plist", *c.emojiList);
        auto m = DVEmojiDataManager::create(dir);
        auto face = request(*m);
        ASSERT_TRUE(face);
        EXPECT_TRUE(face->data().empty());
        // With no faces to pad it, the row is just the one stored pick.
        ASSERT_EQ(face->recentData().size(), 1u);  // the stored row alone
        EXPECT_EQ(face->emojiData().size(), c.emojiRead ? 3u : 0u);
        // The stored pick gets its text only when the emoji list was read.
        EXPECT_EQ(face->recentData()[0]->emojiPath(), c.emojiRead ? Text("😂") : std::nullopt);
    }
}

TEST_F(EmojiDataManagerTest, UpdateRecentEmojiReachesTheLatestRequest) {
    auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
    std::vector<std::string> calls;
    m->emojiGroupDataByUserIDChatTypeComplete("5", 1, [&](const DVEmojiGroupList&) { calls.push_back("first"); });
    m->emojiGroupDataByUserIDChatTypeComplete("6", 2, [&](const DVEmojiGroupList&) { calls.push_back("second"); });
    settle(*m);
    // Both completions run in request order, and the manager keeps the latest user ID and chat
    // type.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(m->userID(), "6");
    EXPECT_EQ(m->chatType(), 2);

    pick("f9");
    DVEmojiGroupList last;
    m->emojiGroupDataByUserIDChatTypeComplete("6", 2, [&](const DVEmojiGroupList& g) {
        calls.push_back("third");
        last = g;
    });
    settle(*m);
    calls.clear();
    // Only the latest request's completion is called again, with the default face group, whose row
    // now starts with the new pick f9.
    m->updateRecentEmoji();
    settle(*m);
    EXPECT_EQ(calls, (std::vector<std::string>{"third"}));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.front(), m->defaultFaceGroup());
    EXPECT_EQ(names(last.front()->recentData())[0], "f9");
}

TEST_F(EmojiDataManagerTest, UpdateBeforeAnyRequestFillsTheRowAndCallsNothing) {
    pick("f4");
    auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
    m->updateRecentEmoji();
    settle(*m);
    EXPECT_TRUE(m->emojiGroupArray().empty());
    EXPECT_FALSE(m->hasComplete());
    // The default group's row is still rebuilt, but no group list is published and no completion
    // is stored.
    EXPECT_EQ(names(m->defaultFaceGroup()->recentData()), (std::vector<std::string>{"f4", "f0", "f1", "f2", "f3", "f5", "f6"}));
}

// The lists the main thread reads change only on the main thread, just before the
// completion; a build finished in the background publishes nothing until then.
TEST_F(EmojiDataManagerTest, BuildsPublishOnTheMainThreadOnly) {
    auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
    auto face = m->defaultFaceGroup();
    EXPECT_TRUE(face->recentData().empty());
    bool onMain = false;
    m->emojiGroupDataByUserIDChatTypeComplete("5", 1, [&](const DVEmojiGroupList&) { onMain = fnd::isMainThread(); });
    m->updateRecentEmoji();
    m->waitForBuilds();
    // The builds have finished, but nothing is visible yet.
    EXPECT_TRUE(face->recentData().empty());
    EXPECT_TRUE(m->emojiGroupArray().empty());
    fnd::RunLoop::main().drain();
    // The completion ran on the main thread.
    EXPECT_TRUE(onMain);
    EXPECT_EQ(face->recentData().size(), 7u);
    EXPECT_EQ(m->emojiGroupArray().size(), 1u);
}

TEST_F(EmojiDataManagerTest, ACompletionWhoseOwnerHasGoneIsDropped) {
    auto m = DVEmojiDataManager::create(writeLists(10, kEmoji));
    auto screen = std::make_shared<int>(1);
    auto held = std::make_shared<int>(2);  // what the completion captures
    std::weak_ptr<int> heldWeak = held;
    int calls = 0;
    m->emojiGroupDataByUserIDChatTypeComplete(
        "5", 1, [&calls, held](const DVEmojiGroupList&) { ++calls; }, screen);
    held.reset();
    settle(*m);
    // The first request is answered while screen is alive.
    EXPECT_EQ(calls, 1);

    screen.reset();
    m->updateRecentEmoji();
    settle(*m);
    // With screen gone, the update does not call the completion, and the completion is released
    // along with what it captured.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m->hasComplete());
    EXPECT_TRUE(heldWeak.expired());
}

TEST_F(EmojiDataManagerTest, MoreMenuItemsWhateverTheArguments) {
    auto m = DVEmojiDataManager::create(writeLists(1, kEmoji));
    // The menu is empty until it is configured.
    EXPECT_TRUE(m->moreMenuDataSource().empty());
    // Whatever the chat type or staff flag, the same four items come out in type order 0, 2, 1, 3.
    for (auto [chatType, staff] : {std::pair<int64_t, bool>{1, false}, {0, true}, {-3, false}, {99, true}}) {
        m->configMoreMenuViewDataSourceIsStaff(chatType, staff);
        std::vector<std::tuple<uint64_t, std::string, std::string, std::string>> items;
        for (const auto& i : m->moreMenuDataSource())
            items.emplace_back(i->type(), i->title(), i->imagePath(), i->highImagePath());
        EXPECT_EQ(items, (std::vector<std::tuple<uint64_t, std::string, std::string, std::string>>{
                             {0, "图片", "icon_chatting_more_image_normal", "icon_chatting_more_image_high"},
                             {2, "拍摄", "icon_chatting_more_camera_normal", "icon_chatting_more_camera_high"},
                             {1, "文件", "icon_chatting_more_file_normal", "icon_chatting_more_file_high"},
                             {3, "位置", "icon_chatting_more_location_normal", "icon_chatting_more_location_high"},
                         }));
    }
}

TEST_F(EmojiDataManagerTest, FurtherGroupsHaveTheirFixedContents) {
    auto m = DVEmojiDataManager::create(writeLists(1, kEmoji));
    auto fun = m->defaultFunGroup();
    // The fun group is built once and the same object is returned again.
    EXPECT_EQ(fun, m->defaultFunGroup());
    EXPECT_EQ(fun->type(), DVEmojiGroupTypeFun);
    ASSERT_EQ(fun->data().size(), 8u);
    EXPECT_EQ(fun->data()[7]->emojiName(), Text("大冒险游戏"));
    EXPECT_EQ(fun->data()[7]->emojiID(), Text("8"));
    EXPECT_EQ(fun->data()[7]->type(), DVEmojiTypeFun);
    // The first fun item's path points to a file that exists.
    ASSERT_TRUE(fun->data()[0]->emojiPath());  // the picture of the app's resources
    EXPECT_TRUE(vs::fileExists(*fun->data()[0]->emojiPath()));
    EXPECT_TRUE(m->autoMonkeyGroup()->data().empty());
    auto collect = m->configCollectEmojiGroup();
    // Every call to configCollectEmojiGroup builds a new group. Each new group holds a single add
    // item and has group ID "3".
    EXPECT_NE(collect, m->configCollectEmojiGroup());
    ASSERT_EQ(collect->data().size(), 1u);
    EXPECT_EQ(collect->data()[0]->type(), DVEmojiTypeCollectAdd);
    EXPECT_EQ(collect->groupID(), Text("3"));
}

TEST_F(EmojiDataManagerTest, AnimatedFaceCache) {
    auto& cache = KLCacheManager::shared();
    const size_t before = cache.cachedCount();
    EXPECT_EQ(cache.animatedEmojiWithEmojiName("no such face"), nullptr);
    EXPECT_EQ(cache.animatedEmojiWithEmojiName("../FaceList"), nullptr);
    // Unknown names and a path-like name both give null and add nothing to the cache.
    EXPECT_EQ(cache.cachedCount(), before);
    auto smile = cache.animatedEmojiWithEmojiName("微笑");
    ASSERT_TRUE(smile);
    EXPECT_TRUE(smile->isAnimated());
    // A second lookup returns the same cached object.
    EXPECT_EQ(cache.animatedEmojiWithEmojiName("微笑"), smile);
}

}  // namespace
