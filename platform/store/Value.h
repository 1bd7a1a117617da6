#pragma once
// One SQLite value as the binding layer moves it between a record and a statement:
// NULL, a 64-bit integer, a double, UTF-8 text or bytes. Every value reaches SQLite as a
// bound parameter; none is ever written into SQL text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace store {

using Blob = std::vector<uint8_t>;

// The declared type of a column. Both integer kinds are declared INTEGER; the width is
// the width in which the value is read back into the record.
enum class ColumnType { Int32, Int64, Real, Text, Blob };

// The SQL type name a column is declared with.
const char* declaredTypeName(ColumnType type);

class Value {
public:
    using Storage = std::variant<std::monostate, int64_t, double, std::string, Blob>;

    Value() = default;
    Value(std::nullptr_t) {}
    // Integers, flags and enumerations all travel as 64-bit integers.
    template <class I>
        requires(std::is_integral_v<I> || std::is_enum_v<I>)
    Value(I v) : v_(static_cast<int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(float v) : v_(static_cast<double>(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) { if (v) v_ = std::string(v); }
    Value(const std::optional<std::string>& v) { if (v) v_ = *v; }
    Value(std::optional<std::string>&& v) { if (v) v_ = std::move(*v); }
    Value(Blob v) : v_(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isBlob() const { return std::holds_alternative<Blob>(v_); }

    // Lenient reads: NULL and other kinds give 0 / empty.
    int64_t asInt64() const;
    double asDouble() const;
    const std::string& text() const;   // empty text unless isText()
    const Blob& blob() const;          // empty bytes unless isBlob()

    std::string& mutableText() { return std::get<std::string>(v_); }
    Blob& mutableBlob() { return std::get<Blob>(v_); }
    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

}  // namespace store
