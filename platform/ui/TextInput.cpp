/*
 * Editing state for text controls: attributed storage, a selection and an optional marked
 * (composing) range, all in UTF-16 indices. Input entry points first check acceptsKeys, then go
 * through edit, which asks textInputShouldChange, replaces a range with text in the typing
 * attributes, moves the selection and marked range, and calls the selection hook before the change
 * hook. Grapheme boundaries come from ICU character break iterators, so typing and deleting move
 * by user-perceived characters. resetStorage and the storage font and colour helpers change text
 * without calling any hook.
 */
#include "ui/TextInput.h"

#include <algorithm>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include "foundation/UnicodeText.h"
#include "ui/EditMenu.h"
#include "ui/Pasteboard.h"

namespace ui {

namespace {

// Closes the ICU iterator when its owner goes out of scope.
struct BreakCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakCloser>;

// User-perceived characters of `text`, which must outlive the iterator.
BreakIterator characterIterator(const std::u16string& text) {
    // An empty locale asks ICU for its root rules; on failure callers get null and fall back.
    UErrorCode status = U_ZERO_ERROR;
    BreakIterator it(ubrk_open(UBRK_CHARACTER, "", text.c_str(), static_cast<int32_t>(text.size()), &status));
    if (U_FAILURE(status)) return nullptr;
    return it;
}

}  // namespace

// An empty string yields no clusters; if ICU cannot open an iterator the whole text comes back as
// one piece.
std::vector<std::string> graphemeClusters(const std::string& utf8) {
    std::vector<std::string> out;
    const std::u16string text = fnd::utf16FromUtf8(utf8);
    auto it = characterIterator(text);
    if (!it) {
        out.push_back(utf8);
        return out;
    }
    int32_t start = ubrk_first(it.get());
    for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; start = end, end = ubrk_next(it.get()))
        out.push_back(fnd::utf8FromUtf16(std::u16string_view(text).substr(static_cast<size_t>(start),
                                                                            static_cast<size_t>(end - start))));
    return out;
}

// The index is clamped to the text; without an iterator it steps back one code unit. Example: a
// letter plus a combining accent is two units, and index 2 gives 0.
size_t previousGraphemeBoundary(const std::u16string& text, size_t index) {
    if (index == 0) return 0;
    index = std::min(index, text.size());
    auto it = characterIterator(text);
    if (!it) return index - 1;
    int32_t b = ubrk_preceding(it.get(), static_cast<int32_t>(index));
    return b == UBRK_DONE ? 0 : static_cast<size_t>(b);
}

int decimalDigitValue(char32_t c) {
    // Code points past the Unicode maximum are rejected before the cast; any script's decimal
    // digit gives its value 0 to 9, anything else -1.
    if (c > 0x10FFFF || u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) return -1;
    return u_charDigitValue(static_cast<UChar32>(c));
}

// Example: length 5, range {3, 10} gives {3, 2}; location 9 gives {5, 0}. Marked text ends even
// when the range is unchanged, but the hook runs only on a real change.
void TextInput::setSelectedRange(gfx::TextRange range) {
    size_t len = storage_.length();
    size_t loc = std::min(range.location, len);
    gfx::TextRange r{loc, std::min(range.length, len - loc)};
    marked_.reset();
    if (r == selection_) return;
    selection_ = r;
    textInputDidChangeSelection();
}

void TextInput::resetStorage(gfx::AttributedString text) {
    storage_ = std::move(text);
    marked_.reset();
    selection_ = {storage_.length(), 0};
}

void TextInput::setStorageFont(const gfx::Font& font) {
    gfx::TextAttributes a;
    a.font = font;
    storage_.addAttributes(a);
}

void TextInput::setStorageTextColor(gfx::Color color) {
    gfx::TextAttributes a;
    a.foregroundColor = color;
    storage_.addAttributes(a);
}

// Uses the character before the caret, or the first one at the start; links and attachments are
// removed so typed text does not extend them.
gfx::TextAttributes TextInput::storageTypingAttributes(const gfx::TextAttributes& whenEmpty) const {
    if (storage_.empty()) return whenEmpty;
    size_t at = selection_.location > 0 ? selection_.location - 1 : 0;
    gfx::TextAttributes a = storage_.attributesAt(std::min(at, storage_.length() - 1));
    a.link.reset();
    a.attachment.reset();
    return a;
}

void TextInput::underlineMarkedText(gfx::AttributedString& text) const {
    if (!marked_) return;
    gfx::TextAttributes u;
    u.underline = true;
    text.addAttributes(u, *marked_);
}

bool TextInput::edit(gfx::TextRange range, const std::string& replacement, bool mark, gfx::TextRange within) {
    if (!textInputShouldChange(range, replacement)) return false;
    // A backspace at the very start is asked about but changes nothing.
    if (range.empty() && replacement.empty() && !marked_) return true;
    gfx::TextRange oldSelection = selection_;
    storage_.replace(range, gfx::AttributedString(replacement, textInputTypingAttributes()));
    size_t len = gfx::utf16Length(replacement);
    // Example: range {4, 0}, two composed characters, within {2, 0}: marked becomes {4, 2} and the
    // caret 6; a within past the new text puts the caret at its end.
    if (mark && len > 0) {
        marked_ = gfx::TextRange{range.location, len};
        if (within.location != gfx::TextRange::NotFound && within.location <= len)
            selection_ = {range.location + within.location, std::min(within.length, len - within.location)};
        else
            selection_ = {range.location + len, 0};
    } else {
        marked_.reset();
        selection_ = {range.location + len, 0};
    }
    if (selection_ != oldSelection) textInputDidChangeSelection();
    textInputDidChange();
    return true;
}

bool TextInput::insertText(const std::string& text) {
    if (!acceptsKeys()) return false;
    // While composing, the marked range is replaced, not the selection, so committed text
    // overwrites the composition.
    return edit(marked_ ? *marked_ : selection_, text, false, {});
}

bool TextInput::setMarkedText(const std::string& text, gfx::TextRange within) {
    if (!acceptsKeys()) return false;
    return edit(marked_ ? *marked_ : selection_, text, true, within);
}

bool TextInput::unmarkText() {
    if (!acceptsKeys() || !marked_) return false;
    marked_.reset();
    // The composed characters stay in place; only the composition ends.
    textInputMarkedTextDidEnd();
    return true;
}

bool TextInput::deleteBackward() {
    if (!acceptsKeys()) return false;
    std::u16string text = storage_.utf16();
    if (marked_) {
        // The input method drops the last composed character.
        gfx::TextRange m = *marked_;
        // Example: marked {2, 3} whose last character is one unit gives b 4, and the first two
        // characters are marked again as {2, 2}.
        size_t b = previousGraphemeBoundary(text, m.end());
        b = std::max(b, m.location);
        std::string rest = storage_.substringUtf8({m.location, b - m.location});
        return edit(m, rest, true, {});
    }
    if (!selection_.empty()) return edit(selection_, "", false, {});
    size_t caret = selection_.location;
    if (caret == 0) return edit({0, 0}, "", false, {});
    if (auto unit = attachmentUnitAt(storage_, caret - 1)) {
        // The whole attachment goes, also when the caret was put inside it.
        return edit(*unit, "", false, {});
    }
    size_t b = previousGraphemeBoundary(text, caret);
    return edit({b, caret - b}, "", false, {});
}

// Within an attachment run, scans back to the nearest U+FFFC and forward to just before the next.
// Example: run {3, 4} with U+FFFC at 3 and 5, index 4 gives {3, 2}.
std::optional<gfx::TextRange> attachmentUnitAt(const gfx::AttributedString& text, size_t index) {
    if (index >= text.length()) return std::nullopt;
    gfx::TextRange run;
    const auto& attrs = text.attributesAt(index, &run);
    if (!attrs.attachment || run.location == gfx::TextRange::NotFound) return std::nullopt;
    // Each placeholder starts a unit of its own within a run of equal attachments.
    size_t start = index;
    while (start > run.location && text.characterAt(start) != 0xFFFC) --start;
    size_t end = index + 1;
    while (end < run.end() && text.characterAt(end) != 0xFFFC) ++end;
    return gfx::TextRange{start, end - start};
}

bool TextInput::type(const std::string& text) {
    if (!acceptsKeys()) return false;
    bool any = false;
    for (auto& g : graphemeClusters(text)) {
        if (!acceptsKeys()) break;  // a key may end editing (return)
        // Any newline form goes to the return key instead of being inserted.
        if (g == "\n" || g == "\r\n" || g == "\r") {
            textInputReturnKey();
            any = true;
        } else {
            any = insertText(g) || any;
        }
    }
    return any;
}

// With final text the composition is replaced by it; without, the composed characters are kept.
bool TextInput::commit(std::optional<std::string> finalText) {
    if (!acceptsKeys() || !marked_) return false;
    if (finalText) return insertText(*finalText);
    return unmarkText();
}

bool TextInput::paste() {
    if (!acceptsKeys()) return false;
    return textInputPaste();
}

bool TextInput::performPasteboardAction(const std::string& action) {
    if (action == EditAction::Copy || action == EditAction::Cut) {
        // With an empty selection the pasteboard keeps what it held.
        if (!selection_.empty()) Pasteboard::general().setString(storage_.substringUtf8(selection_));
        if (action == EditAction::Cut) insertText("");
    } else if (action == EditAction::Delete) {
        insertText("");
    } else if (action == EditAction::Paste) {
        if (auto s = Pasteboard::general().string()) insertText(*s);
    } else {
        // Any other action is left to the caller.
        return false;
    }
    return true;
}

bool TextInput::pressReturn() {
    if (!acceptsKeys()) return false;
    textInputReturnKey();
    return true;
}

}  // namespace ui
