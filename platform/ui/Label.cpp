/*
 * A text view draws plain or attributed text, with the label's font, colour, alignment, line
 * count, truncation and optional shrink-to-fit. Two caches avoid re-laying out text. measured_
 * holds the last size for one width, and kept_ holds one layout stamped with the text serial, font
 * scale and options it was built for. Setters that change shape call changed, which clears the
 * size and intrinsic size. Colour setters call recoloured, which only bumps the serial so the kept
 * layout is rebuilt. Measuring, drawing, the text rect and attachment placement all read the same
 * kept layout and centre it vertically in the bounds.
 */
#include "ui/Label.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>

#include "ui/Snapshot.h"

namespace ui {

// A label takes no touches and redraws its content when its bounds change.
Label::Label(gfx::Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

std::shared_ptr<Label> Label::withText(const std::string& text, const gfx::Font& font, gfx::Color color) {
    auto l = std::make_shared<Label>();
    l->setFont(font);
    l->setTextColor(color);
    l->setText(text);
    return l;
}

void Label::changed() {
    // The serial bump makes the kept layout stale. The cached size and intrinsic size are dropped
    // too, because the text's shape may have changed.
    ++textSerial_;
    measured_.reset();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void Label::recoloured() {
    // Only the serial moves: colour is baked into the layout's attributes but cannot change the
    // size, so measured_ stays valid.
    ++textSerial_;
    setNeedsDisplay();
}

void Label::setText(const std::string& text) {
    text_ = text;
    attributed_.reset();
    changed();
}

void Label::setAttributedText(std::optional<gfx::AttributedString> text) {
    attributed_ = std::move(text);
    // Clearing the attributed text also empties the plain text, so the label then draws nothing.
    text_ = attributed_ ? attributed_->string() : std::string();
    changed();
}

void Label::setFont(const gfx::Font& f) { font_ = f; changed(); }
void Label::setTextColor(gfx::Color c) { color_ = c; recoloured(); }
void Label::setTextAlignment(gfx::TextAlignment a) { alignment_ = a; changed(); }
// Negative counts clamp to 0, which means unlimited lines.
void Label::setNumberOfLines(int n) { lines_ = std::max(0, n); changed(); }
void Label::setLineBreakMode(gfx::LineBreakMode m) { breakMode_ = m; changed(); }
void Label::setPreferredMaxLayoutWidth(double w) { preferredMax_ = w; changed(); }

gfx::Truncation Label::truncation() const {
    switch (breakMode_) {
    case gfx::LineBreakMode::TruncateHead: return gfx::Truncation::Start;
    case gfx::LineBreakMode::TruncateMiddle: return gfx::Truncation::Middle;
    case gfx::LineBreakMode::TruncateTail: return gfx::Truncation::End;
    default: return gfx::Truncation::None;
    }
}

gfx::AttributedString Label::effectiveText() const {
    gfx::TextAttributes defaults;
    defaults.font = font_;
    gfx::Color c = color_;
    // The highlighted colour applies only when one is set. Disabling then halves the alpha of
    // whichever colour was picked; for example, 1.0 becomes 0.5.
    if (highlighted_ && highlightedColor_) c = *highlightedColor_;
    if (!enabled_) c = c.withAlpha(c.a * 0.5);
    defaults.foregroundColor = c;
    gfx::ParagraphStyle ps;
    ps.alignment = alignment_;
    // The label's own mode decides truncation; lines wrap at words (or characters).
    ps.lineBreakMode = breakMode_ == gfx::LineBreakMode::CharWrap ? gfx::LineBreakMode::CharWrap
                                                                 : gfx::LineBreakMode::WordWrap;
    defaults.paragraphStyle = ps;
    // For attributed text, each run starts from the label's defaults and merges its own attributes
    // on top.
    if (!attributed_) return gfx::AttributedString(text_, defaults);
    gfx::AttributedString out;
    for (auto& run : attributed_->runs()) {
        gfx::TextAttributes a = defaults;
        a.merge(run.attributes);
        out.append(attributed_->substringUtf8(run.range), a);
    }
    return out;
}

gfx::Size Label::measure(double width) const {
    if (text_.empty()) return {0, 0};
    // Only the last width is remembered. Asking for two widths in turn re-measures each time,
    // through the kept layout.
    if (measured_ && measured_->first == width) return measured_->second;
    gfx::TextLayoutOptions o;
    // A width of 0 or less means no wrapping width. Sizes are rounded up, so 20.2 × 17.6 becomes
    // 21 × 18.
    o.width = width > 0 ? width : gfx::TextLayoutOptions::Unbounded;
    o.maxLines = lines_;
    gfx::Size s = keptLayout(o).size();
    s = {std::ceil(s.width), std::ceil(s.height)};
    measured_ = std::make_pair(width, s);
    return s;
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    return measure(size.width > 0 ? size.width : gfx::TextLayoutOptions::Unbounded);
}

gfx::Size Label::intrinsicContentSize() const {
    // A single-line label, or one with no preferred width, measures unwrapped. A multi-line label
    // wraps at preferredMax_.
    double w = (lines_ != 1 && preferredMax_ > 0) ? preferredMax_ : gfx::TextLayoutOptions::Unbounded;
    return measure(w);
}

gfx::Size Label::intrinsicContentSizeForWidth(double width) const {
    // A single-line label ignores the offered width and keeps its unwrapped size.
    if (lines_ == 1) return intrinsicContentSize();
    return measure(width);
}

double Label::fontScaleInBounds() const {
    // Shrinking applies only to a single-line label with text and the option on.
    if (!adjustsFont_ || lines_ != 1 || text_.empty()) return 1;
    double natural = measure(gfx::TextLayoutOptions::Unbounded).width;
    double w = bounds().width();
    if (natural <= w || natural <= 0) return 1;
    // For example, a natural width of 200 in a 150-wide bounds gives 0.75; with a minimum of 0.8
    // it gives 0.8. A minimum of 0 or less floors at 0.01.
    return std::max(minScale_ > 0 ? minScale_ : 0.01, w / natural);
}

gfx::TextLayout Label::layoutInBounds() const { return layoutOf(effectiveText()); }

gfx::TextLayoutOptions Label::optionsInBounds() const {
    gfx::TextLayoutOptions o;
    o.width = bounds().width() > 0 ? bounds().width() : gfx::TextLayoutOptions::Unbounded;
    // Half a point of slack over the bounds' height. Zero-height bounds give 0, the same value
    // layoutOf uses when it lifts the height limit.
    o.height = bounds().height() > 0 ? bounds().height() + 0.5 : 0;
    o.maxLines = lines_;
    o.truncation = truncation();
    return o;
}

gfx::TextLayout Label::layoutOf(gfx::AttributedString text) const {
    double scale = fontScaleInBounds();
    if (scale < 1) {
        // Every run's font is scaled by the same factor, so mixed sizes keep their proportions.
        gfx::AttributedString scaled;
        for (auto& run : text.runs()) {
            gfx::TextAttributes a = run.attributes;
            gfx::Font f = a.effectiveFont();
            a.font = f.withSize(f.size() * scale);
            scaled.append(text.substringUtf8(run.range), a);
        }
        text = scaled;
    }
    gfx::TextLayoutOptions o = optionsInBounds();
    gfx::TextLayout layout(text, o);
    // Bounds shorter than one line still show the first line (centred, overflowing), as
    // the platform's labels do.
    if (layout.lines().empty() && o.height > 0 && !text.string().empty()) {
        o.height = 0;
        o.maxLines = 1;
        return gfx::TextLayout(text, o);
    }
    return layout;
}

const gfx::TextLayout& Label::keptLayout(const gfx::TextLayoutOptions& o) const {
    Kept& k = kept_;
    // A kept layout built with shrunk fonts (fontScale ≠ 1) is never reused here, because
    // measuring wants the unshrunk text.
    const bool sameText = k.layout && k.textSerial == textSerial_ && k.fontScale == 1;
    if (sameText && k.asked == o) return *k.layout;
    // When the kept layout accepts the new options through takeOptions, the engine is not asked
    // again.
    if (sameText && k.layout->takeOptions(o)) {
        k.asked = o;
        return *k.layout;
    }
    k.layout = std::make_unique<gfx::TextLayout>(effectiveText(), o);
    k.textSerial = textSerial_;
    k.fontScale = 1;
    k.asked = o;
    return *k.layout;
}

const gfx::TextLayout& Label::keptLayoutInBounds() const {
    const double scale = fontScaleInBounds();
    const gfx::TextLayoutOptions o = optionsInBounds();
    Kept& k = kept_;
    // Unshrunk text goes through keptLayout, so measuring and drawing can share one layout. Shrunk
    // text is reused only when serial, scale and options all match.
    if (scale == 1) {
        const gfx::TextLayout& layout = keptLayout(o);
        // Bounds shorter than one line: see layoutOf.
        if (!layout.lines().empty() || !(o.height > 0)) return layout;
    } else if (k.layout && k.textSerial == textSerial_ && k.fontScale == scale && k.asked == o) {
        return *k.layout;
    }
    // Reached for shrunk text, or when bounds shorter than a line produced no lines; layoutOf then
    // applies the one-line fallback.
    k.layout = std::make_unique<gfx::TextLayout>(layoutOf(effectiveText()));
    k.textSerial = textSerial_;
    k.fontScale = scale;
    k.asked = o;
    return *k.layout;
}

gfx::Rect Label::textRectInBounds() const {
    if (text_.empty()) return {};
    gfx::Size s = keptLayoutInBounds().size();
    gfx::Rect b = bounds();
    // Full bounds width, with the layout's height centred vertically, matching where drawContent
    // places the text.
    return {b.x(), b.y() + (b.height() - s.height) / 2, b.width(), s.height};
}

bool Label::hasMissingGlyphs() const {
    if (text_.empty()) return false;
    return keptLayoutInBounds().hasMissingGlyphs();
}

void Label::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    if (text_.empty()) return;
    gfx::Size s = keptLayoutInBounds().size();
    gfx::Rect b = bounds();
    gfx::Point origin{b.x(), b.y() + (b.height() - s.height) / 2};
    // A clear shadow colour is skipped just like an unset one. The shadow is laid out separately,
    // using the same bounds and shrinking as the text.
    if (shadowColor_ && !shadowColor_->isClear()) {
        gfx::AttributedString shadow = effectiveText();
        gfx::TextAttributes recolor;
        recolor.foregroundColor = *shadowColor_;
        shadow.addAttributes(recolor);
        canvas.drawTextLayout(layoutOf(shadow), {origin.x + shadowOffset_.width, origin.y + shadowOffset_.height});
    }
    // Taken again after the shadow: measuring for the font's shrinking may have replaced it.
    const gfx::TextLayout& layout = keptLayoutInBounds();
    // Reports the drawn text with its missing-glyph flag while a text report is being collected.
    if (isCollectingTextReport()) noteTextDrawn(text_, layout.hasMissingGlyphs());
    canvas.drawTextLayout(layout, origin);
}

// Without text it draws nothing, and text comes only through setters that say so.
bool Label::keepsDrawnContent() const { return typeid(*this) == typeid(Label); }

gfx::Rect Label::drawnContentRect() const {
    gfx::Rect b = bounds();
    if (text_.empty()) return b;
    gfx::Size s = keptLayoutInBounds().size();
    // The width is at least the bounds' width, so text that overflows sideways still widens the
    // rect.
    gfx::Rect text{b.x(), b.y() + (b.height() - s.height) / 2, std::max(b.width(), s.width), s.height};
    gfx::Rect r = b.unionWith(text);
    if (shadowColor_) r = r.unionWith(text.offset(shadowOffset_.width, shadowOffset_.height));
    // Glyphs may reach past their line's box (marks above Thai letters, emoji, italics).
    const double margin = std::ceil(font_.size() * 0.5) + 2;
    return r.inset({-margin, -margin, -margin, -margin});
}

void Label::layoutSubviews() {
    View::layoutSubviews();
    if (attachmentViews_.empty() || text_.empty()) return;
    const gfx::TextLayout& layout = keptLayoutInBounds();
    gfx::Rect b = bounds();
    // Attachment views are placed at the same vertically centred origin drawContent uses, so they
    // line up with their boxes in the text.
    attachmentViews_.place(*this, layout, {b.x(), b.y() + (b.height() - layout.size().height) / 2});
}

}  // namespace ui
