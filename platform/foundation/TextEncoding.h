#pragma once
// Character sets of texts from outside, by ICU's converters: a response's declared encoding,
// and the strict decoders for text files received from others. Every decoder refuses the whole
// text when one byte is not valid in its encoding, so a caller can try one after another.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// The IANA name of an encoding given by any of its names ("utf8", "latin1"); the converter's
// own name when IANA has none; empty when no converter knows the name.
std::string ianaEncodingName(const std::string& name);
// The bytes read in `encoding` (empty: UTF-8), as UTF-8; nullopt when the encoding is unknown
// or a byte is not valid in it.
std::optional<std::string> decodeText(const std::vector<uint8_t>& data, const std::string& encoding);

// Well-formed UTF-8 (no overlong forms, no surrogates) as UTF-16; a leading byte-order mark is dropped.
std::optional<std::u16string> decodeUtf8Strict(std::string_view bytes);
// GB 18030 as UTF-16, stopping at the first invalid or unmappable sequence.
std::optional<std::u16string> decodeGb18030Strict(std::string_view bytes);
// UTF-16 with a byte-order mark (either byte order); the mark is not part of the result.
std::optional<std::u16string> decodeUtf16WithBom(std::string_view bytes);

}  // namespace fnd
