#include "ui/Snapshot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/Blur.h"
#include "graphics/PngFile.h"
#include "graphics/Surface.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/StatusBar.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {
gfx::SnapshotReport* gReport = nullptr;

template <class T>
T presented(const View& v, const char* key, double time, T fallback) {
    // Without animations the presentation is the model, which the caller passes.
    if (!v.hasAnimations()) return fallback;
    auto p = v.presentationValue(key, time);
    if (p && p->is<T>()) return p->as<T>();
    return fallback;
}
}  // namespace

void noteTextDrawn(const std::string& text, bool missing) {
    if (!gReport) return;
    ++gReport->textsDrawn;
    gReport->texts.push_back(text);
    if (missing && std::find(gReport->missingGlyphTexts.begin(), gReport->missingGlyphTexts.end(), text) ==
                       gReport->missingGlyphTexts.end())
        gReport->missingGlyphTexts.push_back(text);
}

bool isCollectingTextReport() { return gReport != nullptr; }

namespace {
// The window whose keyboard was already drawn beneath a covering view in this rendering.
const Window* gKeyboardDrawnIn = nullptr;

// The keyboard is up over the window of the input that brought it up (the key window when
// that input is in none), so an alert in a window of its own covers it.
bool keyboardIsOver(const Window& window) {
    if (!Keyboard::shared().isVisible()) return false;
    if (auto view = std::dynamic_pointer_cast<View>(Keyboard::shared().activeResponder()))
        if (auto w = view->window()) return w.get() == &window;
    return window.isKeyWindow();
}

// Whether drawing inside `r` can change a pixel: a frame drawn again only where it changed
// is clipped to that, and the keyboard's keys and the status bar's texts cost their
// layout even where the clip then throws them away.
bool clipReaches(gfx::Canvas& canvas, const gfx::Rect& r) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(canvas.cairo(), &x0, &y0, &x1, &y1);
    return r.minX() < x1 && x0 < r.maxX() && r.minY() < y1 && y0 < r.maxY();
}

void drawKeyboard(const Window& window, gfx::Canvas& canvas) {
    gfx::Rect kb = Keyboard::shared().frame();
    gfx::Point origin = window.convertPointFromScreen(kb.origin);
    const gfx::Rect at{origin.x, origin.y, kb.width(), kb.height()};
    if (clipReaches(canvas, at)) Keyboard::shared().draw(canvas, at);
}
}  // namespace

void drawWindowChrome(const Window& window, gfx::Canvas& canvas) {
    // The keyboard is over the window's views unless a covering view already had it drawn
    // beneath; the status bar is over everything.
    if (gKeyboardDrawnIn != &window && keyboardIsOver(window)) drawKeyboard(window, canvas);
    gKeyboardDrawnIn = nullptr;
    const gfx::Rect b = window.bounds();
    const double bar = Screen::main().profile().statusBarHeight;
    if (bar <= 0 || clipReaches(canvas, {b.x(), b.y(), b.width(), bar})) StatusBar::draw(window, canvas);
}

namespace {
// Where a point of some view's coordinates lands on the device: x * xx + x0, y * yy + y0.
struct DeviceMapping {
    double xx, x0, yy, y0;
};

// Whether every device pixel that a fill of `r` would touch lies wholly inside `f`.
bool holds(const DeviceMapping& m, const gfx::Rect& f, const gfx::Rect& r) {
    auto dx = [&](double x) { return m.xx * x + m.x0; };
    auto dy = [&](double y) { return m.yy * y + m.y0; };
    return dx(f.minX()) <= std::floor(dx(r.minX())) && dx(f.maxX()) >= std::ceil(dx(r.maxX())) &&
           dy(f.minY()) <= std::floor(dy(r.minY())) && dy(f.maxY()) >= std::ceil(dy(r.maxY()));
}

// Whether `v` (its frame and `r` in its superview's coordinates) lays an opaque colour over
// every device pixel that a fill of `r` would touch, with its own background or through
// views without one down to a descendant's: the fill beneath cannot show, and a
// whole-screen fill costs a pass over the frame.
bool coversOpaquely(const View& v, const gfx::Canvas& canvas, const DeviceMapping& m, const gfx::Rect& r, int depth) {
    if (v.isHidden() || v.hasAnimations() || v.alpha() < 0.999 || !v.transform().isIdentity() || v.maskView() ||
        LayerCompositor::skipsSubtree(v, canvas) || LayerCompositor::skipsOwnDrawing(v, canvas))
        return false;
    const gfx::Rect f = v.frame();
    const auto bg = v.backgroundColor();
    if (bg && bg->a >= 1 && v.cornerRadius() <= 0 && holds(m, f, r)) return true;
    if (depth >= 4 || (v.clipsToBounds() && (v.cornerRadius() > 0 || !holds(m, f, r)))) return false;
    const gfx::Rect b = v.bounds();
    const DeviceMapping inner{m.xx, m.x0 + m.xx * (f.minX() - b.minX()), m.yy, m.y0 + m.yy * (f.minY() - b.minY())};
    const gfx::Rect within = r.offset(b.minX() - f.minX(), b.minY() - f.minY());
    return std::any_of(v.subviews().begin(), v.subviews().end(),
                       [&](auto& s) { return coversOpaquely(*s, canvas, inner, within, depth + 1); });
}

// Whether one of `views`, drawn next on `canvas` (their frames in its current coordinates),
// hides every pixel of a fill of `r` drawn before them.
template <class Views>
bool coveredBy(const Views& views, const gfx::Canvas& canvas, const gfx::Rect& r) {
    if (canvas.alpha() < 1) return false;
    cairo_matrix_t m;
    cairo_get_matrix(const_cast<gfx::Canvas&>(canvas).cairo(), &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    const DeviceMapping d{m.xx, m.x0, m.yy, m.y0};
    return std::any_of(views.begin(), views.end(), [&](auto& s) { return coversOpaquely(*s, canvas, d, r, 0); });
}
}  // namespace

void renderViewContents(const View& v, gfx::Canvas& canvas, double time) {
    cairo_t* cr = canvas.cairo();
    gfx::Rect b = presented<gfx::Rect>(v, "bounds", time, v.bounds());
    auto mask = v.maskView();
    if (mask) cairo_push_group(cr);
    canvas.save();
    double radius = presented<double>(v, "cornerRadius", time, v.cornerRadius());
    unsigned corners = v.maskedCorners();
    const auto& sh = v.shadow();
    gfx::Color bg = presented<gfx::Color>(v, "backgroundColor", time, v.backgroundColor().value_or(gfx::Color::clear()));
    // A compositor drawing again only what changed leaves out what cannot show.
    const bool own = !LayerCompositor::skipsOwnDrawing(v, canvas);
    if (own && sh.opacity > 0) {
        gfx::Color shadowColor = sh.color.withAlpha(sh.color.a * sh.opacity);
        if (!bg.isClear()) {
            // A filled layer casts the shape of its bounds with their rounded corners.
            gfx::drawSoftShadow(canvas, b, radius, corners, shadowColor, sh.offset, sh.radius);
        } else {
            // Without a background the shadow follows what is drawn (a label's glyphs).
            gfx::drawSoftShadowOf(canvas, b, shadowColor, sh.offset, sh.radius, [&](gfx::Canvas& c) {
                auto* report = gReport;
                gReport = nullptr;
                {
                    DrawingTimeScope scope(time);
                    const_cast<View&>(v).drawContent(c, b);
                }
                for (auto& sub : v.subviews()) renderView(*sub, c, time);
                gReport = report;
            });
        }
    }
    if (v.clipsToBounds()) {
        if (radius > 0) canvas.clipToRoundedRect(b, radius, corners);
        else canvas.clipToRect(b);
    }
    if (own && !bg.isClear() && !coveredBy(v.subviews(), canvas, b)) {
        if (radius > 0) canvas.fillRoundedRect(b, radius, bg, corners);
        else canvas.fillRect(b, bg);
    }
    if (own && !LayerCompositor::paintKeptContent(v, canvas, b, time)) {
        DrawingTimeScope scope(time);
        const_cast<View&>(v).drawContent(canvas, b);
    }
    const auto* window = dynamic_cast<const Window*>(&v);
    for (auto& s : v.subviews()) {
        if (window && s->coversKeyboard() && !s->isHidden() && gKeyboardDrawnIn != window && keyboardIsOver(*window)) {
            drawKeyboard(*window, canvas);
            gKeyboardDrawnIn = window;
        }
        renderView(*s, canvas, time);
    }
    {
        DrawingTimeScope scope(time);
        const_cast<View&>(v).drawOverlay(canvas, b);
    }
    double bw = presented<double>(v, "borderWidth", time, v.borderWidth());
    if (bw > 0 && !v.borderColor().isClear()) {
        gfx::Rect inner = b.inset({bw / 2, bw / 2, bw / 2, bw / 2});
        canvas.strokeRoundedRect(inner, std::max(0.0, radius - bw / 2), v.borderColor(), bw, corners);
    }
    canvas.restore();
    if (mask) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group(cr);
        renderView(*mask, canvas, time);
        cairo_pattern_t* maskPattern = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, maskPattern);
        cairo_pattern_destroy(maskPattern);
        cairo_pattern_destroy(content);
    }
}

void renderView(const View& v, gfx::Canvas& canvas, double time) {
    if (v.isHidden()) return;
    double alpha = presented<double>(v, "opacity", time, v.alpha());
    if (alpha < 0.01 || LayerCompositor::skipsSubtree(v, canvas)) return;
    gfx::Point c = presented<gfx::Point>(v, "position", time, v.center());
    gfx::Rect b = presented<gfx::Rect>(v, "bounds", time, v.bounds());
    Transform t = presented<Transform>(v, "transform", time, v.transform());
    canvas.save();
    canvas.translate(c.x, c.y);
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(canvas.cairo(), &m);
    }
    canvas.translate(-(b.x() + b.width() / 2), -(b.y() + b.height() / 2));
    bool layer = alpha < 0.999;
    if (layer) canvas.beginLayer(alpha);
    renderViewContents(v, canvas, time);
    if (auto* w = dynamic_cast<const Window*>(&v)) drawWindowChrome(*w, canvas);
    if (layer) canvas.endLayer();
    canvas.restore();
}

std::shared_ptr<View> View::snapshotView() {
    auto img = gfx::snapshotImage(*this);
    auto iv = std::make_shared<ImageView>(img);
    iv->setFrame(frame());
    return iv;
}

}  // namespace ui

namespace gfx {

namespace {
struct ReportScope {
    explicit ReportScope(SnapshotReport* r) : prev(ui::gReport) { if (r) ui::gReport = r; }
    ~ReportScope() { ui::gReport = prev; }
    SnapshotReport* prev;
};
}  // namespace

ImagePtr snapshotImage(const ui::View& view, double time, double scale, SnapshotReport* report) {
    if (std::isnan(time)) time = ui::mediaTime();
    if (scale <= 0) scale = ui::Screen::main().scale();
    const_cast<ui::View&>(view).layoutIfNeeded();
    ReportScope rs(report);
    gfx::Rect b = view.bounds();
    Surface surface(std::max(1.0, b.width()), std::max(1.0, b.height()), scale);
    Canvas& canvas = surface.canvas();
    canvas.translate(-b.x(), -b.y());
    double alpha = view.alpha();
    if (alpha < 0.999) canvas.beginLayer(alpha);
    ui::renderViewContents(view, canvas, time);
    if (auto* w = dynamic_cast<const ui::Window*>(&view)) ui::drawWindowChrome(*w, canvas);
    if (alpha < 0.999) canvas.endLayer();
    return surface.makeImage();
}

bool snapshot(const ui::View& view, const std::string& path, double time, double scale, SnapshotReport* report) {
    auto img = snapshotImage(view, time, scale, report);
    return img && img->writePng(path);
}

namespace {
std::unique_ptr<Surface> drawScreen(double time, double scale, SnapshotReport* report) {
    if (std::isnan(time)) time = ui::mediaTime();
    if (scale <= 0) scale = ui::Screen::main().scale();
    ReportScope rs(report);
    gfx::Rect s = ui::Screen::main().bounds();
    auto surface = std::make_unique<Surface>(s.width(), s.height(), scale);
    const auto windows = ui::Application::shared().windows();
    if (!ui::coveredBy(windows, surface->canvas(), s)) surface->canvas().fillRect(s, gfx::Color::black());
    for (auto& w : windows) {
        w->layoutIfNeeded();
        ui::renderView(*w, surface->canvas(), time);
    }
    return surface;
}
}  // namespace

ImagePtr snapshotScreenImage(double time, double scale, SnapshotReport* report) {
    return drawScreen(time, scale, report)->makeImage();
}

bool snapshotScreenFast(const std::string& path, double time, double scale) {
    auto surface = drawScreen(time, scale, nullptr);
    return writePngFast(surface->cairoSurface(), path);
}

bool snapshotScreen(const std::string& path, double time, double scale, SnapshotReport* report) {
    auto img = snapshotScreenImage(time, scale, report);
    return img && img->writePng(path);
}

}  // namespace gfx
