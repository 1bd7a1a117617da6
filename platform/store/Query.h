#pragma once
// Column handles, conditions, orders and query options. A column handle only comes from a
// record's binding declaration, so every identifier in generated SQL is a declared name;
// every value in a condition is a bound parameter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

class Expr;
class Order;
class Schema;

class Column {
public:
    // An invalid handle (unknown column); statements that use it fail.
    Column() = default;

    const std::string& name() const { return name_; }
    ColumnType type() const { return type_; }
    bool valid() const { return owner_ != nullptr; }
    // The binding that declared the column, and the column's place in it.
    const Schema* owner() const { return owner_; }
    size_t index() const { return index_; }
    // The "any column" handle (`*`), for counting.
    bool isAny() const { return any_; }

    Expr operator==(const Value& v) const;
    Expr operator!=(const Value& v) const;
    Expr operator>(const Value& v) const;
    Expr operator<(const Value& v) const;
    Expr operator>=(const Value& v) const;
    Expr operator<=(const Value& v) const;
    Expr in(std::vector<Value> values) const;

    Order asc() const;
    Order desc() const;

    // The identifier as it appears in SQL ("name", quotes doubled).
    std::string quoted() const;

    static const Column& any();

private:
    friend class Schema;
    Column(std::string name, ColumnType type, const Schema* owner, size_t index)
        : name_(std::move(name)), type_(type), owner_(owner), index_(index) {}
    Expr compare(const char* op, const Value& v) const;

    std::string name_;
    ColumnType type_ = ColumnType::Int64;
    const Schema* owner_ = nullptr;
    size_t index_ = 0;
    bool any_ = false;
};

// A condition: SQL made from declared identifiers and `?` placeholders, with its values.
class Expr {
public:
    const std::string& sql() const { return sql_; }
    const std::vector<Value>& values() const { return values_; }
    // False when an invalid column took part; statements with it fail.
    bool valid() const { return valid_; }

    friend Expr operator&&(const Expr& a, const Expr& b) { return join(a, " AND ", b); }
    friend Expr operator||(const Expr& a, const Expr& b) { return join(a, " OR ", b); }

private:
    friend class Column;
    static Expr join(const Expr& a, const char* op, const Expr& b);
    std::string sql_;
    std::vector<Value> values_;
    bool valid_ = true;
};

class Order {
public:
    const Column& column() const { return column_; }
    bool descending() const { return descending_; }
private:
    friend class Column;
    Order(Column c, bool desc) : column_(std::move(c)), descending_(desc) {}
    Column column_;
    bool descending_ = false;
};

// Options of a select: condition, order, limit and offset.
class Query {
public:
    Query() = default;
    Query(Expr where) : where_(std::move(where)) {}

    Query& where(Expr e) { where_ = std::move(e); return *this; }
    Query& orderBy(std::vector<Order> orders) { orders_ = std::move(orders); return *this; }
    Query& limit(int64_t n) { limit_ = n; return *this; }
    Query& offset(int64_t n) { offset_ = n; return *this; }

    const std::optional<Expr>& condition() const { return where_; }
    const std::vector<Order>& orders() const { return orders_; }
    const std::optional<int64_t>& limitValue() const { return limit_; }
    const std::optional<int64_t>& offsetValue() const { return offset_; }

private:
    std::optional<Expr> where_;
    std::vector<Order> orders_;
    std::optional<int64_t> limit_;
    std::optional<int64_t> offset_;
};

// Quotes an identifier for SQL ("a""b").
std::string quoteIdentifier(const std::string& name);

}  // namespace store
