// The incoming parser's throughput: pushed chat messages parsed, checked for repeats,
// stored with their conversation row and announced, per second (the pause between two
// texts switched off), beside raw JSON parsing and a raw SQLite insert of the same rows.
// Wall time: the parsing runs on the parser queue, not on the benchmark thread. Prints the
// parser/raw time ratio at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLMessageDBHelper.h"
#include "KLMessageParserManager.h"
#include "foundation/AppHome.h"
#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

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

// ---- Raw: JSON parsed with nlohmann, the content parsed, the row bound and inserted one
// statement per message (as the parser stores them one by one).

const char* kInsertSql =
    "INSERT INTO MessageTable(chatId,fromId,versionId,isMyMsg,msgType,contentParamer,content,status,isRead,"
    "readTime,viewed,msgid,messageCode,msgTime,guid) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

int64_t num(const fnd::Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<int64_t>() : 0;
}

void BM_PushedMessages_Raw(benchmark::State& state) {
    setUpHome();
    sqlite3* db = nullptr;
    std::string path = KLDatabaseManager::sharedManager().userDatabasePath();
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsertSql, -1, &st, nullptr);
    int64_t stored = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto texts = burst("r-");
        state.ResumeTiming();
        for (const auto& t : texts) {
            fnd::Json e = fnd::Json::parse(t, nullptr, false);
            fnd::Json content = fnd::Json::parse(e["content"].get<std::string>(), nullptr, false);
            std::string blob = content.dump();
            std::string text = content.value("content", "");
            std::string guid = e.value("promsgid", "");
            int i = 1;
            sqlite3_bind_int64(st, i++, num(e, "gid"));
            sqlite3_bind_int64(st, i++, num(e, "guid"));
            sqlite3_bind_int64(st, i++, num(e, "version"));
            sqlite3_bind_int(st, i++, num(e, "guid") == 1);
            sqlite3_bind_int64(st, i++, num(content, "type"));
            sqlite3_bind_blob(st, i++, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, i++, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, i++, 0);
            sqlite3_bind_int(st, i++, 0);
            sqlite3_bind_int64(st, i++, 0);
            sqlite3_bind_int(st, i++, num(e, "state") != 0);
            sqlite3_bind_int64(st, i++, num(e, "msgid"));
            sqlite3_bind_int64(st, i++, num(e, "code"));
            sqlite3_bind_int64(st, i++, num(e, "time"));
            sqlite3_bind_text(st, i++, guid.data(), int(guid.size()), SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        stored += kBurst;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok) state.SkipWithError("raw insert failed");
    state.SetItemsProcessed(stored);
}

BENCHMARK(BM_PushedMessages_Parser)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushedMessages_Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    auto parser = reporter.times.find("BM_PushedMessages_Parser/real_time");
    auto raw = reporter.times.find("BM_PushedMessages_Raw/real_time");
    if (parser != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
        std::printf("pushed messages: parser/raw = %.2fx (%d per burst)\n", parser->second / raw->second, kBurst);
    }
    benchmark::Shutdown();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    std::filesystem::remove_all(fnd::AppHome::root(), ec);
    return 0;
}
