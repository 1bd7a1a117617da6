#pragma once
// 2-D affine transforms for views (scale, rotation, translation), applied about a
// view's centre the way the screens expect.
#include <cmath>

#include "graphics/Geometry.h"

namespace ui {

struct Transform {
    // x' = a*x + c*y + tx ; y' = b*x + d*y + ty
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const Transform&) const = default;

    static Transform identity() { return {}; }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform rotation(double radians) {
        double cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    bool isIdentity() const { return *this == Transform{}; }

    // this followed by t (the platform's "concat": apply this first, then t).
    Transform concat(const Transform& t) const {
        return {a * t.a + b * t.c,         a * t.b + b * t.d,
                c * t.a + d * t.c,         c * t.b + d * t.d,
                tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // Rotation, scale or translation applied before this transform.
    Transform rotated(double radians) const { return rotation(radians).concat(*this); }
    Transform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    Transform translated(double x, double y) const { return translation(x, y).concat(*this); }

    double determinant() const { return a * d - b * c; }
    // The identity when the transform cannot be inverted (a zero scale).
    Transform inverted() const {
        double det = determinant();
        if (std::fabs(det) < 1e-12) return {};
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }

    gfx::Point apply(gfx::Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Bounding box of the transformed rectangle.
    gfx::Rect apply(const gfx::Rect& r) const {
        gfx::Point pts[4] = {apply(gfx::Point{r.minX(), r.minY()}), apply(gfx::Point{r.maxX(), r.minY()}),
                             apply(gfx::Point{r.minX(), r.maxY()}), apply(gfx::Point{r.maxX(), r.maxY()})};
        double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
        for (auto& p : pts) {
            x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Rotation angle and scale as the animation key paths read them.
    double rotationAngle() const { return std::atan2(b, a); }
    double scaleX() const { return std::sqrt(a * a + b * b); }
    double scaleY() const { return std::sqrt(c * c + d * d); }
};

}  // namespace ui
