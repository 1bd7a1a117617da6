#include "KLDatabaseManager.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/Logger.h"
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

// Opens a database file and makes sure it can be used: a file that is not a database or
// is malformed would fail every read and write for good, so it is moved aside and a fresh
// one created; a file that cannot be written (a read-only folder) is opened read-only so
// that what it holds stays visible.
std::shared_ptr<store::Database> openUsable(const std::string& path, const char* name) {
    auto db = store::Database::open(path);
    switch (db->quickCheck()) {
        case store::Database::Health::Ok:
            return db;
        case store::Database::Health::Corrupt: {
            db->close();
            const std::string moved = moveAside(path);
            if (moved.empty()) {
                KLLogError("%s is damaged and could not be moved aside: %s", name, path.c_str());
                return store::Database::openReadOnly(path);
            }
            KLLogError("%s was damaged (not a database, or malformed): moved aside to %s; a new one is created",
                       name, moved.c_str());
            return store::Database::open(path);
        }
        case store::Database::Health::Unavailable:
            break;
    }
    if (!exists(path)) return db;
    db->close();
    auto readOnly = store::Database::openReadOnly(path);
    if (readOnly->isOpen() && readOnly->quickCheck() == store::Database::Health::Ok) {
        KLLogError("%s cannot be written: opened read-only, new data is not stored", name);
        return readOnly;
    }
    return store::Database::open(path);
}

template <class T>
std::shared_ptr<store::Table<T>> tableOf(const std::shared_ptr<store::Database>& db, const char* name) {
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
        if (commonDatabase_) return commonDatabase_;
    }
    std::lock_guard<std::mutex> opening(openMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (commonDatabase_) return commonDatabase_;
    }
    auto db = openUsable(commonDatabasePath(), kCommonDatabaseName);
    if (!db->isReadOnly() && !db->createTable<KLAccount>(kAccountTable)) KLLogError("KLAccount table ubs fail");
    std::lock_guard<std::mutex> lock(mutex_);
    commonDatabase_ = db;
    return db;
}

std::shared_ptr<store::Database> KLDatabaseManager::userDatabase() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (userDatabase_) return userDatabase_;
    }
    std::lock_guard<std::mutex> opening(openMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (userDatabase_) return userDatabase_;
    }
    // Read the uid once: the path and the decision must agree.
    const int64_t uid = KLAccountManager::currentUid();
    // No account, or no valid uid, is signed out: nothing is opened or created.
    if (uid <= 0) return nullptr;
    auto db = openUsable(userDatabasePathForUid(uid), kUserDatabaseName);
    // A read-only store keeps the tables it has; creating missing ones would only fail.
    if (!db->isReadOnly()) {
        if (!db->createTable<KLContactListBranchItem>(kContactBranchTable)) KLLogError("contactBranchResult table ubs fail");
        if (!db->createTable<KLContactItem>(kContactListTable)) KLLogError("contactResult table ubs fail");
        if (!db->createTable<KLMessageItem>(kMessageTable)) KLLogError("chatMessageResult table ubs fail");
        if (!db->createTable<KLNoticeMessageItem>(kNoticeTable)) KLLogError("noticeResult table ubs fail");
        if (!db->createTable<KLMessageReadRecordItem>(kReadRecordTable)) KLLogError("readRecordResult table ubs fail");
        if (!db->createTable<KLChatListItem>(kChatListTable)) KLLogError("chatListResult table ubs fail");
        if (!db->createTable<DVEmoji>(kRecentEmojiTable)) KLLogError("emojiResult table ubs fail");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    userDatabase_ = db;
    return db;
}

void KLDatabaseManager::closeUserDB() {
    std::shared_ptr<store::Database> db;
    {
        // An open in progress finishes first, so it cannot install a database after this.
        std::lock_guard<std::mutex> opening(openMutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        db.swap(userDatabase_);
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
    return tableOf<KLAccount>(sharedManager().commonDatabase(), kAccountTable);
}

std::shared_ptr<store::Table<KLContactListBranchItem>> KLDatabaseManager::userTableOfContactBranch() {
    return tableOf<KLContactListBranchItem>(sharedManager().userDatabase(), kContactBranchTable);
}

std::shared_ptr<store::Table<KLContactItem>> KLDatabaseManager::userTableOfContactList() {
    return tableOf<KLContactItem>(sharedManager().userDatabase(), kContactListTable);
}

std::shared_ptr<store::Table<KLMessageItem>> KLDatabaseManager::userTableOfMessage() {
    return tableOf<KLMessageItem>(sharedManager().userDatabase(), kMessageTable);
}

std::shared_ptr<store::Table<KLNoticeMessageItem>> KLDatabaseManager::userTableOfNoticeMessage() {
    return tableOf<KLNoticeMessageItem>(sharedManager().userDatabase(), kNoticeTable);
}

std::shared_ptr<store::Table<KLMessageReadRecordItem>> KLDatabaseManager::userTableOfReadRecord() {
    return tableOf<KLMessageReadRecordItem>(sharedManager().userDatabase(), kReadRecordTable);
}

std::shared_ptr<store::Table<KLChatListItem>> KLDatabaseManager::userTableOfChatList() {
    return tableOf<KLChatListItem>(sharedManager().userDatabase(), kChatListTable);
}

std::shared_ptr<store::Table<DVEmoji>> KLDatabaseManager::userTableOfRecentEmoji() {
    return tableOf<DVEmoji>(sharedManager().userDatabase(), kRecentEmojiTable);
}

std::shared_ptr<store::Database> KLDatabaseManager::userDatabaseForTransactionUse() {
    auto db = sharedManager().userDatabase();
    return db && db->isOpen() ? db : nullptr;
}

void KLDatabaseManager::closeUserTableDatabase() { sharedManager().closeUserDB(); }
