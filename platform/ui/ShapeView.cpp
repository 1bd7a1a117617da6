/*
 * Draws a path with an optional fill and stroke, and a linear gradient across the bounds. A path
 * change either replaces the path at once or saves the path now on screen in fromPath_ and
 * animates a 0-to-1 progress under the "pathProgress" key. presentedPath and drawContent turn that
 * progress into an in-between path. Stroke and colour values are read back as presentation values
 * at one drawing time. fillCoversClip recognises a fill that is exactly the view's own clip.
 * drawContent can then paint it as the clip's pixels, and keepsDrawnContent can keep the picture.
 */
#include "ui/ShapeView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/Animation.h"
#include "ui/ImageView.h"

namespace ui {

ShapeView::ShapeView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

namespace {

constexpr const char* kPathProgressKey = "pathProgress";

// Compares only the sequence of element kinds, and the direction of arcs, ignoring all
// coordinates; mixPaths interpolates only when this holds.
bool sameShape(const gfx::Path& a, const gfx::Path& b) {
    const auto& x = a.elements();
    const auto& y = b.elements();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].kind != y[i].kind || (x[i].kind == gfx::Path::Element::Arc && x[i].clockwise != y[i].clockwise))
            return false;
    return true;
}

// An exact comparison of every point and arc field, which setPath uses to skip a change that
// alters nothing.
bool samePath(const gfx::Path& a, const gfx::Path& b) {
    if (!sameShape(a, b)) return false;
    const auto& x = a.elements();
    const auto& y = b.elements();
    for (size_t i = 0; i < x.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            if (x[i].p[k].x != y[i].p[k].x || x[i].p[k].y != y[i].p[k].y) return false;
        if (x[i].radius != y[i].radius || x[i].a0 != y[i].a0 || x[i].a1 != y[i].a1) return false;
    }
    return true;
}

// Element by element, for paths of the same shape; otherwise the start until the end.
gfx::Path mixPaths(const gfx::Path& from, const gfx::Path& to, double t) {
    // Paths of different shape stay at `from` until t reaches 1 and then jump to `to`.
    if (t >= 1 || !sameShape(from, to)) return t >= 1 ? to : from;
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    auto pt = [&](gfx::Point a, gfx::Point b) { return gfx::Point{lerp(a.x, b.x), lerp(a.y, b.y)}; };
    gfx::Path out;
    const auto& x = from.elements();
    const auto& y = to.elements();
    for (size_t i = 0; i < x.size(); ++i) {
        switch (x[i].kind) {
        case gfx::Path::Element::Move: out.moveTo(pt(x[i].p[0], y[i].p[0])); break;
        case gfx::Path::Element::Line: out.lineTo(pt(x[i].p[0], y[i].p[0])); break;
        case gfx::Path::Element::Curve:
            out.curveTo(pt(x[i].p[0], y[i].p[0]), pt(x[i].p[1], y[i].p[1]), pt(x[i].p[2], y[i].p[2]));
            break;
        case gfx::Path::Element::Arc:
            // The target's direction is used for the arc; sameShape has already made both
            // directions equal.
            out.arc(pt(x[i].p[0], y[i].p[0]), lerp(x[i].radius, y[i].radius), lerp(x[i].a0, y[i].a0),
                    lerp(x[i].a1, y[i].a1), y[i].clockwise);
            break;
        case gfx::Path::Element::Close: out.close(); break;
        }
    }
    return out;
}

// The tolerance absorbs the rounding left by rebuilding a rectangle from the path's own bounds.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Like samePath but within near(), so a path can match a rectangle rebuilt with addRect or
// addRoundedRect.
bool samePoints(const gfx::Path& a, const gfx::Path& b) {
    if (!sameShape(a, b)) return false;
    const auto& x = a.elements();
    const auto& y = b.elements();
    for (size_t i = 0; i < x.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            if (!near(x[i].p[k].x, y[i].p[k].x) || !near(x[i].p[k].y, y[i].p[k].y)) return false;
        if (!near(x[i].radius, y[i].radius) || !near(x[i].a0, y[i].a0) || !near(x[i].a1, y[i].a1)) return false;
    }
    return true;
}

// Whether `path` is a rectangle, or one with rounded corners, whose fill covers all that a
// clip to `b` with corners of `radius` (those in `corners`) lets through.
bool fillCoversClip(const gfx::Path& path, const gfx::Rect& b, double radius, unsigned corners) {
    // The path's bounds must contain the clip's bounds, within 1e-9 on each side.
    const gfx::Rect r = path.bounds();
    if (!(r.minX() <= b.minX() + 1e-9 && r.maxX() >= b.maxX() - 1e-9 && r.minY() <= b.minY() + 1e-9 &&
          r.maxY() >= b.maxY() - 1e-9))
        return false;
    double rounded = 0;
    // The radius of the last arc wins; a path with no arcs counts as square-cornered (0).
    for (const auto& e : path.elements())
        if (e.kind == gfx::Path::Element::Arc) rounded = e.radius;
    // The clip's radius is clamped to half the shorter side; for example, a 100×40 clip with
    // radius 30 rounds by 20.
    const double clip = std::clamp(radius, 0.0, std::min(b.width(), b.height()) / 2);
    // A corner counts as beyond when the path's bounds pass the clip's bounds by at least
    // `rounded` on both of its sides, so that the rounding falls outside the clip.
    const std::pair<unsigned, bool> corner[] = {
        {gfx::CornerTopLeft, r.minX() <= b.minX() - rounded && r.minY() <= b.minY() - rounded},
        {gfx::CornerTopRight, r.maxX() >= b.maxX() + rounded && r.minY() <= b.minY() - rounded},
        {gfx::CornerBottomLeft, r.minX() <= b.minX() - rounded && r.maxY() >= b.maxY() + rounded},
        {gfx::CornerBottomRight, r.maxX() >= b.maxX() + rounded && r.maxY() >= b.maxY() + rounded},
    };
    // Each corner set from 0 to CornerAll is tried, rebuilding the path's bounds with that
    // rounding, to find which rounded rectangle the path is; set 0 also accepts a plain rectangle.
    for (unsigned set = 0; set <= gfx::CornerAll; ++set) {
        gfx::Path rect, round;
        rect.addRect(r);
        round.addRoundedRect(r, rounded, set);
        if (!samePoints(path, round) && !(set == 0 && samePoints(path, rect))) continue;
        // Each rounded corner lies beyond the bounds or outside the clip's own rounding.
        for (const auto& [c, beyond] : corner)
            if ((set & c) && rounded > 0 && !beyond && !((corners & c) && rounded <= clip + 1e-9)) return false;
        return true;
    }
    // A path that is no rectangle or rounded rectangle of its bounds is not taken as the clip.
    return false;
}

}  // namespace

void ShapeView::setPath(gfx::Path p) {
    if (samePath(p, path_)) return;
    // A morph needs a positive duration, an earlier draw in a window, a current window and a
    // non-empty old path; otherwise the new path shows at once.
    const bool animate = pathAnimationDuration_ > 0 && drawnInWindow_ && window() && !path_.empty();
    if (animate) {
        // From what is on screen now, also in the middle of an earlier change.
        fromPath_ = presentedPath(mediaTime());
        path_ = std::move(p);
        // The progress runs from 0 to 1. Its model value is 1.0, so once the animation is gone
        // presentedPath returns path_.
        addAnimation(PropertyAnimation::basic(kPathProgressKey, 0.0, 1.0, pathAnimationDuration_), kPathProgressKey);
    } else {
        // Any morph still running is removed, so that its progress cannot mix the new path with an
        // old start.
        removeAnimation(kPathProgressKey);
        path_ = std::move(p);
    }
    setNeedsDisplay();
}

gfx::Path ShapeView::presentedPath(double time) const {
    auto progress = presentationValue(kPathProgressKey, time);
    // Without a numeric progress, the final path is shown.
    const double t = progress && progress->is<double>() ? progress->number() : 1.0;
    return t >= 1 ? path_ : mixPaths(fromPath_, path_, t);
}

void ShapeView::setLineWidth(double w) {
    // An unchanged width returns early, starting no animation and no redraw.
    if (w == lineWidth_) return;
    willChangeAnimatable("lineWidth");
    lineWidth_ = w;
    setNeedsDisplay();
}

void ShapeView::setStrokeStart(double s) {
    // The value is clamped before the comparison, so setting 1.5 when the value is already 1 does
    // nothing.
    s = std::clamp(s, 0.0, 1.0);
    if (s == strokeStart_) return;
    willChangeAnimatable("strokeStart");
    strokeStart_ = s;
    setNeedsDisplay();
}

void ShapeView::setStrokeEnd(double e) {
    e = std::clamp(e, 0.0, 1.0);
    if (e == strokeEnd_) return;
    willChangeAnimatable("strokeEnd");
    strokeEnd_ = e;
    setNeedsDisplay();
}

std::optional<AnimValue> ShapeView::modelValue(const std::string& k) const {
    if (k == "strokeStart") return AnimValue(strokeStart_);
    if (k == "strokeEnd") return AnimValue(strokeEnd_);
    if (k == "lineWidth") return AnimValue(lineWidth_);
    if (k == "fillColor") return AnimValue(fill_.value_or(gfx::Color::clear()));
    if (k == "strokeColor") return AnimValue(stroke_.value_or(gfx::Color::clear()));
    if (k == kPathProgressKey) return AnimValue(1.0);
    return View::modelValue(k);
}

gfx::Rect ShapeView::drawnContentRect() const {
    const gfx::Rect b = bounds();
    if (path_.empty()) return b;
    const gfx::Rect p = path_.bounds();
    // Miter joins reach out to the default limit, ten half-widths; a pixel for antialiasing.
    const bool stroked = stroke_ && !stroke_->isClear() && lineWidth_ > 0;
    // For example, width 4 with a miter join gives m = 1 + 20 = 21; with any other join, m = 5.
    const double m = 1 + (stroked ? lineWidth_ * (join_ == gfx::LineJoin::Miter ? 5 : 1) : 0);
    return b.unionWith(p.inset({-m, -m, -m, -m}));
}

bool ShapeView::keepsDrawnContent() const {
    // Only an exact ShapeView is kept; a subclass may draw beyond what these checks know.
    if (typeid(*this) != typeid(ShapeView)) return false;
    // What meets the clip's soft edge is kept only where it is carried out to whole pixels.
    if (!drawnFor_.holds(*this)) return false;
    if (!clipsToBounds() || path_.empty()) return true;
    // Asked again in each frame: a fill drawn as the clip's pixels covers the clip under any
    // corners for which it is kept, and one drawn as its path keeps clear of them.
    const gfx::Rect p = path_.bounds();
    const bool filled = fill_ && !fill_->isClear();
    // A fill must either be the clip's own shape or stay clear of the clip's soft edge.
    if (filled && !fillCoversClip(path_, bounds(), cornerRadius(), maskedCorners()) && !keepsClearOfOwnClip(*this, p))
        return false;
    const bool stroked = stroke_ && !stroke_->isClear() && lineWidth_ > 0;
    // This is the same stroke reach as in drawnContentRect, without the antialiasing pixel.
    const double m = lineWidth_ * (join_ == gfx::LineJoin::Miter ? 5 : 1);
    return !stroked || keepsClearOfOwnClip(*this, p.inset({-m, -m, -m, -m}));
}

void ShapeView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // This flag enables path morphs in setPath.
    if (window()) drawnInWindow_ = true;
    if (path_.empty()) return;
    // One time serves every presentation value, so the path, the colours and the widths all come
    // from the same instant.
    double t = drawingTime();
    const gfx::Path shown = presentedPath(t);
    auto num = [&](const char* k, double d) {
        auto v = presentationValue(k, t);
        return v && v->is<double>() ? v->number() : d;
    };
    auto col = [&](const char* k, std::optional<gfx::Color> d) -> std::optional<gfx::Color> {
        // A property with no model colour stays unpainted, even while a colour animation runs on
        // its key.
        if (!d) return d;
        auto v = presentationValue(k, t);
        return v && v->is<gfx::Color>() ? v->as<gfx::Color>() : *d;
    };
    if (auto f = col("fillColor", fill_); f && !f->isClear()) {
        // A fill that covers all the clip lets through is the clip's own shape: laid over the
        // clip's pixels whole, it is softened once, by the clip.
        const gfx::Rect b = bounds();
        // The animated corner radius is used, so that the check matches the clip as it is drawn in
        // this frame.
        if (clipsToBounds() && fillCoversClip(shown, b, num("cornerRadius", cornerRadius()), maskedCorners()))
            canvas.fillRect(reachToOwnClipPixels(*this, canvas, b), *f);
        else
            canvas.fillPath(shown, *f, rule_);
    }
    auto s = col("strokeColor", stroke_);
    double w = num("lineWidth", lineWidth_);
    if (s && !s->isClear() && w > 0) {
        gfx::StrokeStyle st;
        st.color = *s;
        st.width = w;
        st.cap = cap_;
        st.join = join_;
        st.dash = dash_;
        st.strokeStart = num("strokeStart", strokeStart_);
        st.strokeEnd = num("strokeEnd", strokeEnd_);
        canvas.strokePath(shown, st);
    }
}

GradientView::GradientView(gfx::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void GradientView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    if (colors_.empty()) return;
    gfx::Rect b = bounds();
    std::vector<gfx::GradientStop> stops;
    size_t n = colors_.size();
    for (size_t i = 0; i < n; ++i) {
        // For example, three colours without locations sit at 0, 0.5 and 1, and a single colour
        // sits at 0. Colours past the end of a shorter locations list are spread by their index.
        double loc = i < locations_.size() ? locations_[i] : (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
        stops.push_back({loc, colors_[i]});
    }
    // Unit points map onto the bounds, so the default (0.5,0) to (0.5,1) runs from the top to the
    // bottom.
    gfx::Point s{b.x() + start_.x * b.width(), b.y() + start_.y * b.height()};
    gfx::Point e{b.x() + end_.x * b.width(), b.y() + end_.y * b.height()};
    canvas.drawLinearGradient(b, stops, s, e);
}

}  // namespace ui
