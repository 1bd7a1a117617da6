#pragma once
// A record class's table declaration, made once per class and then only read:
// ordered columns {name, type, getter, setter}, the key (none, one column, or the named
// multi-column constraint) and the indexes (table name + suffix). Rows are written from
// the record's own getters and read back through its own setters. The property's type
// must match the column's declared kind (integers, flags and enumerations in integer
// columns, floating point in real ones, text in text ones, JSON in blobs), so a row is
// read straight from SQLite in the declared type into the property.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/Query.h"
#include "store/Row.h"
#include "store/Value.h"

namespace store {

// The untyped half of a binding: what creating the table needs.
class Schema {
public:
    enum class KeyKind { None, Column, Constraint };
    struct Index {
        std::string suffix;
        std::vector<std::string> columns;
        std::vector<bool> descending;  // per column
    };

    Schema() = default;
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    const std::vector<Column>& columns() const { return columns_; }
    // The handle of a declared column; an invalid handle (and a log entry) for any other name.
    const Column& column(std::string_view name) const;
    // nullptr when no column has that name.
    const Column* find(std::string_view name) const;

    KeyKind keyKind() const { return keyKind_; }
    const std::vector<std::string>& keyColumns() const { return keyColumns_; }
    const std::string& constraintName() const { return constraintName_; }
    const std::vector<Index>& indexes() const { return indexes_; }

    // The CREATE TABLE statement (IF NOT EXISTS) for a table of this binding.
    std::string createTableSql(const std::string& table) const;
    // The CREATE INDEX statements (IF NOT EXISTS), in declaration order.
    std::vector<std::string> createIndexSql(const std::string& table) const;
    // Every column, quoted and comma-joined, in binding order.
    const std::string& columnList() const { return columnList_; }
    // The whole-row INSERT (or INSERT OR REPLACE) for a table of this binding, built once
    // per table name.
    const std::string& insertSql(const std::string& table, bool orReplace) const;
    // False when the declaration itself is broken (duplicate or unknown names).
    bool valid() const { return valid_; }

protected:
    const Column& addColumn(std::string name, ColumnType type);
    void setColumnKey(std::string column);
    void setConstraintKey(std::string constraintName, std::vector<std::string> columns);
    void addIndexColumn(std::string suffix, std::string column, bool descending);

private:
    std::vector<Column> columns_;
    std::string columnList_;
    KeyKind keyKind_ = KeyKind::None;
    std::vector<std::string> keyColumns_;
    std::string constraintName_;
    std::vector<Index> indexes_;
    bool valid_ = true;

    struct InsertTexts {
        std::string table;
        std::string insert;
        std::string insertOrReplace;
    };
    mutable std::mutex insertMutex_;
    mutable std::vector<std::unique_ptr<InsertTexts>> insertTexts_;
};

namespace detail {

// Only dictionaries and arrays are archived; anything else is stored as NULL.
Value archiveJson(const nlohmann::json& v);
// The archived bytes of a dictionary or array.
std::string archivedJsonText(const nlohmann::json& v);
// Empty or unreadable bytes give a null JSON value (nil).
nlohmann::json unarchiveJson(std::string_view bytes);

template <class V>
constexpr bool fitsColumn(ColumnType type) {
    switch (type) {
        case ColumnType::Int32:
        case ColumnType::Int64: return std::is_integral_v<V> || std::is_enum_v<V>;
        case ColumnType::Real: return std::is_floating_point_v<V>;
        case ColumnType::Text:
            return std::is_same_v<V, std::string> || std::is_same_v<V, std::optional<std::string>>;
        case ColumnType::Blob: return std::is_same_v<V, nlohmann::json>;
    }
    return false;
}

template <class V>
Value toValue(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        return Value(static_cast<int64_t>(v ? 1 : 0));
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return Value(static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
        return Value(static_cast<double>(v));
    } else if constexpr (std::is_same_v<V, std::optional<std::string>> || std::is_same_v<V, std::string>) {
        return Value(v);
    } else {
        static_assert(std::is_same_v<V, nlohmann::json>, "unsupported column property type");
        return archiveJson(v);
    }
}

// The column read in the property's type, which matches the declared type (see
// fitsColumn), so it is the declared type's read.
template <class V>
V fromRow(const Row& row, int column) {
    if constexpr (std::is_same_v<V, bool>) {
        return row.int64(column) != 0;
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<V>(row.int64(column));
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<V>(row.real(column));
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
        return row.optionalText(column);
    } else if constexpr (std::is_same_v<V, std::string>) {
        return row.text(column);
    } else {
        static_assert(std::is_same_v<V, nlohmann::json>, "unsupported column property type");
        return unarchiveJson(row.bytes(column));
    }
}

// Binds the column's value as toValue would make it, without making it: texts of
// `stable` properties (getters that return a reference into the record) are not copied.
template <class V>
bool bindColumn(Params& p, int i, const V& v, bool stable) {
    if constexpr (std::is_same_v<V, bool>) {
        return p.int64(i, v ? 1 : 0);
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return p.int64(i, static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
        return p.real(i, static_cast<double>(v));
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
        return v ? p.text(i, *v, stable) : p.null(i);
    } else if constexpr (std::is_same_v<V, std::string>) {
        return p.text(i, v, stable);
    } else {
        static_assert(std::is_same_v<V, nlohmann::json>, "unsupported column property type");
        if (!v.is_object() && !v.is_array()) return p.null(i);
        return p.blob(i, archivedJsonText(v), false);
    }
}

}  // namespace detail

template <class T>
class Binding : public Schema {
public:
    // Declares columns in binding order. `get` is a member function pointer or a callable
    // taking `const T&`; `set` a member function pointer or a callable taking `(T&, V)`.
    // The property type V is the setter's argument type as the getter returns it.
    template <class G, class S> Binding& int32(std::string name, G get, S set) {
        return add<ColumnType::Int32>(std::move(name), std::move(get), std::move(set));
    }
    template <class G, class S> Binding& int64(std::string name, G get, S set) {
        return add<ColumnType::Int64>(std::move(name), std::move(get), std::move(set));
    }
    template <class G, class S> Binding& real(std::string name, G get, S set) {
        return add<ColumnType::Real>(std::move(name), std::move(get), std::move(set));
    }
    template <class G, class S> Binding& text(std::string name, G get, S set) {
        return add<ColumnType::Text>(std::move(name), std::move(get), std::move(set));
    }
    // A JSON dictionary or array archived as a BLOB.
    template <class G, class S> Binding& blob(std::string name, G get, S set) {
        return add<ColumnType::Blob>(std::move(name), std::move(get), std::move(set));
    }

    // A column primary key (no order, no auto-increment, no conflict clause).
    Binding& primaryKey(std::string column) { setColumnKey(std::move(column)); return *this; }
    // The named table constraint "MUTIPRIMARY" over the columns, in order.
    Binding& multiPrimaryKey(std::vector<std::string> columns) {
        setConstraintKey("MUTIPRIMARY", std::move(columns));
        return *this;
    }
    // Columns declared under the same suffix form one index named table name + suffix.
    Binding& index(std::string suffix, std::string column) {
        addIndexColumn(std::move(suffix), std::move(column), false);
        return *this;
    }
    // An index column kept in descending order, for a query that orders by it descending
    // and must keep equal keys in the order they were stored.
    Binding& indexDescending(std::string suffix, std::string column) {
        addIndexColumn(std::move(suffix), std::move(column), true);
        return *this;
    }

    Value get(const T& obj, size_t index) const { return accessors_[index]->get(obj); }
    // Binds every column's value, in binding order, to parameters 1...n.
    bool bindAll(const T& obj, Params& params) const {
        for (size_t i = 0; i < accessors_.size(); ++i) {
            if (!accessors_[i]->bind(obj, params, static_cast<int>(i + 1))) return false;
        }
        return true;
    }
    // Fills every property from the row, whose columns are in binding order.
    void read(T& obj, const Row& row) const {
        for (size_t i = 0; i < accessors_.size(); ++i) accessors_[i]->read(obj, row, static_cast<int>(i));
    }

private:
    struct Accessor {
        virtual ~Accessor() = default;
        virtual Value get(const T& obj) const = 0;
        virtual void read(T& obj, const Row& row, int column) const = 0;
        virtual bool bind(const T& obj, Params& params, int parameter) const = 0;
    };

    template <class G, class S, class V>
    struct TypedAccessor final : Accessor {
        TypedAccessor(G g, S s) : getter(std::move(g)), setter(std::move(s)) {}
        Value get(const T& o) const override { return detail::toValue<V>(std::invoke(getter, o)); }
        void read(T& o, const Row& row, int column) const override {
            std::invoke(setter, o, detail::fromRow<V>(row, column));
        }
        bool bind(const T& o, Params& params, int parameter) const override {
            // A getter that returns a reference reads the record's own field, which stays
            // put while the statement runs; a value it returns is gone after this call.
            constexpr bool stable = std::is_reference_v<std::invoke_result_t<const G&, const T&>>;
            return detail::bindColumn<V>(params, parameter, std::invoke(getter, o), stable);
        }
        G getter;
        S setter;
    };

    template <ColumnType Type, class G, class S>
    Binding& add(std::string name, G get, S set) {
        using Raw = std::remove_cvref_t<std::invoke_result_t<G&, const T&>>;
        static_assert(detail::fitsColumn<Raw>(Type), "the property's type does not fit the column's declared type");
        addColumn(std::move(name), Type);
        accessors_.push_back(std::make_unique<TypedAccessor<G, S, Raw>>(std::move(get), std::move(set)));
        return *this;
    }

    std::vector<std::unique_ptr<Accessor>> accessors_;
};

}  // namespace store

// Defines `Class::Columns::name()`: the handle of the declared column of that name.
#define STORE_DEFINE_COLUMN(Class, name)                                          \
    const ::store::Column& Class::Columns::name() {                               \
        static const ::store::Column& column = Class::tableBinding().column(#name); \
        return column;                                                            \
    }
// Defines `Class::Columns::all()`, `any()` and `named(name)`.
#define STORE_DEFINE_COLUMN_LOOKUPS(Class)                                                             \
    const std::vector<::store::Column>& Class::Columns::all() { return Class::tableBinding().columns(); } \
    const ::store::Column& Class::Columns::any() { return ::store::Column::any(); }                   \
    const ::store::Column* Class::Columns::named(std::string_view n) { return Class::tableBinding().find(n); }
