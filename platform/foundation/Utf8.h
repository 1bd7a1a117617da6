#pragma once
// A strict UTF-8 check (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF),
// for the writers and readers that must refuse what the JSON library would refuse.
#include <string_view>

namespace fnd {

bool isValidUtf8(std::string_view s);

}  // namespace fnd
