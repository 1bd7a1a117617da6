#pragma once
// The current result row of a running select. Each read is one SQLite call (two for text
// and bytes, whose length comes with them) in the type the caller asks for; a NULL reads
// as 0, 0.0, no text or no bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace store {

class Row {
public:
    int64_t int64(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    // No value for NULL.
    std::optional<std::string> optionalText(int column) const;
    // The column's bytes, valid until the next read of this row; empty for NULL.
    std::string_view bytes(int column) const;
    bool isNull(int column) const;

private:
    friend class Database;
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
    sqlite3_stmt* stmt_;
};

}  // namespace store
