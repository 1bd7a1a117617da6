#pragma once
// XML property lists (the bundle's "plist" resources): dict, array, string, integer, real,
// true, false, date (as its text) and data (as its base64 text) read into JSON values.
// Binary property lists are not read.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Json.h"

namespace fnd {

class PropertyList {
public:
    // nullopt when the text is not a well-formed XML property list.
    static std::optional<Json> parse(std::string_view xml);
    // nullopt when the file is missing or unreadable.
    static std::optional<Json> readFile(const std::string& path);
    // A property list text of `value` (objects, arrays, strings, numbers and booleans).
    static std::string write(const Json& value);
};

}  // namespace fnd
