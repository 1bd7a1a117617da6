#pragma once
// User defaults: a JSON file in the home's Library/ ("Preferences/defaults.json"),
// a registration domain, typed values, removal, a snapshot and synchronise.
// Safe from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace fnd {

class UserDefaults {
public:
    static UserDefaults& standard();

    void registerDefaults(const Json& values);
    void clearRegisteredDefaults();  // tests

    void setBool(const std::string& key, bool v);
    void setInteger(const std::string& key, int64_t v);
    void setDouble(const std::string& key, double v);
    void setString(const std::string& key, const std::string& v);
    void setData(const std::string& key, const std::vector<uint8_t>& v);
    void setObject(const std::string& key, const Json& v);  // any JSON value; null removes
    void remove(const std::string& key);

    bool boolForKey(const std::string& key) const;            // false when absent
    int64_t integerForKey(const std::string& key) const;      // 0 when absent
    double doubleForKey(const std::string& key) const;        // 0 when absent
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;
    std::optional<Json> objectForKey(const std::string& key) const;

    // Every key with its value (registered defaults included, set values win).
    Json dictionaryRepresentation() const;
    // Writes what a failed write left unsaved; true when the file holds every value. Each
    // change is written as it is made, and a set to the value already held writes nothing.
    bool synchronize();
    // Re-reads the file of the current home (tests call it after AppHome::setRoot; a
    // change of home is also noticed on the next access).
    void reload();
    std::string filePath() const;

private:
    UserDefaults();
    struct Impl;
    Impl* impl_;
};

}  // namespace fnd
