/*
 * A code-entry view whose keys go to a hidden TextField that it owns and delegates. The delegate
 * callbacks filter or truncate each edit and mirror the result into inputStr_. inputStr_ then
 * drives drawContent, which draws bottom lines, characters or dots and a placeholder, and
 * layoutSubviews, which positions the blinking cursor image. Cursor visibility is set by
 * updateCursorVisibility and the editing callbacks, and the delegate is told of changes through
 * tellDelegate. setup needs a shared owner, so instances come from create().
 */
#include "DDCodeSplitInputView.h"

#include <cmath>

#include "KLDigitInputFilter.h"
#include "graphics/Canvas.h"
#include "graphics/TextLayout.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"

namespace {
// Size of each dot drawn in secure mode.
constexpr double kDotDiameter = 8;
// Space between the cursor's right edge and the placeholder text.
constexpr double kPlaceholderCursorGap = 4;
}

DDCodeSplitInputView::DDCodeSplitInputView(gfx::Rect frame) : ui::View(frame) {}

std::shared_ptr<DDCodeSplitInputView> DDCodeSplitInputView::create(gfx::Rect frame) {
    auto view = std::make_shared<DDCodeSplitInputView>(frame);
    // setup runs only once the shared_ptr exists, because sharedAs needs a shared owner.
    view->setup();
    return view;
}

void DDCodeSplitInputView::setup() {
    setBackgroundColor(gfx::Color::white());
    textField_ = std::make_shared<ui::TextField>();
    textField_->setKeyboardType(ui::KeyboardType::NumberPad);
    textField_->setHidden(true);
    textField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(sharedAs<DDCodeSplitInputView>()));
    // Closures stored in the owned field and recognizer capture the view weakly; a strong capture
    // would make view and field keep each other alive.
    std::weak_ptr<DDCodeSplitInputView> weak = sharedAs<DDCodeSplitInputView>();
    // The path that accepts an edit as typed returns true without telling the delegate, so this
    // target reports those changes.
    textField_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->tellDelegate();
    }, ui::EditingChanged);
    addSubview(textField_);

    cursorIV_ = std::make_shared<ui::ImageView>(gfx::Rect{0, 0, cursorWidth_, cursorHeight_});
    cursorIV_->setBackgroundColor(cursorColor_);
    cursorIV_->setHidden(true);
    cursorIV_->setClipsToBounds(true);
    cursorIV_->setCornerRadius(cursorWidth_ / 2);
    addSubview(cursorIV_);
    // Opacity falls from 1 to 0 by 0.3 s, stays 0 until 0.6 s, rises back to 1 by 0.9 s and holds
    // until 1.0 s, giving a one-second blink.
    auto blink = ui::PropertyAnimation::keyframes("opacity", {1.0, 0.0, 0.0, 1.0, 1.0}, {0, 0.3, 0.6, 0.9, 1}, 1.0);
    blink->curve = ui::AnimationCurve::Linear;
    blink->repeatCount = 999999;
    cursorIV_->addAnimation(blink, "ani");

    // A tap anywhere on the view focuses the hidden field, bringing up its keyboard.
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->textField_->becomeFirstResponder();
    }));
}

void DDCodeSplitInputView::setLength(int64_t length) {
    // At least one box, so boxWidth never divides by zero or a negative count; 0 becomes 1.
    length_ = length < 1 ? 1 : length;
    setNeedsDisplay();
    setNeedsLayout();
}

void DDCodeSplitInputView::setCursorHieght(double h) {
    cursorHeight_ = h;
    gfx::Rect f = cursorIV_->frame();
    // Only the size changes here; position is left to the next layout.
    cursorIV_->setFrame(gfx::Rect(f.x(), f.y(), f.width(), h));
}

void DDCodeSplitInputView::setCursorWidth(double w) {
    cursorWidth_ = w;
    setNeedsDisplay();  // the placeholder stands beside the cursor
    gfx::Rect f = cursorIV_->frame();
    cursorIV_->setFrame(gfx::Rect(f.x(), f.y(), w, f.height()));
    // A radius of half the width keeps both ends of the cursor round.
    cursorIV_->setCornerRadius(w / 2);
}

void DDCodeSplitInputView::setCursorColor(gfx::Color c) {
    cursorColor_ = c;
    cursorIV_->setBackgroundColor(c);
}

void DDCodeSplitInputView::setInputStr(std::string text) {
    inputStr_ = std::move(text);
    setNeedsDisplay();
    setNeedsLayout();
}

void DDCodeSplitInputView::becomeResponder() { textField_->becomeFirstResponder(); }
void DDCodeSplitInputView::resignResponder() { textField_->resignFirstResponder(); }

// Clears both the field and the mirrored text, without telling the delegate.
void DDCodeSplitInputView::clearInput() {
    textField_->setText("");
    setInputStr("");
}

void DDCodeSplitInputView::tellDelegate() {
    if (auto d = delegate()) d->codeSplitInputViewTextChanged(*this);
}

void DDCodeSplitInputView::updateCursorVisibility() {
    if (!showCursor_) return;
    // Counted in UTF-16 units, like the field's ranges; with exactly length_ characters the cursor
    // still shows, at box index length_.
    const bool hidden = static_cast<int64_t>(gfx::utf16Length(inputStr_)) > length_;
    // A hidden cursor is not placed (see layoutSubviews): it is placed before it shows.
    if (!hidden && cursorIV_->isHidden()) setNeedsLayout();
    cursorIV_->setHidden(hidden);
}

bool DDCodeSplitInputView::textFieldShouldChangeCharacters(ui::TextField& field, gfx::TextRange range,
                                                           const std::string& replacement) {
    std::string current = field.text();
    // The range is in UTF-16 units and is converted to UTF-8 byte offsets before splicing.
    const size_t from = gfx::utf8OffsetOfUtf16Index(current, range.location);
    const size_t to = gfx::utf8OffsetOfUtf16Index(current, range.end());
    const std::string taken = digitsOnly_ ? KLDigitInputFilter::asciiDigits(replacement) : replacement;
    std::string next = current.substr(0, from) + taken + current.substr(to);
    // With digits only, current "12", range {1,1} and typed "a5" keep "5", so the next text is
    // "152". The view applies it itself and returns false so the raw "a5" never lands.
    if (taken != replacement && static_cast<int64_t>(gfx::utf16Length(next)) <= length_) {
        // The field would insert what was typed: apply the kept digits here instead.
        if (next == current) return false;
        field.setText(next);
        // Caret moved to just after the kept digits.
        field.setSelectedRange({range.location + gfx::utf16Length(taken), 0});
        setInputStr(field.text());
        updateCursorVisibility();
        tellDelegate();
        return false;
    }
    // With length 6, current "12345" plus pasted "6789" gives "123456789", which is cut to
    // "123456" and dismisses the keyboard.
    if (static_cast<int64_t>(gfx::utf16Length(next)) > length_) {
        field.resignFirstResponder();
        field.setText(next.substr(0, gfx::utf8OffsetOfUtf16Index(next, static_cast<size_t>(length_))));
        setInputStr(field.text());
        updateCursorVisibility();
        tellDelegate();
        return false;
    }
    // The mirror is updated before the field inserts the text, which happens once this returns
    // true.
    setInputStr(next);
    updateCursorVisibility();
    return true;
}

void DDCodeSplitInputView::textFieldDidBeginEditing(ui::TextField&) { updateCursorVisibility(); }

void DDCodeSplitInputView::textFieldDidEndEditing(ui::TextField&) {
    // The cursor is shown again by textFieldDidBeginEditing through updateCursorVisibility.
    if (showCursor_) cursorIV_->setHidden(true);
}

bool DDCodeSplitInputView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// W 300, M 10 and N 6 give floor(250 / 6) = 41; box 5 starts at 255 and ends at 296, leaving 4
// unused on the right.
double DDCodeSplitInputView::boxWidth() const {
    const double W = bounds().width();
    return std::floor((W - bottomLineMargin_ * static_cast<double>(length_ - 1)) / static_cast<double>(length_));
}

double DDCodeSplitInputView::boxX(int64_t index) const { return (boxWidth() + bottomLineMargin_) * static_cast<double>(index); }

gfx::AttributedString DDCodeSplitInputView::styled(const std::string& text, const gfx::Font& font, gfx::Color color) const {
    gfx::TextAttributes attrs;
    attrs.font = font;
    attrs.foregroundColor = color;
    return gfx::AttributedString(text, attrs);
}

void DDCodeSplitInputView::layoutSubviews() {
    ui::View::layoutSubviews();
    // Placing the cursor measures a digit in the input's font, which a page that has not
    // begun editing here may not show anywhere else: not before the cursor shows.
    if (!showCursor_ || cursorIV_->isHidden() || static_cast<int64_t>(gfx::utf16Length(inputStr_)) > length_) return;
    const double H = bounds().height();
    const double w = boxWidth();
    // Nothing typed yet: the height a digit will have (a line of the font), so the cursor
    // stands where it goes; read from the font, as laying a digit out would load the face at
    // a size nothing on the page shows yet.
    const double h = inputStr_.empty() ? font_.lineHeight()
                                       : gfx::TextLayout::measure(styled(inputStr_, font_, textColor_)).height;
    const int64_t n = static_cast<int64_t>(gfx::utf16Length(inputStr_));
    // Over the placeholder the cursor stands at its start, as in a text field, so that it
    // never runs through the placeholder's words.
    const double cx = showsPlaceholder() ? cursorIV_->frame().width() / 2 : boxX(n) + w / 2;
    // H 60, line height 2, bottom space 10 and h 17 centre the cursor at y 39.5, on the text line
    // above the bottom space.
    const double cy = H - bottomLineHeight_ - bottomSpace_ - h / 2;
    gfx::Rect f = cursorIV_->frame();
    cursorIV_->setFrame(gfx::Rect(cx - f.width() / 2, cy - f.height() / 2, f.width(), f.height()));
}

void DDCodeSplitInputView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // View's own drawContent is not called: it marks the class as one that draws nothing,
    // and the window would then never draw the typed digits again.
    const double H = bounds().height();
    const double w = boxWidth();
    // One bottom line per box, even for empty slots.
    for (int64_t i = 0; i < length_; ++i)
        canvas.fillRect({boxX(i), H - bottomLineHeight_, w, bottomLineHeight_}, bottomLineColor_);
    gfx::AttributedString all(inputStr_);
    // Characters past length_ are never drawn.
    for (size_t i = 0; i < all.length() && static_cast<int64_t>(i) < length_; ++i) {
        const double x = boxX(static_cast<int64_t>(i));
        if (secureTextEntry_) {
            // Dot centred in its box, with its bottom bottomSpace_ above the line.
            canvas.fillEllipse({x + (w - kDotDiameter) / 2, H - bottomLineHeight_ - bottomSpace_ - kDotDiameter,
                                kDotDiameter, kDotDiameter},
                               gfx::Color::black());
            continue;
        }
        const size_t a = all.utf8Offset(i), b = all.utf8Offset(i + 1);
        gfx::TextLayout layout(styled(inputStr_.substr(a, b - a), font_, textColor_));
        const gfx::Size s = layout.size();
        layout.draw(canvas, {x + (w - s.width) / 2, H - bottomLineHeight_ - bottomSpace_ - s.height});
    }
    if (showsPlaceholder()) {
        // The placeholder uses a fixed 17-point system font, not font_.
        gfx::TextLayout layout(styled(*placeholderText_, gfx::Font::systemFont(17), placeHolderTextColor_));
        layout.draw(canvas, {placeholderX(), H - bottomLineHeight_ - bottomSpace_ - layout.size().height});
    }
}

bool DDCodeSplitInputView::showsPlaceholder() const {
    // Both a missing and an empty placeholder count as none.
    return inputStr_.empty() && placeholderText_ && !placeholderText_->empty();
}

double DDCodeSplitInputView::placeholderX() const {
    // Without a cursor the placeholder starts at 0; with the default 2-point cursor it starts at
    // 6.
    return showCursor_ ? cursorIV_->frame().width() + kPlaceholderCursorGap : 0;
}
