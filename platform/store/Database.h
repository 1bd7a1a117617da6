#pragma once
// One SQLite database: one connection, and one recursive mutex held for each statement and
// for the whole of a transaction, so another thread's statement never runs inside someone
// else's open transaction. Failures return false / empty and go to the logger; nothing
// throws. After close() every statement fails cleanly.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/Binding.h"
#include "store/Row.h"
#include "store/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

template <class T>
class Table;

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens the file, creating it when missing (its folder must exist). A file that cannot
    // be opened gives a closed database: the failure is logged and statements fail.
    static std::shared_ptr<Database> open(const std::string& path);
    // Opens an existing file for reading only (nothing is created or written; statements
    // that write fail). For a folder that cannot be written; a journal left by a crash is
    // still read when its files exist, and without one the file is read as it is.
    static std::shared_ptr<Database> openReadOnly(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    bool isOpen() const;
    bool isReadOnly() const { return readOnly_; }

    // "PRAGMA quick_check": Ok; Corrupt when the file is not a database or is malformed;
    // Unavailable when it could not be read at all (closed, no access, busy, I/O error, or
    // interrupted). Reads the whole file: on a large history that is a long wait, so it is
    // for a file SQLite already called damaged, or for a background thread.
    enum class Health { Ok, Corrupt, Unavailable };
    Health quickCheck();
    // What opening can afford: reads the schema (the names of the tables and indexes, and
    // the stamp createTables reads) and nothing of the tables themselves. The ends of each
    // table the schema names are read by probeTable at that table's first use, and those of
    // all of them before the first statement that writes (which fails when they are
    // damaged). Damage elsewhere is found by the statement that meets it (see
    // corruptionReported).
    Health probe();
    // The first and last rows of a table probe() found in the file (the pages a first page
    // and an insert reach), once per connection; later calls, and tables probe() did not
    // find (made since, so new), read nothing. Corrupt (and the corruption reported) when
    // they are damaged, or when damage was reported before: a table of this connection must
    // not be handed out then.
    Health probeTable(const std::string& name);
    // probeTable for every table probe() found that has not been probed yet.
    Health probeTables();
    // Stops a running quickCheck() from another thread, or the next one to start (it then
    // reports Unavailable); the check after that runs normally.
    void interruptCheck();
    // Set once any statement of this connection met SQLITE_CORRUPT or SQLITE_NOTADB (or by
    // reportCorruption); the owner checks the file before it hands the database out again.
    // Any thread, without the database's lock.
    bool corruptionReported() const { return corruption_.load() != 0; }
    // True when the report came with a failed full check, so another is not needed.
    bool corruptionConfirmed() const { return corruption_.load() == 2; }
    void reportCorruption(bool confirmed);
    void clearCorruptionReport() { corruption_.store(0); }
    // Waits for a running statement or transaction, then finalises and closes. Harmless
    // when already closed.
    void close();

    // Creates the table with its declared columns, key and indexes where absent; on an
    // existing table adds the declared columns it lacks. Never drops anything.
    bool createTable(const std::string& name, const Schema& schema);
    template <class T>
    bool createTable(const std::string& name) { return createTable(name, T::tableBinding()); }

    // A database's whole set of tables, created as createTable does, but once per set of
    // declarations: a stamp of the declarations (names, columns, keys, indexes) is written
    // into the file's header (SQLite's user_version) in the transaction that creates them,
    // and a later open that finds the same stamp, with every table and index still there,
    // runs no statement of its own. A file without the stamp (made before it existed) or with
    // another one (a schema since changed) gets the statements, which only add, and then the
    // stamp. True when every table is as declared.
    struct TableDeclaration {
        std::string name;
        const Schema* schema;
    };
    bool createTables(const std::vector<TableDeclaration>& tables);
    // The same with the stamp of `tables` already worked out (schemaStamp(tables)).
    bool createTables(const std::vector<TableDeclaration>& tables, int32_t stamp);
    // The stamp createTables writes for a set of declarations (never 0, which is SQLite's
    // value for a file that has none).
    static int32_t schemaStamp(const std::vector<TableDeclaration>& tables);

    // The handle through which a record's statements run; nullptr while closed.
    template <class T>
    std::shared_ptr<Table<T>> table(const std::string& name);

    // Runs `body` inside a transaction (a savepoint, so it nests). Commits when the body
    // returns true, rolls back when it returns false. True only when committed (or, when
    // nested, released into the enclosing transaction). The database's lock is held
    // throughout, so the body may read, change and store atomically; the body must not
    // wait for another thread that uses this database.
    bool withTransaction(const std::function<bool()>& body);

    // Runs one statement with bound values; `onRow` gets each result row and returns
    // false to stop early. False on any failure (logged). The layer's own statements and
    // tools use it; the app's code goes through tables, whose SQL comes from declarations.
    using RowHandler = std::function<bool(const Row&)>;
    bool execute(const std::string& sql, const std::vector<Value>& args = {},
                 const RowHandler& onRow = nullptr);
    // The same with the values bound by `bind` straight from where they live: it must bind
    // each of the statement's `count` parameters and return true (false fails the
    // statement before it runs). Run for every statement, so cheap enough to use per row.
    using Binder = std::function<bool(Params&)>;
    bool execute(const std::string& sql, int count, const Binder& bind, const RowHandler& onRow = nullptr);

    // The names of a table's columns, in table order (empty when the table is missing).
    std::vector<std::string> columnNames(const std::string& table);

    // Tools and tests: sees each statement's text and values just before it runs (under
    // the database's lock: it must not use this database). nullptr removes it.
    using StatementObserver = std::function<void(const std::string& sql, const std::vector<Value>& args)>;
    void setStatementObserver(StatementObserver observer);
    // SQLite's plan for a statement, one detail line per step ("SEARCH ... USING INDEX ...").
    std::vector<std::string> queryPlan(const std::string& sql, const std::vector<Value>& args = {});

private:
    explicit Database(std::string path, bool readOnly = false);
    struct CachedStatement {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    void logFailure(const char* what, const std::string& sql, int rc) const;
    bool run(const std::string& sql, int count, const Binder& bind, const RowHandler& onRow);
    void finalizeAll();

    const std::string path_;
    mutable std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, CachedStatement> cache_;
    int depth_ = 0;
    StatementObserver observer_;
    bool readOnly_ = false;
    // 0 none, 1 reported by a statement, 2 confirmed by a full check.
    std::atomic<int> corruption_{0};
    std::atomic<bool> interruptCheck_{false};
    // Tables probe() found whose ends probeTable has not read yet.
    std::vector<std::string> unprobed_;
    // What probe() read of the schema, for the createTables that follows it; forgotten as
    // soon as any statement runs, since that may change the schema.
    struct SchemaSnapshot {
        bool valid = false;
        int64_t userVersion = 0;
        std::vector<std::string> names;  // tables and indexes
    } schema_;
    void noteResult(int rc);
    Health probeEnds(const std::string& table);
    Health probeRemaining();
};

}  // namespace store
