#pragma once
// A label: plain or attributed text with a font, colour, alignment, line count, truncation
// and shrinking to fit; measured and drawn with the text layout.
#include <memory>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/AttachmentViews.h"
#include "ui/View.h"

namespace ui {

class Label : public View {
public:
    explicit Label(gfx::Rect frame = {});
    static std::shared_ptr<Label> withText(const std::string& text, const gfx::Font& font = gfx::Font(),
                                           gfx::Color color = gfx::Color::black());

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Set: the text is its string; the label's font, colour and alignment fill what the
    // runs leave unset.
    const std::optional<gfx::AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<gfx::AttributedString> text);

    const gfx::Font& font() const { return font_; }
    void setFont(const gfx::Font& f);
    gfx::Color textColor() const { return color_; }
    void setTextColor(gfx::Color c);
    std::optional<gfx::Color> highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(std::optional<gfx::Color> c) { highlightedColor_ = c; recoloured(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; recoloured(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; recoloured(); }
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    gfx::LineBreakMode lineBreakMode() const { return breakMode_; }
    void setLineBreakMode(gfx::LineBreakMode m);
    // One line only: the font shrinks (down to minimumScaleFactor) to fit the width.
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFont_ = a; setNeedsDisplay(); }
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double s) { minScale_ = s; setNeedsDisplay(); }
    // Wrapping width of the intrinsic size of a multi-line label (0: none).
    double preferredMaxLayoutWidth() const { return preferredMax_; }
    void setPreferredMaxLayoutWidth(double w);

    // The text's own shadow: the glyphs again in this colour, `shadowOffset` away, under the
    // text (unset: none). A layer shadow (View::setShadow) on a label without a background
    // follows the glyphs too, blurred by its radius.
    std::optional<gfx::Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<gfx::Color> c) { shadowColor_ = c; setNeedsDisplay(); }
    gfx::Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(gfx::Size o) { shadowOffset_ = o; setNeedsDisplay(); }

    // The view shown in the box of the attachments named `name` (an animated face); null
    // removes it. Attachments with an image draw it themselves.
    void setViewForAttachment(const std::string& name, std::shared_ptr<View> view) { attachmentViews_.set(*this, name, std::move(view)); }
    std::shared_ptr<View> viewForAttachment(const std::string& name) const { return attachmentViews_.get(name); }

    // The text with the label's defaults applied.
    gfx::AttributedString effectiveText() const;
    // The layout drawn in the current bounds (after shrinking).
    gfx::TextLayout layoutInBounds() const;
    // The scale shrinking applies in the current bounds (1 when none).
    double fontScaleInBounds() const;
    // True when the text drawn in the current bounds uses a glyph that no font has.
    bool hasMissingGlyphs() const;
    // Where the text is drawn in the bounds (vertically centred, like the platform).
    gfx::Rect textRectInBounds() const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    gfx::Size intrinsicContentSizeForWidth(double width) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Every setter that changes the drawing says so; subclasses that draw more keep
    // nothing unless they say so too.
    bool keepsDrawnContent() const override;
    gfx::Rect drawnContentRect() const override;
    void layoutSubviews() override;

private:
    gfx::TextLayout layoutOf(gfx::AttributedString text) const;
    void changed();
    // The colour the text is drawn in changed (not its shape).
    void recoloured();
    gfx::Truncation truncation() const;
    gfx::Size measure(double width) const;
    gfx::TextLayoutOptions optionsInBounds() const;
    // The label's text laid out under `options`, kept: measuring and drawing share one
    // layout, and the engine is asked again only when the text (or what colours it), the
    // font's shrinking or the options changed in a way TextLayout::takeOptions cannot take.
    const gfx::TextLayout& keptLayout(const gfx::TextLayoutOptions& options) const;
    // The layout drawn in the current bounds, kept.
    const gfx::TextLayout& keptLayoutInBounds() const;

    std::string text_;
    std::optional<gfx::AttributedString> attributed_;
    gfx::Font font_ = gfx::Font::systemFont(17);
    gfx::Color color_ = gfx::Color::black();
    std::optional<gfx::Color> highlightedColor_;
    bool highlighted_ = false, enabled_ = true;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    int lines_ = 1;
    gfx::LineBreakMode breakMode_ = gfx::LineBreakMode::TruncateTail;
    bool adjustsFont_ = false;
    double minScale_ = 0;
    double preferredMax_ = 0;
    mutable std::optional<std::pair<double, gfx::Size>> measured_;
    // Bumped by every change of effectiveText(): the kept layout is of the text at this serial.
    uint64_t textSerial_ = 0;
    struct Kept {
        std::unique_ptr<gfx::TextLayout> layout;
        uint64_t textSerial = 0;
        double fontScale = 1;
        gfx::TextLayoutOptions asked;  // what it was asked for (a layout may fall back to others)
    };
    mutable Kept kept_;
    std::optional<gfx::Color> shadowColor_;
    gfx::Size shadowOffset_{0, -1};
    AttachmentViews attachmentViews_;
};

}  // namespace ui
