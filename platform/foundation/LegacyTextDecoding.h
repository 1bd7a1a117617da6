#pragma once
// Strict decoders for text files received from others: each answers the text as UTF-16
// only when every byte is valid in that encoding, so a caller can try one after another.
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Well-formed UTF-8 (no overlong forms, no surrogates); a leading byte-order mark is dropped.
std::optional<std::u16string> decodeUtf8Strict(std::string_view bytes);
// GB 18030 through ICU's converter, stopping at the first invalid or unmappable sequence.
std::optional<std::u16string> decodeGb18030Strict(std::string_view bytes);
// UTF-16 with a byte-order mark (either byte order); the mark is not part of the result.
std::optional<std::u16string> decodeUtf16WithBom(std::string_view bytes);

}  // namespace fnd
