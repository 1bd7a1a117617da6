#pragma once
// A 2-D affine transform in the row-vector convention of the platform's graphics
// ([x y 1] × [a b 0; c d 0; tx ty 1]), as stored in a video track's display matrix.
#include <cmath>

namespace media {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(double angle) {
        // Whole quarter turns come out exact, so a stored matrix reads back as 0 and ±1.
        double s = std::sin(angle), k = std::cos(angle);
        if (std::abs(s) < 1e-12) s = 0;
        if (std::abs(k) < 1e-12) k = 0;
        return {k, s, -s, k, 0, 0};
    }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // `first` applied, then `second`.
    static AffineTransform concat(const AffineTransform& first, const AffineTransform& second) {
        return {first.a * second.a + first.b * second.c,
                first.a * second.b + first.b * second.d,
                first.c * second.a + first.d * second.c,
                first.c * second.b + first.d * second.d,
                first.tx * second.a + first.ty * second.c + second.tx,
                first.tx * second.b + first.ty * second.d + second.ty};
    }
    // A rotation applied ahead of this transform (the platform's rotate operation).
    AffineTransform rotated(double angle) const { return concat(rotation(angle), *this); }
    bool operator==(const AffineTransform&) const = default;
};

}  // namespace media
