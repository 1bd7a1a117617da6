/*
 * Holds the Web Mercator projection and the one map drawing. MapProjection places coordinates
 * relative to a centre on a world of 256 × 2^zoom points. drawMap uses it to find the visible
 * corners, pick graticule steps, and place the lines, labels, place dots and centre mark.
 * renderMapPng runs drawMap on an offscreen surface and returns the PNG bytes.
 */
#include "kits/MapRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Surface.h"
#include "graphics/TextLayout.h"

namespace kits {

namespace {

// This is the latitude at which the Web Mercator world is square. worldY clamps to it so that tan
// and log stay finite near the poles.
constexpr double kMaxLatitude = 85.05112878;
const double kRad = M_PI / 180;

// A non-finite zoom becomes 16; finite values are clamped to 1–21.
double clampZoom(double z) { return std::isfinite(z) ? std::clamp(z, 1.0, 21.0) : 16; }

// The graticule step: the smallest of 1, 2, 5 × 10^k degrees that leaves `minGap` points
// between lines.
double stepFor(double pointsPerDegree, double minGap) {
    // Example: with 100 points per degree and a 90-point gap, 0.5° gives only 50 points. 1° gives
    // 100 points, which is enough, so the step is 1.
    for (double decade = 1e-6; decade <= 100; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * decade * pointsPerDegree >= minGap) return m * decade;
    // When even 500° (5 × 100) is too narrow, the step is 100.
    return 100;
}

std::string degrees(double v, double step, bool latitude) {
    // Example: a step of 0.05 gives ceil(1.30) = 2 decimals, and a step of 20 gives 0. The 1e-9
    // stops rounding error in log10 from pushing a step of 0.1 up to 2 decimals.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char buf[48];
    // The value is printed without its sign; the hemisphere letter carries the sign. Zero prints
    // as N or E.
    std::snprintf(buf, sizeof buf, "%.*f°%s", decimals, std::fabs(v),
                  latitude ? (v < 0 ? "S" : "N") : (v < 0 ? "W" : "E"));
    return buf;
}

void label(gfx::Canvas& canvas, const std::string& s, gfx::Point at, double size, gfx::Color color, bool bold = false) {
    gfx::TextAttributes a;
    a.font = bold ? gfx::Font::boldSystemFont(size) : gfx::Font::systemFont(size);
    a.foregroundColor = color;
    gfx::TextLayout layout(gfx::AttributedString(s, a));
    canvas.drawTextLayout(layout, at);
}

// The centre of a static picture: a ring the app's own pin may sit on.
void centreMark(gfx::Canvas& canvas, gfx::Point at) {
    canvas.fillEllipse({at.x - 5, at.y - 5, 10, 10}, gfx::Color::white());
    canvas.fillEllipse({at.x - 3.5, at.y - 3.5, 7, 7}, gfx::Color::rgb(0xF2, 0x4E, 0x3E));
    canvas.fillEllipse({at.x - 1.5, at.y - 1.5, 3, 3}, gfx::Color::white());
}

}  // namespace

MapProjection::MapProjection(Coordinate center, double zoom, gfx::Size size)
    : center_(center), world_(256 * std::pow(2.0, clampZoom(zoom))), size_(size) {}

double MapProjection::worldX(double lng) const { return (lng + 180) / 360 * world_; }

double MapProjection::worldY(double lat) const {
    const double phi = std::clamp(lat, -kMaxLatitude, kMaxLatitude) * kRad;
    // y is 0 at the northern limit and world_ at the southern limit, so y grows downwards as it
    // does on screen.
    return (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / M_PI) / 2 * world_;
}

gfx::Point MapProjection::pointFor(Coordinate c) const {
    // Positions are offsets from the centre's world position, so the centre lands in the middle of
    // the area. Nothing wraps across the antimeridian.
    return {size_.width / 2 + worldX(c.longitude) - worldX(center_.longitude),
            size_.height / 2 + worldY(c.latitude) - worldY(center_.latitude)};
}

Coordinate MapProjection::coordinateFor(gfx::Point p) const {
    const double wx = worldX(center_.longitude) + p.x - size_.width / 2;
    const double wy = worldY(center_.latitude) + p.y - size_.height / 2;
    const double lng = wx / world_ * 360 - 180;
    // This is the inverse of worldY. The latitude it returns is not clamped.
    const double lat = std::atan(std::sinh(M_PI * (1 - 2 * wy / world_))) / kRad;
    return {lat, lng};
}

double MapProjection::latitudeSpan() const {
    // Latitude is not linear in y, so the span is measured from the top and bottom edges rather
    // than scaled from the height.
    return coordinateFor({0, 0}).latitude - coordinateFor({0, size_.height}).latitude;
}

// Longitude is linear in x. Example: 375 points on a 256 × 2^10 world span about 0.51°.
double MapProjection::longitudeSpan() const { return size_.width / world_ * 360; }

double MapProjection::zoomForSpan(Coordinate center, double latitudeSpan, double longitudeSpan, gfx::Size size) {
    // An empty size gets the same default zoom as a non-finite one.
    if (size.width <= 0 || size.height <= 0) return 16;
    double zoom = 21;
    // Example: a width of 375 points and a span of 1°: 375 × 360 / 256 ≈ 527, and log2 of that ≈
    // 9.04.
    if (longitudeSpan > 0) zoom = std::min(zoom, std::log2(size.width * 360 / longitudeSpan / 256));
    if (latitudeSpan > 0) {
        const double c = std::cos(std::clamp(center.latitude, -kMaxLatitude, kMaxLatitude) * kRad);
        // A degree of latitude stretches by 1/cos(latitude) on this projection, so the cosine
        // scales the height that is available.
        zoom = std::min(zoom, std::log2(size.height * 360 * c / latitudeSpan / 256));
    }
    return clampZoom(zoom);
}

void drawMap(gfx::Canvas& canvas, const gfx::Rect& area, Coordinate center, double zoom,
             const std::vector<GeoPlace>& places, bool markCenter) {
    // save and restore keep the clip and the translation inside this drawing.
    canvas.save();
    canvas.clipToRect(area);
    canvas.translate(area.x(), area.y());
    const gfx::Size size{area.width(), area.height()};
    canvas.fillRect({0, 0, size.width, size.height}, gfx::Color::rgb(0xF5, 0xF3, 0xEE));
    MapProjection proj(center, zoom, size);
    const Coordinate tl = proj.coordinateFor({0, 0}), br = proj.coordinateFor({size.width, size.height});

    const gfx::Color line = gfx::Color::rgb(0xD9, 0xD6, 0xCE), text = gfx::Color::rgb(0x8E, 0x8A, 0x80);
    // Points per degree come from the visible span. The max avoids dividing by zero when the span
    // collapses.
    const double lngStep = stepFor(size.width / std::max(1e-12, br.longitude - tl.longitude), 90);
    const double latStep = stepFor(size.height / std::max(1e-12, tl.latitude - br.latitude), 70);
    // Lines are drawn only when fewer than 200 would fit across the area.
    if (std::isfinite(lngStep) && (br.longitude - tl.longitude) / lngStep < 200) {
        for (double v = std::ceil(tl.longitude / lngStep) * lngStep; v <= br.longitude; v += lngStep) {
            // The rounded x plus 0.5 makes the 1-point rect starting at x − 0.5 cover exactly one
            // whole point column.
            const double x = std::round(proj.pointFor({center.latitude, v}).x) + 0.5;
            canvas.fillRect({x - 0.5, 0, 1, size.height}, line);
            label(canvas, degrees(v, lngStep, false), {x + 3, size.height - 14}, 9, text);
        }
    }
    if (std::isfinite(latStep) && (tl.latitude - br.latitude) / latStep < 200) {
        // Latitude lines start at the first multiple of the step above the southern edge and go
        // north.
        for (double v = std::ceil(br.latitude / latStep) * latStep; v <= tl.latitude; v += latStep) {
            const double y = std::round(proj.pointFor({v, center.longitude}).y) + 0.5;
            canvas.fillRect({0, y - 0.5, size.width, 1}, line);
            label(canvas, degrees(v, latStep, true), {3, y + 2}, 9, text);
        }
    }

    const gfx::Color dot = gfx::Color::rgb(0x3D, 0x8B, 0xF2), name = gfx::Color::rgb(0x4A, 0x4A, 0x4A);
    for (const auto& p : places) {
        const gfx::Point at = proj.pointFor(p.pt);
        // The 120-point margin on the left lets a dot just off screen still show its label, which
        // extends to the right.
        if (at.x < -120 || at.y < -20 || at.x > size.width + 10 || at.y > size.height + 20) continue;
        canvas.fillEllipse({at.x - 5, at.y - 5, 10, 10}, gfx::Color::white());
        canvas.fillEllipse({at.x - 3.5, at.y - 3.5, 7, 7}, dot);
        label(canvas, p.name, {at.x + 7, at.y - 8}, 11, name);
    }
    // The centre mark is drawn last, so it sits above any place dots.
    if (markCenter) centreMark(canvas, {size.width / 2, size.height / 2});
    canvas.restore();
}

std::vector<uint8_t> renderMapPng(Coordinate center, double zoom, int width, int height,
                                  const std::vector<GeoPlace>& places, bool markCenter, int scale) {
    // Example: 669 × 240 at scale 3 draws 223 × 80 points. At scale 2, 669 is not divisible, so
    // scale becomes 1 and the surface is 669 × 240 points.
    if (scale < 1 || width % scale != 0 || height % scale != 0) scale = 1;
    // The integer division runs before the conversion to double. It is exact because divisibility
    // was checked just above.
    const double w = width / scale, h = height / scale;
    gfx::Surface surface(w, h, scale);
    drawMap(surface.canvas(), {0, 0, w, h}, center, zoom, places, markCenter);
    return surface.pngData();
}

}  // namespace kits
