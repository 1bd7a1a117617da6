#include "ui/LayerCompositor.h"

#include <cairo.h>

#include <algorithm>
#include <unordered_map>

#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {
// Larger pictures are not kept: a view that big is drawn directly (its memory would be
// more than the screen's own).
constexpr double kLargestPictureSide = 4096;

double fraction(double v) { return v - std::floor(v); }
bool near(double a, double b) { return std::abs(a - b) < 1e-6; }
}  // namespace

struct LayerCompositor::Impl {
    struct Picture {
        uint64_t serial = 0;
        gfx::Rect bounds;
        double scale = 0, fx = 0, fy = 0;
        gfx::Point origin;  // where the picture's top-left lies, in the view's bounds coordinates
        std::unique_ptr<gfx::Surface> surface;
        uint64_t usedInFrame = 0;
    };
    // By view; an entry is dropped at the end of a frame it was not used in, so a view that
    // went away (its address possibly taken by a new one) leaves nothing behind. A new view
    // never shares a display serial with an old one.
    std::unordered_map<const View*, Picture> pictures;
    std::unique_ptr<gfx::Surface> frame;
    uint64_t frameNumber = 0;
    size_t made = 0;

    bool paint(const View& v, gfx::Canvas& canvas, const gfx::Rect& b, double time);
};

namespace {
LayerCompositor::Impl* gActive = nullptr;
}  // namespace

LayerCompositor::LayerCompositor() : impl_(std::make_unique<Impl>()) {}
LayerCompositor::~LayerCompositor() = default;

size_t LayerCompositor::picturesMadeLastFrame() const { return impl_->made; }
size_t LayerCompositor::picturesKept() const { return impl_->pictures.size(); }

const gfx::Surface& LayerCompositor::composeScreen(double time, double scale) {
    if (std::isnan(time)) time = mediaTime();
    if (scale <= 0) scale = Screen::main().scale();
    const gfx::Rect screen = Screen::main().bounds();
    auto& f = impl_->frame;
    if (!f || f->scale() != scale || f->width() != screen.width() || f->height() != screen.height())
        f = std::make_unique<gfx::Surface>(screen.width(), screen.height(), scale);
    ++impl_->frameNumber;
    impl_->made = 0;
    gfx::Canvas& canvas = f->canvas();
    canvas.save();
    canvas.fillRect(screen, gfx::Color::black());
    struct Active {
        explicit Active(Impl* i) : prev(gActive) { gActive = i; }
        ~Active() { gActive = prev; }
        Impl* prev;
    } active(impl_.get());
    for (auto& w : Application::shared().windows()) {
        w->layoutIfNeeded();
        renderView(*w, canvas, time);
    }
    canvas.restore();
    std::erase_if(impl_->pictures, [n = impl_->frameNumber](const auto& e) { return e.second.usedInFrame != n; });
    return *f;
}

bool LayerCompositor::paintKeptContent(const View& view, gfx::Canvas& canvas, const gfx::Rect& bounds, double time) {
    return gActive && gActive->paint(view, canvas, bounds, time);
}

bool LayerCompositor::Impl::paint(const View& v, gfx::Canvas& canvas, const gfx::Rect& b, double time) {
    if (!v.keepsDrawnContent() || !v.animationKeys().empty()) return false;
    cairo_t* cr = canvas.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only a translation at the frame's own scale maps a picture's pixels one to one.
    const double s = m.xx;
    if (!(s > 0) || !near(m.yx, 0) || !near(m.xy, 0) || !near(m.yy, s)) return false;
    const double fx = fraction(m.x0), fy = fraction(m.y0);
    Picture& p = pictures[&v];
    const bool valid = p.surface && p.serial == v.displaySerial() && p.bounds == b && p.scale == s && near(p.fx, fx) &&
                       near(p.fy, fy);
    if (!valid) {
        const gfx::Rect r = v.drawnContentRect();
        // The picture covers whole device pixels, placed where the view's content falls now.
        const double px0 = std::floor(r.minX() * s + fx - 1e-9), px1 = std::ceil(r.maxX() * s + fx + 1e-9);
        const double py0 = std::floor(r.minY() * s + fy - 1e-9), py1 = std::ceil(r.maxY() * s + fy + 1e-9);
        if (!(px1 > px0) || !(py1 > py0) || px1 - px0 > kLargestPictureSide || py1 - py0 > kLargestPictureSide) {
            pictures.erase(&v);
            return false;
        }
        p.origin = {(px0 - fx) / s, (py0 - fy) / s};
        p.surface = std::make_unique<gfx::Surface>((px1 - px0) / s, (py1 - py0) / s, s);
        gfx::Canvas& c = p.surface->canvas();
        c.save();
        c.translate(-p.origin.x, -p.origin.y);
        {
            DrawingTimeScope scope(time);
            const_cast<View&>(v).drawContent(c, b);
        }
        c.restore();
        cairo_surface_flush(p.surface->cairoSurface());
        p.serial = v.displaySerial();
        p.bounds = b;
        p.scale = s;
        p.fx = fx;
        p.fy = fy;
        ++made;
    }
    p.usedInFrame = frameNumber;
    cairo_save(cr);
    cairo_translate(cr, p.origin.x, p.origin.y);
    cairo_scale(cr, 1 / s, 1 / s);
    cairo_set_source_surface(cr, p.surface->cairoSurface(), 0, 0);
    cairo_rectangle(cr, 0, 0, p.surface->pixelWidth(), p.surface->pixelHeight());
    const double alpha = canvas.alpha();
    if (alpha < 0.999) {
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, alpha);
    } else {
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return true;
}

}  // namespace ui
