#pragma once
// Owns the app's two SQLite databases and hands out their tables: "CommonDB" in the
// documents folder (accounts) and "UserDB" in the folder of the signed-in uid (everything
// else). Both open lazily; the per-user one stays bound to the uid it was opened for until
// closed. Nothing else in the app talks to a database.
//
// A file that is not a database or is malformed is moved aside next to itself as
// "<name>.damaged-<UTC time>" (never deleted), a fresh database takes its place and an
// error naming the moved file is logged. Opening reads only the schema, and each table's
// ends are read when the table is first handed out (before any statement on it; all of
// them before a database is handed out for a transaction, and before the first statement
// that writes), so a large history opens at once; the whole file is checked ("PRAGMA
// quick_check") when a statement meets damage (the database is checked and, if damaged,
// replaced at its next use: the statement that met it has failed, nothing was written),
// and on a background connection some seconds after each open. A file that exists but
// cannot be opened for writing (a read-only folder) is opened read-only, so the history
// it holds stays visible; writes then fail.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/Store.h"

class KLAccount;
class KLContactListBranchItem;
class KLContactItem;
class KLMessageItem;
class KLNoticeMessageItem;
class KLMessageReadRecordItem;
class KLChatListItem;
class DVEmoji;

class KLDatabaseManager {
public:
    static constexpr const char* kAccountTable = "AccountTable";
    static constexpr const char* kContactBranchTable = "ContactBranchTable";
    static constexpr const char* kContactListTable = "ContactListTable";
    static constexpr const char* kMessageTable = "MessageTable";
    static constexpr const char* kNoticeTable = "NoticeTable";
    static constexpr const char* kReadRecordTable = "ReadRecordTable";
    static constexpr const char* kChatListTable = "ChatListTable";
    static constexpr const char* kRecentEmojiTable = "RecentEmojiTable";

    static KLDatabaseManager& sharedManager();

    // Seconds after an open at which the background check reads the whole file (on the
    // virtual clock in tests); negative: never (benchmarks of opening).
    static constexpr double kDefaultBackgroundCheckDelay = 10.0;
    static void setBackgroundCheckDelay(double seconds);
    // Seconds after the per-user database opens at which the pinyin converter starts
    // building on a worker.
    static constexpr double kPinyinWarmUpDelay = 1.0;

    // Table handles; nullptr while the database is not open (per-user: signed out).
    static std::shared_ptr<store::Table<KLAccount>> commonTableOfAccount();
    static std::shared_ptr<store::Table<KLContactListBranchItem>> userTableOfContactBranch();
    static std::shared_ptr<store::Table<KLContactItem>> userTableOfContactList();
    static std::shared_ptr<store::Table<KLMessageItem>> userTableOfMessage();
    static std::shared_ptr<store::Table<KLNoticeMessageItem>> userTableOfNoticeMessage();
    static std::shared_ptr<store::Table<KLMessageReadRecordItem>> userTableOfReadRecord();
    static std::shared_ptr<store::Table<KLChatListItem>> userTableOfChatList();
    static std::shared_ptr<store::Table<DVEmoji>> userTableOfRecentEmoji();
    // The per-user database itself, for several statements in one transaction. Inside the
    // transaction take tables from this same object (`db->table<T>(name)`), so that a close
    // and reopen by another thread can never move a statement to another connection.
    static std::shared_ptr<store::Database> userDatabaseForTransactionUse();
    // Closes the per-user database; the next per-user access opens the file of the uid that
    // is current then.
    static void closeUserTableDatabase();

    // Opened on first call and kept.
    std::shared_ptr<store::Database> commonDatabase();
    // Opened on first call while a uid other than 0 is current; nil otherwise.
    std::shared_ptr<store::Database> userDatabase();
    std::string commonDatabasePath() const;
    // Reads the current account's uid at the moment of the call.
    std::string userDatabasePath() const;
    void closeUserDB();
    void setCommonDatabase(std::shared_ptr<store::Database> database);
    void setUserDatabase(std::shared_ptr<store::Database> database);

private:
    KLDatabaseManager() = default;
    KLDatabaseManager(const KLDatabaseManager&) = delete;
    KLDatabaseManager& operator=(const KLDatabaseManager&) = delete;

    // Serialises the lazy opens and the close: taken first, held while a new database is
    // checked and its tables created (nobody else can hold that database's lock yet).
    std::mutex openMutex_;
    // Guards the two fields only; never held while a database's own lock is taken, so a
    // transaction may ask for tables (it holds its database's lock, then takes this one).
    std::mutex mutex_;
    std::shared_ptr<store::Database> commonDatabase_;
    std::shared_ptr<store::Database> userDatabase_;
    // Connections of running background checks, interrupted by a close.
    std::vector<std::shared_ptr<store::Database>> checkers_;

    void scheduleBackgroundCheck(const std::shared_ptr<store::Database>& db, const char* name);
};
