#pragma once
// The secret scrubber's values and helpers (scrubSecrets itself is declared in Logger.h).
//
// Besides secrets found by their key, the scrubber masks a few known values wherever
// they appear, whatever surrounds them: a session id inside a user agent or a URL path
// has no key to find it by.
#include <cstddef>
#include <string>
#include <string_view>

namespace fnd {

enum class ScrubbedValue {
    SessionId,   // the signed-in session's id
    IssuedCode,  // the last verification code issued to the user
};

// Registers the value to mask (empty forgets it). Values shorter than four characters are
// not registered: masking them everywhere would mangle ordinary numbers and words.
// Thread-safe; the account manager calls it at sign-in and sign-out.
void setScrubbedValue(ScrubbedValue which, std::string value);

// The text scrubbed, then cut to at most `maxBytes` bytes on a UTF-8 character boundary,
// for logging untrusted input that may be large.
std::string scrubbedExcerpt(std::string_view text, size_t maxBytes);

}  // namespace fnd
