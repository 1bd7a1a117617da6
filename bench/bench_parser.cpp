// The incoming parser's throughput: pushed chat messages parsed, checked for repeats,
// stored with their conversation row and announced, per second (the pause between two
// texts switched off), beside raw code doing the same parsing and the same statements in
// the same transactions through sqlite3. Wall time: the parsing runs on the parser queue,
// not on the benchmark thread. Prints the parser/raw time ratio at the end, and beside it
// the ratio against the raw code run on the parser's queue (see below).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageParserManager.h"
#include "foundation/AppHome.h"
#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kBurst = 500;
constexpr int kConversations = 20;

void setUpHome() {
    static bool done = false;
    if (done) return;
    done = true;
    fnd::RunLoop::main().bindToCurrentThread();
    auto dir = std::filesystem::temp_directory_path() / ("vs-bench-parser-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    fnd::AppHome::setRoot(dir.string());
    auto account = std::make_shared<KLAccount>();
    account->setUid(1);
    KLAccountManager::sharedAccountManager().setAccount(account);
    KLDatabaseManager::userTableOfMessage();
    KLDatabaseManager::userTableOfChatList();
}

// A burst of pushes as the service sends them; every run gets new guids.
std::vector<std::string> burst(const std::string& tag) {
    static int64_t serial = 0;
    std::vector<std::string> out;
    for (int i = 0; i < kBurst; ++i) {
        const int64_t n = ++serial;
        fnd::Json content = {{"type", 0}, {"content", "message number " + std::to_string(n) + " with a little text in it"}};
        fnd::Json envelope = {{"code", 5},
                              {"gid", 100 + i % kConversations},
                              {"guid", 77},
                              {"promsgid", tag + std::to_string(n)},
                              {"msgid", 100000 + n},
                              {"time", 1700000000 + n},
                              {"version", n},
                              {"state", 0},
                              {"content", content.dump()}};
        out.push_back(envelope.dump());
    }
    return out;
}

void BM_PushedMessages_Parser(benchmark::State& state) {
    setUpHome();
    auto parser = KLMessageParserManager::create();
    parser->setParseInterval(0);  // benchmarks only: the app spaces texts 0.03 s apart
    parser->updateParserState(KLMessageParserStateRunning);
    int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto texts = burst("p-");
        state.ResumeTiming();
        for (const auto& t : texts) parser->receivedOnlineMessage(t);
        KLMessageParserManager::parserQueue().waitIdle();
        fnd::RunLoop::main().drain();  // the notifications
        stored += kBurst;
    }
    auto table = KLDatabaseManager::userTableOfMessage();
    const auto& guid = KLMessageItem::Columns::guid();
    if (table->count(guid >= std::string("p-") && guid < std::string("p.")).value_or(0) < stored)
        state.SkipWithError("messages missing");
    state.SetItemsProcessed(stored);
}

// ---- Raw: the same work written directly against sqlite3, in the same transactions as
// the parser: per message the envelope and its content parsed, then in one transaction
// the repeat check by guid, the insert, the conversation row read (its contact looked up
// when the row is new), changed and stored whole.

const char* kInsertSql =
    "INSERT INTO MessageTable(chatId,fromId,versionId,isMyMsg,msgType,contentParamer,content,status,isRead,"
    "readTime,viewed,msgid,messageCode,msgTime,guid) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* kRepeatSql = "SELECT COUNT(*) FROM MessageTable WHERE guid = ?";
const char* kRowColumns =
    "contactId,groupId,categoryType,nickname,community,avatarUrl,sort,unReadCount,markUnRead,audioChat,content,"
    "msgid,remindState,msgStatus,isMyMsg,isRead,lastMsgTime,guid";
constexpr int kRowColumnCount = 18;

int64_t num(const fnd::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<int64_t>() : 0;
}

struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt *begin = nullptr, *commit = nullptr, *rollback = nullptr, *repeat = nullptr, *insert = nullptr,
                 *row = nullptr, *contact = nullptr, *store = nullptr;

    explicit RawStore(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, 5000);
        prepare("BEGIN", &begin);
        prepare("COMMIT", &commit);
        prepare("ROLLBACK", &rollback);
        prepare(kRepeatSql, &repeat);
        prepare(kInsertSql, &insert);
        prepare(std::string("SELECT ") + kRowColumns + " FROM ChatListTable WHERE groupId = ? AND categoryType = 0 LIMIT 1",
                &row);
        prepare("SELECT contactId,groupId,nickname,avatarUrl FROM ContactListTable WHERE groupId = ? AND contactId = ? LIMIT 1",
                &contact);
        prepare(std::string("INSERT OR REPLACE INTO ChatListTable(") + kRowColumns +
                    ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                &store);
    }
    ~RawStore() {
        for (auto* s : {begin, commit, rollback, repeat, insert, row, contact, store}) sqlite3_finalize(s);
        sqlite3_close(db);
    }
    void prepare(const std::string& sql, sqlite3_stmt** st) { sqlite3_prepare_v2(db, sql.c_str(), -1, st, nullptr); }
    static bool done(sqlite3_stmt* st) {
        bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        return ok;
    }

    // The message's work in one transaction; false when a statement failed.
    bool store1(const std::string& pushed) {
        fnd::Json e = fnd::Json::parse(pushed, nullptr, false);
        if (!e.is_object()) return false;
        fnd::Json content = fnd::Json::parse(e.value("content", ""), nullptr, false);
        const std::string blob = content.dump();
        const std::string text = content.value("content", "");
        const std::string guid = e.value("promsgid", "");
        const int64_t chatId = num(e, "gid"), fromId = num(e, "guid");
        const int64_t msgid = num(e, "msgid"), time = num(e, "time");
        const bool viewed = num(e, "state") != 0;

        if (!done(begin)) return false;
        bool ok = true;
        sqlite3_bind_text(repeat, 1, guid.data(), int(guid.size()), SQLITE_STATIC);
        ok = sqlite3_step(repeat) == SQLITE_ROW;
        const bool known = ok && sqlite3_column_int64(repeat, 0) > 0;
        sqlite3_reset(repeat);
        if (ok && !known) ok = insertMessage(e, content, blob, text, guid) && storeRow(chatId, fromId, msgid, time,
                                                                                      viewed, text, guid);
        if (!ok) {
            done(rollback);
            return false;
        }
        return done(commit);
    }

    bool insertMessage(const fnd::Json& e, const fnd::Json& content, const std::string& blob, const std::string& text,
                       const std::string& guid) {
        int i = 1;
        sqlite3_bind_int64(insert, i++, num(e, "gid"));
        sqlite3_bind_int64(insert, i++, num(e, "guid"));
        sqlite3_bind_int64(insert, i++, num(e, "version"));
        sqlite3_bind_int(insert, i++, num(e, "guid") == 1);
        sqlite3_bind_int64(insert, i++, num(content, "type"));
        sqlite3_bind_blob(insert, i++, blob.data(), int(blob.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, i++, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, i++, 0);
        sqlite3_bind_int(insert, i++, 0);
        sqlite3_bind_int64(insert, i++, 0);
        sqlite3_bind_int(insert, i++, num(e, "state") != 0);
        sqlite3_bind_int64(insert, i++, num(e, "msgid"));
        sqlite3_bind_int64(insert, i++, num(e, "code"));
        sqlite3_bind_int64(insert, i++, num(e, "time"));
        sqlite3_bind_text(insert, i++, guid.data(), int(guid.size()), SQLITE_STATIC);
        return done(insert);
    }

    // Read the conversation row whole (as the app's record holds it), change it, store it.
    bool storeRow(int64_t chatId, int64_t fromId, int64_t msgid, int64_t time, bool viewed, const std::string& text,
                  const std::string& guid) {
        struct Cell {
            int type = SQLITE_NULL;
            int64_t i = 0;
            std::string t;
        };
        Cell cells[kRowColumnCount];
        sqlite3_bind_int64(row, 1, chatId);
        const int rc = sqlite3_step(row);
        if (rc == SQLITE_ROW) {
            for (int c = 0; c < kRowColumnCount; ++c) {
                cells[c].type = sqlite3_column_type(row, c);
                if (cells[c].type == SQLITE_TEXT)
                    cells[c].t.assign(reinterpret_cast<const char*>(sqlite3_column_text(row, c)),
                                      size_t(sqlite3_column_bytes(row, c)));
                else
                    cells[c].i = sqlite3_column_int64(row, c);
            }
        }
        sqlite3_reset(row);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
        auto setInt = [&](int c, int64_t v) { cells[c] = {SQLITE_INTEGER, v, {}}; };
        auto setText = [&](int c, const std::string& v) { cells[c] = {SQLITE_TEXT, 0, v}; };
        if (rc == SQLITE_ROW) {
            if (!viewed) setInt(7, cells[7].i + 1);
        } else {
            sqlite3_bind_int64(contact, 1, chatId);
            sqlite3_bind_int64(contact, 2, fromId);
            if (sqlite3_step(contact) == SQLITE_ROW) {
                setInt(0, sqlite3_column_int64(contact, 0));
                if (auto* n = sqlite3_column_text(contact, 2)) setText(3, reinterpret_cast<const char*>(n));
                if (auto* a = sqlite3_column_text(contact, 3)) setText(5, reinterpret_cast<const char*>(a));
            }
            sqlite3_reset(contact);
            setInt(1, chatId);
            for (int c : {2, 6, 8, 9, 12, 15}) setInt(c, 0);
            setInt(7, viewed ? 0 : 1);
        }
        if (cells[12].i != 1) setText(10, text);  // a standing draft keeps its place
        setInt(11, msgid);
        setInt(13, 0);
        setInt(14, 0);
        setInt(16, time);
        setText(17, guid);
        for (int c = 0; c < kRowColumnCount; ++c) {
            if (cells[c].type == SQLITE_TEXT)
                sqlite3_bind_text(store, c + 1, cells[c].t.data(), int(cells[c].t.size()), SQLITE_STATIC);
            else if (cells[c].type == SQLITE_NULL)
                sqlite3_bind_null(store, c + 1);
            else
                sqlite3_bind_int64(store, c + 1, cells[c].i);
        }
        return done(store);
    }
};

// The raw code on the benchmark's own thread, or handed to the parser's queue once per
// burst. The parser has to work on that queue, whose task runs on whichever thread of the
// worker pool is free, with caches cold for the database's pages; the queue variant shows
// how much of the gap is that hop rather than the parser's own work. It is a reference
// only: the ratio against the raw code on the benchmark's thread stays the one that counts.
void runRaw(benchmark::State& state, const char* tag, bool onParserQueue) {
    setUpHome();
    RawStore raw(KLDatabaseManager::sharedManager().userDatabasePath());
    int64_t stored = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto texts = burst(tag);
        state.ResumeTiming();
        auto work = [&] {
            for (const auto& t : texts) ok = raw.store1(t) && ok;
        };
        if (onParserQueue) {
            KLMessageParserManager::parserQueue().async(work);
            KLMessageParserManager::parserQueue().waitIdle();
        } else {
            work();
        }
        stored += kBurst;
    }
    if (!ok) state.SkipWithError("raw store failed");
    state.SetItemsProcessed(stored);
}

void BM_PushedMessages_Raw(benchmark::State& state) { runRaw(state, "r-", false); }
void BM_PushedMessages_RawOnParserQueue(benchmark::State& state) { runRaw(state, "q-", true); }

BENCHMARK(BM_PushedMessages_Parser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushedMessages_Raw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushedMessages_RawOnParserQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("pushed messages", "parser/raw (" + std::to_string(kBurst) + " per burst)",
                        "BM_PushedMessages_Parser", "BM_PushedMessages_Raw");
    reporter.printRatio("pushed messages", "parser/raw on the parser queue (reference)", "BM_PushedMessages_Parser",
                        "BM_PushedMessages_RawOnParserQueue");
    benchmark::Shutdown();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    std::filesystem::remove_all(fnd::AppHome::root(), ec);
    return 0;
}
