#pragma once
// What text fields and text views share as the keyboard's targets: the text in UTF-16
// indices, the selection, the marked (composing) text of an input method, the keyboard
// traits, and the keys. Every key goes through the owner's should-change question and,
// when allowed, changes the text and tells the owner it changed:
//
//   insertText     replaces the marked text, or else the selection, and ends composing
//   setMarkedText  replaces the marked text (or the selection) and keeps it marked
//   unmarkText     keeps the composed text as it is (no change of text)
//   deleteBackward shortens the marked text, or deletes the selection, or the character
//                  (grapheme cluster) before the caret, or the whole attachment the character
//                  before the caret belongs to; at the start it still asks about
//                  an empty range, as the platform's keyboards do
//
// Keys reach an input only while it takes them (editable and first responder); they answer
// false otherwise, and when the owner refused the change. The drivers (type, setMarked,
// commit, paste, deleteBackward, pressReturn) act as a user's keyboard does.
#include <optional>
#include <string>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Geometry.h"

namespace ui {

enum class KeyboardType {
    Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress,
    DecimalPad, Twitter, WebSearch, ASCIICapableNumberPad,
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall, Continue };

// Grapheme clusters (what a user sees as one character) of UTF-8 text.
std::vector<std::string> graphemeClusters(const std::string& utf8);
// The UTF-16 index of the grapheme boundary before `index` (0 at the start).
size_t previousGraphemeBoundary(const std::u16string& text, size_t index);
// The value 0-9 of a decimal digit of any script (Thai, Arabic-Indic, full-width, ...),
// or -1 for any other character: number keyboards of other locales type such digits.
int decimalDigitValue(char32_t c);

// The attachment that character `index` belongs to: the characters around it carrying the
// same attachment, where each U+FFFC starts a new one (so two faces side by side are two).
// nullopt when the character is not part of an attachment.
std::optional<gfx::TextRange> attachmentUnitAt(const gfx::AttributedString& text, size_t index);

class TextInput {
public:
    virtual ~TextInput() = default;

    const gfx::AttributedString& textStorage() const { return storage_; }
    gfx::TextRange selectedRange() const { return selection_; }
    // Clamped to the text; ends composing.
    void setSelectedRange(gfx::TextRange range);
    std::optional<gfx::TextRange> markedRange() const { return marked_; }
    bool hasMarkedText() const { return marked_.has_value(); }
    bool hasText() const { return !storage_.empty(); }

    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
    bool isSecureTextEntry() const { return secure_; }
    virtual void setSecureTextEntry(bool s) { secure_ = s; }

    // Keys.
    bool insertText(const std::string& text);
    // `selectedWithin` is relative to the marked text (NotFound: the caret at its end).
    bool setMarkedText(const std::string& text, gfx::TextRange selectedWithin = {gfx::TextRange::NotFound, 0});
    bool unmarkText();
    bool deleteBackward();

    // Drivers.
    // One key per character; "\n" is the return key.
    bool type(const std::string& text);
    bool setMarked(const std::string& text) { return setMarkedText(text); }
    // The composing text stays (or is replaced by `finalText`, as a candidate pick does).
    bool commit(std::optional<std::string> finalText = std::nullopt);
    // The edit menu's Paste: the action goes to the first responder up the chain that
    // takes it (this input, when the pasteboard holds text).
    bool paste();
    bool pressReturn();

    // The caret before `index`, in the owner's coordinates.
    virtual gfx::Rect caretRectForIndex(size_t index) = 0;

protected:
    // The owner's side.
    virtual bool textInputShouldChange(gfx::TextRange range, const std::string& replacement) = 0;
    virtual void textInputDidChange() = 0;
    virtual void textInputDidChangeSelection() {}
    // Composing ended without a change of text.
    virtual void textInputMarkedTextDidEnd() {}
    virtual void textInputReturnKey() = 0;
    virtual gfx::TextAttributes textInputTypingAttributes() const = 0;
    // Editable and first responder.
    virtual bool textInputAcceptsKeys() const = 0;
    // Runs "paste:" from this input up the responder chain.
    virtual bool textInputPaste() = 0;

    // For the owner's setters: new text without asking anyone; the caret goes to the end.
    void resetStorage(gfx::AttributedString text);
    // For the owner's font and colour setters: the whole text takes the new one.
    void setStorageFont(const gfx::Font& font);
    void setStorageTextColor(gfx::Color color);
    // What typing at the caret takes: the look of the character before it (of the first
    // at the start), less link and attachment; `whenEmpty` while there is no text.
    gfx::TextAttributes storageTypingAttributes(const gfx::TextAttributes& whenEmpty) const;
    // The marked (composing) text underlined in `text`, as it is shown.
    void underlineMarkedText(gfx::AttributedString& text) const;
    bool acceptsKeys() const { return textInputAcceptsKeys(); }
    // The edit menu's Copy, Cut, Delete and Paste on the selection, through the keys (so the
    // owner is asked about each change); false for any other action.
    bool performPasteboardAction(const std::string& action);

    gfx::AttributedString storage_;
    gfx::TextRange selection_;
    std::optional<gfx::TextRange> marked_;

private:
    bool edit(gfx::TextRange range, const std::string& replacement, bool mark, gfx::TextRange selectedWithin);
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool secure_ = false;
};

}  // namespace ui
