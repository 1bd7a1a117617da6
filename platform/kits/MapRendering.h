#pragma once
// The one drawing of the map, shared by the kit's map view and the local service's static
// map pictures: a plain ground, a BD-09 graticule with degree labels, the fixture's places
// as labelled dots and, when asked, a small red ring on the centre. Web Mercator on a world of
// 256 × 2^zoom points, so zoom levels mean what they mean on a phone's map.
#include <cstdint>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Geometry.h"
#include "kits/GeoTypes.h"

namespace kits {

class MapProjection {
public:
    MapProjection(Coordinate center, double zoom, gfx::Size size);
    // Where a coordinate falls in the area (origin top left), and back.
    gfx::Point pointFor(Coordinate c) const;
    Coordinate coordinateFor(gfx::Point p) const;
    // The latitude and longitude the area spans.
    double latitudeSpan() const;
    double longitudeSpan() const;
    // The zoom level at which `span` degrees fill `size` at `center` (the tighter of the two axes).
    static double zoomForSpan(Coordinate center, double latitudeSpan, double longitudeSpan, gfx::Size size);

private:
    double worldX(double lng) const;
    double worldY(double lat) const;
    Coordinate center_;
    double world_;
    gfx::Size size_;
};

void drawMap(gfx::Canvas& canvas, const gfx::Rect& area, Coordinate center, double zoom,
             const std::vector<GeoPlace>& places, bool markCenter);

// The area drawn into a PNG of width × height pixels, `scale` pixels per point (a phone
// asks for its screen's pixels: 669 × 240 fills a 223 × 80 point slot at 3x). A scale that
// does not divide both sizes draws one point per pixel.
std::vector<uint8_t> renderMapPng(Coordinate center, double zoom, int width, int height,
                                  const std::vector<GeoPlace>& places, bool markCenter, int scale = 1);

}  // namespace kits
