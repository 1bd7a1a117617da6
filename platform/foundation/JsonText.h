#pragma once
// Writing a text as a JSON string without the JSON library's writer, for the request and
// frame writers that run once per request.
#include <string>
#include <string_view>

namespace fnd {

// Appends `s` as a JSON string, byte for byte what the JSON library writes for it (no
// \u escapes but for control characters). False, appending nothing, when `s` is not valid
// UTF-8: the library refuses or replaces such text, and the caller picks which.
bool appendJsonText(std::string& out, std::string_view s);

}  // namespace fnd
