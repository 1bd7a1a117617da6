/*
 * Builds the SQL text of updates, deletes, selects and counts for Table, appending each bound
 * value to `args` in the order its placeholder appears so the values stay aligned with the `?`
 * marks. Conditions arrive already built; usable and foreignColumn only check, log and answer.
 */
#include "foundation/Logger.h"
#include "store/Table.h"

namespace store::sql {

namespace {
// WHERE values go after any already in args, which holds the SET values in an update.
void appendWhere(std::string& s, const std::optional<Expr>& where, std::vector<Value>& args) {
    if (!where) return;
    s += " WHERE ";
    s += where->sql();
    args.insert(args.end(), where->values().begin(), where->values().end());
}
}  // namespace

std::string update(const std::string& table, const std::vector<Column>& columns,
                   const std::optional<Expr>& where, std::vector<Value>& args) {
    // The SET placeholders take values the caller put into args before this call, one per column,
    // ahead of the WHERE values.
    std::string s = "UPDATE " + quoteIdentifier(table) + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) s += ", ";
        s += columns[i].quoted();
        s += " = ?";
    }
    appendWhere(s, where, args);
    return s;
}

std::string remove(const std::string& table, const std::optional<Expr>& where, std::vector<Value>& args) {
    std::string s = "DELETE FROM " + quoteIdentifier(table);
    appendWhere(s, where, args);
    return s;
}

std::string select(const std::string& table, const Schema& schema, const Query& query,
                   std::vector<Value>& args) {
    std::string s;
    s.reserve(64 + schema.columnList().size());
    s += "SELECT ";
    s += schema.columnList();
    s += " FROM ";
    s += quoteIdentifier(table);
    appendWhere(s, query.condition(), args);
    const auto& orders = query.orders();
    for (size_t i = 0; i < orders.size(); ++i) {
        s += i ? ", " : " ORDER BY ";
        s += orders[i].column().quoted();
        s += orders[i].descending() ? " DESC" : " ASC";
    }
    // With only an offset, LIMIT gets -1, which SQLite reads as no limit, since OFFSET needs a
    // LIMIT: offset 20 alone gives LIMIT ? OFFSET ? bound to -1 and 20.
    if (query.limitValue() || query.offsetValue()) {
        s += " LIMIT ?";
        args.emplace_back(query.limitValue().value_or(-1));
        if (query.offsetValue()) {
            s += " OFFSET ?";
            args.emplace_back(*query.offsetValue());
        }
    }
    return s;
}

std::string count(const std::string& table, const std::optional<Expr>& where, std::vector<Value>& args) {
    std::string s = "SELECT COUNT(*) FROM " + quoteIdentifier(table);
    appendWhere(s, where, args);
    return s;
}

bool usable(const std::string& table, const std::optional<Expr>& where, const std::vector<Order>& orders) {
    bool ok = !where || where->valid();
    // An order fails on an unknown column or the any-handle, as the condition does.
    for (const auto& o : orders) ok = ok && o.column().valid() && !o.column().isAny();
    if (!ok) KLLogError("[store] a statement on %s uses an undeclared column", table.c_str());
    return ok;
}

bool foreignColumn(const std::string& table, const Column& column) {
    // Always false, so a caller can return its result directly.
    KLLogError("[store] column %s is not declared by the record of %s", column.name().c_str(), table.c_str());
    return false;
}

}  // namespace store::sql
