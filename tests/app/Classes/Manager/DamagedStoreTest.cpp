// A per-user or common database that is damaged must not lock the interpreter out of her
// messages for good: it is moved aside untouched and a new one takes its place. One that
// cannot be written still shows what it holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLChatListItem.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "support/StoreTestSupport.h"

namespace {

namespace fs = std::filesystem;

class DamagedStoreTest : public vs::StoreTestCase {
protected:
    void SetUp() override {
        vs::StoreTestCase::SetUp();
        errors = std::make_shared<vs::LogLines>();
        fnd::Logger::shared().addOutput(errors, 1);
    }
    static std::shared_ptr<KLMessageItem> message(const std::string& guid) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(guid);
        m->setChatId(1);
        m->setContent(std::string(300, 'c'));
        return m;
    }
    std::string folder(int uid) { return home() + "/Documents/" + std::to_string(uid); }
    // Files next to `path` whose names start with its name and ".damaged-".
    static std::vector<std::string> movedAside(const std::string& path) {
        std::vector<std::string> out;
        const std::string prefix = fs::path(path).filename().string() + ".damaged-";
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                out.push_back(e.path().string());
        }
        return out;
    }
    // A real per-user database with a few messages, then closed.
    void storeSomeMessages(int uid, int count) {
        signIn(uid);
        for (int i = 0; i < count; ++i) ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("old-" + std::to_string(i))));
        reset();
    }

    std::shared_ptr<vs::LogLines> errors;
};

struct Damage {
    const char* name;
    // Damages the closed file at `path` (it holds a few messages).
    std::function<void(const std::string& path)> apply;
};

TEST_F(DamagedStoreTest, DamagedUserDatabaseIsMovedAsideUntouchedAndANewOneTakesNewMessages) {
    const Damage cases[] = {
        {"not a database", [](const std::string& path) { ASSERT_TRUE(vs::writeFile(path, std::string(9000, '\x5a'))); }},
        {"malformed",
         [](const std::string& path) {
             // Every page after the first (the schema) overwritten: the tables' pages are garbage.
             std::string bytes = vs::readFile(path);
             ASSERT_GT(bytes.size(), 8192u);
             for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
             ASSERT_TRUE(vs::writeFile(path, bytes));
         }},
    };
    int uid = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++uid;
        storeSomeMessages(uid, 40);
        const std::string path = folder(uid) + "/UserDB";
        c.apply(path);
        const std::string damaged = vs::readFile(path);

        signIn(uid);
        ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("new-1")));
        EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("new-1")));
        EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("old-1")));

        auto moved = movedAside(path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(vs::readFile(moved[0]) == damaged);
        EXPECT_TRUE(errors->contains(moved[0]));
        reset();
        // Opening again finds a healthy store: nothing more is moved, the new message stays.
        signIn(uid);
        EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("new-1")));
        EXPECT_EQ(movedAside(path).size(), 1u);
        reset();
    }
}

TEST_F(DamagedStoreTest, DamagedCommonDatabaseIsMovedAsideAndAccountsAreStoredAgain) {
    const std::string path = home() + "/Documents/CommonDB";
    ASSERT_TRUE(vs::writeFile(path, "this is no database at all, only text"));
    auto account = std::make_shared<KLAccount>();
    account->setUid(77);
    account->setIsLogin(1);
    ASSERT_TRUE(KLAccountDBHelper::insertOrReplaceAccount(account));
    auto back = KLAccountDBHelper::selectLoginAccount();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uid(), 77);
    auto moved = movedAside(path);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(vs::readFile(moved[0]), "this is no database at all, only text");
}

// Overwrites every index page of the closed database at `path` (b-tree pages of type 2 or
// 10) and leaves the tables' pages alone: damage that opening does not read.
void damageIndexPages(const std::string& path) {
    std::string bytes = vs::readFile(path);
    ASSERT_GT(bytes.size(), 100u);
    size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1) pageSize = 65536;
    int damaged = 0;
    for (size_t page = pageSize; page + pageSize <= bytes.size(); page += pageSize) {
        const auto type = static_cast<unsigned char>(bytes[page]);
        if (type != 2 && type != 10) continue;
        for (size_t i = page; i < page + pageSize; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        ++damaged;
    }
    ASSERT_GT(damaged, 0);
    ASSERT_TRUE(vs::writeFile(path, bytes));
}

TEST_F(DamagedStoreTest, DamageMetByAStatementIsMovedAsideAtTheNextUse) {
    storeSomeMessages(310, 40);
    const std::string path = folder(310) + "/UserDB";
    damageIndexPages(path);
    const std::string damaged = vs::readFile(path);

    signIn(310);
    // Opening reads only what a first page needs: the insert is what meets the damage, and
    // it fails whole.
    EXPECT_FALSE(KLMessageDBHelper::insertMessage(message("new-1")));
    EXPECT_TRUE(movedAside(path).empty());
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("new-2")));
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("new-2")));
    auto moved = movedAside(path);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(vs::readFile(moved[0]) == damaged);
    EXPECT_TRUE(errors->contains(moved[0]));
}

TEST_F(DamagedStoreTest, BackgroundCheckFindsDamageNoStatementMet) {
    useVirtualClock();
    storeSomeMessages(320, 40);
    const std::string path = folder(320) + "/UserDB";
    damageIndexPages(path);
    const std::string damaged = vs::readFile(path);

    signIn(320);
    ASSERT_TRUE(KLDatabaseManager::userTableOfMessage());
    fnd::Clock::advance(KLDatabaseManager::kDefaultBackgroundCheckDelay - 1);
    fnd::waitAllQueuesIdle();
    EXPECT_TRUE(movedAside(path).empty());
    fnd::Clock::advance(1);
    fnd::waitAllQueuesIdle();
    // Found in the background; replaced when next used, before anything is written to it.
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("new-1")));
    auto moved = movedAside(path);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(vs::readFile(moved[0]) == damaged);
    EXPECT_TRUE(errors->contains(moved[0]));
}

// Overwrites the root page of `table` in the closed database at `path`: every read of that
// table meets the damage, the other tables' pages stay sound.
void damageRootPageOf(const std::string& path, const std::string& table) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    int64_t root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    ASSERT_GT(root, 1);
    std::string bytes = vs::readFile(path);
    size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1) pageSize = 65536;
    const size_t start = size_t(root - 1) * pageSize;
    ASSERT_LE(start + pageSize, bytes.size());
    for (size_t i = start; i < start + pageSize; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    ASSERT_TRUE(vs::writeFile(path, bytes));
}

// Opening reads only the schema, so a damaged table does not keep the sound ones from
// being read. It is found before anything is written to the file: when the table is first
// handed out (its statement then goes to a new database), or by a write to another table
// (which fails whole), whichever comes first.
TEST_F(DamagedStoreTest, DamagedTableIsFoundAtItsFirstUseOrBeforeTheFirstWrite) {
    int uid = 330;
    for (bool writeAnotherTableFirst : {false, true}) {
        SCOPED_TRACE(writeAnotherTableFirst ? "a write to another table first" : "the damaged table first");
        ++uid;
        storeSomeMessages(uid, 40);
        const std::string path = folder(uid) + "/UserDB";
        damageRootPageOf(path, KLDatabaseManager::kMessageTable);
        const std::string damaged = vs::readFile(path);

        signIn(uid);
        auto chats = KLDatabaseManager::userTableOfChatList();
        ASSERT_TRUE(chats);
        EXPECT_TRUE(chats->select());
        EXPECT_TRUE(movedAside(path).empty());
        if (writeAnotherTableFirst) {
            KLChatListItem chat;
            chat.setGroupId(9);
            EXPECT_FALSE(chats->insert(chat));
            EXPECT_TRUE(movedAside(path).empty());
        }
        ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("new-1")));
        EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("new-1")));
        auto moved = movedAside(path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(vs::readFile(moved[0]) == damaged);
        EXPECT_TRUE(errors->contains(moved[0]));
        reset();
    }
}

// Sets or clears the immutable flag of a folder: even the superuser cannot write into it.
bool setImmutable(const std::string& folder, bool on) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST_F(DamagedStoreTest, HistoryInAFolderThatCannotBeWrittenStaysReadable) {
    storeSomeMessages(400, 5);
    const std::string dir = folder(400);
    ::chmod(dir.c_str(), 0555);
    const bool immutable = ::access(dir.c_str(), W_OK) == 0 && setImmutable(dir, true);
    struct Restore {
        std::string dir;
        bool immutable;
        ~Restore() {
            if (immutable) setImmutable(dir, false);
            ::chmod(dir.c_str(), 0755);
        }
    } restore{dir, immutable};
    if (::access((dir + "/probe").c_str(), F_OK) != 0 && ::creat((dir + "/probe").c_str(), 0644) >= 0)
        GTEST_SKIP() << "this machine cannot make a folder read-only";

    signIn(400);
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("old-3")));
    EXPECT_FALSE(KLMessageDBHelper::insertMessage(message("new")));
    EXPECT_TRUE(movedAside(dir + "/UserDB").empty());
    reset();
}

}  // namespace
