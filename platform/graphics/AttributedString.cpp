/*
 * Keeps attributed text as sanitised UTF-8 with a table that maps every UTF-16 index to a byte
 * offset, so the UTF-16 positions callers use become byte positions without rescanning the text.
 * The free helpers decode one character at a time with decodeUtf8 and count a character at or
 * above U+10000 as two units. Attribute runs stay ordered and gapless: each attribute edit clamps
 * its range so no surrogate pair is split, splits runs at the range's ends, changes the runs
 * inside, then calls normalize to drop empty runs and join equal neighbours. replace rebuilds
 * text, offsets and runs together, and append, insert and deleteCharacters all go through it.
 */
#include "graphics/AttributedString.h"

#include <algorithm>

namespace gfx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `i`; advances `i`. Invalid input gives U+FFFD for one byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte picks the sequence length and the smallest code point that length may encode;
    // a C0 or C1 lead decodes below `min` and an F5..F7 lead above U+10FFFF, so both end in the
    // replacement below.
    int len = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
    else {
        // A stray continuation byte, or a lead of F8 or more.
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text.
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    // Every failure advances by one byte only, so the bytes after a bad lead are read again as
    // characters of their own; e.g. E2 41 42 gives U+FFFD, then 'A', then 'B'.
    for (int k = 1; k < len; ++k) {
        unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

// Writes one to four bytes chosen by the code point's range; e.g. U+00E9 gives C3 A9.
void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A field present in `over` replaces ours even when it holds an explicit false; an absent field
// leaves ours alone.
template <class T>
void mergeField(std::optional<T>& mine, const std::optional<T>& over) {
    if (over) mine = over;
}

// Only whether `keys` has the field matters; its value is never read.
template <class T>
void removeField(std::optional<T>& mine, const std::optional<T>& keys) {
    if (keys) mine.reset();
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each input byte yields at most one UTF-16 unit (a four-byte character yields two), so the
    // byte count is always enough room.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = decodeUtf8(utf8, i);
        // A character above the BMP becomes a high and a low surrogate; e.g. U+1F600 minus 0x10000
        // is 0xF600, giving D83D then DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3 / 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate followed by a low one joins into one code point; a lone surrogate of
        // either kind becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        encodeUtf8(c, out);
    }
    return out;
}

size_t utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) n += decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    return n;
}

size_t utf8OffsetOfUtf16Index(std::string_view utf8, size_t index) {
    size_t units = 0, i = 0;
    while (i < utf8.size()) {
        size_t start = i;
        size_t w = decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
        // Stops at the character whose units reach past `index`; in "a😀" (bytes 0 and 1..4) index
        // 2 falls inside the pair and gives byte 1, the emoji's start, and an index past the end
        // gives the text's size.
        if (units + w > index) return start;
        units += w;
    }
    return utf8.size();
}

size_t utf16IndexOfUtf8Offset(std::string_view utf8, size_t offset) {
    size_t units = 0, i = 0;
    while (i < utf8.size()) {
        size_t w = decodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
        // `i` is now past this character, so an offset below it lies inside it and gets the
        // character's first unit; e.g. offset 3 in "a😀" gives 1.
        if (offset < i) return units;
        units += w;
    }
    return units;
}

std::string sanitizeUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        char32_t cp = decodeUtf8(utf8, i);
        // A real U+FFFD in the input decodes from three bytes and is copied as is; only a one-byte
        // replacement marks a bad byte, which is written as the three bytes of U+FFFD.
        if (cp == kReplacement && i - start == 1) encodeUtf8(cp, out);  // a bad byte
        else out.append(utf8.substr(start, i - start));
    }
    return out;
}

TextRange TextRange::intersection(const TextRange& o) const {
    size_t a = std::max(location, o.location), b = std::min(end(), o.end());
    // Ranges that only touch, one ending where the other starts, do not overlap and give NotFound.
    if (b <= a) return {NotFound, 0};
    return {a, b - a};
}

// ---- TextAttributes ----

void TextAttributes::merge(const TextAttributes& over) {
    mergeField(font, over.font);
    mergeField(foregroundColor, over.foregroundColor);
    mergeField(kern, over.kern);
    mergeField(paragraphStyle, over.paragraphStyle);
    mergeField(underline, over.underline);
    mergeField(underlineColor, over.underlineColor);
    mergeField(strikethrough, over.strikethrough);
    mergeField(strikethroughColor, over.strikethroughColor);
    mergeField(backgroundColor, over.backgroundColor);
    mergeField(link, over.link);
    mergeField(attachment, over.attachment);
    // Custom keys merge one by one: a key only in ours stays, a key in `over` overwrites ours.
    for (const auto& [k, v] : over.custom) custom[k] = v;
}

void TextAttributes::remove(const TextAttributes& keys) {
    removeField(font, keys.font);
    removeField(foregroundColor, keys.foregroundColor);
    removeField(kern, keys.kern);
    removeField(paragraphStyle, keys.paragraphStyle);
    removeField(underline, keys.underline);
    removeField(underlineColor, keys.underlineColor);
    removeField(strikethrough, keys.strikethrough);
    removeField(strikethroughColor, keys.strikethroughColor);
    removeField(backgroundColor, keys.backgroundColor);
    removeField(link, keys.link);
    removeField(attachment, keys.attachment);
    for (const auto& kv : keys.custom) custom.erase(kv.first);
}

Font TextAttributes::effectiveFont() const { return font ? *font : Font::systemFont(12); }
Color TextAttributes::effectiveForegroundColor() const { return foregroundColor ? *foregroundColor : Color::black(); }

const AttributeValue* TextAttributes::customValue(const std::string& key) const {
    auto it = custom.find(key);
    // The pointer points into `custom`, so it stays valid only until this set is changed or
    // destroyed.
    return it == custom.end() ? nullptr : &it->second;
}

// ---- AttributedString ----

AttributedString::AttributedString(std::string_view utf8, const TextAttributes& attributes)
    : text_(sanitizeUtf8(utf8)) {
    // Because the text was sanitised first, every later decode of text_ sees only valid sequences.
    rebuildOffsets();
    // An empty text gets no runs at all.
    if (length() > 0) runs_.push_back({{0, length()}, attributes});
}

// One entry per UTF-16 unit holding the byte offset of its character, a character above the BMP
// giving two equal entries, plus the text's size at the end; "a😀" gives 0, 1, 1, 5 and a length of
// 3. The repeated entry is how characterAt, utf16Index and clamp recognise the second unit of a
// pair.
void AttributedString::rebuildOffsets() {
    offsets_.clear();
    offsets_.reserve(text_.size() + 1);
    for (size_t i = 0; i < text_.size();) {
        size_t start = i;
        char32_t cp = decodeUtf8(text_, i);
        offsets_.push_back(static_cast<uint32_t>(start));
        if (cp >= 0x10000) offsets_.push_back(static_cast<uint32_t>(start));
    }
    offsets_.push_back(static_cast<uint32_t>(text_.size()));
}

char16_t AttributedString::characterAt(size_t index) const {
    if (index >= length()) return 0;
    size_t i = offsets_[index];
    char32_t cp = decodeUtf8(text_, i);
    if (cp < 0x10000) return static_cast<char16_t>(cp);
    cp -= 0x10000;
    // The second unit of a pair is the one whose entry equals the one before it; it gets the low
    // surrogate.
    bool second = index > 0 && offsets_[index - 1] == offsets_[index];
    return second ? static_cast<char16_t>(0xDC00 + (cp & 0x3FF)) : static_cast<char16_t>(0xD800 + (cp >> 10));
}

size_t AttributedString::utf8Offset(size_t index) const { return offsets_[std::min(index, length())]; }

size_t AttributedString::utf16Index(size_t utf8Offset) const {
    if (utf8Offset >= text_.size()) return length();
    // upper_bound finds the first entry past the offset, so the entry before it is the unit whose
    // character starts at or before that offset; in "a😀" offset 3 lands on index 2, and the loop
    // below walks back to 1.
    auto it = std::upper_bound(offsets_.begin(), offsets_.end(), static_cast<uint32_t>(utf8Offset));
    size_t idx = static_cast<size_t>(it - offsets_.begin()) - 1;
    while (idx > 0 && offsets_[idx - 1] == offsets_[idx]) --idx;  // the first unit of a pair
    return idx;
}

TextRange AttributedString::clamp(TextRange r) const {
    size_t n = length();
    size_t a = std::min(r.location, n);
    // Comparing against n - a keeps a huge length, such as NotFound, from overflowing a + length.
    size_t b = r.length > n - a ? n : a + r.length;
    // Never split a surrogate pair: the second unit shares its byte offset with the first.
    if (a > 0 && a < n && offsets_[a - 1] == offsets_[a]) --a;
    if (b > 0 && b < n && offsets_[b - 1] == offsets_[b]) ++b;
    return {a, b - a};
}

std::string AttributedString::substringUtf8(TextRange range) const {
    TextRange r = clamp(range);
    return text_.substr(offsets_[r.location], offsets_[r.end()] - offsets_[r.location]);
}

const TextAttributes& AttributedString::attributesAt(size_t index, TextRange* effective) const {
    // The empty set is static, so the returned reference stays valid after the call.
    static const TextAttributes kNone;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](size_t i, const Run& run) { return i < run.range.end(); });
    if (it == runs_.end() || !it->range.contains(index)) {
        if (effective) *effective = {TextRange::NotFound, 0};
        return kNone;
    }
    if (effective) *effective = it->range;
    return it->attributes;
}

// Only a run that strictly contains `index` is split; an index already on a run boundary, or past
// the text, changes nothing.
void AttributedString::splitAt(size_t index) {
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (index > run.range.location && index < run.range.end()) {
            Run tail{{index, run.range.end() - index}, run.attributes};
            run.range.length = index - run.range.location;
            runs_.insert(runs_.begin() + static_cast<long>(i) + 1, std::move(tail));
            return;
        }
    }
}

// Joining compares only with the last kept run, so it relies on the runs being in order.
void AttributedString::normalize() {
    std::vector<Run> out;
    out.reserve(runs_.size());
    for (auto& run : runs_) {
        if (run.range.length == 0) continue;
        if (!out.empty() && out.back().attributes == run.attributes) out.back().range.length += run.range.length;
        else out.push_back(std::move(run));
    }
    runs_ = std::move(out);
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range) {
    TextRange r = clamp(range);
    if (r.empty()) return;
    // After both splits every run lies wholly inside or wholly outside `r`, so the containment
    // test below picks exactly the runs that cover it.
    splitAt(r.location);
    splitAt(r.end());
    for (auto& run : runs_)
        if (run.range.location >= r.location && run.range.end() <= r.end()) run.attributes = attributes;
    normalize();
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range) {
    TextRange r = clamp(range);
    if (r.empty()) return;
    splitAt(r.location);
    splitAt(r.end());
    for (auto& run : runs_)
        if (run.range.location >= r.location && run.range.end() <= r.end()) run.attributes.merge(attributes);
    normalize();
}

void AttributedString::removeAttributes(const TextAttributes& keys, TextRange range) {
    TextRange r = clamp(range);
    if (r.empty()) return;
    splitAt(r.location);
    splitAt(r.end());
    for (auto& run : runs_)
        if (run.range.location >= r.location && run.range.end() <= r.end()) run.attributes.remove(keys);
    normalize();
}

void AttributedString::replace(TextRange range, const AttributedString& with) {
    TextRange r = clamp(range);
    // Byte offsets are read before text_ changes, and the run parts below still use the old
    // length().
    size_t b0 = offsets_[r.location], b1 = offsets_[r.end()];
    std::vector<Run> runs;
    runs.reserve(runs_.size() + with.runs_.size());
    for (const auto& run : runs_) {
        TextRange part = run.range.intersection({0, r.location});
        if (part.location != TextRange::NotFound) runs.push_back({part, run.attributes});
    }
    // The runs of `with` are moved to start at r.location.
    for (const auto& run : with.runs_) runs.push_back({{run.range.location + r.location, run.range.length}, run.attributes});
    size_t shiftFrom = r.end();
    size_t shiftTo = r.location + with.length();
    for (const auto& run : runs_) {
        // Runs after the replaced range move by with.length() minus r.length; e.g. replacing {1,
        // 2} of "abcd" with "XYZ" moves the run part {3, 1} to {4, 1}.
        TextRange part = run.range.intersection({shiftFrom, length() - shiftFrom});
        if (part.location != TextRange::NotFound)
            runs.push_back({{part.location - shiftFrom + shiftTo, part.length}, run.attributes});
    }
    text_ = text_.substr(0, b0) + with.text_ + text_.substr(b1);
    // Rebuilt from the new text so length() and later clamps count the new characters.
    rebuildOffsets();
    runs_ = std::move(runs);
    normalize();
}

void AttributedString::append(const AttributedString& other) { replace({length(), 0}, other); }
void AttributedString::append(std::string_view utf8, const TextAttributes& attributes) {
    append(AttributedString(utf8, attributes));
}
void AttributedString::insert(size_t index, const AttributedString& other) { replace({index, 0}, other); }

// Runs are cut to the clamped range and shifted to start at 0, while the text is copied by that
// range's byte offsets.
AttributedString AttributedString::substring(TextRange range) const {
    TextRange r = clamp(range);
    AttributedString out;
    out.text_ = substringUtf8(r);
    out.rebuildOffsets();
    for (const auto& run : runs_) {
        TextRange part = run.range.intersection(r);
        if (part.location != TextRange::NotFound) out.runs_.push_back({{part.location - r.location, part.length}, run.attributes});
    }
    return out;
}

}  // namespace gfx
