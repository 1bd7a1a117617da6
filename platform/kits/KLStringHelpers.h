#pragma once
// The base kit's text helpers.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Json.h"

// MD5 of the UTF-8 bytes as 32 lower-case hex characters (fixed forever: message ids and
// stored file names are made from it).
std::string kl_hash(std::string_view text);
// The text parsed as JSON when it is a dictionary or an array; nullopt otherwise.
std::optional<fnd::Json> kl_JSONObject(std::string_view text);
// Compact JSON text of the value (invalid UTF-8 replaced; never throws).
std::string kl_JSONString(const fnd::Json& v);
