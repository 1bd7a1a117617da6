#include "KLDatabaseManager.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "kits/KLFileManagerHelper.h"
#include "DVEmoji.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListBranchItem.h"
#include "KLMessageItem.h"
#include "KLMessageReadRecordItem.h"
#include "KLNoticeMessageItem.h"
#include "PinYinForObjc.h"

namespace {

constexpr const char* kCommonDatabaseName = "CommonDB";
constexpr const char* kUserDatabaseName = "UserDB";

std::string joinPath(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string userDatabasePathForUid(int64_t uid) {
    std::string folder = KLFileManagerHelper::documentsDirectoryWithUid(uid);
    // The uid's folder must exist before its database file is opened.
    fnd::AppHome::ensureDirectory(folder);
    return joinPath(folder, kUserDatabaseName);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Moves a damaged database (with its journal files) aside, next to itself under a time
// stamp; never deletes it. The new name, or "" when it could not be moved.
std::string moveAside(const std::string& path) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string target = path + ".damaged-" + stamp;
    for (int n = 2; exists(target); ++n) target = path + ".damaged-" + stamp + "-" + std::to_string(n);
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (ec) return "";
    for (const char* suffix : {"-wal", "-shm"}) {
        if (exists(path + suffix)) std::filesystem::rename(path + suffix, target + suffix, ec);
    }
    return target;
}

// A damaged database would fail every read and write for good: it is moved aside and a
// fresh one takes its place. When it cannot be moved, it is kept read-only, so what can
// still be read stays visible.
std::shared_ptr<store::Database> replaceDamaged(const std::shared_ptr<store::Database>& db, const std::string& path,
                                                const char* name) {
    db->close();
    const std::string moved = moveAside(path);
    if (moved.empty()) {
        KLLogError("%s is damaged and could not be moved aside: %s", name, path.c_str());
        return store::Database::openReadOnly(path);
    }
    KLLogError("%s was damaged (not a database, or malformed): moved aside to %s; a new one is created", name,
               moved.c_str());
    return store::Database::open(path);
}

// Opens a database file and makes sure it can be used. Opening reads only the schema; the
// few pages of a table that a first page and an insert reach are read when the table is
// first used (the full check reads the whole file, half a second on a large history); the
// whole file is checked when SQLite calls it damaged. A file that
// cannot be written (a read-only folder) is opened read-only so that what it holds stays
// visible.
std::shared_ptr<store::Database> openUsable(const std::string& path, const char* name) {
    auto db = store::Database::open(path);
    auto health = db->probe();
    if (health == store::Database::Health::Corrupt) health = db->quickCheck();
    switch (health) {
        case store::Database::Health::Ok:
            db->clearCorruptionReport();
            return db;
        case store::Database::Health::Corrupt:
            return replaceDamaged(db, path, name);
        case store::Database::Health::Unavailable:
            break;
    }
    if (!exists(path)) return db;
    db->close();
    auto readOnly = store::Database::openReadOnly(path);
    if (readOnly->isOpen() && readOnly->probe() == store::Database::Health::Ok) {
        KLLogError("%s cannot be written: opened read-only, new data is not stored", name);
        return readOnly;
    }
    return store::Database::open(path);
}

// A database a statement (or the background check) called damaged: checked in full unless
// that was done already; the same one back when it is sound, else its replacement.
std::shared_ptr<store::Database> recheck(const std::shared_ptr<store::Database>& db, const char* name) {
    const auto health = db->corruptionConfirmed() ? store::Database::Health::Corrupt : db->quickCheck();
    if (health != store::Database::Health::Corrupt) {
        db->clearCorruptionReport();
        return db;
    }
    return replaceDamaged(db, db->path(), name);
}

bool createCommonTables(const std::shared_ptr<store::Database>& db) {
    if (db->isReadOnly()) return true;
    // Once per schema: later opens find the stamp and run no statement of their own.
    static const std::vector<store::Database::TableDeclaration> tables = {
        {KLDatabaseManager::kAccountTable, &KLAccount::tableBinding()}};
    static const int32_t stamp = store::Database::schemaStamp(tables);
    if (db->createTables(tables, stamp)) return true;
    if (!db->createTable<KLAccount>(KLDatabaseManager::kAccountTable)) {
        KLLogError("KLAccount table ubs fail");
        return false;
    }
    return true;
}

bool createUserTables(const std::shared_ptr<store::Database>& db) {
    // A read-only store keeps the tables it has; creating missing ones would only fail.
    if (db->isReadOnly()) return true;
    // Once per schema (seven tables with their indexes): later opens find the stamp and run
    // no statement of their own. When that fails, each table on its own, so the log names
    // the one that could not be made and the others are still there.
    static const std::vector<store::Database::TableDeclaration> tables = {
        {KLDatabaseManager::kContactBranchTable, &KLContactListBranchItem::tableBinding()},
        {KLDatabaseManager::kContactListTable, &KLContactItem::tableBinding()},
        {KLDatabaseManager::kMessageTable, &KLMessageItem::tableBinding()},
        {KLDatabaseManager::kNoticeTable, &KLNoticeMessageItem::tableBinding()},
        {KLDatabaseManager::kReadRecordTable, &KLMessageReadRecordItem::tableBinding()},
        {KLDatabaseManager::kChatListTable, &KLChatListItem::tableBinding()},
        {KLDatabaseManager::kRecentEmojiTable, &DVEmoji::tableBinding()}};
    static const int32_t stamp = store::Database::schemaStamp(tables);
    if (db->createTables(tables, stamp)) return true;
    bool ok = true;
    auto create = [&](bool made, const char* what) {
        if (!made) KLLogError("%s table ubs fail", what);
        ok = ok && made;
    };
    create(db->createTable<KLContactListBranchItem>(KLDatabaseManager::kContactBranchTable), "contactBranchResult");
    create(db->createTable<KLContactItem>(KLDatabaseManager::kContactListTable), "contactResult");
    create(db->createTable<KLMessageItem>(KLDatabaseManager::kMessageTable), "chatMessageResult");
    create(db->createTable<KLNoticeMessageItem>(KLDatabaseManager::kNoticeTable), "noticeResult");
    create(db->createTable<KLMessageReadRecordItem>(KLDatabaseManager::kReadRecordTable), "readRecordResult");
    create(db->createTable<KLChatListItem>(KLDatabaseManager::kChatListTable), "chatListResult");
    create(db->createTable<DVEmoji>(KLDatabaseManager::kRecentEmojiTable), "emojiResult");
    return ok;
}

// Opens (or replaces) a database and creates its tables; creating them can be what finds
// the damage, so that is checked once more.
std::shared_ptr<store::Database> prepared(std::shared_ptr<store::Database> db, const char* name,
                                          bool (*createTables)(const std::shared_ptr<store::Database>&)) {
    createTables(db);
    if (db->corruptionReported()) {
        auto replacement = recheck(db, name);
        if (replacement != db) {
            db = std::move(replacement);
            createTables(db);
        }
    }
    return db;
}

double& backgroundCheckDelay() {
    static double delay = KLDatabaseManager::kDefaultBackgroundCheckDelay;
    return delay;
}

// A table of the database `open` gives (it opens it when needed). Opening read only the
// schema: the table's ends are read now, at its first use, and when they (or any statement
// before) are damaged the database is asked for again, which checks it and, if it is
// damaged, moves it aside: the caller's statements then go to the new one.
template <class T>
std::shared_ptr<store::Table<T>> tableOf(KLDatabaseManager& manager,
                                         std::shared_ptr<store::Database> (KLDatabaseManager::*open)(),
                                         const char* name) {
    auto db = (manager.*open)();
    if (db && db->probeTable(name) == store::Database::Health::Corrupt) db = (manager.*open)();
    return db ? db->table<T>(name) : nullptr;
}

}  // namespace

KLDatabaseManager& KLDatabaseManager::sharedManager() {
    static KLDatabaseManager* manager = new KLDatabaseManager();
    return *manager;
}

// ---- Paths

std::string KLDatabaseManager::commonDatabasePath() const {
    return joinPath(KLFileManagerHelper::pathForDocumentsDirectory(), kCommonDatabaseName);
}

std::string KLDatabaseManager::userDatabasePath() const { return userDatabasePathForUid(KLAccountManager::currentUid()); }

// ---- Lazy opening

std::shared_ptr<store::Database> KLDatabaseManager::commonDatabase() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (commonDatabase_ && !commonDatabase_->corruptionReported()) return commonDatabase_;
    }
    std::lock_guard<std::mutex> opening(openMutex_);
    std::shared_ptr<store::Database> current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (commonDatabase_ && !commonDatabase_->corruptionReported()) return commonDatabase_;
        current = commonDatabase_;
    }
    std::shared_ptr<store::Database> db;
    if (current) {
        db = recheck(current, kCommonDatabaseName);
        if (db != current) db = prepared(db, kCommonDatabaseName, createCommonTables);
    } else {
        db = prepared(openUsable(commonDatabasePath(), kCommonDatabaseName), kCommonDatabaseName, createCommonTables);
    }
    if (db != current) scheduleBackgroundCheck(db, kCommonDatabaseName);
    std::lock_guard<std::mutex> lock(mutex_);
    commonDatabase_ = db;
    return db;
}

std::shared_ptr<store::Database> KLDatabaseManager::userDatabase() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (userDatabase_ && !userDatabase_->corruptionReported()) return userDatabase_;
    }
    std::lock_guard<std::mutex> opening(openMutex_);
    std::shared_ptr<store::Database> current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (userDatabase_ && !userDatabase_->corruptionReported()) return userDatabase_;
        current = userDatabase_;
    }
    std::shared_ptr<store::Database> db;
    if (current) {
        // Damage reported on the open database: its own file, whoever is signed in now.
        db = recheck(current, kUserDatabaseName);
        if (db != current) db = prepared(db, kUserDatabaseName, createUserTables);
    } else {
        // Read the uid once: the path and the decision must agree.
        const int64_t uid = KLAccountManager::currentUid();
        // No account, or no valid uid, is signed out: nothing is opened or created.
        if (uid <= 0) return nullptr;
        db = prepared(openUsable(userDatabasePathForUid(uid), kUserDatabaseName), kUserDatabaseName, createUserTables);
        // Contacts' names come next (the lists, a chat's partner, a sync), and the first
        // Chinese one needs the pinyin converter: built on a worker, after a wait that
        // keeps it clear of the start-up's first frame (a signed-in launch opens here).
        fnd::after(kPinyinWarmUpDelay, fnd::globalQueue(fnd::QueuePriority::Background),
                   [] { PinYinForObjc::warmUpInBackground(); });
    }
    if (db != current) scheduleBackgroundCheck(db, kUserDatabaseName);
    std::lock_guard<std::mutex> lock(mutex_);
    userDatabase_ = db;
    return db;
}

void KLDatabaseManager::setBackgroundCheckDelay(double seconds) { backgroundCheckDelay() = seconds; }

void KLDatabaseManager::scheduleBackgroundCheck(const std::shared_ptr<store::Database>& db, const char* name) {
    const double delay = backgroundCheckDelay();
    if (delay < 0 || !db->isOpen()) return;
    std::weak_ptr<store::Database> live = db;
    const std::string path = db->path();
    fnd::after(delay, fnd::globalQueue(fnd::QueuePriority::Background), [this, live, path, name] {
        auto open = [&] {
            auto db = live.lock();
            return db && db->isOpen() && !db->corruptionReported() && !db->isReadOnly();
        };
        if (!open()) return;
        // A connection of its own: the app's statements go on while the whole file is read
        // (write-ahead logging lets a reader and the writer work at once).
        auto checker = store::Database::openReadOnly(path);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            checkers_.push_back(checker);
        }
        const auto health = open() ? checker->quickCheck() : store::Database::Health::Unavailable;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            checkers_.erase(std::remove(checkers_.begin(), checkers_.end(), checker), checkers_.end());
        }
        checker->close();
        if (health != store::Database::Health::Corrupt) return;
        if (auto db = live.lock(); db && db->isOpen()) {
            KLLogError("%s failed its background check; it is replaced at its next use", name);
            db->reportCorruption(true);
        }
    });
}

void KLDatabaseManager::closeUserDB() {
    std::shared_ptr<store::Database> db;
    {
        // An open in progress finishes first, so it cannot install a database after this.
        std::lock_guard<std::mutex> opening(openMutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        db.swap(userDatabase_);
        // A background check of the file only delays its close now.
        for (auto& checker : checkers_) checker->interruptCheck();
    }
    // Waits for a running statement or transaction on that database, without our locks.
    if (db) db->close();
}

void KLDatabaseManager::setCommonDatabase(std::shared_ptr<store::Database> database) {
    std::lock_guard<std::mutex> lock(mutex_);
    commonDatabase_ = std::move(database);
}

void KLDatabaseManager::setUserDatabase(std::shared_ptr<store::Database> database) {
    std::lock_guard<std::mutex> lock(mutex_);
    userDatabase_ = std::move(database);
}

// ---- Class operations

std::shared_ptr<store::Table<KLAccount>> KLDatabaseManager::commonTableOfAccount() {
    return tableOf<KLAccount>(sharedManager(), &KLDatabaseManager::commonDatabase, kAccountTable);
}

std::shared_ptr<store::Table<KLContactListBranchItem>> KLDatabaseManager::userTableOfContactBranch() {
    return tableOf<KLContactListBranchItem>(sharedManager(), &KLDatabaseManager::userDatabase, kContactBranchTable);
}

std::shared_ptr<store::Table<KLContactItem>> KLDatabaseManager::userTableOfContactList() {
    return tableOf<KLContactItem>(sharedManager(), &KLDatabaseManager::userDatabase, kContactListTable);
}

std::shared_ptr<store::Table<KLMessageItem>> KLDatabaseManager::userTableOfMessage() {
    return tableOf<KLMessageItem>(sharedManager(), &KLDatabaseManager::userDatabase, kMessageTable);
}

std::shared_ptr<store::Table<KLNoticeMessageItem>> KLDatabaseManager::userTableOfNoticeMessage() {
    return tableOf<KLNoticeMessageItem>(sharedManager(), &KLDatabaseManager::userDatabase, kNoticeTable);
}

std::shared_ptr<store::Table<KLMessageReadRecordItem>> KLDatabaseManager::userTableOfReadRecord() {
    return tableOf<KLMessageReadRecordItem>(sharedManager(), &KLDatabaseManager::userDatabase, kReadRecordTable);
}

std::shared_ptr<store::Table<KLChatListItem>> KLDatabaseManager::userTableOfChatList() {
    return tableOf<KLChatListItem>(sharedManager(), &KLDatabaseManager::userDatabase, kChatListTable);
}

std::shared_ptr<store::Table<DVEmoji>> KLDatabaseManager::userTableOfRecentEmoji() {
    return tableOf<DVEmoji>(sharedManager(), &KLDatabaseManager::userDatabase, kRecentEmojiTable);
}

std::shared_ptr<store::Database> KLDatabaseManager::userDatabaseForTransactionUse() {
    // Any of its tables may be taken inside the transaction, where a damaged one could no
    // longer be swapped for a new database: every table's ends are read first.
    auto db = sharedManager().userDatabase();
    if (db && db->probeTables() == store::Database::Health::Corrupt) db = sharedManager().userDatabase();
    return db && db->isOpen() ? db : nullptr;
}

void KLDatabaseManager::closeUserTableDatabase() { sharedManager().closeUserDB(); }
