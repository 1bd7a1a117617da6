#pragma once
// The one rule for a file name that came from outside (a received file, a picture, a
// cached download): it must name a file inside whatever folder it is joined to, and the
// file system must be able to create it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// What one path component may hold on the file systems the app writes to.
inline constexpr size_t kMaxFileNameBytes = 255;

// The last path component of `name`, shortened to kMaxFileNameBytes: the stem is cut at a
// whole character (never inside a UTF-8 sequence) and the extension kept, when it has one
// of at most 16 bytes. nullopt when that component is "", "." or "..", or the name holds
// NUL.
std::optional<std::string> safeFileName(std::string_view name);

// `name` cut to at most `maxBytes`, at a whole character.
std::string cutAtWholeCharacter(std::string_view name, size_t maxBytes);

}  // namespace fnd
