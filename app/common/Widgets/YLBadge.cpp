/*
 * Builds the badge from three subviews stacked in order: a filled shape, a border shape and a
 * centred label. Text and placement changes all pass through adjustBadgeFrameIfNeeded, which
 * resizes the badge and those three subviews together and redraws one shared rounded path through
 * updateShapeLayer. That method does nothing until the first layoutSubviews sets needAjustFrame_,
 * so until then the badge keeps the frame it was given.
 */
#include "YLBadge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/TextLayout.h"

YLBadge::YLBadge(gfx::Rect frame) : ui::View(frame) { setup(); }

void YLBadge::setup() {
    setUserInteractionEnabled(false);
    setClipsToBounds(false);
    badgeColor_ = gfx::Color{1, 0, 0, 1};
    gfx::Rect b{0, 0, frame().width(), frame().height()};
    borderLayer_ = std::make_shared<ui::ShapeView>(b);
    borderLayer_->setStrokeColor(borderColor_);
    borderLayer_->setFillColor(gfx::Color::clear());
    borderLayer_->setLineWidth(borderWidth_);
    backgroundLayer_ = std::make_shared<ui::ShapeView>(b);
    backgroundLayer_->setFillColor(badgeColor_);
    backgroundLayer_->setStrokeColor(std::nullopt);
    // Both outlines morph over animationDuration whenever they change on screen.
    borderLayer_->setPathAnimationDuration(animationDuration_);
    backgroundLayer_->setPathAnimationDuration(animationDuration_);
    addSubview(backgroundLayer_);
    // Added after the fill so the border draws over it, with the label added last on top.
    addSubview(borderLayer_);
    badgeLabel_ = std::make_shared<ui::Label>();
    badgeLabel_->setFrame(b);
    badgeLabel_->setFont(font_);
    badgeLabel_->setTextColor(textColor_);
    badgeLabel_->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(badgeLabel_);
    // The first outline uses the starting frame; with the default radius -1, a 10 x 10 badge gets
    // radius 5, a circle.
    updateShapeLayer();
}

void YLBadge::setBackgroundColor(std::optional<gfx::Color> color) {
    badgeColor_ = color;
    if (backgroundLayer_) backgroundLayer_->setFillColor(color);
}

void YLBadge::setTextColor(gfx::Color c) {
    textColor_ = c;
    badgeLabel_->setTextColor(c);
}

void YLBadge::setBorderWidth(double w) {
    borderWidth_ = w;
    borderLayer_->setLineWidth(w);
}

void YLBadge::setBorderColor(gfx::Color c) {
    borderColor_ = c;
    borderLayer_->setStrokeColor(c);
}

void YLBadge::setCornerRadius(double r) {
    cornerRadius_ = r;
    updateShapeLayer();
}

gfx::Size YLBadge::sizeForStringAutoPadding(const std::optional<std::string>& text, bool autoPadding) const {
    gfx::TextAttributes a;
    a.font = font_;
    gfx::Size s = gfx::TextLayout::measure(gfx::AttributedString(text.value_or(""), a));
    // Padding is 0.375 of the font size on each side, so the default 10-point font adds 7.5 points
    // of width.
    if (autoPadding) s.width += 2 * 0.375 * font_.size();
    return s;
}

bool YLBadge::isPureInt(const std::string& text) {
    size_t i = 0;
    // A sign counts only as the first character, and "", "+" and "-" alone are not integers.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string YLBadge::cappedText(const std::string& text) const {
    if (!isPureInt(text)) return text;
    size_t length = gfx::AttributedString(text).length();
    bool negative = text[0] == '-';
    // With maxDigit 2, "100" (length 3) is capped and "42" is kept. A sign counts toward the
    // length, so "+12" is capped too.
    if (!negative && !(static_cast<double>(length) > maxDigit_)) return text;
    // The cap is 10^maxDigit - 1, kept within what a 64-bit count can show, so a large
    // maxDigit never overflows; a count below zero shows the cap too.
    double digits = std::clamp(std::isnan(maxDigit_) ? 0.0 : maxDigit_, 0.0, 18.0);
    // With maxDigit 2 this gives 99, shown as "99+".
    auto cap = static_cast<int64_t>(std::pow(10.0, digits) - 1);
    // 10^18 - 1 cannot be held exactly in a double, so the exact value is written out.
    if (digits == 18.0) cap = 999999999999999999LL;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld+", static_cast<long long>(cap));
    return buf;
}

void YLBadge::setText(std::optional<std::string> text) {
    if (text) text = cappedText(*text);
    text_ = std::move(text);
    badgeLabel_->setText(text_.value_or(""));
    adjustBadgeFrameIfNeeded();
}

void YLBadge::adjustBadgeFrameIfNeeded() {
    // Before the first layout pass the frame is left untouched.
    if (!needAjustFrame_) return;
    gfx::Rect f = frame();
    double w = f.width(), h = f.height();
    if (text_ && !text_->empty()) {
        gfx::Size s = sizeForStringAutoPadding(text_, true);
        // Example: a text measuring 16 gets 16 + 7.5 = 23.5, so a 10 x 10 badge becomes 23.5 x 14.
        w = std::min(maxWidth_, std::max({w, kMinimumSide, s.width}));
        h = std::max(h, kMinimumSide);
    }
    gfx::Rect r = relativeRect_;
    // An empty rectangle falls back to the superview's bounds; with no superview the badge is
    // placed around the origin.
    if (r.width() <= 0 || r.height() <= 0) {
        auto* sup = superviewPointer();
        r = sup ? gfx::Rect{0, 0, sup->frame().width(), sup->frame().height()} : gfx::Rect{};
    }
    double dx = offset_.x, dy = offset_.y;
    double x = f.x(), y = f.y();
    switch (alignment_) {
    // Alignment 0 ignores the offset and the badge's own size.
    case 0: x = r.maxX() - 8; y = r.minY() - 3; break;
    case 1: x = r.minX() - w / 2 + dx; y = r.minY() - h / 2 + dy; break;
    case 2: x = r.midX() - w / 2 + dx; y = r.minY() - h / 2 + dy; break;
    // Example: r = 0,0,30,30 with a 20 x 14 badge and no offset gives x 20, y -7.
    case 3: x = r.maxX() - w / 2 + dx; y = r.minY() - h / 2 + dy; break;
    case 4: x = r.minX() - w / 2 + dx; y = r.midY() - h / 2 + dy; break;
    case 5: x = r.maxX() - w / 2 + dx; y = r.midY() - h / 2 + dy; break;
    case 6: x = r.minX() - w / 2 + dx; y = r.maxY() - h / 2 + dy; break;
    case 7: x = r.midX() - w / 2 + dx; y = r.maxY() - h / 2 + dy; break;
    case 8: x = r.maxX() - w / 2 + dx; y = r.maxY() - h / 2 + dy; break;
    // Any other alignment keeps the current origin and only resizes.
    default: break;
    }
    setFrame({x, y, w, h});
    gfx::Rect b{0, 0, w, h};
    badgeLabel_->setFrame(b);
    backgroundLayer_->setFrame(b);
    borderLayer_->setFrame(b);
    updateShapeLayer();
}

double YLBadge::effectiveCornerRadius() const {
    return std::fabs(cornerRadius_ + 1) < 0.001 ? frame().height() / 2 : cornerRadius_;
}

void YLBadge::updateShapeLayer() {
    double h = frame().height();
    double radius = effectiveCornerRadius();
    gfx::Path path;
    // A negative radius other than -1 is clamped to 0, which gives square corners.
    path.addRoundedRect({0, 0, frame().width(), h}, std::max(0.0, radius));
    backgroundLayer_->setPath(path);
    borderLayer_->setPath(path);
}

void YLBadge::layoutSubviews() {
    ui::View::layoutSubviews();
    // Once set, the flag is never cleared, so from here on every setter repositions the badge at
    // once.
    needAjustFrame_ = true;
    adjustBadgeFrameIfNeeded();
}
