/*
 * Implements the text view on top of the shared text input state: `storage_` holds the text, and a
 * `TextLayout` built from a styled copy of it is cached in `layout_` for one container width.
 * `textChanged` and `boundsSizeDidChange` drop that cache and recompute the scroll content size
 * from the text height. Becoming first responder while editable sets `editing_`, calls the
 * delegate, posts notifications and shows the keyboard, and resigning undoes this. Taps and long
 * presses reach `handleTap` and `handleLongPress` through recognizers added on the first window.
 * Keys come back through the `textInput*` hooks, which relayout, reveal the caret and tell the
 * delegate.
 */
#include "ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/ubrk.h>

#include "foundation/NotificationCenter.h"
#include "graphics/Canvas.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/Snapshot.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Tint for the caret and the default link colour; `kSelection` is the fill drawn behind selected
// text.
const gfx::Color kTint = gfx::Color::rgb(0, 122, 255);
const gfx::Color kSelection = gfx::Color::rgb(0, 122, 255, 0.2);

// True for a trailing LF, CR or the UTF-8 bytes of U+2028/U+2029, so "ab\n" is true and "" is
// false; a text ending this way gets one more empty line for the caret.
bool endsWithLineBreak(const std::string& s) {
    if (s.empty()) return false;
    char c = s.back();
    if (c == '\n' || c == '\r') return true;
    // U+2028 / U+2029 (E2 80 A8 / E2 80 A9)
    return s.size() >= 3 && static_cast<unsigned char>(s[s.size() - 3]) == 0xE2 &&
           static_cast<unsigned char>(s[s.size() - 2]) == 0x80 &&
           (static_cast<unsigned char>(s.back()) == 0xA8 || static_cast<unsigned char>(s.back()) == 0xA9);
}

}  // namespace

// Builds the layout at once, at the frame's width, so the content size is right before any text is
// set.
TextView::TextView(gfx::Rect frame) : ScrollView(frame) {
    linkAttributes_.foregroundColor = kTint;
    setBackgroundColor(gfx::Color::white());
    updateContentSize();
}

TextView::~TextView() = default;

// For a delegate that is not a `TextViewDelegate`, the cast gives null, so `delegate()` returns
// null and every text callback is skipped while the scroll view still gets the delegate.
void TextView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    textDelegate_ = std::dynamic_pointer_cast<TextViewDelegate>(delegate);
    ScrollView::setDelegate(delegate);
}

// ---------------------------------------------------------------- content

gfx::TextAttributes TextView::defaultAttributes() const {
    // A paragraph style is added only for a non-Natural alignment, so plain text in the default
    // alignment carries none.
    gfx::TextAttributes a;
    a.font = font_;
    a.foregroundColor = textColor_;
    if (alignment_ != gfx::TextAlignment::Natural) {
        gfx::ParagraphStyle p;
        p.alignment = alignment_;
        a.paragraphStyle = p;
    }
    return a;
}

// Goes around `textInputShouldChange` and the did-change hooks, so neither the delegate nor the
// notification centre hears of program-set text.
void TextView::setText(const std::string& text) {
    resetStorage(gfx::AttributedString(text, defaultAttributes()));
    typingOverride_.reset();
    textChanged();
}

void TextView::setAttributedText(const gfx::AttributedString& text) {
    resetStorage(text);
    typingOverride_.reset();
    textChanged();
}

// Both the default (for text typed later) and every character already stored take the new font.
void TextView::setFont(const gfx::Font& font) {
    font_ = font;
    setStorageFont(font);
    textChanged();
}

void TextView::setTextColor(gfx::Color color) {
    textColor_ = color;
    setStorageTextColor(color);
    textChanged();
}

// Merges the alignment over the whole stored text and keeps it in `alignment_`, which
// `defaultAttributes` and the caret's start x read.
void TextView::setTextAlignment(gfx::TextAlignment alignment) {
    alignment_ = alignment;
    gfx::TextAttributes a;
    gfx::ParagraphStyle p;
    p.alignment = alignment;
    a.paragraphStyle = p;
    storage_.addAttributes(a);
    textChanged();
}

// Resigning comes first, while `editing_` is still set, so the end-of-editing delegate call,
// notification and keyboard hide run.
void TextView::setEditable(bool editable) {
    if (!editable && editing_) resignFirstResponder();
    editable_ = editable;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(gfx::EdgeInsets inset) {
    containerInset_ = inset;
    textChanged();
}

void TextView::setLineFragmentPadding(double padding) {
    padding_ = padding;
    textChanged();
}

void TextView::setLinkTextAttributes(gfx::TextAttributes attributes) {
    linkAttributes_ = std::move(attributes);
    textChanged();
}

// A typing override set through `setTypingAttributes` wins until a key or a selection change
// clears it.
gfx::TextAttributes TextView::textInputTypingAttributes() const {
    if (typingOverride_) return *typingOverride_;
    return storageTypingAttributes(defaultAttributes());
}

// Link styling and the marked-text underline go only into this copy, so `text()` and
// `attributedText()` never return display styling.
gfx::AttributedString TextView::displayText() const {
    gfx::AttributedString s = storage_;
    for (auto& run : storage_.runs()) {
        if (!run.attributes.link) continue;
        s.addAttributes(linkAttributes_, run.range);
    }
    underlineMarkedText(s);
    return s;
}

// For example, bounds 320 wide, zero side insets and padding 5 give 320 - 10 = 310; a narrower
// view clamps to 0.
double TextView::containerWidth() const {
    return std::max(0.0, bounds().width() - containerInset_.left - containerInset_.right - 2 * padding_);
}

gfx::Point TextView::textOrigin() const { return {containerInset_.left + padding_, containerInset_.top}; }

// A zero width is laid out at 1 to keep the layout well formed, but 0 is stored, so the next call
// at 0 reuses it instead of rebuilding.
const gfx::TextLayout& TextView::textLayout() {
    double w = containerWidth();
    if (!layout_ || layoutWidth_ != w) {
        layout_.emplace(displayText(), w > 0 ? w : 1);
        layoutWidth_ = w;
    }
    return *layout_;
}

// Taken from the typing font, so the caret on an empty line is as tall as the text typed there
// will be.
double TextView::emptyLineHeight() const {
    auto a = textInputTypingAttributes();
    return a.effectiveFont().lineHeight();
}

// For example, "a\n" measures the one laid-out line plus one empty line below it for the caret.
double TextView::textHeight(const gfx::TextLayout& layout) const {
    double h = storage_.empty() ? emptyLineHeight() : layout.size().height;
    // The caret's empty line after a final line break.
    if (endsWithLineBreak(storage_.string())) h += emptyLineHeight();
    return h;
}

// Attachment views follow their glyph boxes each layout pass, offset by the text origin.
void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!attachmentViews_.empty()) attachmentViews_.place(*this, textLayout(), textOrigin());
}

// The layout is dropped before `updateContentSize`, which rebuilds it from the new text; intrinsic
// size is invalidated only without scrolling, because a scrolling view reports no intrinsic
// metric.
void TextView::textChanged() {
    if (!attachmentViews_.empty()) setNeedsLayout();
    layout_.reset();
    updateContentSize();
    setNeedsDisplay();
    if (!isScrollEnabled()) invalidateIntrinsicContentSize();
}

// Content width is the bounds width, so the text scrolls only vertically; an empty text still gets
// one line's height plus the top and bottom insets.
void TextView::updateContentSize() {
    const gfx::TextLayout& layout = textLayout();
    double h = textHeight(layout) + containerInset_.top + containerInset_.bottom;
    auto boxes = layout.attachmentBoxes();
    setContentSize({bounds().width(), h});
    // Attachments learn where their glyphs now stand (a face remembers its frame).
    const gfx::Point origin = textOrigin();
    for (const auto& a : boxes)
        if (a.attachment.payload) a.attachment.payload->didLayOutGlyph(a.box.offset(origin.x, origin.y));
}

// The width may have changed, so the cached layout is dropped before the content size is
// recomputed.
void TextView::boundsSizeDidChange() {
    layout_.reset();
    updateContentSize();
}

// Being const, this cannot fill the cache, so a temporary layout is built unless the cached one
// has the same width. For example, text 40.2 wide with padding 5 and no insets, offered 320,
// answers min(320, 41 + 10) = 51.
gfx::Size TextView::sizeThatFits(gfx::Size size) const {
    double w = std::max(0.0, size.width - containerInset_.left - containerInset_.right - 2 * padding_);
    // Asked at the width it already has (a page sizing it to its own width), the kept
    // layout answers: the same text in the same width.
    std::optional<gfx::TextLayout> fresh;
    if (!layout_ || layoutWidth_ != w) fresh.emplace(displayText(), w > 0 ? w : 1);
    const gfx::TextLayout& layout = fresh ? *fresh : *layout_;
    double textWidth = storage_.empty() ? 0 : std::ceil(layout.size().width);
    double width = std::min(size.width, textWidth + containerInset_.left + containerInset_.right + 2 * padding_);
    return {width, textHeight(layout) + containerInset_.top + containerInset_.bottom};
}

// Unbounded in both directions: the widest unwrapped line decides the width.
gfx::Size TextView::intrinsicContentSize() const {
    if (isScrollEnabled()) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return sizeThatFits({gfx::TextLayoutOptions::Unbounded, gfx::TextLayoutOptions::Unbounded});
}

gfx::Size TextView::intrinsicContentSizeForWidth(double width) const {
    if (isScrollEnabled()) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return {width, sizeThatFits({width, gfx::TextLayoutOptions::Unbounded}).height};
}

// ---------------------------------------------------------------- geometry

size_t TextView::caretIndexAtPoint(gfx::Point p) {
    // View points are shifted by the text origin into layout coordinates; empty text answers 0
    // without building a layout.
    gfx::Point o = textOrigin();
    if (storage_.empty()) return 0;
    return textLayout().caretIndexAt({p.x - o.x, p.y - o.y});
}

size_t TextView::characterIndexAtPoint(gfx::Point p) {
    gfx::Point o = textOrigin();
    return textLayout().characterIndexAt({p.x - o.x, p.y - o.y});
}

// The caret is 2 wide. Empty text puts it at the container's top, at an x chosen by alignment. The
// end after a final line break puts it on the empty line below the last line. Otherwise it takes
// the character's line, and an index with no line (such as the end of the text) falls back to the
// last line.
gfx::Rect TextView::caretRectForIndex(size_t index) {
    const gfx::TextLayout& L = textLayout();
    gfx::Point o = textOrigin();
    double w = containerWidth();
    index = std::min(index, storage_.length());
    auto startX = [&]() {
        switch (alignment_) {
        case gfx::TextAlignment::Center: return w / 2;
        case gfx::TextAlignment::Right: return w;
        default: return 0.0;
        }
    };
    double lh = emptyLineHeight();
    if (storage_.empty() || L.lines().empty()) return {o.x + startX(), o.y, 2, lh};
    if (index == storage_.length() && endsWithLineBreak(storage_.string())) {
        const gfx::TextLine& last = L.lines().back();
        return {o.x + startX(), o.y + last.bottom(), 2, lh};
    }
    size_t li = L.lineIndexForCharacter(index);
    if (li == gfx::TextRange::NotFound) li = L.lines().size() - 1;
    const gfx::TextLine& line = L.lines()[li];
    return {o.x + L.xForIndex(index), o.y + line.top(), 2, line.height()};
}

// A range with no rectangles, such as an empty one, answers the caret rectangle at its location.
gfx::Rect TextView::firstRectForRange(gfx::TextRange range) {
    auto rects = textLayout().rectsForRange(range);
    gfx::Point o = textOrigin();
    if (rects.empty()) return caretRectForIndex(range.location);
    return rects.front().offset(o.x, o.y);
}

void TextView::scrollRangeToVisible(gfx::TextRange range) {
    gfx::Rect r = range.empty() ? caretRectForIndex(range.location) : firstRectForRange(range);
    scrollRectToVisible(r, false);
}

// A link may span several runs that differ in other attributes, so neighbouring runs with the same
// value are joined. For example, runs [0,3) bold and [3,6) plain, both linking to A, give A over
// {0, 6}.
std::optional<std::pair<std::string, gfx::TextRange>> TextView::linkAt(size_t index) const {
    if (index >= storage_.length()) return std::nullopt;
    const auto& runs = storage_.runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].range.contains(index)) continue;
        if (!runs[i].attributes.link) return std::nullopt;
        const std::string& value = *runs[i].attributes.link;
        size_t first = i, last = i;
        while (first > 0 && runs[first - 1].attributes.link == value) --first;
        while (last + 1 < runs.size() && runs[last + 1].attributes.link == value) ++last;
        size_t start = runs[first].range.location;
        return std::make_pair(value, gfx::TextRange{start, runs[last].range.end() - start});
    }
    return std::nullopt;
}

// Clamping to the last character lets the end of the text pick the last word. `ubrk_following`
// gives the boundary after the index and `ubrk_previous` the one before it: in "hello world",
// index 7 gives 11, then 6, so {6, 5}. If the iterator cannot open, the single unit at the index
// is returned.
gfx::TextRange TextView::wordRangeAt(size_t index) const {
    std::u16string text = storage_.utf16();
    if (text.empty()) return {0, 0};
    index = std::min(index, text.size() - 1);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", text.c_str(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || !it) {
        if (it) ubrk_close(it);
        return {index, 1};
    }
    int32_t end = ubrk_following(it, static_cast<int32_t>(index));
    int32_t start = ubrk_previous(it);
    ubrk_close(it);
    if (end == UBRK_DONE) end = static_cast<int32_t>(text.size());
    if (start == UBRK_DONE) start = 0;
    return {static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

// ---------------------------------------------------------------- first responder

bool TextView::canBecomeFirstResponder() const { return editable_ || selectable_; }

// A selectable but not editable view can be first responder yet still refuses keys.
bool TextView::textInputAcceptsKeys() const { return editable_ && isFirstResponder(); }

void TextView::postNotification(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<void>(sharedSelf()));
}

// The delegate is asked before the responder changes, so a refusal leaves everything as it was. A
// non-editable view becomes responder with no editing state, delegate calls or keyboard. The final
// check covers a delegate or observer that resigned the view during the calls before it.
bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    auto d = delegate();
    if (editable_ && d && !d->textViewShouldBeginEditing(*this)) return false;
    Keyboard::ResponderSwitch moving;
    if (!View::becomeFirstResponder()) return false;
    if (!editable_) return true;
    editing_ = true;
    setNeedsDisplay();
    if (d) d->textViewDidBeginEditing(*this);
    postNotification(kTextViewTextDidBeginEditingNotification);
    if (editing_ && isFirstResponder()) Keyboard::shared().show(sharedSelf());
    return true;
}

bool TextView::resignFirstResponder() { return finishEditing(true); }

// Marked text stops being marked but stays in the text, and the layout is dropped so its underline
// goes. The edit menu is hidden only when it targets this view. A responder that was not editing
// returns before any end-of-editing calls.
bool TextView::finishEditing(bool askDelegate) {
    if (!isFirstResponder()) return true;
    auto d = delegate();
    if (askDelegate && editing_ && d && !d->textViewShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (marked_) {
        marked_.reset();
        layout_.reset();
    }
    if (EditMenu::shared().isMenuVisible() && EditMenu::shared().targetView().get() == this) EditMenu::shared().hideMenu();
    setNeedsDisplay();
    if (!editing_) return true;
    editing_ = false;
    if (d) d->textViewDidEndEditing(*this);
    postNotification(kTextViewTextDidEndEditingNotification);
    Keyboard::shared().hide(this);
    return true;
}

void TextView::willMoveToWindow(Window* newWindow) {
    // Leaving the window ends editing (and takes the keyboard down).
    // A view on its way out cannot refuse.
    if (!newWindow && isFirstResponder()) finishEditing(false);
    ScrollView::willMoveToWindow(newWindow);
}

// Recognizers are added once, on the first move into a window, and kept across later moves.
void TextView::didMoveToWindow() {
    ScrollView::didMoveToWindow();
    if (recognizersInstalled_ || !windowPointer()) return;
    recognizersInstalled_ = true;
    // Added through the virtual entry point, so subclasses see them as they are added.
    tap_ = std::make_shared<TapGestureRecognizer>();
    tap_->addTarget([this](GestureRecognizer& g) {
        if (g.state() == GestureRecognized) handleTap(g.locationInView(this));
    });
    addGestureRecognizer(tap_);
    longPress_ = std::make_shared<LongPressGestureRecognizer>();
    longPress_->addTarget([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) handleLongPress(g.locationInView(this));
    });
    addGestureRecognizer(longPress_);
}

// ---------------------------------------------------------------- taps and links

void TextView::interactWithLink(const std::string& url, gfx::TextRange range) {
    // Without a delegate every tapped link is opened.
    auto d = delegate();
    bool open = d ? d->textViewShouldInteractWithURL(*this, url, range, TextItemInteraction::InvokeDefaultAction) : true;
    if (open) Application::shared().openURL(url);
}

// The first run carrying the value is found, and `linkAt` widens it to the whole link before it is
// handled as a tap would be.
bool TextView::tapLink(const std::string& value) {
    if (editable_ || !selectable_) return false;
    for (auto& run : storage_.runs()) {
        if (run.attributes.link != value) continue;
        auto link = linkAt(run.range.location);
        if (!link) continue;
        interactWithLink(link->first, link->second);
        return true;
    }
    return false;
}

// In a read-only view a tap on a link opens it; elsewhere it collapses the selection to its start.
// In an editable view the tap first needs first responder, which the delegate may refuse, then
// places the caret nearest the point.
void TextView::handleTap(gfx::Point p) {
    if (!editable_) {
        if (!selectable_) return;
        size_t i = characterIndexAtPoint(p);
        if (i != gfx::TextRange::NotFound) {
            if (auto link = linkAt(i)) {
                interactWithLink(link->first, link->second);
                return;
            }
        }
        if (EditMenu::shared().isMenuVisible()) EditMenu::shared().hideMenu();
        setSelectedRange({selection_.location, 0});
        return;
    }
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    setSelectedRange({caretIndexAtPoint(p), 0});
    if (EditMenu::shared().isMenuVisible()) EditMenu::shared().hideMenu();
    setNeedsDisplay();
}

// A point past the end of a line has no character under it, so the nearest caret index is used,
// clamped to the last character so it names a real one; the word there is selected and the edit
// menu is shown over it.
void TextView::handleLongPress(gfx::Point p) {
    if (!selectable_ || storage_.empty()) return;
    size_t i = characterIndexAtPoint(p);
    if (i == gfx::TextRange::NotFound) i = std::min(caretIndexAtPoint(p), storage_.length() - 1);
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    setSelectedRange(wordRangeAt(i));
    setNeedsDisplay();
    EditMenu::shared().showMenu(std::static_pointer_cast<View>(sharedSelf()), firstRectForRange(selection_));
}

// ---------------------------------------------------------------- keys

bool TextView::textInputShouldChange(gfx::TextRange range, const std::string& replacement) {
    // With no delegate every change is allowed.
    auto d = delegate();
    return !d || d->textViewShouldChangeText(*this, range, replacement);
}

// The caret is revealed in this and enclosing scroll views only while first responder; the
// delegate hears of the change before the notification is posted.
void TextView::textInputDidChange() {
    typingOverride_.reset();
    textChanged();
    if (isFirstResponder()) {
        const gfx::Rect caret = caretRectForIndex(selection_.end());
        scrollRectToVisible(caret, false);
        revealInEnclosingScrollViews(*this, caret);
    }
    if (auto d = delegate()) d->textViewDidChange(*this);
    postNotification(kTextViewTextDidChangeNotification);
}

// A selection change ends composing, so the layout is rebuilt without the marked-text underline.
void TextView::textInputDidChangeSelection() {
    typingOverride_.reset();
    layout_.reset();  // marked text may have ended
    setNeedsDisplay();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

void TextView::textInputMarkedTextDidEnd() {
    layout_.reset();
    setNeedsDisplay();
}

// The return key inserts a newline through `insertText`, so the delegate is asked about it like
// any other key.
void TextView::textInputReturnKey() { insertText("\n"); }

bool TextView::textInputPaste() { return sendAction(sharedSelf(), EditAction::Paste, this); }

// Copy and Cut are refused for secure entry, while Delete is not. Select needs a bare caret and
// some text, and Select All needs a selection that does not already cover the text.
bool TextView::canPerformAction(const std::string& action, Responder*) {
    bool hasSelection = !selection_.empty();
    if (action == EditAction::Copy) return selectable_ && hasSelection && !isSecureTextEntry();
    if (action == EditAction::Cut) return editable_ && hasSelection && !isSecureTextEntry();
    if (action == EditAction::Delete) return editable_ && hasSelection;
    if (action == EditAction::Paste) {
        auto s = Pasteboard::general().string();
        return editable_ && s && !s->empty();
    }
    if (action == EditAction::Select) return selectable_ && !hasSelection && hasText();
    if (action == EditAction::SelectAll) return selectable_ && hasText() && selection_.length < storage_.length();
    return false;
}

// Pasteboard actions go first and go through the keys; Select takes the word just before the caret
// (the one at 0 when the caret is at the start).
void TextView::performAction(const std::string& action, Responder*) {
    if (performPasteboardAction(action)) return;
    if (action == EditAction::Select) {
        setSelectedRange(wordRangeAt(selection_.location > 0 ? selection_.location - 1 : 0));
    } else if (action == EditAction::SelectAll) {
        setSelectedRange({0, storage_.length()});
    }
}

// ---------------------------------------------------------------- drawing

void TextView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // The selection is filled before the text is drawn so the glyphs sit on top; the caret is
    // drawn only when focused, editable and the selection is empty.
    const gfx::TextLayout& L = textLayout();
    gfx::Point o = textOrigin();
    bool focused = isFirstResponder();
    if (focused && !selection_.empty())
        for (auto& r : L.rectsForRange(selection_)) canvas.fillRect(r.offset(o.x, o.y), kSelection);
    canvas.drawTextLayout(L, o);
    if (isCollectingTextReport() && !storage_.empty()) noteTextDrawn(storage_.string(), L.hasMissingGlyphs());
    if (focused && editable_ && selection_.empty()) canvas.fillRect(caretRectForIndex(selection_.location), kTint);
}

}  // namespace ui
