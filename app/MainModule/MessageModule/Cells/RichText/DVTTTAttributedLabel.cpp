/*
 * A label that draws attributed text, keeps a list of link ranges over it, and turns taps and long
 * presses on those ranges into per-link blocks or delegate calls. New text gets the label's font,
 * colour and paragraph style under its own runs, then loses all old links and gains one for each
 * run that carries a link attribute, and addLinks paints each link's attributes into the stored
 * text. Drawing, hit testing, sizing and accessibility all find characters through
 * textRectForBoundsLimitedToNumberOfLines and a small layout cache, so they agree on where text
 * sits. Touching a link swaps in a highlighted copy of the text while the plain copy waits in
 * inactiveAttributedText_, and ending the touch puts it back and dispatches. Tint dimming swaps
 * each link's normal and inactive attributes, and accessibility elements stay cached until
 * invalidateAccessibility runs.
 */
#include "DVTTTAttributedLabel.h"

#include <algorithm>
#include <cmath>

#include "graphics/Canvas.h"
#include "ui/Alert.h"
#include "ui/Pasteboard.h"
#include "ui/Snapshot.h"

namespace {

// The platform's link colours (the system blue, red and grey).
const gfx::Color kSystemBlue = gfx::Color::rgb(0, 122, 255);
const gfx::Color kSystemRed = gfx::Color::rgb(255, 59, 48);
const gfx::Color kSystemGray = gfx::Color::rgb(142, 142, 147);

gfx::TextAttributes underlined(bool on, gfx::Color color) {
    gfx::TextAttributes a;
    a.underline = on;
    a.foregroundColor = color;
    return a;
}

// Gives the custom attribute under key only when it is present and holds a T; an absent key or a
// value of another type gives nullptr, and the drawing code then skips that run.
template <class T>
const T* customAs(const gfx::TextAttributes& a, const char* key) {
    const gfx::AttributeValue* v = a.customValue(key);
    return v ? std::get_if<T>(v) : nullptr;
}

}  // namespace

// Multiple touch is off because the touch handlers only ever read the first touch of a set. The
// long press calls back through a raw this, while its delegate is attached later in didCreate from
// the shared pointer sharedSelf returns.
DVTTTAttributedLabel::DVTTTAttributedLabel(gfx::Rect frame) : ui::Label(frame) {
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
    // Default link styles: normal links are underlined in blue, active ones are red and not
    // underlined, and dimmed ones are grey and not underlined.
    linkAttributes_ = underlined(true, kSystemBlue);
    activeLinkAttributes_ = underlined(false, kSystemRed);
    inactiveLinkAttributes_ = underlined(false, kSystemGray);
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->addTarget([this](ui::GestureRecognizer& r) { longPressGestureDidFire(r); });
    addGestureRecognizer(longPress_);
}

// With this label as delegate, gestureRecognizerShouldReceiveTouch decides whether a long press
// may start. If sharedSelf gives nothing of this type, the delegate stays unset and
// didMoveToWindow tries again.
void DVTTTAttributedLabel::didCreate() {
    if (auto self = std::dynamic_pointer_cast<DVTTTAttributedLabel>(sharedSelf()))
        longPress_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
}

void DVTTTAttributedLabel::didMoveToWindow() {
    ui::Label::didMoveToWindow();
    // Attaches the delegate if didCreate could not do it earlier.
    if (!longPress_->delegate()) didCreate();
    if (window()) {
        // Keeps at most one dimming observer, and only while the label is in a window. The
        // observer holds a weak pointer, so it does not keep the label alive and does nothing once
        // the label is gone.
        if (!dimmingObserver_.active()) {
            std::weak_ptr<ui::Responder> weak = weak_from_this();
            dimmingObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
                ui::kScreenDimmingDidChangeNotification, [weak](const fnd::Notification&) {
                    if (auto self = std::dynamic_pointer_cast<DVTTTAttributedLabel>(weak.lock())) self->refreshTint();
                });
        }
    } else {
        dimmingObserver_.remove();
    }
    // Dimming is recomputed on every move because in Automatic mode it depends on whether there is
    // a window.
    refreshTint();
}

// ---- Text.

gfx::Font DVTTTAttributedLabel::attributesFont() const {
    // A size of 1 or more replaces the label's font, but only in the attributes given to new text.
    // Below 1, for example 0, the label's own font is used.
    return mFontSize_ >= 1 ? gfx::Font::systemFont(static_cast<double>(mFontSize_)) : font();
}

gfx::TextAttributes DVTTTAttributedLabel::labelAttributes() const {
    gfx::TextAttributes a;
    a.font = attributesFont();
    a.foregroundColor = textColor();
    a.kern = kern_;
    gfx::ParagraphStyle ps;
    ps.alignment = textAlignment();
    ps.lineSpacing = lineSpacing_;
    // Line heights always follow the label's own font, also when mFontSize is set.
    const double natural = font().lineHeight() * lineHeightMultiple_;
    // An explicit minimum or maximum is used only when positive; otherwise both are the natural
    // height. For example, a line height of 20 with a multiple of 1.2 pins every line at 24.
    ps.minimumLineHeight = minimumLineHeight_ > 0 ? minimumLineHeight_ : natural;
    ps.maximumLineHeight = maximumLineHeight_ > 0 ? maximumLineHeight_ : natural;
    ps.lineHeightMultiple = lineHeightMultiple_;
    ps.firstLineHeadIndent = firstLineIndent_;
    // Only single-line labels keep their own break mode. Multi-line text wraps by word, and
    // truncation is chosen separately in truncationForLayout.
    ps.lineBreakMode = numberOfLines() == 1 ? lineBreakMode() : gfx::LineBreakMode::WordWrap;
    a.paragraphStyle = ps;
    return a;
}

void DVTTTAttributedLabel::setAttributedText(const std::optional<gfx::AttributedString>& text) {
    // Equal text returns early, with no redraw or size invalidation. This setter never touches the
    // link list; callers that restyle links rely on that.
    if (text == attributedText_) return;
    attributedText_ = text;
    ui::Label::setAttributedText(text);  // keeps the plain text equal to the string
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void DVTTTAttributedLabel::setText(const std::string& text) {
    // Plain strings take the inheriting path, so they get the label's font, colour, kerning and
    // paragraph style.
    setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(text, nullptr);
}

void DVTTTAttributedLabel::setText(const std::optional<gfx::AttributedString>& text) {
    baseSetAttributedTextResettingLinks(text);
}

// Every old link is dropped before the new text's link runs are re-added with the default link
// attributes. Each addLinkToURL goes through addLinks, which sets the text again.
void DVTTTAttributedLabel::baseSetAttributedTextResettingLinks(const std::optional<gfx::AttributedString>& text) {
    setAttributedText(text);
    setActiveLink(nullptr);
    linkModels_.clear();
    invalidateAccessibility();
    if (!text) return;
    for (const auto& run : text->runs())
        if (run.attributes.link && !run.range.empty()) addLinkToURL(*run.attributes.link, run.range);
}

void DVTTTAttributedLabel::setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(const gfx::AttributedString& text,
                                                                                        const ConfigureBlock& block) {
    // The label attributes cover the whole string first, and each run of the given text is then
    // laid over them. A block, when given, receives the merged string, and what it returns is what
    // gets set.
    gfx::AttributedString mutableText(text.string(), labelAttributes());
    for (const auto& run : text.runs()) mutableText.addAttributes(run.attributes, run.range);
    if (block) mutableText = block(std::move(mutableText));
    setText(std::optional<gfx::AttributedString>(std::move(mutableText)));
}

void DVTTTAttributedLabel::setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(const std::string& text,
                                                                                        const ConfigureBlock& block) {
    setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(gfx::AttributedString(text), block);
}

gfx::AttributedString DVTTTAttributedLabel::renderedAttributedText() const {
    // With no text the result is an empty string. Otherwise the stored text is returned as is,
    // unless the label is highlighted and has a highlighted colour, in which case that colour
    // covers the whole string.
    if (!attributedText_) return {};
    if (!isHighlighted() || !highlightedTextColor()) return *attributedText_;
    gfx::AttributedString highlighted = *attributedText_;
    gfx::TextAttributes colour;
    colour.foregroundColor = *highlightedTextColor();
    highlighted.addAttributes(colour);
    return highlighted;
}

// ---- Links.

std::vector<DVTextCheckingResult> DVTTTAttributedLabel::links() const {
    // Results come back in the order the links were added.
    std::vector<DVTextCheckingResult> out;
    for (const auto& l : linkModels_) out.push_back(l->result());
    return out;
}

std::vector<DVTTTAttributedLabelLinkPtr> DVTTTAttributedLabel::addLinksWithTextCheckingResults(
    const std::vector<DVTextCheckingResult>& results, const std::optional<gfx::TextAttributes>& attributes) {
    // A link gets active and inactive attributes only when it has normal ones. With nullopt, the
    // link still answers hits, but the text is not restyled and setActiveLink falls back to the
    // label's activeLinkAttributes_.
    std::vector<DVTTTAttributedLabelLinkPtr> made;
    for (const auto& r : results) {
        made.push_back(std::make_shared<DVTTTAttributedLabelLink>(
            attributes, attributes ? activeLinkAttributes_ : std::nullopt,
            attributes ? inactiveLinkAttributes_ : std::nullopt, r));
    }
    addLinks(made);
    return made;
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::addLinkWithTextCheckingResult(
    const DVTextCheckingResult& result, const std::optional<gfx::TextAttributes>& attributes) {
    auto made = addLinksWithTextCheckingResults({result}, attributes);
    // front() is the one link made from the single result.
    return made.front();
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::addLinkWithTextCheckingResult(const DVTextCheckingResult& result) {
    return addLinkWithTextCheckingResult(result, linkAttributes_);
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::addLinkToURL(const std::string& url, gfx::TextRange range) {
    return addLinkWithTextCheckingResult(DVTextCheckingResult::linkCheckingResult(range, url));
}

void DVTTTAttributedLabel::addLink(const DVTTTAttributedLabelLinkPtr& link) { addLinks({link}); }

void DVTTTAttributedLabel::addLinks(const std::vector<DVTTTAttributedLabelLinkPtr>& links) {
    // Each link's attributes are painted into a copy of the stored text, or into an empty string
    // when there is none, before it is set. Null entries are skipped both here and when storing.
    gfx::AttributedString text = attributedText_.value_or(gfx::AttributedString());
    for (const auto& link : links)
        if (link && link->attributes()) text.addAttributes(*link->attributes(), link->result().range);
    setAttributedText(text);
    setNeedsDisplay();
    for (const auto& link : links)
        if (link) linkModels_.push_back(link);
    invalidateAccessibility();
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::linkAtCharacterIndex(size_t index) const {
    // An index past the end of the text gives null. The search runs from the newest link, so where
    // ranges overlap the one added last wins.
    if (!attributedText_ || index >= attributedText_->length()) return nullptr;
    for (auto it = linkModels_.rbegin(); it != linkModels_.rend(); ++it)
        if ((*it)->result().range.contains(index)) return *it;
    return nullptr;
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::linkAtPoint(gfx::Point p) const {
    if (linkModels_.empty()) return nullptr;
    // The point may lie up to 15 points outside the bounds; for example, 100-wide bounds accept x
    // from -15 to 115. characterIndexAtPoint rejects points outside the bounds, so such points can
    // only find a link through nearestLinkAround, when extendsLinkTouchArea is set.
    const gfx::Rect grown = bounds().inset({-15, -15, -15, -15});
    if (!grown.contains(p)) return nullptr;
    const size_t index = characterIndexAtPoint(p);
    auto link = index == gfx::TextRange::NotFound ? nullptr : linkAtCharacterIndex(index);
    if (link || !extendsLinkTouchArea) return link;
    return nearestLinkAround(p);
}

DVTTTAttributedLabelLinkPtr DVTTTAttributedLabel::nearestLinkAround(gfx::Point p) const {
    // The link whose drawn text comes closest to the point, no farther than 15 points; of
    // two as close, the one added last (as for a hit on the text itself).
    constexpr double kReach = 15;
    if (!attributedText_ || attributedText_->empty()) return nullptr;
    const gfx::Rect textRect = textRectForBoundsLimitedToNumberOfLines(bounds(), numberOfLines());
    const auto layout = layoutForDrawing(textRect);
    DVTTTAttributedLabelLinkPtr best;
    double bestDistance = kReach;
    for (const auto& link : linkModels_) {
        const gfx::TextRange range = link->result().range;
        // Empty links and links past the end of the text are skipped, since they have no drawn
        // rectangles.
        if (range.empty() || range.end() > attributedText_->length()) continue;
        for (const gfx::Rect& r : layout->rectsForRange(range)) {
            const gfx::Rect box = r.offset(textRect.x(), textRect.y());
            // dx and dy are zero inside the box's span and otherwise the gap to its nearest edge.
            // For example, a box from x 10 to 50 and y 0 to 20 with the point at (60, 29) gives dx
            // 10, dy 9 and a distance of about 13.45, which is within 15.
            const double dx = std::max({box.minX() - p.x, 0.0, p.x - box.maxX()});
            const double dy = std::max({box.minY() - p.y, 0.0, p.y - box.maxY()});
            const double distance = std::hypot(dx, dy);
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = link;
            }
        }
    }
    return best;
}

// ---- Geometry.

gfx::Truncation DVTTTAttributedLabel::truncationForLayout() const {
    // Only head, middle and tail modes truncate; clipping and wrapping modes lay out with no
    // truncation.
    switch (lineBreakMode()) {
        case gfx::LineBreakMode::TruncateHead: return gfx::Truncation::Start;
        case gfx::LineBreakMode::TruncateMiddle: return gfx::Truncation::Middle;
        case gfx::LineBreakMode::TruncateTail: return gfx::Truncation::End;
        default: return gfx::Truncation::None;
    }
}

std::shared_ptr<const gfx::TextLayout> DVTTTAttributedLabel::layoutIn(const gfx::AttributedString& text, double width,
                                                                      double height, int maxLines,
                                                                      gfx::Truncation truncation) const {
    gfx::TextLayoutOptions o;
    o.width = width;
    // A line whose box ends a rounding error below the frame still fits it.
    o.height = height > 0 ? height + 0.001 : 0;
    o.maxLines = maxLines;
    o.truncation = truncation;
    // A token is used only when truncating. The attributed token comes first; otherwise a token
    // string or token attributes build one, with the string defaulting to an ellipsis and the
    // attributes to those of the last character.
    if (truncation != gfx::Truncation::None) {
        if (attributedTruncationToken_) {
            o.truncationToken = *attributedTruncationToken_;
        } else if (truncationTokenString_ || truncationTokenStringAttributes_) {
            gfx::TextAttributes a;
            if (truncationTokenStringAttributes_) {
                a = *truncationTokenStringAttributes_;
            } else if (!text.empty()) {
                a = text.attributesAt(text.length() - 1);
            }
            o.truncationToken = gfx::AttributedString(truncationTokenString_.value_or("\u2026"), a);
        }
    }
    // A cache of up to four layouts, keyed by every input including the text. A hit is rotated to
    // the back, and when the cache is full the front, least recently used, entry is dropped.
    // Callers get a shared pointer, so a layout they hold stays valid after eviction.
    constexpr size_t kKept = 4;
    std::lock_guard<std::recursive_mutex> guard(layoutLock_);
    for (auto it = layouts_.begin(); it != layouts_.end(); ++it) {
        if (it->width == width && it->height == height && it->maxLines == maxLines && it->truncation == truncation &&
            it->token == o.truncationToken && it->text == text) {
            std::rotate(it, it + 1, layouts_.end());
            return layouts_.back().layout;
        }
    }
    if (layouts_.size() >= kKept) layouts_.erase(layouts_.begin());
    layouts_.push_back({text, width, height, maxLines, truncation, o.truncationToken,
                        std::make_shared<const gfx::TextLayout>(text, o)});
    return layouts_.back().layout;
}

std::shared_ptr<const gfx::TextLayout> DVTTTAttributedLabel::layoutForDrawing(const gfx::Rect& textRect) const {
    // Drawing lays out the rendered text, which may carry the highlight colour, with the label's
    // truncation. Measurement lays out the stored text untruncated, so the two may occupy separate
    // cache entries.
    return layoutIn(renderedAttributedText(), textRect.width(), textRect.height(), numberOfLines(), truncationForLayout());
}

gfx::Rect DVTTTAttributedLabel::textRectForBoundsLimitedToNumberOfLines(gfx::Rect bounds, int numberOfLines) const {
    gfx::Rect rect = bounds.inset(textInsets_);
    if (!attributedText_ || attributedText_->empty()) return rect;
    const double reducedHeight = rect.height();
    // The rectangle is made at least as tall as max(numberOfLines, 2) lines of the font, so even 0
    // or 1 gets two. For example, a line height of 20 with numberOfLines 1 gives 40, even if the
    // inset bounds are 24. The returned rectangle keeps this height.
    rect.size.height = std::max(font().lineHeight() * std::max(numberOfLines, 2), reducedHeight);
    const double suggested =
        std::ceil(layoutIn(*attributedText_, rect.width(), rect.height(), numberOfLines, gfx::Truncation::None)->size().height);
    // Short text is moved within the original height. For example, 60 available and 37 measured
    // leaves 23: Center moves down 11, Bottom moves down 23, and Top stays.
    if (suggested < reducedHeight) {
        const double diff = reducedHeight - suggested;
        if (verticalAlignment_ == TTTAttributedLabelVerticalAlignment::Center)
            rect.origin.y += std::floor(diff / 2);
        else if (verticalAlignment_ == TTTAttributedLabelVerticalAlignment::Bottom)
            rect.origin.y += diff;
    }
    return rect;
}

gfx::Size DVTTTAttributedLabel::sizeThatFits(gfx::Size size) const {
    if (!attributedText_ || attributedText_->empty()) return ui::Label::sizeThatFits(size);
    gfx::AttributedString text = *attributedText_;
    // The attributed token is appended so the measured size leaves room for it.
    if (attributedTruncationToken_) text.append(*attributedTruncationToken_);
    constexpr double kUnbounded = gfx::TextLayoutOptions::Unbounded;
    const int n = numberOfLines();
    gfx::Size measured;
    // 0 wraps at the given width with unlimited lines. 1 measures the whole text on one unbounded
    // line, so the width can exceed size.width.
    if (n == 0) {
        measured = layoutIn(text, size.width, kUnbounded, 0, gfx::Truncation::None)->size();
    } else if (n == 1) {
        measured = layoutIn(text, kUnbounded, kUnbounded, 0, gfx::Truncation::None)->size();
    } else {
        // The first n lines are the same whether or not the engine goes on past them, so it
        // stops there: a long text costs what its shown lines cost. They are the lines of the
        // text up to the end of line n laid out alone.
        const auto head = layoutIn(text, size.width, kUnbounded, n, gfx::Truncation::None);
        // A layout with no lines leaves measured at zero, so the size is just the insets.
        if (!head->lines().empty()) measured = head->size();
    }
    // The measurement is rounded up and the insets added. For example, 120.3 by 40.2 with 8 on
    // each side gives 137 by 57.
    return {std::ceil(measured.width) + textInsets_.left + textInsets_.right,
            std::ceil(measured.height) + textInsets_.top + textInsets_.bottom};
}

gfx::Size DVTTTAttributedLabel::intrinsicContentSize() const {
    // A preferred width of 0 or less means no wrap limit.
    const double w = preferredMaxLayoutWidth() > 0 ? preferredMaxLayoutWidth() : gfx::TextLayoutOptions::Unbounded;
    return sizeThatFits({w, gfx::TextLayoutOptions::Unbounded});
}

gfx::Size DVTTTAttributedLabel::intrinsicContentSizeForWidth(double width) const {
    return sizeThatFits({width, gfx::TextLayoutOptions::Unbounded});
}

size_t DVTTTAttributedLabel::characterIndexAtPoint(gfx::Point p) const {
    constexpr size_t kNotFound = gfx::TextRange::NotFound;
    if (!attributedText_ || attributedText_->empty() || !bounds().contains(p)) return kNotFound;
    const gfx::Rect textRect = textRectForBoundsLimitedToNumberOfLines(bounds(), numberOfLines());
    if (!textRect.contains(p)) return kNotFound;
    const auto laidOut = layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *laidOut;
    // Line origins count upward from the text rectangle's bottom, so the point's y is flipped to
    // match.
    const double yUp = textRect.maxY() - p.y;
    const double x = p.x - textRect.x();
    const auto& lines = layout.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const gfx::TextLine& line = lines[i];
        const double originY = layout.originYUp(i, textRect.height());
        // Lines run top to bottom, so a point above the current line's top lies above the first
        // line or in a gap between lines, and finds nothing. A point beside a line's ink fails the
        // next line's check in the same way.
        if (yUp > std::ceil(originY + line.ascent)) return kNotFound;
        if (yUp >= std::floor(originY - line.descent) && x >= line.x && x <= line.x + line.width) {
            // The right edge itself belongs to the line's last character.
            const double inside = std::min(x, line.x + line.width - 0.01);
            size_t index = layout.characterIndexAt({std::max(inside, line.x), line.baselineY});
            // If the layout finds no character, the line's last character is used; an empty line
            // gives NotFound.
            if (index == kNotFound) index = line.range.empty() ? kNotFound : line.range.end() - 1;
            return index;
        }
    }
    return kNotFound;
}

std::shared_ptr<ui::View> DVTTTAttributedLabel::hitTest(gfx::Point point, const ui::Event* event) {
    // The label claims the hit only over a link, counting the 15-point margin beyond its bounds;
    // otherwise ordinary hit testing applies. Alpha below 0.01 counts as invisible.
    if (isUserInteractionEnabled() && !isHidden() && alpha() >= 0.01 && linkAtPoint(point))
        return std::dynamic_pointer_cast<ui::View>(sharedSelf());
    return ui::Label::hitTest(point, event);
}

// ---- Drawing.

void DVTTTAttributedLabel::drawContent(gfx::Canvas& canvas, const gfx::Rect&) { drawTextInRect(canvas, bounds()); }

gfx::Rect DVTTTAttributedLabel::drawnContentRect() const {
    const gfx::Rect b = bounds();
    if (!attributedText_ || attributedText_->empty()) return b;
    // The text rectangle may reach below short bounds; glyphs and the rounded backgrounds of
    // links reach a little past their lines.
    const gfx::Rect r = b.unionWith(textRectForBoundsLimitedToNumberOfLines(b, numberOfLines()));
    // The margin is half the larger font size rounded up, plus 4. For example, size 17 gives
    // ceil(8.5) + 4 = 13 points on every side.
    const double margin = std::ceil(std::max(font().size(), attributesFont().size()) * 0.5) + 4;
    return r.inset({-margin, -margin, -margin, -margin});
}

void DVTTTAttributedLabel::drawTextInRect(gfx::Canvas& canvas, const gfx::Rect& rect) {
    // Every draw removes all subviews, walking a copy of the list taken first.
    const auto subviewsNow = subviews();
    for (const auto& v : subviewsNow) v->removeFromSuperview();
    if (!attributedText_ || attributedText_->empty()) return;

    const gfx::Rect textRect = textRectForBoundsLimitedToNumberOfLines(rect, numberOfLines());
    const auto laidOut = layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *laidOut;
    // When text reports are being collected, the drawn text and whether any glyphs were missing
    // are noted.
    if (ui::isCollectingTextReport()) ui::noteTextDrawn(text(), layout.hasMissingGlyphs());
    // Each line sits at its origin less its descent less the font's (negative) descender:
    // for lines of the label's font the two cancel, so the layout's own positions stand.
    drawBackgrounds(canvas, layout, textRect.origin);
    canvas.drawTextLayout(layout, textRect.origin);
    drawStrikeOuts(canvas, layout, textRect.origin);
    // The end hook runs only for MLE labels and draws nothing here.
    if (isMLELabel_) drawOtherForEndWithFrameInRect(layout, textRect, canvas);
}

void DVTTTAttributedLabel::drawBackgrounds(gfx::Canvas& canvas, const gfx::TextLayout& layout, gfx::Point origin) const {
    for (const auto& line : layout.lines()) {
        for (const auto& run : line.runs) {
            const auto* fill = customAs<gfx::Color>(run.attributes, kTTTBackgroundFillColorAttributeName);
            const auto* stroke = customAs<gfx::Color>(run.attributes, kTTTBackgroundStrokeColorAttributeName);
            if (!fill && !stroke) continue;
            const auto* padding = customAs<gfx::EdgeInsets>(run.attributes, kTTTBackgroundFillPaddingAttributeName);
            const gfx::EdgeInsets m = padding ? *padding : gfx::EdgeInsets{};
            const auto* radius = customAs<double>(run.attributes, kTTTBackgroundCornerRadiusAttributeName);
            const auto* lineWidth = customAs<double>(run.attributes, kTTTBackgroundLineWidthAttributeName);
            const double lw = lineWidth ? *lineWidth : 0;
            // The box starts at the run's top (baseline minus ascent), grown by the padding, with
            // its width capped at the line's. For example, x 10, width 50, padding 2 all round,
            // ascent 14, descent 4 and baseline 20 at origin (0, 0) give (8, 4, 54, 22).
            gfx::Rect box{origin.x + run.x - m.left, origin.y + line.baselineY - run.ascent - m.top,
                          std::min(run.width + m.left + m.right, line.width),
                          run.ascent + run.descent + m.top + m.bottom};
            // Shrinking by the full stroke width keeps the centred stroke inside the padded box.
            box = box.inset(linkBackgroundEdgeInset_).inset({lw, lw, lw, lw});
            gfx::Path path;
            path.addRoundedRect(box, radius ? *radius : 0);
            if (fill) canvas.fillPath(path, *fill);
            if (stroke) {
                gfx::StrokeStyle style;
                style.color = *stroke;
                style.width = lw;
                style.join = gfx::LineJoin::Round;
                canvas.strokePath(path, style);
            }
        }
    }
}

void DVTTTAttributedLabel::drawStrikeOuts(gfx::Canvas& canvas, const gfx::TextLayout& layout, gfx::Point origin) const {
    for (const auto& line : layout.lines()) {
        for (const auto& run : line.runs) {
            const auto* strike = customAs<bool>(run.attributes, kTTTStrikeOutAttributeName);
            if (!strike || !*strike) continue;
            // The line runs at the baseline minus half of ascent less descent, rounded. For
            // example, baseline 20, ascent 14 and descent 4 give y 15. The colour is the run's
            // foreground, or black when none is set.
            const double y = std::round(origin.y + line.baselineY - (run.ascent - run.descent) / 2);
            const double width = std::min(run.width, line.width);
            gfx::Path path;
            path.moveTo({origin.x + run.x, y});
            path.lineTo({origin.x + run.x + width, y});
            gfx::StrokeStyle style;
            style.color = run.attributes.foregroundColor.value_or(gfx::Color::black());
            style.width = font().underlineThickness();
            canvas.strokePath(path, style);
        }
    }
}

void DVTTTAttributedLabel::drawOtherForEndWithFrameInRect(const gfx::TextLayout&, const gfx::Rect&, gfx::Canvas&) {}

// Returning false lets dispatchTap go on to the delegate's generic callback.
bool DVTTTAttributedLabel::didSelectLinkWithTextCheckingResult(const DVTextCheckingResult&) { return false; }

// ---- Active link and touches.

void DVTTTAttributedLabel::setActiveLink(const DVTTTAttributedLabelLinkPtr& link) {
    // The highlight is always built from the plain copy, saved on the first activation. Moving
    // from one active link to another therefore never stacks highlights. Clearing, or a link with
    // empty attributes, restores that copy and forgets it.
    activeLink_ = link;
    if (link) {
        const std::optional<gfx::TextAttributes>& attrs =
            link->activeAttributes() ? link->activeAttributes() : activeLinkAttributes_;
        if (attrs && !attrs->empty()) {
            if (!inactiveAttributedText_) inactiveAttributedText_ = attributedText_.value_or(gfx::AttributedString());
            gfx::AttributedString highlighted = *inactiveAttributedText_;
            const gfx::TextRange range = link->result().range;
            // A range that is empty or runs past the end of the text is left unstyled.
            if (range.length > 0 && range.end() <= highlighted.length()) highlighted.addAttributes(*attrs, range);
            setAttributedText(highlighted);
            // Shown at once: the next picture of the screen draws the highlight.
            setNeedsDisplay();
            return;
        }
    }
    if (inactiveAttributedText_) {
        setAttributedText(*inactiveAttributedText_);
        inactiveAttributedText_.reset();
        setNeedsDisplay();
    }
}

void DVTTTAttributedLabel::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    if (!touches.empty()) {
        // Only the first touch is read. A touch on a link is consumed and never reaches the base
        // label.
        if (auto link = linkAtPoint(touches.front()->locationInView(this))) {
            setActiveLink(link);
            return;
        }
    }
    ui::Label::touchesBegan(touches, event);
}

void DVTTTAttributedLabel::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    if (activeLink_) {
        // Moving off the link, or onto another one, deactivates it, so the later end goes to the
        // base label. Moves while a link is active never reach the base label.
        if (!touches.empty() && linkAtPoint(touches.front()->locationInView(this)) != activeLink_) setActiveLink(nullptr);
        return;
    }
    ui::Label::touchesMoved(touches, event);
}

void DVTTTAttributedLabel::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    if (!activeLink_) {
        ui::Label::touchesEnded(touches, event);
        return;
    }
    // The pointer is copied because setActiveLink(nullptr) clears activeLink_. A tap block
    // replaces the delegate and still sees the highlighted text; on the delegate path the
    // highlight is cleared first.
    DVTTTAttributedLabelLinkPtr link = activeLink_;
    if (link->linkTapBlock) {
        link->linkTapBlock(*this, *link);
        setActiveLink(nullptr);
        return;
    }
    setActiveLink(nullptr);
    dispatchTap(link);
}

void DVTTTAttributedLabel::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    if (activeLink_) {
        setActiveLink(nullptr);
        return;
    }
    ui::Label::touchesCancelled(touches, event);
}

void DVTTTAttributedLabel::dispatchTap(const DVTTTAttributedLabelLinkPtr& link) {
    const DVTextCheckingResult& r = link->result();
    auto d = delegate.lock();
    if (d) {
        // The type's own method goes first, and a true return stops dispatch. Dates try the
        // time-zone form before the plain one, and a date result without a date falls through. The
        // MLE hook and then the generic callback come last; with no delegate, only the hook runs.
        switch (r.resultType) {
            case DVTextCheckingTypeDate:
                if (r.date) {
                    if (r.timeZone &&
                        d->attributedLabelDidSelectLinkWithDateTimeZoneDuration(*this, *r.date, *r.timeZone, r.duration))
                        return;
                    if (d->attributedLabelDidSelectLinkWithDate(*this, *r.date)) return;
                }
                break;
            case DVTextCheckingTypeAddress:
                if (d->attributedLabelDidSelectLinkWithAddress(*this, r.components)) return;
                break;
            case DVTextCheckingTypeLink:
                if (d->attributedLabelDidSelectLinkWithURL(*this, r.URL)) return;
                break;
            case DVTextCheckingTypePhoneNumber:
                if (d->attributedLabelDidSelectLinkWithPhoneNumber(*this, r.phoneNumber)) return;
                break;
            case DVTextCheckingTypeTransitInformation:
                if (d->attributedLabelDidSelectLinkWithTransitInformation(*this, r.components)) return;
                break;
            default: break;
        }
    }
    if (isMLELabel_ && didSelectLinkWithTextCheckingResult(r)) return;
    if (d) d->attributedLabelDidSelectLinkWithTextCheckingResult(*this, r);
}

bool DVTTTAttributedLabel::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer,
                                                               const ui::Touch& touch) {
    // Only the long press is filtered; other recognizers get every touch. The long press starts
    // only when isNotLongPG is false and the touch is over a link.
    if (&recognizer != longPress_.get()) return true;
    return !isNotLongPG && linkAtPoint(touch.locationInView(this)) != nullptr;
}

void DVTTTAttributedLabel::longPressGestureDidFire(ui::GestureRecognizer& recognizer) {
    // Acts once, when the press begins, and ignores later states.
    if (recognizer.state() != ui::GestureState::Began) return;
    const gfx::Point p = recognizer.locationInView(this);
    auto link = linkAtPoint(p);
    if (!link) return;
    // A long-press block replaces delegate dispatch entirely.
    if (link->linkLongPressBlock) {
        link->linkLongPressBlock(*this, *link);
        return;
    }
    auto d = delegate.lock();
    if (!d) return;
    const DVTextCheckingResult& r = link->result();
    switch (r.resultType) {
        case DVTextCheckingTypeDate:
            if (r.date) {
                if (r.timeZone && d->attributedLabelDidLongPressLinkWithDateTimeZoneDurationAtPoint(
                                      *this, *r.date, *r.timeZone, r.duration, p))
                    return;
                if (d->attributedLabelDidLongPressLinkWithDateAtPoint(*this, *r.date, p)) return;
            }
            break;
        case DVTextCheckingTypeAddress:
            if (d->attributedLabelDidLongPressLinkWithAddressAtPoint(*this, r.components, p)) return;
            break;
        case DVTextCheckingTypeLink:
            if (d->attributedLabelDidLongPressLinkWithURLAtPoint(*this, r.URL, p)) return;
            break;
        case DVTextCheckingTypePhoneNumber:
            if (d->attributedLabelDidLongPressLinkWithPhoneNumberAtPoint(*this, r.phoneNumber, p)) return;
            break;
        case DVTextCheckingTypeTransitInformation:
            if (d->attributedLabelDidLongPressLinkWithTransitInformationAtPoint(*this, r.components, p)) return;
            break;
        default: break;
    }
    d->attributedLabelDidLongPressLinkWithTextCheckingResultAtPoint(*this, r, p);
}

// ---- Copy, tint, accessibility.

void DVTTTAttributedLabel::copy() { ui::Pasteboard::general().setString(text()); }

// Unlike refreshTint, this always calls tintColorDidChange, even when the dimmed state is
// unchanged.
void DVTTTAttributedLabel::setTintAdjustmentMode(DVTintAdjustmentMode mode) {
    if (mode == tintAdjustmentMode_) return;
    tintAdjustmentMode_ = mode;
    tintDimmed_ = effectiveTintDimmed();
    tintColorDidChange();
}

bool DVTTTAttributedLabel::effectiveTintDimmed() const {
    switch (tintAdjustmentMode_) {
    case DVTintAdjustmentMode::Dimmed: return true;
    case DVTintAdjustmentMode::Normal: return false;
    case DVTintAdjustmentMode::Automatic: break;
    }
    // In Automatic mode the label is dimmed only while it is in a window and an alert dims the
    // screen.
    return window() && ui::isScreenDimmedByAlert();
}

void DVTTTAttributedLabel::refreshTint() {
    const bool dimmed = effectiveTintDimmed();
    if (dimmed == tintDimmed_) return;
    tintDimmed_ = dimmed;
    tintColorDidChange();
}

void DVTTTAttributedLabel::tintColorDidChange() {
    // Nothing changes without inactive link attributes or without text.
    if (!inactiveLinkAttributes_ || inactiveLinkAttributes_->empty() || !attributedText_) return;
    const bool dimmed = tintDimmed_;
    gfx::AttributedString text = *attributedText_;
    for (const auto& link : linkModels_) {
        const gfx::TextRange range = link->result().range;
        if (range.end() > text.length()) continue;
        const auto& normal = link->attributes();
        const auto& inactive = link->inactiveAttributes();
        // Dimming removes each link's normal attributes and adds its inactive ones, and undimming
        // does the reverse. Links past the end of the text and attributes a link lacks are
        // skipped.
        if (dimmed) {
            if (normal) text.removeAttributes(*normal, range);
            if (inactive) text.addAttributes(*inactive, range);
        } else {
            if (inactive) text.removeAttributes(*inactive, range);
            if (normal) text.addAttributes(*normal, range);
        }
    }
    setAttributedText(text);
    setNeedsDisplay();
}

void DVTTTAttributedLabel::invalidateAccessibility() {
    std::lock_guard<std::mutex> guard(lock_);
    // The next accessibilityElements call rebuilds the list.
    accessibilityElements_.reset();
}

std::vector<TTTAccessibilityElement> DVTTTAttributedLabel::accessibilityElements() const {
    std::lock_guard<std::mutex> guard(lock_);
    // A cached list is returned as it is, rectangles included, until invalidateAccessibility
    // clears it.
    if (accessibilityElements_) return *accessibilityElements_;
    std::vector<TTTAccessibilityElement> elements;
    if (attributedText_) {
        const gfx::Rect textRect = textRectForBoundsLimitedToNumberOfLines(bounds(), numberOfLines());
        const auto laidOut = layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *laidOut;
        for (const auto& link : linkModels_) {
            const gfx::TextRange range = link->result().range;
            if (range.empty() || range.end() > attributedText_->length()) continue;
            TTTAccessibilityElement e;
            e.superview = this;
            e.accessibilityLabel = attributedText_->substringUtf8(range);
            const std::string value = link->accessibilityValue();
            // The link's value is set only when it differs from its text, so the same words are
            // not given twice.
            if (value != e.accessibilityLabel) e.accessibilityValue = value;
            e.accessibilityTraits = TTTAccessibilityTraitLink | TTTAccessibilityTraitStaticText;
            gfx::Rect box;
            bool first = true;
            // The box is the union of every rectangle the link covers; a link wrapped over two
            // lines gets one box spanning both.
            for (const gfx::Rect& r : layout.rectsForRange(range)) {
                const gfx::Rect moved = r.offset(textRect.x(), textRect.y());
                if (first) {
                    box = moved;
                    first = false;
                } else {
                    const double x0 = std::min(box.minX(), moved.minX()), y0 = std::min(box.minY(), moved.minY());
                    const double x1 = std::max(box.maxX(), moved.maxX()), y1 = std::max(box.maxY(), moved.maxY());
                    box = {x0, y0, x1 - x0, y1 - y0};
                }
            }
            e.boundingRect = box;
            elements.push_back(e);
        }
    }
    // The last element covers the whole label and uses the plain text when accessibilityLabel is
    // empty.
    TTTAccessibilityElement whole;
    whole.superview = this;
    whole.accessibilityLabel = accessibilityLabel.empty() ? text() : accessibilityLabel;
    whole.accessibilityHint = accessibilityHint;
    whole.accessibilityValue = accessibilityValue;
    whole.accessibilityTraits = accessibilityTraits;
    whole.boundingRect = bounds();
    elements.push_back(whole);
    accessibilityElements_ = elements;
    return elements;
}
