#pragma once
// A drawing context over cairo_t, in points with y growing downwards.
#include <memory>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

typedef struct _cairo cairo_t;

namespace gfx {

class TextLayout;

enum Corner : unsigned {
    CornerTopLeft = 1,
    CornerTopRight = 2,
    CornerBottomLeft = 4,
    CornerBottomRight = 8,
    CornerAll = 15,
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { Winding, EvenOdd };

// A path kept as its own list of elements, so it can be measured and replayed.
class Path {
public:
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);  // cubic
    void quadCurveTo(Point c, Point end);
    // Angles in radians from the +x axis; clockwise as seen on screen (y down) means increasing angle.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    void close();
    void addRect(Rect r);
    void addRoundedRect(Rect r, double radius, unsigned corners = CornerAll);
    void addEllipse(Rect r);

    bool empty() const { return elements_.empty(); }
    double length() const;  // of the flattened path
    Rect bounds() const;

    void replay(cairo_t* cr) const;  // appends to the context's current path

    struct Element {
        enum Kind { Move, Line, Curve, Arc, Close } kind;
        Point p[3];
        double radius = 0, a0 = 0, a1 = 0;
        bool clockwise = true;
    };
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
};

struct StrokeStyle {
    Color color = Color::black();
    double width = 1;
    std::vector<double> dash;  // on, off, ...; empty: solid
    double dashPhase = 0;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    // The part of the path's length that is stroked, as fractions 0..1 (a progress ring
    // strokes 0..progress). start >= end strokes nothing.
    double strokeStart = 0;
    double strokeEnd = 1;
};

class Canvas {
public:
    explicit Canvas(cairo_t* cr);  // takes its own reference
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cairo() const { return cr_; }

    // save/restore also keep the alpha and the clip.
    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);

    void clipToRect(Rect r);
    void clipToRoundedRect(Rect r, double radius, unsigned corners = CornerAll);
    void clipToPath(const Path& path, FillRule rule = FillRule::Winding);

    // Alpha multiplied into everything drawn until restore (colours and images).
    void setAlpha(double alpha);
    double alpha() const;
    // Everything drawn until endLayer() is composed first and then laid down with `alpha`, so
    // overlapping children of a half-transparent view do not show through each other.
    void beginLayer(double alpha);
    void endLayer();

    void fillRect(Rect r, Color c);
    void strokeRect(Rect r, Color c, double width = 1);
    void fillRoundedRect(Rect r, double radius, Color c, unsigned corners = CornerAll);
    // The stroke is centred on the rect's edge, as a layer's border is inset by half its
    // width: pass the rect inset by width/2 for a border inside the bounds.
    void strokeRoundedRect(Rect r, double radius, Color c, double width = 1, unsigned corners = CornerAll);
    void fillEllipse(Rect r, Color c);
    void fillPath(const Path& path, Color c, FillRule rule = FillRule::Winding);
    void strokePath(const Path& path, const StrokeStyle& style);

    // The image scaled into `dest` (a resizable image draws its slices); content modes are
    // the caller's: pass the rect the mode gives (and clip when it overflows).
    void drawImage(const Image& image, Rect dest, double alpha = 1);
    // `source` in the image's points.
    void drawImage(const Image& image, Rect source, Rect dest, double alpha = 1);
    void drawLinearGradient(Rect area, const std::vector<GradientStop>& stops, Point start, Point end);
    // The layout's top-left corner at `origin`.
    void drawTextLayout(const TextLayout& layout, Point origin);

private:
    cairo_t* cr_;
    std::vector<double> alphaStack_{1.0};
    std::vector<double> layerAlphas_;
};

}  // namespace gfx
