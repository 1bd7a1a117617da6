/*
 * Turns record declarations into SQL text and converts stored values. Value's accessors read one
 * alternative of the variant and answer a neutral 0, 0.0 or empty value for any other. Column
 * handles build conditions as quoted identifiers with `?` placeholders, keeping the bound values
 * in placeholder order. Schema collects columns, a key and indexes; a bad declaration clears
 * valid_, and createTableSql then logs and returns empty text instead of SQL. Insert texts are
 * built once per table name and kept for later calls.
 */
#include <algorithm>

#include "foundation/Logger.h"
#include "store/Binding.h"
#include "store/Query.h"

namespace store {

// Int32 and Int64 both map to INTEGER; the return after the switch covers a value outside the
// enum.
const char* declaredTypeName(ColumnType type) {
    switch (type) {
        case ColumnType::Int32:
        case ColumnType::Int64: return "INTEGER";
        case ColumnType::Real: return "REAL";
        case ColumnType::Text: return "TEXT";
        case ColumnType::Blob: return "BLOB";
    }
    return "BLOB";
}

// ---- Value

int64_t Value::asInt64() const {
    if (auto p = std::get_if<int64_t>(&v_)) return *p;
    if (auto d = std::get_if<double>(&v_)) {
        // Never cast a NaN or an out-of-range double straight to an integer.
        if (!(*d == *d)) return 0;
        // 9223372036854775807.0 rounds to 2^63, one past INT64_MAX, so values at or beyond either
        // bound are clamped instead of cast, which would be undefined.
        if (*d >= 9223372036854775807.0) return INT64_MAX;
        if (*d <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<int64_t>(*d);
    }
    return 0;
}

double Value::asDouble() const {
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto p = std::get_if<int64_t>(&v_)) return static_cast<double>(*p);
    return 0.0;
}

const std::string& Value::text() const {
    // Returning a reference to a function-local static gives a mismatched read a lasting empty
    // object instead of a temporary.
    static const std::string empty;
    auto p = std::get_if<std::string>(&v_);
    return p ? *p : empty;
}

const Blob& Value::blob() const {
    static const Blob empty;
    auto p = std::get_if<Blob>(&v_);
    return p ? *p : empty;
}

namespace detail {

std::string archivedJsonText(const nlohmann::json& v) {
    // Indent -1 gives compact text; the replace handler substitutes invalid UTF-8 rather than
    // throwing.
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Value archiveJson(const nlohmann::json& v) {
    // Only objects and arrays are archived; scalars and null become a default Value.
    if (!v.is_object() && !v.is_array()) return Value();
    std::string text = archivedJsonText(v);
    return Value(Blob(text.begin(), text.end()));
}

nlohmann::json unarchiveJson(std::string_view view) {
    if (view.empty()) return nullptr;
    // With exceptions off, bad text parses to a discarded value instead of throwing; anything but
    // an object or array reads back as JSON null, matching what archiveJson stores.
    auto parsed = nlohmann::json::parse(view.begin(), view.end(), nullptr, false);
    if (parsed.is_discarded() || (!parsed.is_object() && !parsed.is_array())) return nullptr;
    return parsed;
}

}  // namespace detail

// ---- Column / Expr

std::string quoteIdentifier(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string Column::quoted() const {
    if (any_) return "*";
    return quoteIdentifier(name_);
}

const Column& Column::any() {
    // Built once; any_ makes quoted() give `*`, and the null owner keeps valid() false.
    static const Column c = [] {
        Column a;
        a.any_ = true;
        a.name_ = "*";
        a.owner_ = nullptr;
        return a;
    }();
    return c;
}

Expr Column::compare(const char* op, const Value& v) const {
    Expr e;
    // The text is still built for an unknown column or the any-handle; the false flag makes
    // usable() reject the statement later.
    e.valid_ = valid() && !any_;
    e.sql_ = quoted();
    e.sql_ += op;
    e.sql_ += '?';
    e.values_.push_back(v);
    return e;
}

Expr Column::operator==(const Value& v) const { return compare(" = ", v); }
Expr Column::operator!=(const Value& v) const { return compare(" != ", v); }
Expr Column::operator>(const Value& v) const { return compare(" > ", v); }
Expr Column::operator<(const Value& v) const { return compare(" < ", v); }
Expr Column::operator>=(const Value& v) const { return compare(" >= ", v); }
Expr Column::operator<=(const Value& v) const { return compare(" <= ", v); }

Expr Column::in(std::vector<Value> values) const {
    Expr e;
    e.valid_ = valid() && !any_;
    e.sql_ = quoted() + " IN (";
    // Three values give "name" IN (?,?,?), and the values move in the same order.
    for (size_t i = 0; i < values.size(); ++i) e.sql_ += i ? ",?" : "?";
    e.sql_ += ')';
    e.values_ = std::move(values);
    return e;
}

Order Column::asc() const { return Order(*this, false); }
Order Column::desc() const { return Order(*this, true); }

Expr Expr::join(const Expr& a, const char* op, const Expr& b) {
    Expr e;
    e.valid_ = a.valid_ && b.valid_;
    // "x" = ? AND-ed with "y" > ? gives ("x" = ?) AND ("y" > ?), with a's values before b's, so
    // nested AND and OR keep their grouping and placeholders stay aligned.
    e.sql_.reserve(a.sql_.size() + b.sql_.size() + 10);
    e.sql_ += '(';
    e.sql_ += a.sql_;
    e.sql_ += ')';
    e.sql_ += op;
    e.sql_ += '(';
    e.sql_ += b.sql_;
    e.sql_ += ')';
    e.values_.reserve(a.values_.size() + b.values_.size());
    e.values_.insert(e.values_.end(), a.values_.begin(), a.values_.end());
    e.values_.insert(e.values_.end(), b.values_.begin(), b.values_.end());
    return e;
}

// ---- Schema

namespace {
bool sameName(std::string_view a, std::string_view b) {
    // SQLite compares identifiers without regard to ASCII case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}
}  // namespace

const Column* Schema::find(std::string_view name) const {
    // Exact-case match, unlike the case-folding duplicate check in addColumn.
    for (const auto& c : columns_)
        if (c.name() == name) return &c;
    return nullptr;
}

const Column& Schema::column(std::string_view name) const {
    if (auto c = find(name)) return *c;
    KLLogError("[store] no column named %.*s is declared", int(name.size()), name.data());
    // An unknown name gets a shared default handle with no owner, so conditions and writes using
    // it fail later.
    static const Column invalid;
    return invalid;
}

const Column& Schema::addColumn(std::string name, ColumnType type) {
    for (const auto& c : columns_) {
        // A name repeating an earlier one apart from ASCII case, or an empty name, breaks the
        // declaration, yet the column is still appended, so columnList_ and column indexes keep
        // declaration order.
        if (sameName(c.name(), name)) valid_ = false;
    }
    if (name.empty()) valid_ = false;
    if (!columnList_.empty()) columnList_ += ',';
    columnList_ += quoteIdentifier(name);
    columns_.push_back(Column(std::move(name), type, this, columns_.size()));
    return columns_.back();
}

void Schema::setColumnKey(std::string column) {
    // A second key of either kind breaks the declaration; the last call's key is the one stored.
    if (keyKind_ != KeyKind::None) valid_ = false;
    keyKind_ = KeyKind::Column;
    keyColumns_ = {std::move(column)};
}

void Schema::setConstraintKey(std::string constraintName, std::vector<std::string> columns) {
    if (keyKind_ != KeyKind::None || columns.empty()) valid_ = false;
    keyKind_ = KeyKind::Constraint;
    constraintName_ = std::move(constraintName);
    keyColumns_ = std::move(columns);
}

void Schema::addIndexColumn(std::string suffix, std::string column, bool descending) {
    // Calls with the same suffix add columns to one index in call order; a new suffix starts a new
    // index.
    for (auto& i : indexes_) {
        if (i.suffix == suffix) {
            i.columns.push_back(std::move(column));
            i.descending.push_back(descending);
            return;
        }
    }
    indexes_.push_back(Index{std::move(suffix), {std::move(column)}, {descending}});
}

std::string Schema::createTableSql(const std::string& table) const {
    auto declared = [this](const std::string& n) { return find(n) != nullptr; };
    // Every key and index column must name a declared column exactly; any miss gives empty text.
    bool ok = valid_ && !columns_.empty();
    for (const auto& k : keyColumns_) ok = ok && declared(k);
    for (const auto& i : indexes_)
        for (const auto& c : i.columns) ok = ok && declared(c);
    if (!ok) {
        KLLogError("[store] the declaration of table %s is broken", table.c_str());
        return {};
    }
    std::string s = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(table) + "(";
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) s += ", ";
        s += quoteIdentifier(columns_[i].name());
        s += ' ';
        s += declaredTypeName(columns_[i].type());
        // A column key is written inline: columns id and t with key id give "id" INTEGER PRIMARY
        // KEY, "t" TEXT.
        if (keyKind_ == KeyKind::Column && columns_[i].name() == keyColumns_.front()) s += " PRIMARY KEY";
    }
    if (keyKind_ == KeyKind::Constraint) {
        // Key pk over a and b appends , CONSTRAINT "pk" PRIMARY KEY("a", "b").
        s += ", CONSTRAINT " + quoteIdentifier(constraintName_) + " PRIMARY KEY(";
        for (size_t i = 0; i < keyColumns_.size(); ++i) {
            if (i) s += ", ";
            s += quoteIdentifier(keyColumns_[i]);
        }
        s += ')';
    }
    s += ')';
    return s;
}

const std::string& Schema::insertSql(const std::string& table, bool orReplace) const {
    // Guards the per-table cache for callers on several threads; each entry is held by unique_ptr,
    // so references returned earlier stay valid when the vector grows.
    std::lock_guard<std::mutex> lock(insertMutex_);
    for (const auto& t : insertTexts_) {
        if (t->table == table) return orReplace ? t->insertOrReplace : t->insert;
    }
    auto texts = std::make_unique<InsertTexts>();
    texts->table = table;
    std::string values = " VALUES(";
    // Three columns on table t give INSERT INTO "t"("a","b","c") VALUES(?,?,?), placeholders in
    // declaration order.
    for (size_t i = 0; i < columns_.size(); ++i) values += i ? ",?" : "?";
    values += ')';
    const std::string target = quoteIdentifier(table) + "(" + columnList_ + ")";
    texts->insert = "INSERT INTO " + target + values;
    texts->insertOrReplace = "INSERT OR REPLACE INTO " + target + values;
    insertTexts_.push_back(std::move(texts));
    const auto& t = *insertTexts_.back();
    return orReplace ? t.insertOrReplace : t.insert;
}

std::vector<std::string> Schema::createIndexSql(const std::string& table) const {
    std::vector<std::string> out;
    for (const auto& i : indexes_) {
        // The index is named table plus suffix: table t with suffix _byTime gives "t_byTime".
        std::string s = "CREATE INDEX IF NOT EXISTS " + quoteIdentifier(table + i.suffix) + " ON " +
                        quoteIdentifier(table) + "(";
        for (size_t k = 0; k < i.columns.size(); ++k) {
            if (k) s += ", ";
            s += quoteIdentifier(i.columns[k]);
            if (i.descending[k]) s += " DESC";
        }
        s += ')';
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace store
