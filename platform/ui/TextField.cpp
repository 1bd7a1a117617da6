/*
 * A one-line editable field built on Control and TextInput: setters store the look and mark the
 * field for layout or display, and every piece of geometry derives from textRect, which takes
 * padding, visible side views and the clear button off the bounds. Drawing, caret placement and
 * hit testing each build a fresh text layout from displayText and place it with textOriginIn,
 * which centres the first line vertically and shifts it left by scrollX while editing. Becoming
 * and resigning first responder flip editing_, consult the delegate, then fire control events,
 * notifications and the keyboard in that order. Key edits arrive through TextInput's hooks, which
 * the field forwards to its delegate and targets.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "foundation/NotificationCenter.h"
#include "graphics/Canvas.h"
#include "graphics/TextLayout.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/Snapshot.h"
#include "ui/Window.h"

namespace ui {

namespace {

const gfx::Color kTint = gfx::Color::rgb(0, 122, 255);
const gfx::Color kSelection = gfx::Color::rgb(0, 122, 255, 0.2);
const gfx::Color kPlaceholder = gfx::Color::rgb(199, 199, 205);
const gfx::Color kBorder = gfx::Color::rgb(204, 204, 204);
const gfx::Color kClearButton = gfx::Color::rgb(142, 142, 147);
// Inset of the text from each side when any border is drawn; intrinsicContentSize counts it twice
// in the width.
constexpr double kRoundedPadding = 7;
constexpr double kClearSize = 19;
// Gap between the clear button and the right edge, and again between the button and the text.
constexpr double kClearMargin = 5;
// The bullet a secure field shows for each character.
const char* const kBullet = "\u2022";

}  // namespace

TextField::TextField(gfx::Rect frame) : Control(frame) {
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

TextField::~TextField() = default;

// Only font and colour are set here; alignment is not an attribute and is applied when drawing, in
// textOriginIn.
gfx::TextAttributes TextField::defaultAttributes() const {
    gfx::TextAttributes a;
    a.font = font_;
    a.foregroundColor = textColor_;
    return a;
}

// resetStorage drops any marked range and puts the caret after the last character without calling
// textInputDidChange, so no event or notification goes out.
void TextField::setText(const std::string& text) {
    resetStorage(gfx::AttributedString(text, defaultAttributes()));
    setNeedsDisplay();
}

void TextField::setAttributedText(const gfx::AttributedString& text) {
    resetStorage(text);
    setNeedsDisplay();
}

// A plain placeholder discards any attributed one, so drawing falls back to the plain string in
// the placeholder colour.
void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    attributedPlaceholder_.reset();
    setNeedsDisplay();
}

// placeholder_ mirrors the attributed characters so placeholder() and intrinsicContentSize see
// them; nullopt empties both.
void TextField::setAttributedPlaceholder(std::optional<gfx::AttributedString> placeholder) {
    attributedPlaceholder_ = std::move(placeholder);
    placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
    setNeedsDisplay();
}

// The font is added over the whole stored text, replacing fonts of individual runs, and the
// intrinsic size is invalidated because the line height follows the font.
void TextField::setFont(const gfx::Font& font) {
    font_ = font;
    setStorageFont(font);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// Recolours every run of the stored text; the size does not change, so the intrinsic size stays
// valid.
void TextField::setTextColor(gfx::Color color) {
    textColor_ = color;
    setStorageTextColor(color);
    setNeedsDisplay();
}

// The old view leaves the hierarchy before the new one comes in; passing null only removes it.
// Layout is needed so layoutSubviews places and hides the new view.
void TextField::setLeftView(std::shared_ptr<View> view) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
    setNeedsDisplay();
}

// Returning early on no change avoids a needless redraw; the dots themselves come from
// displayText.
void TextField::setSecureTextEntry(bool secure) {
    if (secure == isSecureTextEntry()) return;
    TextInput::setSecureTextEntry(secure);
    setNeedsDisplay();
}

// A side view counts as shown only when it exists and its mode matches editing_, which
// becomeFirstResponder sets and finishEditing clears. The trailing return covers enum values
// outside the listed ones.
bool TextField::viewShown(TextFieldViewMode mode, const std::shared_ptr<View>& view) const {
    if (!view) return false;
    switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    }
    return false;
}

// Same mode rules as the side views, but an empty field never shows the button, whatever the mode.
bool TextField::isClearButtonShown() const {
    if (storage_.empty()) return false;
    switch (clearButtonMode_) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    }
    return false;
}

// Right-aligned inside the margin, left of a visible right view, centred vertically. Example:
// bounds 200 by 30 with no right view gives right = 195 and a 19-point square at x 176, y 5.5.
gfx::Rect TextField::clearButtonRect() const {
    if (!isClearButtonShown()) return {};
    gfx::Rect b = bounds();
    double right = b.width() - kClearMargin;
    if (viewShown(rightViewMode_, rightView_)) right -= rightView_->frame().width();
    return {right - kClearSize, (b.height() - kClearSize) / 2, kClearSize, kClearSize};
}

// Side view widths replace the padding rather than add to it. Example: RoundedRect, width 200, no
// side views, clear button at x 176: left 7, right min(193, 171) = 171, width 164. The max keeps
// the width at zero when side views overlap.
gfx::Rect TextField::textRect() const {
    gfx::Rect b = bounds();
    double pad = borderStyle_ == TextBorderStyle::None ? 0 : kRoundedPadding;
    double left = pad, right = b.width() - pad;
    if (viewShown(leftViewMode_, leftView_)) left = std::max(left, leftView_->frame().width());
    if (viewShown(rightViewMode_, rightView_)) right = std::min(right, b.width() - rightView_->frame().width());
    if (isClearButtonShown()) right = std::min(right, clearButtonRect().x() - kClearMargin);
    return {left, 0, std::max(0.0, right - left), b.height()};
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    // A side view that changed its width moves the text.
    if (textRect() != drawnTextRect_) setNeedsDisplay();
    gfx::Rect b = bounds();
    if (leftView_) {
        // Each layout re-applies the hidden flags from the modes; frames keep the views' own
        // sizes, pinned to the left or right edge and centred vertically.
        leftView_->setHidden(!viewShown(leftViewMode_, leftView_));
        gfx::Size s = leftView_->frame().size;
        leftView_->setFrame({0, (b.height() - s.height) / 2, s.width, s.height});
    }
    if (rightView_) {
        rightView_->setHidden(!viewShown(rightViewMode_, rightView_));
        gfx::Size s = rightView_->frame().size;
        rightView_->setFrame({b.width() - s.width, (b.height() - s.height) / 2, s.width, s.height});
    }
}

gfx::AttributedString TextField::displayText() const {
    if (isSecureTextEntry()) {
        // One dot per character, in the text's own look.
        gfx::AttributedString dots;
        // Walks the storage run by run so each group of bullets keeps its run's attributes; low
        // surrogates are skipped so a surrogate pair yields one bullet. Example: a letter followed
        // by an emoji is three UTF-16 units and two bullets.
        for (size_t i = 0; i < storage_.length();) {
            gfx::TextRange run;
            const auto& attrs = storage_.attributesAt(i, &run);
            size_t chars = 0;
            std::u16string part = storage_.utf16().substr(i, run.end() - i);
            for (size_t k = 0; k < part.size(); ++k)
                if (!(part[k] >= 0xDC00 && part[k] <= 0xDFFF)) ++chars;
            std::string bullets;
            for (size_t k = 0; k < chars; ++k) bullets += kBullet;
            dots.append(bullets, attrs);
            i = run.end();
        }
        return dots;
    }
    // A copy is underlined so the marked range never becomes part of the stored attributes.
    gfx::AttributedString s = storage_;
    underlineMarkedText(s);
    return s;
}

// Zero unless editing text wider than the text rect. Example: width 100, text 300 wide, caret at
// its end (x 300): 300 - 98 = 202, clamped to at most 300 - 100 + 2 = 202, leaving two points for
// the caret; with the caret at x 50 the result clamps to 0.
double TextField::scrollX(const gfx::TextLayout& layout) const {
    double w = textRect().width();
    double textWidth = layout.size().width;
    if (!editing_ || textWidth <= w) return 0;
    // Keep the caret in view: the text ends at the right edge while typing at its end.
    double caret = layout.xForIndex(std::min(selection_.end(), storage_.length()));
    return std::clamp(caret - (w - 2), 0.0, textWidth - w + 2);
}

// Centres the first line's height in the text rect. Alignment moves the text only when it is
// narrower than the rect, and every alignment but Center and Right stays left. Example: rect x 7,
// width 164, text 64 wide, Center gives x 57.
gfx::Point TextField::textOriginIn(const gfx::TextLayout& layout) const {
    gfx::Rect r = textRect();
    double lh = font_.lineHeight();
    if (!layout.lines().empty()) lh = layout.lines().front().height();
    double x = r.x();
    double w = layout.size().width;
    if (w < r.width()) {
        if (alignment_ == gfx::TextAlignment::Center) x += (r.width() - w) / 2;
        else if (alignment_ == gfx::TextAlignment::Right) x += r.width() - w;
    }
    return {x - scrollX(layout), r.y() + (r.height() - lh) / 2};
}

// Builds its own layout each call; the caret is two points wide and one line tall, and an empty
// field puts it at the text origin.
gfx::Rect TextField::caretRectForIndex(size_t index) {
    gfx::TextLayout layout(displayText());
    gfx::Point o = textOriginIn(layout);
    double lh = layout.lines().empty() ? font_.lineHeight() : layout.lines().front().height();
    double x = storage_.empty() ? 0 : layout.xForIndex(std::min(index, storage_.length()));
    return {o.x + x, o.y, 2, lh};
}

// Only the tap's x matters: y is replaced by the first line's baseline so any point maps onto the
// single line. An empty field returns 0 before any line is read; the result is clamped to the
// stored length.
size_t TextField::caretIndexAtPoint(gfx::Point p) {
    if (storage_.empty()) return 0;
    gfx::TextLayout layout(displayText());
    gfx::Point o = textOriginIn(layout);
    size_t i = layout.caretIndexAt({p.x - o.x, layout.lines().front().baselineY});
    return std::min(i, storage_.length());
}

// Measures the placeholder when the field is empty. Example: Line border, text 80.3 wide, line
// height 20.3 gives 81 + 14 by 21; RoundedRect adds a fixed 13 to the height.
gfx::Size TextField::intrinsicContentSize() const {
    gfx::TextLayout layout(storage_.empty() ? gfx::AttributedString(placeholder_, defaultAttributes()) : displayText());
    double pad = borderStyle_ == TextBorderStyle::None ? 0 : 2 * kRoundedPadding;
    double extra = borderStyle_ == TextBorderStyle::RoundedRect ? 13 : 0;
    return {std::ceil(layout.size().width) + pad, std::ceil(font_.lineHeight()) + extra};
}

// The proposed size is ignored; the answer is always the intrinsic size.
gfx::Size TextField::sizeThatFits(gfx::Size) const { return intrinsicContentSize(); }

// ---------------------------------------------------------------- first responder

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

// Keys reach the field only while it is enabled and first responder.
bool TextField::textInputAcceptsKeys() const { return isEnabled() && isFirstResponder(); }

// Every notification carries the field itself, shared through sharedSelf, as its object.
void TextField::postNotification(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<void>(sharedSelf()));
}

// Already being first responder answers true without sending anything again; the delegate's
// refusal returns false before any responder state changes.
bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    Keyboard::ResponderSwitch moving;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    // Clearing happens after the field becomes responder and before didBeginEditing, so the
    // delegate already sees the empty text.
    if (clearsOnBeginEditing_) resetStorage(gfx::AttributedString());
    setNeedsLayout();
    setNeedsDisplay();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    postNotification(kTextFieldTextDidBeginEditingNotification);
    // Re-checked because the delegate, a target or an observer may have ended editing during the
    // calls above; the keyboard is shown only if the field is still editing.
    if (editing_ && isFirstResponder()) Keyboard::shared().show(sharedSelf());
    return true;
}

// A resign asks the delegate; leaving the window does not.
bool TextField::resignFirstResponder() { return finishEditing(true); }

// The delegate may veto only when askDelegate is true. Marked text stays in the storage but stops
// being a composition, and the edit menu is hidden only when it targets this field.
bool TextField::finishEditing(bool askDelegate) {
    if (!isFirstResponder()) return true;
    auto d = delegate();
    if (askDelegate && d && !d->textFieldShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    marked_.reset();
    if (EditMenu::shared().isMenuVisible() && EditMenu::shared().targetView().get() == this) EditMenu::shared().hideMenu();
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (d) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    postNotification(kTextFieldTextDidEndEditingNotification);
    Keyboard::shared().hide(this);
    return true;
}

void TextField::willMoveToWindow(Window* newWindow) {
    // A field leaving every window cannot stay first responder, so it ends editing without asking
    // the delegate.
    if (!newWindow && isFirstResponder()) finishEditing(false);
    Control::willMoveToWindow(newWindow);
}

// ---------------------------------------------------------------- keys

bool TextField::textInputShouldChange(gfx::TextRange range, const std::string& replacement) {
    // Without a delegate every change is allowed.
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharacters(*this, range, replacement);
}

void TextField::textInputDidChange() {
    setNeedsDisplay();
    // Enclosing scroll views are scrolled to bring the caret into view before targets and
    // observers hear of the change.
    if (isFirstResponder()) ScrollView::revealInEnclosingScrollViews(*this, caretRectForIndex(selection_.end()));
    sendActionsForControlEvents(EditingChanged);
    postNotification(kTextFieldTextDidChangeNotification);
}

void TextField::textInputDidChangeSelection() {
    setNeedsDisplay();
    if (auto d = delegate()) d->textFieldDidChangeSelection(*this);
}

void TextField::textInputReturnKey() {
    auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) return;
    // The count is taken before sending, so a target that is removed or added while the actions go
    // out does not change whether editing ends.
    bool ends = targetCount(EditingDidEndOnExit) > 0;
    sendActionsForControlEvents(EditingDidEndOnExit);
    if (ends) resignFirstResponder();
}

// Text typed into an empty field uses the field's default font and colour.
gfx::TextAttributes TextField::textInputTypingAttributes() const { return storageTypingAttributes(defaultAttributes()); }

// Paste is routed through the action-sending path with the field as sender rather than inserting
// text here.
bool TextField::textInputPaste() { return sendAction(sharedSelf(), EditAction::Paste, this); }

// Answers true when the delegate refuses to clear, because the tap was still consumed. Clearing
// skips textInputShouldChange but still reports the change through textInputDidChange.
bool TextField::tapClearButton() {
    if (!isClearButtonShown()) return false;
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    auto d = delegate();
    if (d && !d->textFieldShouldClear(*this)) return true;
    resetStorage(gfx::AttributedString());
    textInputDidChange();
    return true;
}

// Copy and Cut are withheld in secure mode so hidden text cannot reach the pasteboard; Select is
// offered only with a collapsed selection, SelectAll only while not everything is selected.
bool TextField::canPerformAction(const std::string& action, Responder*) {
    bool hasSelection = !selection_.empty();
    if (action == EditAction::Copy) return hasSelection && !isSecureTextEntry();
    if (action == EditAction::Cut) return hasSelection && !isSecureTextEntry();
    if (action == EditAction::Delete) return hasSelection;
    if (action == EditAction::Paste) {
        auto s = Pasteboard::general().string();
        return isEnabled() && s && !s->empty();
    }
    if (action == EditAction::Select) return !hasSelection && hasText() && !isSecureTextEntry();
    if (action == EditAction::SelectAll) return hasText() && selection_.length < storage_.length();
    return false;
}

void TextField::performAction(const std::string& action, Responder*) {
    if (performPasteboardAction(action)) return;
    // Select selects the whole text here, just as SelectAll does.
    if (action == EditAction::Select || action == EditAction::SelectAll) setSelectedRange({0, storage_.length()});
}

// ---------------------------------------------------------------- touches and drawing

void TextField::touchesEnded(const TouchSet& touches, const Event& event) {
    // With no touch the point is off the field, so after the base class runs nothing more happens.
    gfx::Point p = touches.empty() ? gfx::Point{-1, -1} : touches.front()->locationInView(this);
    bool inside = isEnabled() && bounds().contains(p);
    Control::touchesEnded(touches, event);
    if (!inside) return;
    gfx::Rect clear = clearButtonRect();
    // The negative inset widens the tap area by 8 points on every side, from 19 to 35 points
    // square.
    if (!clear.isEmpty() && clear.inset({-8, -8, -8, -8}).contains(p)) {
        tapClearButton();
        return;
    }
    // A tap elsewhere focuses the field and moves the caret to the tapped index; if the field
    // cannot become first responder the selection stays as it was.
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    setSelectedRange({caretIndexAtPoint(p), 0});
}

void TextField::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // Under its own clip the field is laid down at once, and what reaches the bounds is
    // carried out to the clip's pixels, so its edge is softened once, by the clip, whether it
    // is drawn here or kept as a picture.
    drawAsOneUnderOwnClip(*this, canvas, [&] { drawField(canvas); });
}

void TextField::drawField(gfx::Canvas& canvas) {
    gfx::Rect b = bounds();
    // When the bounds already sit on the clip's pixels the plain shapes are drawn; otherwise the
    // shapes are built as paths that also fill the band out to those pixels.
    const gfx::Rect out = reachToOwnClipPixels(*this, canvas, b);
    switch (borderStyle_) {
    case TextBorderStyle::RoundedRect:
        if (out == b) {
            canvas.fillRoundedRect(b, 5, gfx::Color::white());
            canvas.strokeRoundedRect(b.inset({0.25, 0.25, 0.25, 0.25}), 5, kBorder, 0.5);
        } else {
            // Beyond the bounds out to the clip's pixels, and the border as the area its
            // stroke covers.
            gfx::Path fill, border;
            // With the even-odd rule a point is filled when an odd number of shapes cover it: the
            // band between b and out (one) and the inside of the last rounded shape (three) are
            // filled, while b's corners outside the rounded shapes (two) stay clear; inside the
            // inset shape the border path reaches four and stays clear.
            for (gfx::Path* p : {&fill, &border}) {
                p->addRect(out);
                p->addRect(b);
            }
            fill.addRoundedRect(b, 5);
            border.addRoundedRect(b, 5.25);
            border.addRoundedRect(b.inset({0.5, 0.5, 0.5, 0.5}), 4.75);
            canvas.fillPath(fill, gfx::Color::white(), gfx::FillRule::EvenOdd);
            canvas.fillPath(border, kBorder, gfx::FillRule::EvenOdd);
        }
        break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
        if (out == b) {
            // A one-point stroke centred half a point inside the bounds covers exactly the
            // outermost point of the field.
            canvas.strokeRect(b.inset({0.5, 0.5, 0.5, 0.5}), gfx::Color::black(), 1);
        } else {
            gfx::Path border;
            border.addRect(out);
            border.addRect(b.inset({1, 1, 1, 1}));
            canvas.fillPath(border, gfx::Color::black(), gfx::FillRule::EvenOdd);
        }
        break;
    case TextBorderStyle::None: break;
    }
    gfx::Rect r = textRect();
    // layoutSubviews compares this with a fresh textRect to tell when side views moved the text.
    drawnTextRect_ = r;
    canvas.save();
    // The clip keeps scrolled text off the padding, side views and clear button.
    canvas.clipToRect(reachToOwnClipPixels(*this, canvas, r));
    if (storage_.empty()) {
        // The placeholder shows whenever the storage is empty, also while editing; an attributed
        // placeholder wins over the plain one.
        gfx::AttributedString ph = attributedPlaceholder_.value_or(gfx::AttributedString(placeholder_, [&] {
            gfx::TextAttributes a;
            a.font = font_;
            a.foregroundColor = kPlaceholder;
            return a;
        }()));
        if (!ph.empty()) {
            gfx::TextLayout layout(ph);
            canvas.drawTextLayout(layout, textOriginIn(layout));
            // Drawn text is reported, with whether its layout lacked glyphs, only while a text
            // report is being collected.
            if (isCollectingTextReport()) noteTextDrawn(ph.string(), layout.hasMissingGlyphs());
        }
    } else {
        gfx::TextLayout layout(displayText());
        gfx::Point o = textOriginIn(layout);
        // The selection fills go under the text and appear only while the field is first
        // responder.
        if (isFirstResponder() && !selection_.empty())
            for (auto& rr : layout.rectsForRange(selection_))
                canvas.fillRect(reachToOwnClipPixels(*this, canvas, rr.offset(o.x, o.y)), kSelection);
        canvas.drawTextLayout(layout, o);
        if (isCollectingTextReport()) noteTextDrawn(storage_.string(), layout.hasMissingGlyphs());
    }
    // The text clip ends here, so the caret and clear button are not cut to the text rect.
    canvas.restore();
    if (isFirstResponder() && selection_.empty())
        canvas.fillRect(reachToOwnClipPixels(*this, canvas, caretRectForIndex(selection_.location)), kTint);
    gfx::Rect clear = clearButtonRect();
    if (!clear.isEmpty()) {
        canvas.fillEllipse(clear, kClearButton);
        gfx::Path x;
        // The cross is two strokes reaching 3.5 points from the centre each way, a 7-point X.
        double c = clear.midX(), m = clear.midY(), k = 3.5;
        x.moveTo({c - k, m - k});
        x.lineTo({c + k, m + k});
        x.moveTo({c + k, m - k});
        x.lineTo({c - k, m + k});
        gfx::StrokeStyle s;
        s.color = gfx::Color::white();
        s.width = 1.5;
        s.cap = gfx::LineCap::Round;
        canvas.strokePath(x, s);
    }
}

bool TextField::keepsDrawnContent() const { return drawnFor_.holds(*this); }

}  // namespace ui
