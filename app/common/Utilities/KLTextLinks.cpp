/*
 * Finds the words by a byte search in the UTF-8 string, then turns the byte offsets of their start
 * and end into the indices utf16Index gives, which is what the attribute range is measured in.
 */
#include "KLTextLinks.h"

void KLMarkLink(gfx::AttributedString& text, const std::string& words, const std::string& link,
                std::optional<gfx::Color> color) {
    if (words.empty()) return;
    const size_t at = text.string().find(words);
    if (at == std::string::npos) return;
    const size_t start = text.utf16Index(at);
    const size_t end = text.utf16Index(at + words.size());
    gfx::TextAttributes attrs;
    attrs.link = link;
    if (color) attrs.foregroundColor = *color;
    text.addAttributes(attrs, {start, end - start});
}
