#pragma once
// Character sets of texts from outside (a response's declared encoding), by ICU's converters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fnd {

// The IANA name of an encoding given by any of its names ("utf8", "latin1"); the converter's
// own name when IANA has none; empty when no converter knows the name.
std::string ianaEncodingName(const std::string& name);
// The bytes read in `encoding` (empty: UTF-8), as UTF-8; nullopt when the encoding is unknown
// or a byte is not valid in it.
std::optional<std::string> decodeText(const std::vector<uint8_t>& data, const std::string& encoding);

}  // namespace fnd
