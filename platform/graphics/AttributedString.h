#pragma once
// Attributed text: UTF-8 storage, attribute runs and every index in UTF-16 code units, the
// unit the screens count characters in (an emoji outside the BMP is two units).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {

// ---- UTF-16 helpers. Invalid UTF-8 is read as U+FFFD, one unit per bad byte. ----
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);  // unpaired surrogates become U+FFFD
size_t utf16Length(std::string_view utf8);
// Byte offset in `utf8` of UTF-16 index `index` (clamped to the end; an index inside a
// surrogate pair gives the start of that character).
size_t utf8OffsetOfUtf16Index(std::string_view utf8, size_t index);
// UTF-16 index of byte offset `offset` (clamped; inside a character gives that character's index).
size_t utf16IndexOfUtf8Offset(std::string_view utf8, size_t offset);
// `utf8` with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);

struct TextRange {
    static constexpr size_t NotFound = static_cast<size_t>(-1);
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool contains(size_t i) const { return i >= location && i < end(); }
    bool empty() const { return length == 0; }
    bool operator==(const TextRange&) const = default;
    // Overlap of two ranges; {NotFound, 0} when they do not overlap.
    TextRange intersection(const TextRange& o) const;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };  // Natural: left here

// The platform's numbering: 0 word wrap, 1 char wrap, 2 clip, 3 head, 4 tail, 5 middle.
// As on the phone, a paragraph in clip or a truncating mode does not wrap (it is one line);
// whether and where a line is cut is the layout's truncation option (TextLayout.h), since the
// labels decide that.
enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3, TruncateTail = 4, TruncateMiddle = 5 };

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double lineSpacing = 0;          // added between two lines (not after the last)
    double minimumLineHeight = 0;    // 0: no limit
    double maximumLineHeight = 0;    // 0: no limit
    double lineHeightMultiple = 0;   // 0 or 1: the natural height
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    bool operator==(const ParagraphStyle&) const = default;
};

// What an attachment stands for in the program that made it. Texts are values: every copy
// of a text shares its attachments' payloads, so a payload lives exactly as long as the last
// text that holds its box, and nothing has to keep a table of them.
class TextAttachmentPayload {
public:
    virtual ~TextAttachmentPayload() = default;
    // A text view laid the attachment's glyph out at `frame` (the view's coordinates); called
    // on the view's (main) thread after each layout of its text.
    virtual void didLayOutGlyph(const Rect& frame) { (void)frame; }
};

// A placeholder character (normally U+FFFC) that takes this box in the line. The layout
// draws `image` scaled into the box; without one the box stays empty for its owner, which
// finds it by `name` (a label or text view shows the view registered under that name there,
// e.g. an animated face). Two boxes are equal only with the same payload object.
struct TextAttachment {
    double ascent = 0, descent = 0, width = 0;
    std::string name;
    ImagePtr image = nullptr;
    std::shared_ptr<TextAttachmentPayload> payload = nullptr;
    bool operator==(const TextAttachment&) const = default;
};

// Values of attribute keys the layout does not interpret; read back from runs.
using AttributeValue = std::variant<bool, double, std::string, Color, EdgeInsets>;

// One set of attributes. Unset fields mean "not present" (an explicit `underline = false` is
// present and says "no underline", which matters when sets are merged).
struct TextAttributes {
    std::optional<Font> font;                  // absent: the system font of 12 pt, as the platform does
    std::optional<Color> foregroundColor;      // absent: black
    std::optional<double> kern;                // extra space after each character, points
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<bool> underline;
    std::optional<Color> underlineColor;       // absent: the foreground colour
    std::optional<bool> strikethrough;
    std::optional<Color> strikethroughColor;
    std::optional<Color> backgroundColor;      // filled behind the run's line box
    std::optional<std::string> link;           // the link's value (URL text)
    std::optional<TextAttachment> attachment;
    std::map<std::string, AttributeValue> custom;

    bool operator==(const TextAttributes&) const = default;
    bool empty() const { return *this == TextAttributes{}; }
    // Every field present in `over` replaces ours (custom keys one by one).
    void merge(const TextAttributes& over);
    // Every field present in `keys` is removed from ours (the values in `keys` are ignored).
    void remove(const TextAttributes& keys);

    Font effectiveFont() const;
    Color effectiveForegroundColor() const;
    const AttributeValue* customValue(const std::string& key) const;
};

class AttributedString {
public:
    struct Run {
        TextRange range;
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string_view utf8, const TextAttributes& attributes = {});

    const std::string& string() const { return text_; }  // UTF-8
    std::u16string utf16() const { return utf8ToUtf16(text_); }
    size_t length() const { return offsets_.size() - 1; }  // UTF-16 units
    bool empty() const { return text_.empty(); }
    char16_t characterAt(size_t index) const;              // UTF-16 unit; 0 past the end
    size_t utf8Offset(size_t index) const;                 // byte offset of a UTF-16 index (clamped)
    size_t utf16Index(size_t utf8Offset) const;
    std::string substringUtf8(TextRange range) const;

    // Runs cover the text without gaps, in order; neighbours with equal attributes are joined.
    const std::vector<Run>& runs() const { return runs_; }
    // Attributes at `index` (empty past the end); `effective` gets the run's range.
    const TextAttributes& attributesAt(size_t index, TextRange* effective = nullptr) const;

    // Range arguments are clamped to the text.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void removeAttributes(const TextAttributes& keys, TextRange range);
    void addAttributes(const TextAttributes& attributes) { addAttributes(attributes, {0, length()}); }

    void append(const AttributedString& other);
    void append(std::string_view utf8, const TextAttributes& attributes = {});
    void insert(size_t index, const AttributedString& other);
    void replace(TextRange range, const AttributedString& with);
    void deleteCharacters(TextRange range) { replace(range, AttributedString()); }
    AttributedString substring(TextRange range) const;

    bool operator==(const AttributedString& o) const { return text_ == o.text_ && runs_ == o.runs_; }

private:
    void rebuildOffsets();
    void normalize();
    TextRange clamp(TextRange r) const;
    void splitAt(size_t index);

    std::string text_;
    std::vector<uint32_t> offsets_{0};  // UTF-8 byte offset of every UTF-16 index, plus the end
    std::vector<Run> runs_;
};

}  // namespace gfx
