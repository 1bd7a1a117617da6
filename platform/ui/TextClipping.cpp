#include "ui/TextClipping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/TextLayout.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace ui {

namespace {

// Anti-aliasing and rounding put a glyph's edge up to a point past its box.
constexpr double kSlack = 1.0;
// Less than this much of a text under a view is a touching edge, not a cover.
constexpr double kLeastCover = 2.0;

struct Drawn {
    const View* view;
    const View* root;     // the tree it belongs to, placed at `origin` on the screen
    gfx::Point origin;
    gfx::Rect onScreen;   // the view's bounds on the screen
    gfx::Rect clip;       // what its ancestors and the screen let show (scrolled: up to the scroll view)
    gfx::Rect visible;    // what of its bounds shows, every clipping ancestor counted
    bool scrolled;        // inside a scroll view that can scroll
    size_t order;         // painting order
    size_t endOfSubtree;  // the order after its last descendant
};


// `paintClip` is what the ancestors really let through, scroll views included: a row's view
// that a list has scrolled out of its bounds covers nothing beside the list.
void collect(const View& v, const View& root, gfx::Point origin, gfx::Rect clip, gfx::Rect paintClip, bool scrolled,
             std::vector<Drawn>& out) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    gfx::Rect onScreen = v.convertRectTo(v.bounds(), &root).offset(origin.x, origin.y);
    const size_t index = out.size();
    out.push_back({&v, &root, origin, onScreen, clip, onScreen.intersection(paintClip), scrolled, index, index + 1});
    const gfx::Rect innerPaint = v.clipsToBounds() ? paintClip.intersection(onScreen) : paintClip;
    gfx::Rect inner = clip;
    bool innerScrolled = scrolled;
    if (auto* s = dynamic_cast<const ScrollView*>(&v); s && s->isScrollEnabled()) {
        // What it clips the user scrolls or swipes to (lists, rows, pages): from here down
        // only the lines a label drops count.
        innerScrolled = true;
    } else if (v.clipsToBounds() && !scrolled) {
        inner = clip.intersection(onScreen);
    }
    for (const auto& sub : v.subviews())
        if (sub) collect(*sub, root, origin, inner, innerPaint, innerScrolled, out);
    out[index].endOfSubtree = out.size();
}

bool isOpaqueCover(const View& v) {
    auto bg = v.backgroundColor();
    return bg && bg->a >= 0.99 && v.alpha() >= 0.99;
}

std::string rectText(const gfx::Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0fx%.0f)", r.x(), r.y(), r.width(), r.height());
    return buf;
}

// Where the label's text is drawn, in its own coordinates: its lines' box, placed as the
// label places it (vertically centred, across by its alignment).
gfx::Rect textRectOf(const Label& label, const gfx::TextLayout& layout) {
    const gfx::Size s = layout.size();
    const gfx::Rect b = label.bounds();
    double x = b.x();
    switch (label.textAlignment()) {
    case gfx::TextAlignment::Center: x += (b.width() - s.width) / 2; break;
    case gfx::TextAlignment::Right: x += b.width() - s.width; break;
    default: break;
    }
    return {x, b.y() + (b.height() - s.height) / 2, std::min(s.width, b.width()), s.height};
}

void check(const std::vector<Drawn>& drawn, std::vector<CutText>& out) {
    for (const auto& d : drawn) {
        const auto* label = dynamic_cast<const Label*>(d.view);
        if (!label || label->text().empty() || label->bounds().isEmpty()) continue;
        const gfx::TextLayout shown = label->layoutInBounds();
        // Lines dropped for want of height.
        gfx::TextLayoutOptions all;
        all.width = label->bounds().width();
        all.height = 0;
        all.maxLines = label->numberOfLines();
        const gfx::TextLayout needed(label->effectiveText(), all);
        if (shown.lines().size() < needed.lines().size()) {
            out.push_back({label->text(),
                           "shows " + std::to_string(shown.lines().size()) + " of its " +
                               std::to_string(needed.lines().size()) + " lines",
                           d.onScreen});
            continue;
        }
        const gfx::Rect local = textRectOf(*label, shown);
        const gfx::Rect text = label->convertRectTo(local, d.root).offset(d.origin.x, d.origin.y);
        // Past what is visible of it.
        // A text may reach past its own label (a line taller than the frame) unless the label
        // clips it.
        const gfx::Rect visible = label->clipsToBounds() ? d.visible : d.clip;
        if (!d.scrolled) {
            const gfx::Rect v = visible;
            if (text.minY() < v.minY() - kSlack || text.maxY() > v.maxY() + kSlack || text.minX() < v.minX() - kSlack ||
                text.maxX() > v.maxX() + kSlack) {
                out.push_back({label->text(), "drawn at " + rectText(text) + " beyond its visible " + rectText(v),
                               text});
                continue;
            }
        }
        // Partly under an opaque view painted after it (not inside it, not one of its own).
        // What a scroll view carries under a bar, the user scrolls clear of it.
        if (d.scrolled) continue;
        const gfx::Rect seen = text.intersection(visible);
        if (seen.isEmpty()) continue;
        for (const auto& other : drawn) {
            if (other.order < d.endOfSubtree) continue;  // painted before, or the label's own
            // A window over the page (an alert, a call) is a layer the user dismisses.
            if (other.root != d.root) break;
            // Under a dimming layer (an alert's, a sheet's), the page waits behind a modal.
            if (auto bg = other.view->backgroundColor(); bg && bg->a > 0.01 && bg->a < 0.99 &&
                other.visible.intersection(seen).width() >= seen.width() - kSlack &&
                other.visible.intersection(seen).height() >= seen.height() - kSlack)
                break;
            if (!isOpaqueCover(*other.view)) continue;
            const gfx::Rect over = seen.intersection(other.visible);
            if (over.width() < kLeastCover || over.height() < kLeastCover) continue;
            const bool whole = over.width() >= seen.width() - kSlack && over.height() >= seen.height() - kSlack;
            if (whole) break;  // hidden behind a page over it: not a cut
            out.push_back({label->text(), "partly under an opaque view at " + rectText(other.visible), text});
            break;
        }
    }
}

}  // namespace

std::vector<CutText> findCutTexts(const View& root, gfx::Point origin, gfx::Rect screen) {
    std::vector<Drawn> drawn;
    collect(root, root, origin, screen, screen, false, drawn);
    std::vector<CutText> out;
    check(drawn, out);
    return out;
}

std::vector<CutText> findCutTexts(const std::vector<std::shared_ptr<Window>>& windows) {
    // Windows paint back to front: one list, so a later window covers an earlier one.
    std::vector<Drawn> drawn;
    const gfx::Rect screen = Screen::main().bounds();
    for (const auto& w : windows) {
        if (!w) continue;
        const gfx::Rect f = w->frame();
        collect(*w, *w, f.origin, screen, screen, false, drawn);
    }
    std::vector<CutText> out;
    check(drawn, out);
    return out;
}

}  // namespace ui
