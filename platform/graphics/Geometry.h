/*
 * Plain value types for layout geometry in points. Point and Size make up a Rect, which derives
 * its edges, tests points and overlap, and builds inset, offset, intersected and united rects;
 * EdgeInsets gives the amount per side. Each method returns a new value and leaves its receiver
 * unchanged.
 */
#pragma once
// Points as doubles; rect/size/point/insets as the screens use them (y grows downwards).
#include <algorithm>
#include <cmath>

namespace gfx {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
    // Zero or negative on either side counts as empty.
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Edges are normalised for negative sizes: Rect{10, 0, -4, 5} has minX 6 and maxX 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.isEmpty(); }
    // Half-open: Rect{0, 0, 10, 10} holds (0, 0) but not (10, 5).
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& r) const {
        // Strict comparisons, so rects that only share an edge do not intersect.
        return minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }
    Rect intersection(const Rect& r) const {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // No overlap, touching edges included, gives the zero Rect at the origin.
        if (x1 <= x0 || y1 <= y0) return Rect{};
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    Rect inset(const EdgeInsets& i) const {
        // Insets larger than the size leave a negative width or height, which isEmpty reports as
        // empty.
        return Rect{origin.x + i.left, origin.y + i.top, size.width - i.left - i.right,
                    size.height - i.top - i.bottom};
    }
    Rect offset(double dx, double dy) const { return Rect{origin.x + dx, origin.y + dy, size.width, size.height}; }
    // The smallest rect holding both.
    Rect unionWith(const Rect& r) const {
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        // An empty rect still widens the result: the zero Rect united with {5, 5, 1, 1} gives {0,
        // 0, 6, 6}.
        return Rect{x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
    }
};

}  // namespace gfx
