// The store layer against raw SQLite doing the same work on the same file: inserting
// 10,000 messages in one transaction, and paging one conversation of 100,000 messages.
// Prints the store/raw time ratios at the end (aim: within 1.5x).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "foundation/AppHome.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"

namespace {

constexpr int kInsertCount = 10000;
constexpr int kConversationSize = 100000;
constexpr int kPagesPerRun = 10;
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

void setUpHome() {
    static bool done = false;
    if (done) return;
    done = true;
    auto dir = std::filesystem::temp_directory_path() / ("vs-bench-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    fnd::AppHome::setRoot(dir.string());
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

std::optional<std::string> columnText(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), size_t(sqlite3_column_bytes(st, i)));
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
    if (sqlite3_column_type(st, i) == SQLITE_BLOB) {
        auto p = static_cast<const char*>(sqlite3_column_blob(st, i));
        m->setContentParamer(fnd::Json::parse(p, p + sqlite3_column_bytes(st, i), nullptr, false));
    }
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

// A raw connection to the same per-user file, with the same pragmas as the store's.
sqlite3* rawConnection() {
    sqlite3* db = nullptr;
    std::string path = KLDatabaseManager::sharedManager().userDatabasePath();
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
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
    KLDatabaseManager::closeUserTableDatabase();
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

void ensureConversation() {
    setUpHome();
    static bool filled = false;
    if (filled) return;
    filled = true;
    KLMessageList all;
    for (int i = 0; i < kConversationSize; ++i) all.push_back(makeMessage(i, kBigChat));
    KLMessageDBHelper::insertMessages(all);
}

void BM_PageConversation_Store(benchmark::State& state) {
    ensureConversation();
    size_t rows = 0;
    for (auto _ : state) {
        for (int p = 0; p < kPagesPerRun; ++p) {
            auto page = KLMessageDBHelper::selectMessageListWithChatIdOffset(kBigChat, int64_t(p) * 20);
            rows += page ? page->size() : 0;
            benchmark::DoNotOptimize(page);
        }
    }
    if (rows != size_t(state.iterations()) * kPagesPerRun * 20) state.SkipWithError("short pages");
    state.SetItemsProcessed(int64_t(rows));
}

void BM_PageConversation_Raw(benchmark::State& state) {
    ensureConversation();
    KLDatabaseManager::closeUserTableDatabase();
    sqlite3* db = rawConnection();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kPageSql, -1, &st, nullptr);
    size_t rows = 0;
    for (auto _ : state) {
        for (int p = 0; p < kPagesPerRun; ++p) {
            KLMessageList page;
            sqlite3_bind_int64(st, 1, kBigChat);
            sqlite3_bind_int64(st, 2, 20);
            sqlite3_bind_int64(st, 3, int64_t(p) * 20);
            while (sqlite3_step(st) == SQLITE_ROW) page.push_back(readMessage(st));
            sqlite3_reset(st);
            rows += page.size();
            benchmark::DoNotOptimize(page);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows != size_t(state.iterations()) * kPagesPerRun * 20) state.SkipWithError("short pages");
    state.SetItemsProcessed(int64_t(rows));
}

BENCHMARK(BM_InsertMessages_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertMessages_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageConversation_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageConversation_Raw)->Unit(benchmark::kMillisecond);

// Keeps each run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"InsertMessages", "PageConversation"}) {
        auto store = reporter.times.find(std::string("BM_") + name + "_Store");
        auto raw = reporter.times.find(std::string("BM_") + name + "_Raw");
        if (store == reporter.times.end() || raw == reporter.times.end() || raw->second <= 0) continue;
        std::printf("%-18s store/raw = %.2fx\n", name, store->second / raw->second);
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(fnd::AppHome::root(), ec);
    return 0;
}
