#include "foundation/FileName.h"

namespace fnd {

namespace {

// Longer "extensions" are part of the name (a sentence that happens to hold a dot).
constexpr size_t kMaxExtensionBytes = 16;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string cutAtWholeCharacter(std::string_view name, size_t maxBytes) {
    if (name.size() <= maxBytes) return std::string(name);
    size_t end = maxBytes;
    // Back off the continuation bytes of a sequence the cut would split, and its lead.
    while (end > 0 && isContinuation(static_cast<unsigned char>(name[end]))) --end;
    return std::string(name.substr(0, end));
}

std::optional<std::string> safeFileName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    if (last.size() <= kMaxFileNameBytes) return std::string(last);

    std::string_view stem = last, extension;
    const size_t dot = last.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0 && last.size() - dot <= kMaxExtensionBytes + 1) {
        stem = last.substr(0, dot);
        extension = last.substr(dot);
    }
    std::string out = cutAtWholeCharacter(stem, kMaxFileNameBytes - extension.size());
    out.append(extension);
    if (out.empty() || out == "." || out == "..") return std::nullopt;
    return out;
}

}  // namespace fnd
