/*
 * Implements a retained Path and a Canvas that draws through a cairo_t. A Path keeps its elements
 * and replays them into any context on demand. Length and partial strokes use polylines from
 * flatten(), which builds the path on a throwaway recording surface. Canvas keeps alphaStack_ in
 * step with cairo_save/cairo_restore, so every fill, stroke, image and gradient multiplies its
 * colour alpha by the current entry. beginLayer/endLayer nest a Cairo group inside a save and keep
 * the group's alpha on layerAlphas_, so each beginLayer must be matched by endLayer.
 */
#include "graphics/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "graphics/TextLayout.h"

namespace gfx {
namespace {

// Flattened polylines of a path (one per sub-path), from Cairo's own flattening.
struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

// The recording surface has no extents, so nothing is clipped. A tolerance of 0.01 keeps the
// polylines within a hundredth of a unit of the curves and arcs, which cairo_copy_path_flat turns
// into line segments.
std::vector<Polyline> flatten(const Path& path) {
    std::vector<Polyline> out;
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(s);
    cairo_set_tolerance(cr, 0.01);
    path.replay(cr);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    // Each element spans header.length entries, and its point lies in the next entry, so i
    // advances by that length rather than by one.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& d = flat->data[i];
        switch (d.header.type) {
            case CAIRO_PATH_MOVE_TO:
                out.push_back({});
                out.back().points.push_back({flat->data[i + 1].point.x, flat->data[i + 1].point.y});
                break;
            case CAIRO_PATH_LINE_TO:
                // A line with no preceding move still opens a polyline, so a point is never lost.
                if (out.empty()) out.push_back({});
                out.back().points.push_back({flat->data[i + 1].point.x, flat->data[i + 1].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                if (!out.empty() && !out.back().points.empty()) {
                    out.back().closed = true;
                    // Closing repeats the first point, so the closing segment counts in length()
                    // and is walked by strokePath.
                    out.back().points.push_back(out.back().points.front());
                }
                break;
            default:
                break;
        }
    }
    cairo_path_destroy(flat);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

double segmentLength(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The colour's own alpha is multiplied by the canvas alpha; for example, a = 0.5 under canvas
// alpha 0.4 paints at 0.2.
void setColor(cairo_t* cr, Color c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

void roundedRectPath(cairo_t* cr, Rect r, double radius, unsigned corners) {
    Path p;
    p.addRoundedRect(r, radius, corners);
    p.replay(cr);
}

// Whether a clip to `r` with these rounded corners lets through the same pixels as a clip to
// `r` alone, within the clip already set: `r` lies on whole device pixels, and no rounded
// corner reaches any of that clip's rectangles (a strip across the middle of an avatar). A
// curve in a clip makes Cairo rasterize a mask for everything drawn under it; straight edges
// on the pixel grid keep it a set of boxes.
bool roundedCornersOutOfReach(cairo_t* cr, Rect r, double radius, unsigned corners) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only a positive scale plus translation is handled; any rotation, shear or flip answers
    // false, and the caller then clips with the curved path.
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    const double x0 = m.xx * r.minX() + m.x0, x1 = m.xx * r.maxX() + m.x0;
    const double y0 = m.yy * r.minY() + m.y0, y1 = m.yy * r.maxY() + m.y0;
    // For example, at scale 2 a rect edge at x = 10.25 lands on device x = 20.5, which is not
    // whole, so the answer is false.
    if (!whole(x0) || !whole(x1) || !whole(y0) || !whole(y1)) return false;
    // The corners as Path::addRoundedRect draws them, in device space.
    const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const double rx = rad * m.xx, ry = rad * m.yy;
    struct Box {
        double x0, y0, x1, y1;
    };
    Box boxes[4];
    int n = 0;
    // A corner left out of the mask adds no box. With radius 0 a box has no width, and since its
    // edges are whole, floor and ceil give an empty range that overlaps nothing.
    if (corners & CornerTopLeft) boxes[n++] = {x0, y0, x0 + rx, y0 + ry};
    if (corners & CornerTopRight) boxes[n++] = {x1 - rx, y0, x1, y0 + ry};
    if (corners & CornerBottomRight) boxes[n++] = {x1 - rx, y1 - ry, x1, y1};
    if (corners & CornerBottomLeft) boxes[n++] = {x0, y1 - ry, x0 + rx, y1};
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    // When the clip cannot be listed as rectangles (for example, it already holds a curve), the
    // status is not success and the answer is false.
    bool clear = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; clear && i < clip->num_rectangles; ++i) {
        // The clip's rectangle in whole device pixels, the ones it lets through in part too.
        const cairo_rectangle_t& c = clip->rectangles[i];
        // The 1e-6 nudge keeps an edge that lies exactly on a pixel from growing by one; for
        // example, c.x = 10 at scale 1 floors to 10, not 9.
        const double cx0 = std::floor(m.xx * c.x + m.x0 + 1e-6), cx1 = std::ceil(m.xx * (c.x + c.width) + m.x0 - 1e-6);
        const double cy0 = std::floor(m.yy * c.y + m.y0 + 1e-6), cy1 = std::ceil(m.yy * (c.y + c.height) + m.y0 - 1e-6);
        for (int k = 0; k < n && clear; ++k) {
            const Box& b = boxes[k];
            // Both ranges are widened to whole pixels and compared as half-open intervals, so
            // rectangles that only touch count as clear.
            clear = !(std::floor(b.x0) < cx1 && cx0 < std::ceil(b.x1) && std::floor(b.y0) < cy1 && cy0 < std::ceil(b.y1));
        }
    }
    cairo_rectangle_list_destroy(clip);
    return clear;
}

}  // namespace

// ---- Path ----

void Path::moveTo(Point p) { elements_.push_back({Element::Move, {p, {}, {}}}); }
void Path::lineTo(Point p) { elements_.push_back({Element::Line, {p, {}, {}}}); }
void Path::curveTo(Point c1, Point c2, Point end) { elements_.push_back({Element::Curve, {c1, c2, end}}); }

// Raises the degree of the quadratic to a cubic: c1 = start + 2/3(c − start) and c2 = end + 2/3(c
// − end). For example, start (0,0), c (3,0), end (3,3) gives c1 (2,0) and c2 (3,1).
void Path::quadCurveTo(Point c, Point end) {
    // The current point is needed to raise the degree; a quad without one starts at its control.
    Point start = c;
    // Searches backwards for the end point of the last element, which is where the curve starts.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (it->kind == Element::Move || it->kind == Element::Line) { start = it->p[0]; break; }
        if (it->kind == Element::Curve) { start = it->p[2]; break; }
        if (it->kind == Element::Arc) {
            // An arc ends at angle a1 on its circle around p[0].
            start = {it->p[0].x + it->radius * std::cos(it->a1), it->p[0].y + it->radius * std::sin(it->a1)};
            break;
        }
        // After a Close the search stops and the start stays at the control point.
        if (it->kind == Element::Close) break;
    }
    Point c1{start.x + 2.0 / 3.0 * (c.x - start.x), start.y + 2.0 / 3.0 * (c.y - start.y)};
    Point c2{end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)};
    curveTo(c1, c2, end);
}

void Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise) {
    Element e{Element::Arc, {center, {}, {}}};
    e.radius = radius;
    e.a0 = startAngle;
    e.a1 = endAngle;
    e.clockwise = clockwise;
    elements_.push_back(e);
}

void Path::close() { elements_.push_back({Element::Close, {}}); }

void Path::addRect(Rect r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

// The radius is clamped to half the shorter side; for example, a 100×40 rect with radius 30 uses
// 20. The outline runs clockwise on screen from the end of the top-left corner.
void Path::addRoundedRect(Rect r, double radius, unsigned corners) {
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    double rad = std::clamp(radius, 0.0, std::min(x1 - x0, y1 - y0) / 2);
    // A corner missing from the mask gets radius 0, which leaves it sharp with no arc.
    auto rr = [&](unsigned c) { return (corners & c) ? rad : 0.0; };
    double tl = rr(CornerTopLeft), tr = rr(CornerTopRight), br = rr(CornerBottomRight), bl = rr(CornerBottomLeft);
    moveTo({x0 + tl, y0});
    lineTo({x1 - tr, y0});
    if (tr > 0) arc({x1 - tr, y0 + tr}, tr, -M_PI / 2, 0);
    lineTo({x1, y1 - br});
    if (br > 0) arc({x1 - br, y1 - br}, br, 0, M_PI / 2);
    lineTo({x0 + bl, y1});
    if (bl > 0) arc({x0 + bl, y1 - bl}, bl, M_PI / 2, M_PI);
    lineTo({x0, y0 + tl});
    if (tl > 0) arc({x0 + tl, y0 + tl}, tl, M_PI, 3 * M_PI / 2);
    close();
}

void Path::addEllipse(Rect r) {
    // Four cubic quarters (kappa), so the ellipse needs no scaled arc.
    const double k = 0.5522847498;
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

void Path::replay(cairo_t* cr) const {
    for (const auto& e : elements_) {
        switch (e.kind) {
            case Element::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
            case Element::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
            case Element::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
            case Element::Arc:
                // clockwise maps to cairo_arc, whose angles increase, and that turns clockwise on
                // screen when y grows downwards.
                if (e.clockwise) cairo_arc(cr, e.p[0].x, e.p[0].y, e.radius, e.a0, e.a1);
                else cairo_arc_negative(cr, e.p[0].x, e.p[0].y, e.radius, e.a0, e.a1);
                break;
            case Element::Close: cairo_close_path(cr); break;
        }
    }
}

// The sum of segment lengths over every flattened sub-path, including the closing segments flatten
// adds.
double Path::length() const {
    double total = 0;
    for (const auto& pl : flatten(*this))
        for (size_t i = 1; i < pl.points.size(); ++i) total += segmentLength(pl.points[i - 1], pl.points[i]);
    return total;
}

Rect Path::bounds() const {
    // An empty path gives an empty Rect without creating a surface.
    if (elements_.empty()) return {};
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(s);
    replay(cr);
    double x0, y0, x1, y1;
    // The extents come back in the path's own coordinates, because the throwaway context has an
    // identity matrix.
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// ---- Canvas ----

Canvas::Canvas(cairo_t* cr) : cr_(cairo_reference(cr)) {}
// Releases the reference the constructor took.
Canvas::~Canvas() { cairo_destroy(cr_); }

void Canvas::save() {
    cairo_save(cr_);
    // The current alpha is copied, so a setAlpha after save is undone by the matching restore.
    alphaStack_.push_back(alphaStack_.back());
}

void Canvas::restore() {
    cairo_restore(cr_);
    // The base entry is never removed, because alpha() and setAlpha read back(). An unmatched
    // restore therefore keeps the last alpha.
    if (alphaStack_.size() > 1) alphaStack_.pop_back();
}

void Canvas::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void Canvas::rotate(double radians) { cairo_rotate(cr_, radians); }

void Canvas::clipToRect(Rect r) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
}

void Canvas::clipToRoundedRect(Rect r, double radius, unsigned corners) {
    cairo_new_path(cr_);
    if (roundedCornersOutOfReach(cr_, r, radius, corners)) cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    else roundedRectPath(cr_, r, radius, corners);
    cairo_clip(cr_);
}

void Canvas::clipToPath(const Path& path, FillRule rule) {
    cairo_new_path(cr_);
    path.replay(cr_);
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void Canvas::setAlpha(double alpha) { alphaStack_.back() = std::clamp(alpha, 0.0, 1.0); }
double Canvas::alpha() const { return alphaStack_.back(); }

// save comes first so that the restore in endLayer drops the forced 1.0 and brings back the parent
// alpha. For example, canvas alpha 0.5 with layer alpha 0.6 composes the group at 0.3, while its
// children draw at full alpha.
void Canvas::beginLayer(double alpha) {
    save();
    cairo_push_group(cr_);
    layerAlphas_.push_back(std::clamp(alpha, 0.0, 1.0) * this->alpha());
    alphaStack_.back() = 1.0;  // the layer's content is drawn opaque, then laid down at `alpha`
}

void Canvas::endLayer() {
    // Without an open layer nothing happens, so no group is popped that was never pushed.
    if (layerAlphas_.empty()) return;
    double a = layerAlphas_.back();
    layerAlphas_.pop_back();
    // The group was pushed after save, so it must be popped and painted before the restore.
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, a);
    restore();
}

void Canvas::fillRect(Rect r, Color c) {
    // Clears any leftover path so that only this rect is filled.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    setColor(cr_, c, alpha());
    cairo_fill(cr_);
}

void Canvas::strokeRect(Rect r, Color c, double width) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    setColor(cr_, c, alpha());
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Canvas::fillRoundedRect(Rect r, double radius, Color c, unsigned corners) {
    cairo_new_path(cr_);
    roundedRectPath(cr_, r, radius, corners);
    setColor(cr_, c, alpha());
    cairo_fill(cr_);
}

void Canvas::strokeRoundedRect(Rect r, double radius, Color c, double width, unsigned corners) {
    cairo_new_path(cr_);
    roundedRectPath(cr_, r, radius, corners);
    setColor(cr_, c, alpha());
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Canvas::fillEllipse(Rect r, Color c) {
    Path p;
    p.addEllipse(r);
    fillPath(p, c);
}

void Canvas::fillPath(const Path& path, Color c, FillRule rule) {
    cairo_new_path(cr_);
    path.replay(cr_);
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setColor(cr_, c, alpha());
    cairo_fill(cr_);
    // The fill rule is Cairo state that is not saved here, so it goes back to winding, which the
    // other fills rely on.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Canvas::strokePath(const Path& path, const StrokeStyle& style) {
    double start = std::clamp(style.strokeStart, 0.0, 1.0), end = std::clamp(style.strokeEnd, 0.0, 1.0);
    // Nothing is drawn when the clamped range is empty or the width is not positive.
    if (start >= end || style.width <= 0) return;
    // The save keeps cap, join, dash and width from leaking into later drawing.
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (start <= 0 && end >= 1) {
        path.replay(cr_);
    } else {
        // Only [start, end] of the length: walk the flattened path and keep that stretch.
        auto lines = flatten(path);
        double total = 0;
        for (const auto& pl : lines)
            for (size_t i = 1; i < pl.points.size(); ++i) total += segmentLength(pl.points[i - 1], pl.points[i]);
        // For example, a total of 100 with start 0.25 and end 0.75 keeps arc length 25 to 75.
        double from = start * total, to = end * total, at = 0;
        for (const auto& pl : lines) {
            // Each polyline starts a sub-path of its own.
            bool drawing = false;
            for (size_t i = 1; i < pl.points.size(); ++i) {
                Point a = pl.points[i - 1], b = pl.points[i];
                double len = segmentLength(a, b);
                double s0 = at, s1 = at + len;
                at = s1;
                // A segment outside the range, or of zero length, is skipped and breaks the run,
                // so the next kept segment begins with a move.
                if (s1 < from || s0 > to || len <= 0) {
                    drawing = false;
                    continue;
                }
                auto lerp = [&](double s) {
                    double t = std::clamp((s - s0) / len, 0.0, 1.0);
                    return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                };
                // The segment is cut to [from, to]; for example, s0 = 20, s1 = 40 and from = 25
                // starts a quarter of the way along it.
                Point p0 = lerp(std::max(from, s0)), p1 = lerp(std::min(to, s1));
                if (!drawing) cairo_move_to(cr_, p0.x, p0.y);
                cairo_line_to(cr_, p1.x, p1.y);
                drawing = true;
            }
        }
    }
    setColor(cr_, style.color, alpha());
    cairo_set_line_width(cr_, style.width);
    cairo_set_line_cap(cr_, style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                            : style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                             : style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
    // A dash is set only when one is given; the restore below removes it again.
    if (!style.dash.empty()) cairo_set_dash(cr_, style.dash.data(), static_cast<int>(style.dash.size()), style.dashPhase);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void Canvas::drawImage(const Image& image, Rect dest, double alpha) {
    if (image.isResizable()) {
        // Each slice goes through the source/dest overload with the same alpha.
        for (const auto& s : image.slices(dest)) drawImage(image, s.source, s.destination, alpha);
        return;
    }
    drawImage(image, Rect{0, 0, image.size().width, image.size().height}, dest, alpha);
}

void Canvas::drawImage(const Image& image, Rect source, Rect dest, double alpha) {
    // A missing surface or an empty rect draws nothing.
    if (!image.surface() || source.isEmpty() || dest.isEmpty()) return;
    double a = alpha * this->alpha();
    if (a <= 0) return;
    // scale turns points into pixels; for example, source x 10 at scale 2 is pixel 20.
    double scale = image.scale();
    // The source part as a surface of its own, padded at its edges, so filtering never pulls
    // in the pixels beside it (a 9-slice's middle would otherwise bleed its caps' colour).
    double px0 = source.x() * scale, py0 = source.y() * scale;
    double pw = source.width() * scale, ph = source.height() * scale;
    // The sub-surface exposes only the source pixels, so the filter cannot sample their
    // neighbours.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image.surface(), px0, py0, pw, ph);
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_clip(cr_);
    cairo_translate(cr_, dest.x(), dest.y());
    // Maps the pw × ph pixels onto dest; for example, a dest 50 wide over pw 100 scales by 0.5.
    cairo_scale(cr_, dest.width() / pw, dest.height() / ph);
    cairo_set_source_surface(cr_, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    // PAD repeats the edge pixels outward, so filtering at the border blends with the edge and not
    // with transparency.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr_, a);
    cairo_restore(cr_);
    // Drops this reference to the sub-surface; the source pattern held its own until the restore.
    cairo_surface_destroy(part);
}

void Canvas::drawLinearGradient(Rect area, const std::vector<GradientStop>& stops, Point start, Point end) {
    cairo_pattern_t* pat = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const auto& s : stops)
        cairo_pattern_add_color_stop_rgba(pat, s.location, s.color.r, s.color.g, s.color.b, s.color.a * alpha());
    cairo_new_path(cr_);
    cairo_rectangle(cr_, area.x(), area.y(), area.width(), area.height());
    cairo_set_source(cr_, pat);
    cairo_fill(cr_);
    cairo_pattern_destroy(pat);
}

// The layout draws itself, so text goes through this canvas and its alpha.
void Canvas::drawTextLayout(const TextLayout& layout, Point origin) { layout.draw(*this, origin); }

}  // namespace gfx
