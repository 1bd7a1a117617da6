// The store layer against raw SQLite doing the same work on the same file: inserting
// 10,000 messages in one transaction, and opening a chat (its first page of 20, and a
// page from the middle) with 1,000, 100,000 and 1,000,000 messages in the conversation.
// The raw side runs the same SQL text through its own prepared statement and reads the
// rows into the same records. The database (1.1 million rows) is built once per run in a
// temporary folder, which is removed at exit. The store's connection stays open across
// the rounds (a raw round uses a connection of its own beside it), so no round pays for an
// open it does not measure. The cold open is measured on its own: opening the per-user
// database and reading the first page of the 1,000,000-message chat, against a raw open of
// the same file and the same page. Prints the store/raw ratios at the end (aim: within
// 1.5x; chat open at 1,000,000 messages under 0.5 ms; cold open under 2 ms and 3x).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "foundation/AppHome.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int kInsertCount = 10000;
constexpr int64_t kChatSizes[] = {1000, 100000, 1000000};
constexpr int32_t kBigChat = 77;

std::shared_ptr<KLMessageItem> makeMessage(int i, int32_t chatId) {
    auto m = std::make_shared<KLMessageItem>();
    m->setGuid("bench-" + std::to_string(chatId) + "-" + std::to_string(i));
    m->setChatId(chatId);
    m->setFromId(1000 + i % 7);
    m->setMsgType(i % 5 == 0 ? KLMessageTypeImage : KLMessageTypeText);
    m->setContent("message number " + std::to_string(i) + " with a little text in it");
    if (i % 5 == 0) {
        m->setContentParamer(fnd::Json{{"type", 3}, {"url", "http://h/i.png"}, {"width", 640}, {"height", 480}});
        m->setFileurl(std::string("http://h/i.png"));
        m->setWidth(640);
        m->setHeight(480);
    }
    m->setStatus(i % 1000 == 0 ? KLMessageStatusFailed : KLMessageStatusSent);
    m->setMsgid(i % 1000 == 0 ? 0 : 100000 + i);
    m->setMsgTime(1700000000 + i);
    m->setVersionId(i);
    m->setViewed(true);
    return m;
}

std::string& benchDir() {
    static std::string dir;
    return dir;
}

void setUpHome() {
    if (!benchDir().empty()) return;
    std::string templ = (std::filesystem::temp_directory_path() / "vs-bench-store-XXXXXX").string();
    const char* made = ::mkdtemp(templ.data());
    benchDir() = made ? made : templ;
    fnd::AppHome::setRoot(benchDir());
    // The background check would read the whole file on another core during the rounds.
    KLDatabaseManager::setBackgroundCheckDelay(-1);
    auto account = std::make_shared<KLAccount>();
    account->setUid(1);
    KLAccountManager::sharedAccountManager().setAccount(account);
}

// ---- Raw SQLite doing the same work: one prepared statement, values from the same getters.

const char* kInsertSql =
    "INSERT INTO MessageTable(chatId,fromId,versionId,isMyMsg,msgType,voiceTranslateStatus,voiceTranslateText,"
    "contentParamer,content,filename,fileurl,filepath,localIdentifier,isOriginal,filesize,width,height,duration,"
    "longitude,latitude,redPacketId,giftId,getId,trafficId,amount,subTime,status,isRead,readTime,viewed,recordId,"
    "msgid,messageCode,msgTime,guid) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const char* kPageSql =
    "SELECT chatId,fromId,versionId,isMyMsg,msgType,voiceTranslateStatus,voiceTranslateText,contentParamer,content,"
    "filename,fileurl,filepath,localIdentifier,isOriginal,filesize,width,height,duration,longitude,latitude,"
    "redPacketId,giftId,getId,trafficId,amount,subTime,status,isRead,readTime,viewed,recordId,msgid,messageCode,"
    "msgTime,guid FROM MessageTable WHERE chatId = ? ORDER BY status DESC, msgid DESC, msgTime DESC LIMIT ? OFFSET ?";

void bindText(sqlite3_stmt* st, int i, const std::optional<std::string>& t) {
    if (t) sqlite3_bind_text(st, i, t->data(), int(t->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, i);
}

void bindMessage(sqlite3_stmt* st, const KLMessageItem& m) {
    int i = 1;
    sqlite3_bind_int64(st, i++, m.chatId());
    sqlite3_bind_int64(st, i++, m.fromId());
    sqlite3_bind_int64(st, i++, m.versionId());
    sqlite3_bind_int(st, i++, m.isMyMsg());
    sqlite3_bind_int64(st, i++, int64_t(m.msgType()));
    sqlite3_bind_int64(st, i++, int64_t(m.voiceTranslateStatus()));
    bindText(st, i++, m.voiceTranslateText());
    if (m.contentParamer().is_object()) {
        std::string blob = m.contentParamer().dump();
        sqlite3_bind_blob(st, i++, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(st, i++);
    }
    bindText(st, i++, m.content());
    bindText(st, i++, m.filename());
    bindText(st, i++, m.fileurl());
    bindText(st, i++, m.filepath());
    bindText(st, i++, m.localIdentifier());
    sqlite3_bind_int(st, i++, m.isOriginal());
    sqlite3_bind_int64(st, i++, m.filesize());
    sqlite3_bind_int(st, i++, m.width());
    sqlite3_bind_int(st, i++, m.height());
    sqlite3_bind_double(st, i++, m.duration());
    sqlite3_bind_double(st, i++, m.longitude());
    sqlite3_bind_double(st, i++, m.latitude());
    bindText(st, i++, m.redPacketId());
    bindText(st, i++, m.giftId());
    bindText(st, i++, m.getId());
    bindText(st, i++, m.trafficId());
    bindText(st, i++, m.amount());
    bindText(st, i++, m.subTime());
    sqlite3_bind_int64(st, i++, int64_t(m.status()));
    sqlite3_bind_int(st, i++, m.isRead());
    sqlite3_bind_int64(st, i++, m.readTime());
    sqlite3_bind_int(st, i++, m.viewed());
    sqlite3_bind_int64(st, i++, m.recordId());
    sqlite3_bind_int64(st, i++, m.msgid());
    sqlite3_bind_int64(st, i++, int64_t(m.messageCode()));
    sqlite3_bind_int64(st, i++, m.msgTime());
    bindText(st, i++, m.guid());
}

// The cheapest raw reads: one call per column where the type is known, NULL told by the
// pointer.
std::optional<std::string> columnText(sqlite3_stmt* st, int i) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    if (!p) return std::nullopt;
    return std::string(p, size_t(sqlite3_column_bytes(st, i)));
}

std::shared_ptr<KLMessageItem> readMessage(sqlite3_stmt* st) {
    auto m = std::make_shared<KLMessageItem>();
    int i = 0;
    m->setChatId(sqlite3_column_int64(st, i++));
    m->setFromId(sqlite3_column_int64(st, i++));
    m->setVersionId(sqlite3_column_int64(st, i++));
    m->setIsMyMsg(sqlite3_column_int(st, i++) != 0);
    m->setMsgType(KLMessageType(sqlite3_column_int64(st, i++)));
    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatus(sqlite3_column_int64(st, i++)));
    m->setVoiceTranslateText(columnText(st, i++));
    if (auto p = static_cast<const char*>(sqlite3_column_blob(st, i)))
        m->setContentParamer(fnd::Json::parse(p, p + sqlite3_column_bytes(st, i), nullptr, false));
    ++i;
    m->setContent(columnText(st, i++));
    m->setFilename(columnText(st, i++));
    m->setFileurl(columnText(st, i++));
    m->setFilepath(columnText(st, i++));
    m->setLocalIdentifier(columnText(st, i++));
    m->setIsOriginal(sqlite3_column_int(st, i++) != 0);
    m->setFilesize(sqlite3_column_int64(st, i++));
    m->setWidth(sqlite3_column_int(st, i++));
    m->setHeight(sqlite3_column_int(st, i++));
    m->setDuration(sqlite3_column_double(st, i++));
    m->setLongitude(sqlite3_column_double(st, i++));
    m->setLatitude(sqlite3_column_double(st, i++));
    m->setRedPacketId(columnText(st, i++));
    m->setGiftId(columnText(st, i++));
    m->setGetId(columnText(st, i++));
    m->setTrafficId(columnText(st, i++));
    m->setAmount(columnText(st, i++));
    m->setSubTime(columnText(st, i++));
    m->setStatus(KLMessageStatus(sqlite3_column_int64(st, i++)));
    m->setIsRead(sqlite3_column_int(st, i++) != 0);
    m->setReadTime(sqlite3_column_int64(st, i++));
    m->setViewed(sqlite3_column_int(st, i++) != 0);
    m->setRecordId(sqlite3_column_int64(st, i++));
    m->setMsgid(sqlite3_column_int64(st, i++));
    m->setMessageCode(KLOnlineMessageCode(sqlite3_column_int64(st, i++)));
    m->setMsgTime(sqlite3_column_int64(st, i++));
    m->setGuid(columnText(st, i++));
    return m;
}

// A raw connection to the same per-user file, with the same pragmas and threading mode as
// the store's (one thread uses it: no SQLite mutex).
sqlite3* rawConnection() {
    sqlite3* db = nullptr;
    std::string path = KLDatabaseManager::sharedManager().userDatabasePath();
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

std::vector<std::shared_ptr<KLMessageItem>> insertBatch() {
    static KLMessageList batch = [] {
        KLMessageList out;
        for (int i = 0; i < kInsertCount; ++i) out.push_back(makeMessage(i, 5));
        return out;
    }();
    return batch;
}

void BM_InsertMessages_Store(benchmark::State& state) {
    setUpHome();
    auto batch = insertBatch();
    for (auto _ : state) {
        state.PauseTiming();
        KLMessageDBHelper::deleteMessagesWithGuids("");  // warm the connection
        KLDatabaseManager::userTableOfMessage()->remove(KLMessageItem::Columns::chatId() == 5);
        state.ResumeTiming();
        if (!KLMessageDBHelper::insertMessages(batch)) state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations() * kInsertCount);
}

void BM_InsertMessages_Raw(benchmark::State& state) {
    setUpHome();
    auto batch = insertBatch();
    KLDatabaseManager::userTableOfMessage();  // tables exist
    sqlite3* db = rawConnection();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsertSql, -1, &st, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "DELETE FROM MessageTable WHERE chatId = 5", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        bool ok = true;
        for (const auto& m : batch) {
            bindMessage(st, *m);
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (!ok) state.SkipWithError("raw insert failed");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kInsertCount);
}

// One conversation per size, all in the same per-user file, written through one raw
// transaction (the store's own insert path is measured above).
int32_t chatOfSize(int64_t n) { return static_cast<int32_t>(kBigChat * 10 + std::to_string(n).size()); }

void ensureConversations() {
    setUpHome();
    static bool filled = false;
    if (filled) return;
    filled = true;
    KLDatabaseManager::userTableOfMessage();  // tables and indexes as the app declares them
    KLDatabaseManager::closeUserTableDatabase();
    sqlite3* db = rawConnection();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsertSql, -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int64_t n : kChatSizes) {
        for (int64_t i = 0; i < n; ++i) {
            auto m = makeMessage(static_cast<int>(i), chatOfSize(n));
            bindMessage(st, *m);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The first page (what opening the chat shows) or the page at the middle of the chat.
int64_t pageOffset(const benchmark::State& state, bool middle) { return middle ? state.range(0) / 2 : 0; }

void chatPageStore(benchmark::State& state, bool middle) {
    ensureConversations();
    const int64_t n = state.range(0);
    const int64_t offset = pageOffset(state, middle);
    // Opened (and the page's statement prepared) before the clock runs, as the raw side's.
    KLMessageDBHelper::selectMessageListWithChatIdOffset(chatOfSize(n), offset);
    size_t rows = 0;
    for (auto _ : state) {
        auto page = KLMessageDBHelper::selectMessageListWithChatIdOffset(chatOfSize(n), offset);
        rows += page ? page->size() : 0;
        benchmark::DoNotOptimize(page);
    }
    if (rows != size_t(state.iterations()) * 20) state.SkipWithError("short pages");
    state.SetItemsProcessed(int64_t(rows));
}

void chatPageRaw(benchmark::State& state, bool middle) {
    ensureConversations();
    const int64_t n = state.range(0);
    const int64_t offset = pageOffset(state, middle);
    sqlite3* db = rawConnection();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPageSql, -1, &st, nullptr);
    size_t rows = 0;
    for (auto _ : state) {
        KLMessageList page;
        sqlite3_bind_int64(st, 1, chatOfSize(n));
        sqlite3_bind_int64(st, 2, 20);
        sqlite3_bind_int64(st, 3, offset);
        while (sqlite3_step(st) == SQLITE_ROW) page.push_back(readMessage(st));
        sqlite3_reset(st);
        rows += page.size();
        benchmark::DoNotOptimize(page);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != size_t(state.iterations()) * 20) state.SkipWithError("short pages");
    state.SetItemsProcessed(int64_t(rows));
}

// Opening the per-user database after launch or sign-in, and the first page of the
// largest chat: the store opens lazily on the page's query. The close is not timed. Each
// side opens the file as the app does after launch, as its only connection (no other one
// keeps the write-ahead log and its index in place), so each open sets them up anew.
void BM_ColdOpen_Store(benchmark::State& state) {
    ensureConversations();
    const int32_t chat = chatOfSize(kChatSizes[2]);
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        KLDatabaseManager::closeUserTableDatabase();
        state.ResumeTiming();
        auto page = KLMessageDBHelper::selectMessageListWithChatIdOffset(chat, 0);
        rows += page ? page->size() : 0;
        benchmark::DoNotOptimize(page);
    }
    KLDatabaseManager::closeUserTableDatabase();
    if (rows != size_t(state.iterations()) * 20) state.SkipWithError("short pages");
}

void BM_ColdOpen_Raw(benchmark::State& state) {
    ensureConversations();
    KLDatabaseManager::closeUserTableDatabase();
    const int32_t chat = chatOfSize(kChatSizes[2]);
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3* db = rawConnection();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kPageSql, -1, &st, nullptr);
        KLMessageList page;
        sqlite3_bind_int64(st, 1, chat);
        sqlite3_bind_int64(st, 2, 20);
        sqlite3_bind_int64(st, 3, 0);
        while (sqlite3_step(st) == SQLITE_ROW) page.push_back(readMessage(st));
        rows += page.size();
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    if (rows != size_t(state.iterations()) * 20) state.SkipWithError("short pages");
}

void BM_ChatOpen_Store(benchmark::State& state) { chatPageStore(state, false); }
void BM_ChatOpen_Raw(benchmark::State& state) { chatPageRaw(state, false); }
void BM_ChatMiddle_Store(benchmark::State& state) { chatPageStore(state, true); }
void BM_ChatMiddle_Raw(benchmark::State& state) { chatPageRaw(state, true); }

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : kChatSizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_InsertMessages_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertMessages_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatOpen_Store)->Apply(sizes);
BENCHMARK(BM_ChatOpen_Raw)->Apply(sizes);
BENCHMARK(BM_ChatMiddle_Store)->Apply(sizes);
BENCHMARK(BM_ChatMiddle_Raw)->Apply(sizes);
BENCHMARK(BM_ColdOpen_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColdOpen_Raw)->Unit(benchmark::kMicrosecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("InsertMessages", "store/raw", "BM_InsertMessages_Store", "BM_InsertMessages_Raw");
    for (const char* kind : {"ChatOpen", "ChatMiddle"}) {
        for (int64_t n : kChatSizes) {
            std::string arg = "/" + std::to_string(n);
            reporter.printRatio(kind + arg, "store/raw", std::string("BM_") + kind + "_Store" + arg,
                                std::string("BM_") + kind + "_Raw" + arg);
        }
    }
    reporter.printRatio("ColdOpen/1000000", "store/raw", "BM_ColdOpen_Store", "BM_ColdOpen_Raw");
    double open = reporter.nanos("BM_ChatOpen_Store/1000000");
    if (open > 0) std::printf("chat open at 1,000,000 messages: %.3f ms\n", open / 1e6);
    double cold = reporter.nanos("BM_ColdOpen_Store");
    if (cold > 0) std::printf("cold open + first page at 1,000,000 messages: %.3f ms\n", cold / 1e6);
    benchmark::Shutdown();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    if (!benchDir().empty()) std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
