#include "store/Database.h"

#include <sqlite3.h>

#include <algorithm>

#include "foundation/Logger.h"

namespace store {

namespace {
// Prepared statements kept per connection; a generous cap keeps lists of varying length
// (IN (...)) from growing the cache without bound.
constexpr size_t kStatementCacheLimit = 128;

std::string baseName(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

// ---- Row

int64_t Row::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Row::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Row::text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Row::optionalText(int column) const {
    // NULL is the only value without text (memory failures aside, which read as NULL).
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return std::nullopt;
    return std::string(p, size_t(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Row::bytes(int column) const {
    auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

bool Row::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// ---- Params
// Without a statement the values are only recorded, for the statement observer.

bool Params::null(int i) {
    if (seen_) seen_->emplace_back();
    return !stmt_ || sqlite3_bind_null(stmt_, i) == SQLITE_OK;
}

bool Params::int64(int i, int64_t v) {
    if (seen_) seen_->emplace_back(v);
    return !stmt_ || sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
}

bool Params::real(int i, double v) {
    if (seen_) seen_->emplace_back(v);
    return !stmt_ || sqlite3_bind_double(stmt_, i, v) == SQLITE_OK;
}

bool Params::text(int i, std::string_view v, bool stable) {
    if (seen_) seen_->emplace_back(v);
    return !stmt_ ||
           sqlite3_bind_text64(stmt_, i, v.data(), v.size(), stable ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8) ==
               SQLITE_OK;
}

bool Params::blob(int i, std::string_view bytes, bool stable) {
    if (seen_) seen_->emplace_back(Blob(bytes.begin(), bytes.end()));
    return !stmt_ ||
           sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), stable ? SQLITE_STATIC : SQLITE_TRANSIENT) ==
               SQLITE_OK;
}

namespace {
bool bindValue(Params& p, int i, const Value& v) {
    const auto& s = v.storage();
    switch (s.index()) {
        case 0: return p.null(i);
        case 1: return p.int64(i, std::get<int64_t>(s));
        case 2: return p.real(i, std::get<double>(s));
        // The values outlive the step: the statement is reset before execute() returns.
        case 3: return p.text(i, std::get<std::string>(s), true);
        case 4: {
            const auto& b = std::get<Blob>(s);
            return p.blob(i, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true);
        }
    }
    return false;
}
}  // namespace

// ---- Database

std::shared_ptr<Database> Database::open(const std::string& path) {
    return std::shared_ptr<Database>(new Database(path));
}

std::shared_ptr<Database> Database::openReadOnly(const std::string& path) {
    return std::shared_ptr<Database>(new Database(path, true));
}

namespace {

sqlite3* openConnection(const std::string& path, bool readOnly) {
    auto attempt = [&](const std::string& name, int flags) -> sqlite3* {
        sqlite3* db = nullptr;
        // No per-call mutex inside SQLite: every use of this connection and its statements
        // already holds `mutex_`.
        int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK && readOnly) {
            // Opening is lazy: read the schema now so that a file whose journal cannot be
            // reached fails here rather than at the first statement.
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) return db;
        KLLogError("[store] cannot open %s: %s", baseName(path).c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (!readOnly) return attempt(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3* db = attempt(path, SQLITE_OPEN_READONLY)) return db;
    // No journal files and no way to make them: with nothing but the main file there is
    // nothing else to read, so read it as unchanging.
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri.push_back(c);
        }
    }
    uri += "?immutable=1";
    return attempt(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

}  // namespace

Database::Database(std::string path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {
    sqlite3* db = openConnection(path_, readOnly_);
    if (!db) return;
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    if (readOnly_) return;
    // Write-ahead logging: commits without rewriting the main file, and readers of other
    // connections (tools, tests) are not blocked by our writes.
    execute("PRAGMA journal_mode=WAL", {}, [](const Row&) { return true; });
    execute("PRAGMA synchronous=NORMAL");
}

Database::~Database() { close(); }

bool Database::isOpen() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db_ != nullptr;
}

void Database::finalizeAll() {
    // A statement still stepping further up this thread's stack (close() called from a row
    // handler) is finalised by that execute() once it unwinds; the connection stays a
    // zombie until then.
    for (auto& [sql, c] : cache_) {
        if (!c.inUse) sqlite3_finalize(c.stmt);
    }
    cache_.clear();
}

void Database::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_) return;
    finalizeAll();
    int rc = sqlite3_close_v2(db_);
    if (rc != SQLITE_OK) KLLogError("[store] closing %s: %s", baseName(path_).c_str(), sqlite3_errstr(rc));
    db_ = nullptr;
}

namespace {
bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}
}  // namespace

void Database::noteResult(int rc) {
    if (isDamage(rc)) {
        int none = 0;
        corruption_.compare_exchange_strong(none, 1);
    }
}

void Database::reportCorruption(bool confirmed) {
    if (confirmed) corruption_.store(2);
    else {
        int none = 0;
        corruption_.compare_exchange_strong(none, 1);
    }
}

void Database::interruptCheck() { interruptCheck_.store(true); }

Database::Health Database::quickCheck() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_) return Health::Unavailable;
    // Polled every few thousand steps of SQLite's machine: a check of a large file can be
    // stopped (sign-out, exit) without waiting for it to read everything.
    sqlite3_progress_handler(
        db_, 4096, [](void* self) { return static_cast<Database*>(self)->interruptCheck_.load() ? 1 : 0; }, this);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
    bool ok = true;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok") ok = false;
        }
    }
    sqlite3_finalize(st);
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    interruptCheck_.store(false);
    if (isDamage(rc)) return Health::Corrupt;
    if (rc != SQLITE_DONE) {
        if ((rc & 0xff) != SQLITE_INTERRUPT) logFailure("quick_check", "PRAGMA quick_check", rc);
        return Health::Unavailable;
    }
    return ok ? Health::Ok : Health::Corrupt;
}

namespace {

// Steps one statement to its end; SQLite's code (0 for a statement that cannot apply, such
// as rowid order on a table without one: that is no damage). `onRow` sees each row.
template <class OnRow>
int stepAll(sqlite3* db, const std::string& sql, OnRow onRow) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return isDamage(rc) ? rc : (rc & 0xff) == SQLITE_ERROR ? SQLITE_OK : rc;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) onRow(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnString(sqlite3_stmt* st, int column) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st, column))) : std::string();
}

}  // namespace

Database::Health Database::probe() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    schema_ = SchemaSnapshot();
    unprobed_.clear();
    if (!db_) return Health::Unavailable;
    auto verdict = [&](int rc) {
        if (isDamage(rc)) return Health::Corrupt;
        logFailure("probe", "schema", rc);
        return Health::Unavailable;
    };
    SchemaSnapshot schema;
    std::vector<std::string> tables;
    int rc = stepAll(db_, "SELECT type, name FROM sqlite_master", [&](sqlite3_stmt* st) {
        const std::string type = columnString(st, 0);
        std::string name = columnString(st, 1);
        if (type == "table" && name.rfind("sqlite_", 0) != 0) tables.push_back(name);
        if (type == "table" || type == "index") schema.names.push_back(std::move(name));
    });
    if (rc != SQLITE_OK) return verdict(rc);
    rc = stepAll(db_, "PRAGMA user_version", [&](sqlite3_stmt* st) { schema.userVersion = sqlite3_column_int64(st, 0); });
    if (rc != SQLITE_OK) return verdict(rc);
    schema.valid = true;
    schema_ = std::move(schema);
    unprobed_ = std::move(tables);
    return Health::Ok;
}

Database::Health Database::probeEnds(const std::string& table) {
    for (const char* order : {" ORDER BY rowid LIMIT 1", " ORDER BY rowid DESC LIMIT 1"}) {
        const int rc = stepAll(db_, "SELECT * FROM " + quoteIdentifier(table) + order, [](sqlite3_stmt*) {});
        if (rc == SQLITE_OK) continue;
        if (isDamage(rc)) {
            reportCorruption(false);
            return Health::Corrupt;
        }
        logFailure("probe", "ends of " + table, rc);
        return Health::Unavailable;
    }
    return Health::Ok;
}

Database::Health Database::probeTable(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = std::find(unprobed_.begin(), unprobed_.end(), name);
    if (it != unprobed_.end()) {
        unprobed_.erase(it);
        if (db_ && probeEnds(name) == Health::Corrupt) return Health::Corrupt;
    }
    return corruptionReported() ? Health::Corrupt : Health::Ok;
}

Database::Health Database::probeRemaining() {
    while (!unprobed_.empty()) {
        const std::string name = unprobed_.back();
        unprobed_.pop_back();
        if (db_ && probeEnds(name) == Health::Corrupt) return Health::Corrupt;
    }
    return Health::Ok;
}

Database::Health Database::probeTables() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (probeRemaining() == Health::Corrupt) return Health::Corrupt;
    return corruptionReported() ? Health::Corrupt : Health::Ok;
}

void Database::logFailure(const char* what, const std::string& sql, int rc) const {
    // Only the statement text (identifiers and placeholders) is logged, never a value.
    const char* msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    KLLogError("[store] %s failed on %s (%d %s): %s", what, baseName(path_).c_str(), rc, msg, sql.c_str());
}

bool Database::execute(const std::string& sql, const std::vector<Value>& args, const RowHandler& onRow) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db_ && observer_) observer_(sql, args);
    return run(sql, static_cast<int>(args.size()), [&](Params& p) {
        for (size_t i = 0; i < args.size(); ++i) {
            if (!bindValue(p, static_cast<int>(i + 1), args[i])) return false;
        }
        return true;
    }, onRow);
}

bool Database::execute(const std::string& sql, int count, const Binder& bind, const RowHandler& onRow) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db_ && observer_) {
        std::vector<Value> seen;
        seen.reserve(static_cast<size_t>(std::max(count, 0)));
        Params recorder(nullptr, &seen);
        bind(recorder);
        observer_(sql, seen);
    }
    return run(sql, count, bind, onRow);
}

bool Database::run(const std::string& sql, int count, const Binder& bind, const RowHandler& onRow) {
    schema_.valid = false;
    if (!db_) {
        KLLogError("[store] %s is closed: %s", baseName(path_).c_str(), sql.c_str());
        return false;
    }

    sqlite3_stmt* st = nullptr;
    CachedStatement* cached = nullptr;
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second.inUse) {
        cached = &it->second;
        st = cached->stmt;
    } else {
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK || !st) {
            noteResult(rc);
            logFailure("prepare", sql, rc);
            sqlite3_finalize(st);
            return false;
        }
        if (it == cache_.end()) {
            if (cache_.size() >= kStatementCacheLimit) {
                for (auto c = cache_.begin(); c != cache_.end();) {
                    if (c->second.inUse) { ++c; continue; }
                    sqlite3_finalize(c->second.stmt);
                    c = cache_.erase(c);
                }
            }
            cached = &cache_.emplace(sql, CachedStatement{st, false}).first->second;
        }
        // A statement already running further up this thread's stack (a row handler
        // that runs the same statement) gets a private copy, finalised below.
    }
    if (cached) cached->inUse = true;

    bool ok = true;
    int nparams = sqlite3_bind_parameter_count(st);
    if (nparams != count) {
        KLLogError("[store] %d values for %d parameters: %s", count, nparams, sql.c_str());
        ok = false;
    }
    if (ok && !unprobed_.empty() && !sqlite3_stmt_readonly(st) && probeRemaining() == Health::Corrupt) {
        // Nothing is written to a file before the ends of all its tables have been read:
        // reads need only those of the table they use.
        KLLogError("[store] %s is damaged: not written: %s", baseName(path_).c_str(), sql.c_str());
        ok = false;
    }
    if (ok) {
        // Every parameter is bound again on every run, so the bindings of the last run
        // are never cleared.
        Params params(st, nullptr);
        if (!bind(params)) {
            logFailure("bind", sql, sqlite3_errcode(db_));
            ok = false;
        }
    }
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (onRow && !onRow(Row(st))) {
                rc = SQLITE_DONE;
                break;
            }
        }
        if (rc != SQLITE_DONE) {
            noteResult(rc);
            logFailure("step", sql, rc);
            ok = false;
        }
    }

    if (!db_) {
        // Closed by the row handler: the cache entry is gone and this statement is ours.
        sqlite3_finalize(st);
    } else if (cached) {
        sqlite3_reset(st);
        cached->inUse = false;
    } else {
        sqlite3_finalize(st);
    }
    return ok;
}

bool Database::withTransaction(const std::function<bool()>& body) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_) {
        KLLogError("[store] %s is closed: transaction not started", baseName(path_).c_str());
        return false;
    }
    const int level = ++depth_;
    const std::string name = "vs_sp" + std::to_string(level);
    if (!execute("SAVEPOINT " + name)) {
        --depth_;
        return false;
    }
    bool ok = body();
    if (!db_) {
        // Closed from inside the body: the connection rolled everything back.
        --depth_;
        return false;
    }
    if (ok) ok = execute("RELEASE " + name);
    if (!ok) {
        if (level == 1) {
            if (!sqlite3_get_autocommit(db_)) execute("ROLLBACK");
        } else {
            execute("ROLLBACK TO " + name);
            execute("RELEASE " + name);
        }
    }
    --depth_;
    return ok;
}

bool Database::createTable(const std::string& name, const Schema& schema) {
    std::string create = schema.createTableSql(name);
    if (create.empty()) return false;
    return withTransaction([&] {
        if (!execute(create)) return false;
        auto existing = columnNames(name);
        for (const auto& c : schema.columns()) {
            bool present = std::any_of(existing.begin(), existing.end(), [&](const std::string& e) {
                return sqlite3_stricmp(e.c_str(), c.name().c_str()) == 0;
            });
            if (present) continue;
            std::string add = "ALTER TABLE " + quoteIdentifier(name) + " ADD COLUMN " + c.quoted() + " " +
                              declaredTypeName(c.type());
            if (!execute(add)) return false;
        }
        for (const auto& idx : schema.createIndexSql(name)) {
            if (!execute(idx)) return false;
        }
        return true;
    });
}

int32_t Database::schemaStamp(const std::vector<TableDeclaration>& tables) {
    // FNV-1a over the statements that make the tables: any change of a name, a column, a
    // key or an index changes them.
    uint32_t h = 2166136261u;
    auto mix = [&](const std::string& text) {
        for (unsigned char c : text) {
            h ^= c;
            h *= 16777619u;
        }
        h ^= 0xff;  // keeps "ab"+"c" apart from "a"+"bc"
        h *= 16777619u;
    };
    for (const auto& t : tables) {
        mix(t.name);
        mix(t.schema ? t.schema->createTableSql(t.name) : std::string());
        if (t.schema)
            for (const auto& index : t.schema->createIndexSql(t.name)) mix(index);
    }
    // A positive 31-bit value other than 0, which SQLite gives a file that has no stamp.
    const int32_t stamp = static_cast<int32_t>(h & 0x7fffffffu);
    return stamp == 0 ? 1 : stamp;
}

bool Database::createTables(const std::vector<TableDeclaration>& tables) {
    return createTables(tables, schemaStamp(tables));
}

bool Database::createTables(const std::vector<TableDeclaration>& tables, int32_t stamp) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const auto& t : tables) {
        if (!t.schema) return false;
        names.push_back(t.name);
        for (const auto& index : t.schema->indexes()) names.push_back(t.name + index.suffix);
    }
    // The stamp, and whether every table and index it stands for is still in the schema
    // (one read of the header and of the schema, both already in memory after the open).
    auto upToDate = [&] {
        // Just opened: what probe() read of the schema is still what the file holds.
        if (schema_.valid) {
            if (schema_.userVersion != stamp) return false;
            return std::all_of(names.begin(), names.end(), [&](const std::string& n) {
                return std::find(schema_.names.begin(), schema_.names.end(), n) != schema_.names.end();
            });
        }
        int64_t found = -1;
        std::string sql = "SELECT (SELECT user_version FROM pragma_user_version), count(*) FROM sqlite_master "
                          "WHERE type IN ('table', 'index') AND name IN (";
        std::vector<Value> args;
        for (size_t i = 0; i < names.size(); ++i) {
            sql += i ? ", ?" : "?";
            args.emplace_back(names[i]);
        }
        sql += ")";
        bool sameStamp = false;
        if (!execute(sql, args, [&](const Row& row) {
                sameStamp = row.int64(0) == stamp;
                found = row.int64(1);
                return false;
            }))
            return false;
        return sameStamp && found == static_cast<int64_t>(names.size());
    };
    if (upToDate()) return true;
    return withTransaction([&] {
        for (const auto& t : tables) {
            if (!createTable(t.name, *t.schema)) return false;
        }
        // Part of the transaction: the stamp is in the file only with the tables it stands for.
        return execute("PRAGMA user_version = " + std::to_string(stamp));
    });
}

std::vector<std::string> Database::columnNames(const std::string& table) {
    std::vector<std::string> names;
    execute("PRAGMA table_info(" + quoteIdentifier(table) + ")", {}, [&](const Row& row) {
        names.push_back(row.text(1));
        return true;
    });
    return names;
}

void Database::setStatementObserver(StatementObserver observer) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<std::string> Database::queryPlan(const std::string& sql, const std::vector<Value>& args) {
    std::vector<std::string> plan;
    execute("EXPLAIN QUERY PLAN " + sql, args, [&](const Row& row) {
        plan.push_back(row.text(3));
        return true;
    });
    return plan;
}

}  // namespace store
