#pragma once
// What the store benchmarks of the chat screens share: a fresh app home in a temporary
// folder with user 1 signed in, the raw SQLite side (the user's database opened read-only,
// a whole row read), and a main that prints the ratio of the app's work to the raw side.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"

namespace bench {

inline std::string& userHomeDir() {
    static std::string dir;
    return dir;
}

// Made on the first call only, in a folder named after `prefix`: the app home, the main
// run loop bound to this thread, the virtual clock, and user 1 signed in. Returns whether
// this call made it (the caller then stores its rows).
inline bool setUpUserHome(const char* prefix) {
    if (!userHomeDir().empty()) return false;
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    const char* made = ::mkdtemp(templ.data());
    userHomeDir() = made ? made : templ;
    fnd::AppHome::setRoot(userHomeDir());
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useVirtual();
    auto account = std::make_shared<KLAccount>();
    account->setUid(1);
    KLAccountManager::sharedAccountManager().setAccount(account);
    return true;
}

// Closes the user's database and removes the folder.
inline void removeUserHome() {
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    if (!userHomeDir().empty()) std::filesystem::remove_all(userHomeDir(), ec);
}

// One statement on the user's database opened read-only; ok() is false when the database
// did not open.
class UserDatabaseStatement {
public:
    explicit UserDatabaseStatement(const char* sql) {
        const std::string path = KLDatabaseManager::sharedManager().userDatabasePath();
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        opened_ = true;
        sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
    }
    ~UserDatabaseStatement() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    UserDatabaseStatement(const UserDatabaseStatement&) = delete;
    UserDatabaseStatement& operator=(const UserDatabaseStatement&) = delete;
    bool ok() const { return opened_; }
    sqlite3_stmt* get() const { return st_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
    bool opened_ = false;
};

// Reads every column of the statement's current row as the store would: integers, floats
// (as integers) and the lengths of texts, added up.
inline int64_t sumOfRow(sqlite3_stmt* st) {
    int64_t sum = 0;
    const int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
        case SQLITE_TEXT: sum += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).size(); break;
        default: break;
        }
    }
    return sum;
}

// Runs the benchmarks, prints `label`: `what` = numerator / denominator (benchmark
// names), and removes the home.
inline int runWithRatio(int& argc, char**& argv, const char* label, const char* what, const char* numerator,
                        const char* denominator) {
    initializeWithFairDefaults(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio(label, what, numerator, denominator);
    benchmark::Shutdown();
    removeUserHome();
    return 0;
}

}  // namespace bench
