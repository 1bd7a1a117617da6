/*
 * Checks how the database manager lays out and opens its stores: a common database at
 * Documents/CommonDB and a per-user one at Documents/<uid>/UserDB, with none given for uid 0 or
 * -3. Schemas are read back through a separate read-only SQLite connection into TableInfo
 * summaries and compared with hand-written expected maps by expectSchema. The other tests cover
 * keeping each uid's messages apart, an open database staying with its uid until closed, repeated
 * closes and stale handles, and extending an old MessageTable while keeping its rows.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/StoreTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

namespace {

namespace fs = std::filesystem;

class DatabaseManagerTest : public vs::StoreTestCase {
protected:
    // Closes before clearing the account: changing the account alone leaves the open database on
    // the old uid, as OpenDatabaseStaysWithItsUidUntilClosed shows.
    static void signOut() {
        KLDatabaseManager::closeUserTableDatabase();
        KLAccountManager::sharedAccountManager().clearAccountInfo();
    }
    static std::shared_ptr<KLMessageItem> message(const std::string& guid, int64_t chatId = 1) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(guid);
        m->setChatId(chatId);
        return m;
    }
    std::string userDbPath(int uid) { return home() + "/Documents/" + std::to_string(uid) + "/UserDB"; }
    // Walks the whole home tree; any file whose name starts with UserDB counts, so files named
    // with that prefix and a suffix are found as well. The error_code overloads keep filesystem
    // errors from throwing.
    std::vector<std::string> userDbFiles() {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->path().filename().string().rfind("UserDB", 0) == 0) found.push_back(it->path().string());
        }
        return found;
    }
};

// ---- The schema as SQLite reports it, through a connection of the test's own.

struct ColumnInfo {
    std::string name, type;
    // Defaulted equality compares name and declared type, which lets EXPECT_EQ compare whole
    // column vectors in order.
    bool operator==(const ColumnInfo&) const = default;
};
// One table's schema as the test sees it; expectSchema compares every field except plainColumns,
// which must simply be true.
struct TableInfo {
    std::vector<ColumnInfo> columns;
    std::vector<std::string> keyColumns;        // in key order
    // True when the CREATE TABLE text names its key with the constraint MUTIPRIMARY rather than
    // marking a column itself.
    bool keyIsMutiprimaryConstraint = false;
    // readSchema also clears it for UNIQUE, STRICT or WITHOUT ROWID in the table text and for
    // unique declared indexes.
    bool plainColumns = true;                   // no NOT NULL, DEFAULT or UNIQUE anywhere
    std::map<std::string, std::vector<std::string>> indexes;  // declared indexes only
};

// Returns each result row as strings; a failed prepare gives an empty result, and a step error
// ends the rows read so far without reporting it.
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            auto t = sqlite3_column_text(st, i);
            // SQL NULL comes back as a null pointer and is stored as "<null>", so NULL and empty
            // text stay distinguishable.
            row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
}

// Returns an empty map when the file cannot be opened; the handle is closed even then because
// SQLite may allocate one on a failed open.
std::map<std::string, TableInfo> readSchema(const std::string& path) {
    std::map<std::string, TableInfo> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    for (auto& t : query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table'")) {
        TableInfo info;
        std::string sql = t[1];
        // Quotes are dropped so the phrase below matches whether or not identifiers were quoted in
        // the stored CREATE TABLE text.
        std::string unquoted;
        for (char c : sql)
            if (c != '"') unquoted += c;
        info.keyIsMutiprimaryConstraint = unquoted.find("CONSTRAINT MUTIPRIMARY PRIMARY KEY") != std::string::npos;
        info.plainColumns = unquoted.find("UNIQUE") == std::string::npos &&
                            unquoted.find("STRICT") == std::string::npos &&
                            unquoted.find("WITHOUT ROWID") == std::string::npos;
        std::map<int, std::string> key;
        // table_info rows are cid, name, type, notnull, dflt_value, pk; a nonzero notnull or any
        // default clears plainColumns.
        for (auto& c : query(db, "PRAGMA table_info(\"" + t[0] + "\")")) {
            info.columns.push_back({c[1], c[2]});
            if (c[3] != "0" || c[4] != "<null>") info.plainColumns = false;
            // pk holds the 1-based position in the primary key, so the ordered map yields
            // keyColumns in key order, e.g. groupId then categoryType for ChatListTable.
            if (c[5] != "0") key[std::stoi(c[5])] = c[1];
        }
        for (auto& [_, name] : key) info.keyColumns.push_back(name);
        // index_list rows are seq, name, unique, origin, partial; only origin "c" (made by CREATE
        // INDEX) is kept, and a unique one clears plainColumns.
        for (auto& i : query(db, "PRAGMA index_list(\"" + t[0] + "\")")) {
            if (i[3] != "c") continue;  // automatic indexes of keys are SQLite's own
            if (i[2] != "0") info.plainColumns = false;
            // index_info's third column is the indexed column's name, collected in index order.
            for (auto& ic : query(db, "PRAGMA index_info(\"" + i[1] + "\")")) info.indexes[i[1]].push_back(ic[2]);
        }
        out[t[0]] = info;
    }
    sqlite3_close(db);
    return out;
}

// Builds an expected TableInfo; plainColumns keeps its default of true, matching what expectSchema
// requires.
TableInfo spec(std::vector<ColumnInfo> columns, std::vector<std::string> key, bool constraint,
               std::map<std::string, std::vector<std::string>> indexes = {}) {
    TableInfo t;
    t.columns = std::move(columns);
    t.keyColumns = std::move(key);
    t.keyIsMutiprimaryConstraint = constraint;
    t.indexes = std::move(indexes);
    return t;
}

const char* I = "INTEGER";
const char* R = "REAL";
const char* T = "TEXT";
const char* B = "BLOB";

// The common database holds one table, keyed by uid alone with no constraint name.
std::map<std::string, TableInfo> expectedCommon() {
    return {{"AccountTable",
             spec({{"uid", I}, {"sessionId", T}, {"nickname", T}, {"phone", T}, {"avatarUrl", T}, {"gender", I},
                   {"balance", T}, {"serviceNumber", I}, {"serviceDuration", T}, {"serviceIncome", T},
                   {"serviceStatus", I}, {"loginTime", I}, {"isLogin", I}},
                  {"uid"}, false)}};
}

// The seven per-user tables; ReadRecordTable has no primary key, and MessageTable's 35 columns are
// the count the migration test expects.
std::map<std::string, TableInfo> expectedUser() {
    return {
        {"ContactBranchTable",
         spec({{"branchId", I}, {"branchName", T}, {"sort", I}, {"isSelected", I}}, {"branchId"}, false)},
        {"ContactListTable",
         spec({{"contactId", I}, {"groupId", I}, {"nickname", T}, {"phone", T}, {"branchId", I}, {"avatarUrl", T},
               {"mSearchPinYin", T}, {"mSearchPinYinHead", T}},
              {"contactId", "groupId"}, true)},
        {"MessageTable",
         spec({{"chatId", I},      {"fromId", I},     {"versionId", I},   {"isMyMsg", I},
               {"msgType", I},     {"voiceTranslateStatus", I},           {"voiceTranslateText", T},
               {"contentParamer", B}, {"content", T}, {"filename", T},    {"fileurl", T},
               {"filepath", T},    {"localIdentifier", T},                {"isOriginal", I},
               {"filesize", I},    {"width", I},      {"height", I},      {"duration", R},
               {"longitude", R},   {"latitude", R},   {"redPacketId", T}, {"giftId", T},
               {"getId", T},       {"trafficId", T},  {"amount", T},      {"subTime", T},
               {"status", I},      {"isRead", I},     {"readTime", I},    {"viewed", I},
               {"recordId", I},    {"msgid", I},      {"messageCode", I}, {"msgTime", I},
               {"guid", T}},
              {"guid"}, true,
              {{"MessageTablechatIdIndex", {"chatId"}},
               {"MessageTableguidIndex", {"guid"}},
               {"MessageTablemultiIndex", {"status", "msgid", "msgTime"}},
               {"MessageTablechatOrderIndex", {"chatId", "status", "msgid", "msgTime"}}})},
        {"NoticeTable",
         spec({{"tplId", T}, {"tplParamer", B}, {"tplLinkList", B}, {"linkParamer", B}, {"title", T}, {"msgType", I},
               {"time", R}, {"messageId", I}, {"versionId", I}, {"messageCode", I}, {"noticeName", T},
               {"noticeAvatar", T}},
              {"messageId"}, false, {{"NoticeTable_multiIndexSubfix", {"msgType", "messageId"}}})},
        {"ReadRecordTable",
         spec({{"contactId", I}, {"messageCode", I}, {"recordType", I}, {"messageId", I}, {"isSuccess", I}}, {},
              false)},
        {"ChatListTable",
         spec({{"contactId", I}, {"groupId", I}, {"categoryType", I}, {"nickname", T}, {"community", T},
               {"avatarUrl", T}, {"sort", I}, {"unReadCount", I}, {"markUnRead", I}, {"audioChat", I},
               {"content", T}, {"msgid", I}, {"remindState", I}, {"msgStatus", I}, {"isMyMsg", I}, {"isRead", I},
               {"lastMsgTime", I}, {"guid", T}},
              {"groupId", "categoryType"}, true)},
        {"RecentEmojiTable",
         spec({{"emojiName", T}, {"type", I}, {"groupID", T}, {"emojiID", T}, {"emojiPath", T}, {"emojiURL", T},
               {"emojiGifURL", T}, {"emojiMD5", T}, {"emojiSize", T}, {"emojiW", T}, {"emojiH", T},
               {"useCount", I}, {"addTime", I}},
              {"emojiName"}, false)},
    };
}

// Names are compared first; both maps are sorted, so the vectors are too. A missing table has
// already failed that check and is skipped afterwards.
void expectSchema(const std::map<std::string, TableInfo>& actual, const std::map<std::string, TableInfo>& expected) {
    std::vector<std::string> actualNames, expectedNames;
    for (auto& [n, _] : actual) actualNames.push_back(n);
    for (auto& [n, _] : expected) expectedNames.push_back(n);
    EXPECT_EQ(actualNames, expectedNames);
    for (auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        auto it = actual.find(name);
        if (it == actual.end()) continue;
        const TableInfo& got = it->second;
        EXPECT_EQ(got.columns, want.columns);
        EXPECT_EQ(got.keyColumns, want.keyColumns);
        EXPECT_EQ(got.keyIsMutiprimaryConstraint, want.keyIsMutiprimaryConstraint);
        EXPECT_TRUE(got.plainColumns);
        EXPECT_EQ(got.indexes, want.indexes);
    }
}

// Opening one table of each database is enough to create both files with their full schema.
TEST_F(DatabaseManagerTest, DatabasesHaveExactlyTheDeclaredSchema) {
    signIn(42);
    ASSERT_TRUE(KLDatabaseManager::commonTableOfAccount());
    ASSERT_TRUE(KLDatabaseManager::userTableOfMessage());
    EXPECT_EQ(KLDatabaseManager::sharedManager().commonDatabasePath(), home() + "/Documents/CommonDB");
    EXPECT_EQ(KLDatabaseManager::sharedManager().userDatabasePath(), userDbPath(42));
    ASSERT_TRUE(vs::fileExists(home() + "/Documents/CommonDB"));
    ASSERT_TRUE(vs::fileExists(userDbPath(42)));
    expectSchema(readSchema(home() + "/Documents/CommonDB"), expectedCommon());
    expectSchema(readSchema(userDbPath(42)), expectedUser());
}

TEST_F(DatabaseManagerTest, SignedOutHasNoPerUserDatabase) {
    // uid 0 is the cleared account with no sign-in; -3 is signed in. Both must get no per-user
    // table, transaction database or helper result.
    for (int uid : {0, -3}) {
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        if (uid != 0) signIn(uid);
        SCOPED_TRACE(uid);
        EXPECT_FALSE(KLDatabaseManager::userTableOfMessage());
        EXPECT_FALSE(KLDatabaseManager::userTableOfContactBranch());
        EXPECT_FALSE(KLDatabaseManager::userTableOfContactList());
        EXPECT_FALSE(KLDatabaseManager::userTableOfNoticeMessage());
        EXPECT_FALSE(KLDatabaseManager::userTableOfReadRecord());
        EXPECT_FALSE(KLDatabaseManager::userTableOfChatList());
        EXPECT_FALSE(KLDatabaseManager::userTableOfRecentEmoji());
        EXPECT_FALSE(KLDatabaseManager::userDatabaseForTransactionUse());
        EXPECT_FALSE(KLMessageDBHelper::insertMessage(message("g")));
        EXPECT_FALSE(KLMessageDBHelper::selectMessageListWithChatIdOffset(1, 0));
        EXPECT_EQ(KLMessageDBHelper::selectLocalMaxMessageId(), 0);
    }
    // The common database is independent of the account.
    EXPECT_TRUE(KLDatabaseManager::commonTableOfAccount());
    // Nothing starting with UserDB may exist anywhere under home after all those calls.
    EXPECT_TRUE(userDbFiles().empty());
}

TEST_F(DatabaseManagerTest, EachUidSeesOnlyItsOwnMessages) {
    signIn(1);
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("from-1")));
    signOut();
    signIn(2);
    // Signing in as 2 after a close opens uid 2's own file, where uid 1's row is absent.
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("from-1")));
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("from-2")));
    signOut();
    signIn(1);
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("from-1")));
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("from-2")));
    EXPECT_TRUE(vs::fileExists(userDbPath(1)));
    EXPECT_TRUE(vs::fileExists(userDbPath(2)));
}

TEST_F(DatabaseManagerTest, OpenDatabaseStaysWithItsUidUntilClosed) {
    signIn(1);
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(message("a")));
    signIn(2);  // account changed without a close
    // Still reads uid 1's file, because the open database stays with the uid it was opened for.
    EXPECT_TRUE(KLMessageDBHelper::selectMessageWithGuid(std::string("a")));
    KLDatabaseManager::closeUserTableDatabase();
    // The next use after the close opens uid 2's database, where "a" does not exist.
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("a")));
}

TEST_F(DatabaseManagerTest, CloseIsHarmlessAndReopeningKeepsRows) {
    // Closing with nothing open must have no effect on the later sign-in.
    KLDatabaseManager::closeUserTableDatabase();  // nothing open
    signIn(7);
    ASSERT_TRUE(KLMessageDBHelper::insertMessages({message("a"), message("b")}));
    auto held = KLDatabaseManager::userTableOfMessage();
    KLDatabaseManager::closeUserTableDatabase();
    KLDatabaseManager::closeUserTableDatabase();
    // The table handle obtained before the close must refuse the insert, so "c" is never stored.
    EXPECT_FALSE(held->insert(*message("c")));  // a handle from before the close fails cleanly
    // Guids are passed as one comma-separated string; only "a" and "b" exist, hence two rows.
    auto rows = KLMessageDBHelper::selectLocalMessagesWithGuids("a,b,c");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 2u);
    // Reopening must not add a second copy of any declared index.
    expectSchema(readSchema(userDbPath(7)), expectedUser());  // no second index anywhere
}

TEST_F(DatabaseManagerTest, OldMessageTableGainsMissingColumnsAndKeepsRows) {
    fs::create_directories(home() + "/Documents/9");
    {
        sqlite3* raw = nullptr;
        // A three-column MessageTable with one row, standing for a store whose columns predate the
        // current MessageTable.
        ASSERT_EQ(sqlite3_open(userDbPath(9).c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE MessageTable(chatId INTEGER, content TEXT, guid TEXT, "
                               "CONSTRAINT MUTIPRIMARY PRIMARY KEY(guid));"
                               "INSERT INTO MessageTable VALUES(3, 'kept', 'old-1');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    signIn(9);
    auto old = KLMessageDBHelper::selectMessageWithGuid(std::string("old-1"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->content(), std::optional<std::string>("kept"));
    EXPECT_EQ(old->chatId(), 3);
    // The fileurl column was added to the old table, so the old row has no value there.
    EXPECT_FALSE(old->fileurl());
    auto m = message("new-1");
    m->setFileurl(std::string("http://h/x"));
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(m));
    auto schema = readSchema(userDbPath(9));
    ASSERT_TRUE(schema.count("MessageTable"));
    EXPECT_EQ(schema["MessageTable"].columns.size(), 35u);
    // The original columns keep their positions (chatId, content, guid), and the 32 added ones
    // come after them.
    EXPECT_EQ(schema["MessageTable"].columns[1].name, "content");  // existing order kept, others appended
    // The declared indexes, the chat's order among them, arrive with the next open.
    EXPECT_EQ(schema["MessageTable"].indexes, expectedUser()["MessageTable"].indexes);
}

}  // namespace
