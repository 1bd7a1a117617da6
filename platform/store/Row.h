#pragma once
// The current result row of a running select. Each read is one SQLite call (two for text
// and bytes, whose length comes with them) in the type the caller asks for; a NULL reads
// as 0, 0.0, no text or no bytes.
//
// Params: the values of a statement about to run, bound one by one straight from where
// they live (a record's getters), without a Value per column in between.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Value.h"

struct sqlite3_stmt;

namespace store {

class Params {
public:
    // Parameters count from 1. Each returns false when SQLite refuses the value. Text and
    // bytes passed as `stable` must stay unchanged until the statement has run (a
    // record's own field does); others are copied.
    bool null(int i);
    bool int64(int i, int64_t v);
    bool real(int i, double v);
    bool text(int i, std::string_view v, bool stable);
    bool blob(int i, std::string_view bytes, bool stable);

private:
    friend class Database;
    Params(sqlite3_stmt* stmt, std::vector<Value>* seen) : stmt_(stmt), seen_(seen) {}
    sqlite3_stmt* stmt_;
    // The values as the statement observer sees them; nullptr without an observer.
    std::vector<Value>* seen_;
};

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
