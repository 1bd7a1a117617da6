#include "DVBubbleAnimationView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/TextLayout.h"
#include "ui/Snapshot.h"

namespace {
float distanceF(gfx::Point a, gfx::Point b) {
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

DVBubbleAnimationView::DVBubbleAnimationView(gfx::Rect frame) : ui::View(frame) {
    setBackgroundColor(gfx::Color::clear());
    setUserInteractionEnabled(false);
}

void DVBubbleAnimationView::setRadius(float r) {
    radius_ = r;
    maxDistance_ = 8 * r;
}

void DVBubbleAnimationView::setCurrentDistance(float d) {
    currentDistance_ = d;
    if (d > maxDistance_) currentState_ = 2;
}

void DVBubbleAnimationView::setOringinCenter(gfx::Point p) {
    oringinCenter_ = p;
    currentMovingPoint_ = p;
    currentDistance_ = 0;
    updateRadius();
    setNeedsDisplay();
}

void DVBubbleAnimationView::setCurrentMovingPoint(gfx::Point q) {
    currentMovingPoint_ = q;
    setCurrentDistance(distanceF(oringinCenter_, q));
    updateRadius();
    setNeedsDisplay();
}

void DVBubbleAnimationView::updateRadius() {
    const float d = distanceF(oringinCenter_, currentMovingPoint_);
    fromRadius_ = radius_ - 0.09f * d;
    toRadius_ = radius_ - 0.05f * d;
    viscosity_ = maxDistance_ > 0 ? 1.0f - d / maxDistance_ : 1.0f;
}

gfx::Path DVBubbleAnimationView::bezierPathWithFromPoint(gfx::Point a, gfx::Point b, double r1, double r2,
                                                         double s) {
    gfx::Path path;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double d = std::hypot(dx, dy);
    if (d <= std::fabs(r1 - r2)) {
        path.arc(r1 < r2 ? b : a, std::max(r1, r2), 0, 2 * M_PI, true);
        path.close();
        return path;
    }
    // atan(dy/dx) as the phone computes it: a vertical drag (dx 0) gives ±π/2.
    const double theta = std::atan(dy / dx);
    const double gamma = dx < 0 ? theta + M_PI : theta;
    const double delta = dx < 0 ? theta : theta + M_PI;
    const double phi = std::acos(std::fabs(r1 - r2) / d);
    const double alpha = r1 < r2 ? M_PI - phi : phi;
    const double beta = M_PI - alpha;
    const gfx::Point p1{a.x + r1 * std::cos(gamma + alpha), a.y + r1 * std::sin(gamma + alpha)};
    path.moveTo(p1);
    path.arc(a, r1, gamma + alpha, gamma - alpha, true);
    if (d > r1 + r2) {
        const gfx::Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        const double half = (r1 + r2) / 2;
        const gfx::Point p2{b.x + r2 * std::cos(delta + beta), b.y + r2 * std::sin(delta + beta)};
        path.quadCurveTo({m.x + half * s * std::sin(gamma), m.y - half * s * std::cos(gamma)}, p2);
        path.arc(b, r2, delta + beta, delta - beta, true);
        path.quadCurveTo({m.x + half * s * std::sin(delta), m.y - half * s * std::cos(delta)}, p1);
    } else {
        path.arc(b, r2, delta + beta, delta - beta, true);
    }
    path.close();
    return path;
}

void DVBubbleAnimationView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    if (!isDetached()) {
        const gfx::Path path =
            bezierPathWithFromPoint(oringinCenter_, currentMovingPoint_, fromRadius_, toRadius_, viscosity_);
        canvas.fillPath(path, borderColor_);
        gfx::StrokeStyle st;
        st.color = borderColor_;
        st.width = 1;
        canvas.strokePath(path, st);
    }
    // The bubble under the finger keeps its size and its count, stretched or loose.
    drawBadge(canvas, currentMovingPoint_);
}

void DVBubbleAnimationView::drawBadge(gfx::Canvas& canvas, gfx::Point q) const {
    const double r = radius_;
    if (r <= 0) return;
    const bool small = badgeNumber_ <= 99;
    gfx::TextAttributes at;
    at.font = gfx::Font::boldSystemFont(small && r >= 9 ? 12 : 10);
    at.foregroundColor = gfx::Color::white();
    // One line, never wrapped: "99+" is wider than a small bubble, which then grows into
    // a capsule around it instead of cutting it.
    gfx::TextLayout layout(gfx::AttributedString(small ? std::to_string(badgeNumber_) : "99+", at));
    const gfx::Size text = layout.size();
    const double h = 2 * (r + 1);
    const double w = std::max(h, std::ceil(text.width) + 8);
    canvas.fillRoundedRect({q.x - w / 2, q.y - h / 2, w, h}, h / 2, borderColor_);
    canvas.drawTextLayout(layout, {q.x - text.width / 2, q.y - text.height / 2});
    ui::noteTextDrawn(layout.text().string(), layout.hasMissingGlyphs());
}
