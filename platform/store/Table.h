#pragma once
// The statements of one record class on one table. A record class T declares
// `static const store::Binding<T>& tableBinding();`.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/Binding.h"
#include "store/Database.h"
#include "store/Query.h"

namespace store {

namespace sql {
// SQL text from declared identifiers only; values are appended to `args` in order.
std::string update(const std::string& table, const std::vector<Column>& columns,
                   const std::optional<Expr>& where, std::vector<Value>& args);
std::string remove(const std::string& table, const std::optional<Expr>& where, std::vector<Value>& args);
std::string select(const std::string& table, const Schema& schema, const Query& query,
                   std::vector<Value>& args);
std::string count(const std::string& table, const std::optional<Expr>& where, std::vector<Value>& args);
// Whether the condition and orders can be run (invalid columns log and fail).
bool usable(const std::string& table, const std::optional<Expr>& where, const std::vector<Order>& orders = {});
// Logs a column of another record's binding used in a write; returns false.
bool foreignColumn(const std::string& table, const Column& column);
}  // namespace sql

template <class T>
class Table {
public:
    using Ptr = std::shared_ptr<T>;
    using List = std::vector<Ptr>;

    Table(std::shared_ptr<Database> db, std::string name) : db_(std::move(db)), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::shared_ptr<Database>& database() const { return db_; }

    // Plain insert: a stored key makes it fail and leaves the stored row.
    bool insert(const T& obj) { return write(obj, false); }
    // A list in one transaction: all rows or none. A null element fails the list.
    bool insert(const List& objs) { return writeAll(objs, false); }
    // Inserts, or replaces every column of the row with the same key.
    bool insertOrReplace(const T& obj) { return write(obj, true); }
    bool insertOrReplace(const List& objs) { return writeAll(objs, true); }

    // Writes the named columns with the values the carrier's getters return, on the
    // matching rows (every row without a condition). No match is a success.
    bool update(const std::vector<Column>& columns, const T& carrier,
                const std::optional<Expr>& where = std::nullopt) {
        const auto& b = T::tableBinding();
        std::vector<Value> args;
        args.reserve(columns.size());
        for (const auto& c : columns) {
            if (c.owner() != &b || c.index() >= b.columns().size())
                return sql::foreignColumn(name_, c);
            args.push_back(b.get(carrier, c.index()));
        }
        if (columns.empty() || !sql::usable(name_, where)) return false;
        std::string text = sql::update(name_, columns, where, args);
        return db_->execute(text, args);
    }

    // Deletes the matching rows (every row without a condition).
    bool remove(const std::optional<Expr>& where = std::nullopt) {
        if (!sql::usable(name_, where)) return false;
        std::vector<Value> args;
        std::string text = sql::remove(name_, where, args);
        return db_->execute(text, args);
    }

    // Whole rows into new records; nullopt when the statement fails.
    std::optional<List> select(const Query& query = Query()) {
        if (!sql::usable(name_, query.condition(), query.orders())) return std::nullopt;
        const auto& b = T::tableBinding();
        std::vector<Value> args;
        std::string text = sql::select(name_, b, query, args);
        List out;
        if (query.limitValue() && *query.limitValue() > 0 && *query.limitValue() <= 1000)
            out.reserve(static_cast<size_t>(*query.limitValue()));
        bool ok = db_->execute(text, args, [&](const Row& row) {
            auto obj = std::make_shared<T>();
            b.read(*obj, row);
            out.push_back(std::move(obj));
            return true;
        });
        if (!ok) return std::nullopt;
        return out;
    }

    // The first row of the query (its limit becomes 1), or nullptr.
    Ptr selectFirst(Query query = Query()) {
        query.limit(1);
        auto rows = select(query);
        if (!rows || rows->empty()) return nullptr;
        return rows->front();
    }

    // Number of matching rows; nullopt when the statement fails.
    std::optional<int64_t> count(const std::optional<Expr>& where = std::nullopt) {
        if (!sql::usable(name_, where)) return std::nullopt;
        std::vector<Value> args;
        std::string text = sql::count(name_, where, args);
        std::optional<int64_t> n;
        bool ok = db_->execute(text, args, [&](const Row& row) { n = row.int64(0); return false; });
        if (!ok) return std::nullopt;
        return n.value_or(0);
    }

private:
    bool write(const T& obj, bool orReplace) {
        const auto& b = T::tableBinding();
        return db_->execute(b.insertSql(name_, orReplace), static_cast<int>(b.columns().size()),
                            [&](Params& p) { return b.bindAll(obj, p); });
    }

    bool writeAll(const List& objs, bool orReplace) {
        return db_->withTransaction([&] {
            for (const auto& o : objs) {
                if (!o || !write(*o, orReplace)) return false;
            }
            return true;
        });
    }

    std::shared_ptr<Database> db_;
    std::string name_;
};

template <class T>
std::shared_ptr<Table<T>> Database::table(const std::string& name) {
    if (!isOpen()) return nullptr;
    return std::make_shared<Table<T>>(shared_from_this(), name);
}

}  // namespace store
