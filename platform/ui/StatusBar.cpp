/*
 * Draws the status bar across the top of a window. draw runs only for a window that isDrawnBy
 * accepts, then asks appearanceFor, which walks from the root controller through presentations,
 * navigation tops and selected tabs to find the controller whose hidden flag and style apply.
 * drawBar then draws at the window's bounds origin with the current wall-clock time. It uses one
 * of two layouts chosen by the profile's bar height. Each text goes through drawText, which
 * reports it with noteTextDrawn so a snapshot that collects a text report sees the clock and
 * battery strings.
 */
#include "ui/StatusBar.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "foundation/Clock.h"
#include "graphics/TextLayout.h"
#include "ui/NavigationController.h"
#include "ui/Snapshot.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

namespace ui {

std::shared_ptr<ViewController> StatusBar::decidingController(const Window& window) {
    if (!window.canAffectStatusBarAppearance()) return nullptr;
    auto vc = window.rootViewController();
    // The guard caps the walk at 64 steps, so a controller chain that leads back to itself still
    // ends.
    for (int guard = 0; vc && guard < 64; ++guard) {
        auto presented = vc->presentedViewController();
        // At each level a presentation wins over navigation and tabs. It is followed when its
        // style does not keep the presenter on screen, or when it captures the status bar
        // appearance itself.
        if (presented && (!keepsPresenterOnScreen(presented->modalPresentationStyle()) ||
                          presented->modalPresentationCapturesStatusBarAppearance())) {
            vc = presented;
        } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc); nav && nav->topViewController()) {
            vc = nav->topViewController();
        } else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(vc); tabs && tabs->selectedViewController()) {
            vc = tabs->selectedViewController();
        } else {
            break;
        }
    }
    return vc;
}

StatusBarAppearance StatusBar::appearanceFor(const Window& window) {
    StatusBarAppearance a;
    // Without a deciding controller the defaults stand: shown, in the Default style.
    if (auto vc = decidingController(window)) {
        a.hidden = vc->prefersStatusBarHidden();
        a.style = vc->preferredStatusBarStyle();
    }
    return a;
}

bool StatusBar::isDrawnBy(const Window& window) {
    gfx::Rect f = window.frame();
    gfx::Rect screen = Screen::main().bounds();
    // The half-point tolerances absorb fractional frames. A window wider than the screen still
    // counts, but one without a root controller never draws a bar.
    return std::abs(f.y() - screen.y()) < 0.5 && f.width() >= screen.width() - 0.5 && window.rootViewController() != nullptr;
}

void StatusBar::draw(const Window& window, gfx::Canvas& canvas) {
    if (!isDrawnBy(window)) return;
    StatusBarAppearance a = appearanceFor(window);
    if (a.hidden) return;
    gfx::Rect b = window.bounds();
    canvas.save();
    canvas.translate(b.x(), b.y());
    // The clock comes from fnd::Clock::now, not from the snapshot's animation time, so every
    // rendering shows the wall time of the moment it is drawn.
    drawBar(canvas, Screen::main().profile(), a.style, fnd::Clock::now());
    canvas.restore();
}

namespace {

void drawText(gfx::Canvas& canvas, const std::string& text, const gfx::Font& font, gfx::Color color, double centerX,
              double centerY) {
    gfx::TextAttributes attrs;
    attrs.font = font;
    attrs.foregroundColor = color;
    gfx::TextLayout layout(gfx::AttributedString(text, attrs));
    gfx::Size s = layout.size();
    // The origin is moved back by half the laid-out size, so the text is centred on (centerX,
    // centerY).
    canvas.drawTextLayout(layout, {centerX - s.width / 2, centerY - s.height / 2});
    noteTextDrawn(text, layout.hasMissingGlyphs());
}

// Four bars rising to the right, `x` their left edge, `baseY` their foot.
void drawSignal(gfx::Canvas& canvas, double x, double baseY, double scale, gfx::Color c) {
    for (int i = 0; i < 4; ++i) {
        // At scale 1 the bars are 3.5, 5.8, 8.1 and 10.4 high, 3 wide and 4.8 apart, leaving 1.8
        // between neighbours.
        double h = (3.5 + 2.3 * i) * scale;
        canvas.fillRoundedRect({x + i * 4.8 * scale, baseY - h, 3 * scale, h}, 0.8 * scale, c);
    }
}

// Three arcs over a dot, the fan's tip at (cx, baseY).
void drawWifi(gfx::Canvas& canvas, double cx, double baseY, double scale, gfx::Color c) {
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    // Drawing straight through Cairo bypasses the canvas fill helpers, so the canvas's layer alpha
    // has to be multiplied in here by hand.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * canvas.alpha());
    cairo_set_line_width(cr, 1.6 * scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double a0 = -M_PI * 3 / 4, a1 = -M_PI / 4;
    for (int i = 1; i <= 2; ++i) {
        cairo_new_path(cr);
        // At scale 1 the arcs have radii 4.8 and 8.4. The angles from -135° to -45° open upward,
        // because Cairo's y axis points down.
        cairo_arc(cr, cx, baseY, (3.6 * i + 1.2) * scale, a0, a1);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    // Starting at the centre and closing the path turns the arc into a filled wedge rather than a
    // stroke.
    cairo_move_to(cr, cx, baseY);
    cairo_arc(cr, cx, baseY, 2.8 * scale, a0, a1);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawBattery(gfx::Canvas& canvas, double x, double centerY, double scale, gfx::Color c) {
    double w = 24 * scale, h = 11.5 * scale;
    gfx::Rect body{x, centerY - h / 2, w, h};
    // The outline is inset by half its 1-scale stroke so it stays inside the body. Like the nub,
    // it draws at 40% of the colour's alpha.
    canvas.strokeRoundedRect(body.inset({0.5 * scale, 0.5 * scale, 0.5 * scale, 0.5 * scale}), 3 * scale, c.withAlpha(c.a * 0.4), 1 * scale);
    // The inner fill is always the full body less 2 points a side, so the battery always shows as
    // full.
    canvas.fillRoundedRect(body.inset({2 * scale, 2 * scale, 2 * scale, 2 * scale}), 1.5 * scale, c);
    canvas.fillRoundedRect({body.maxX() + 1 * scale, centerY - 2 * scale, 1.5 * scale, 4 * scale}, 0.7 * scale,
                           c.withAlpha(c.a * 0.4));
}

}  // namespace

void StatusBar::drawBar(gfx::Canvas& canvas, const DeviceProfile& profile, StatusBarStyle style, double unixTime) {
    gfx::Color c = style == StatusBarStyle::LightContent ? gfx::Color::white() : gfx::Color::black();
    double height = profile.statusBarHeight, width = profile.size.width;
    if (height <= 0) return;
    // Local wall time, hours without a leading zero as the phone shows it.
    long local = static_cast<long>(std::floor(unixTime)) + fnd::Clock::utcOffsetAt(unixTime);
    // C++ % keeps the dividend's sign, so adding 1440 and taking % again maps negative local times
    // into 0..1439. For example, local = -60 gives -1, then 1439, which prints as 23:59.
    long minutes = ((local / 60) % 1440 + 1440) % 1440;
    char clock[16];
    // %ld prints hours without a leading zero: 545 minutes becomes "9:05".
    std::snprintf(clock, sizeof clock, "%ld:%02ld", minutes / 60, minutes % 60);
    // A bar 40 points or taller gets the layout with the clock on the left and the icons on the
    // right. A shorter bar gets signal and Wi-Fi on the left, a centred clock and the percentage
    // with the battery on the right.
    if (height >= 40) {
        // Notched phone: the time left of the notch, the icons right of it.
        double cy = height / 2 + 3;
        drawText(canvas, clock, gfx::Font::systemFont(15, gfx::FontWeight::Semibold), c, 54, cy);
        // The icons are offset leftwards from the right edge. With width 390 the battery starts at
        // 339, the Wi-Fi fan's tip is at 325 and the signal bars start at 298.
        drawBattery(canvas, width - 27 - 24, cy, 1, c);
        drawWifi(canvas, width - 27 - 24 - 14, cy + 4, 1, c);
        drawSignal(canvas, width - 27 - 24 - 14 - 10 - 17, cy + 5, 1, c);
    } else {
        double cy = height / 2;
        drawSignal(canvas, 6, cy + 4, 0.8, c);
        drawWifi(canvas, 6 + 17 + 10, cy + 4, 0.8, c);
        drawText(canvas, clock, gfx::Font::systemFont(12, gfx::FontWeight::Semibold), c, width / 2, cy);
        drawText(canvas, "100%", gfx::Font::systemFont(12), c, width - 5 - 24 * 0.9 - 20, cy);
        drawBattery(canvas, width - 5 - 24 * 0.9 - 2, cy, 0.9, c);
    }
}

}  // namespace ui
