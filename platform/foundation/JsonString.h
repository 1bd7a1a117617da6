#pragma once
// The body of a JSON string read straight, for the readers that take texts of a known shape
// without building a JSON value (the link's reply frames, the channel's replies).
#include <string>
#include <string_view>

namespace fnd {

// Reads the string whose body starts at text[pos] (just past its opening quote) into `out`,
// unescaping the two-character escapes. True with `pos` just past the closing quote. False
// (with `out` and `pos` in any state) for a string that ends too soon, holds a control
// character or a \u escape, or is not valid UTF-8: the JSON library reads those, so that a
// reader falling back to it gives the same result either way.
bool readPlainJsonString(std::string_view text, size_t& pos, std::string& out);

// The same from `p` up to `end`, for the JSON reader: `s` is the string, a view of the input
// when it holds no escape, else of `buffer` (valid until the buffer is used again); `p`
// ends just past the closing quote. False in the same cases.
bool scanJsonString(const char*& p, const char* end, std::string_view& s, std::string& buffer);

}  // namespace fnd
