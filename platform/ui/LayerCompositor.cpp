#include "ui/LayerCompositor.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/StatusBar.h"
#include "ui/Snapshot.h"
#include "ui/StatusBar.h"
#include "ui/TextInput.h"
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

namespace {
// A rectangle of whole device pixels, [x0, x1) by [y0, y1).
struct PixRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return empty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    bool operator==(const PixRect&) const = default;
    PixRect intersect(const PixRect& o) const {
        PixRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.empty() ? PixRect{} : r;
    }
    PixRect unite(const PixRect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    bool intersects(const PixRect& o) const { return !intersect(o).empty(); }
    PixRect offset(int dx, int dy) const { return empty() ? PixRect{} : PixRect{x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool contains(const PixRect& o) const {
        return o.empty() || (!empty() && o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1);
    }
};

constexpr double kHuge = 1e7;
constexpr size_t kNoShift = SIZE_MAX;
// Beyond this many views beneath a scroll that are not one colour, its pixels are drawn
// again rather than moved.
constexpr size_t kMostPiecesBeneath = 8;

// A position in device pixels to 1/4096 of a pixel, so that the same place reached by
// other arithmetic (a move added, then taken away again) compares equal.
int64_t quantized(double v) { return std::llround(std::clamp(v, -kHuge, kHuge) * 4096); }

int clampPixel(double v) { return static_cast<int>(std::clamp(v, -kHuge, kHuge)); }

// The device pixels that drawing inside `r` (user space of `m`) can touch, a pixel more
// on each side for antialiasing.
PixRect outerPixels(const cairo_matrix_t& m, const gfx::Rect& r) {
    if (!(r.width() > 0) || !(r.height() > 0)) return {};
    double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()}, ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    double lx = INFINITY, ly = INFINITY, hx = -INFINITY, hy = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        lx = std::min(lx, xs[i]), hx = std::max(hx, xs[i]);
        ly = std::min(ly, ys[i]), hy = std::max(hy, ys[i]);
    }
    if (!std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(hx) || !std::isfinite(hy)) return {-1 << 28, -1 << 28, 1 << 28, 1 << 28};
    return {clampPixel(std::floor(lx)) - 1, clampPixel(std::floor(ly)) - 1, clampPixel(std::ceil(hx)) + 1,
            clampPixel(std::ceil(hy)) + 1};
}

// The device pixels a clip to `r` under an axis-aligned `m` lets through in whole or in part.
PixRect touchedPixels(const cairo_matrix_t& m, const gfx::Rect& r) {
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    const PixRect p{clampPixel(std::floor(x0 + 1e-6)), clampPixel(std::floor(y0 + 1e-6)), clampPixel(std::ceil(x1 - 1e-6)),
                    clampPixel(std::ceil(y1 - 1e-6))};
    return p.empty() ? PixRect{} : p;
}

bool axisAligned(const cairo_matrix_t& m) { return near(m.xy, 0) && near(m.yx, 0) && m.xx > 0 && m.yy > 0; }

// The device pixels wholly inside `r` under an axis-aligned `m` (empty under any other).
PixRect innerPixels(const cairo_matrix_t& m, const gfx::Rect& r) {
    if (!axisAligned(m) || !(r.width() > 0) || !(r.height() > 0)) return {};
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    PixRect p{clampPixel(std::ceil(x0 - 1e-6)), clampPixel(std::ceil(y0 - 1e-6)), clampPixel(std::floor(x1 + 1e-6)),
              clampPixel(std::floor(y1 + 1e-6))};
    return p.empty() ? PixRect{} : p;
}

struct Digest {
    uint64_t h = 1469598103934665603ull;
    // Word by word: every view is digested in every frame.
    void bytes(const void* p, size_t n) {
        auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, c + i, std::min<size_t>(8, n - i));
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
        }
    }
    template <class T>
    Digest& add(const T& v) {
        bytes(&v, sizeof v);
        return *this;
    }
    Digest& add(double v) {
        if (v == 0) v = 0;  // -0 and 0 draw alike
        bytes(&v, sizeof v);
        return *this;
    }
    Digest& add(const gfx::Rect& r) { return add(r.minX()).add(r.minY()).add(r.width()).add(r.height()); }
    Digest& add(const gfx::Color& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
};

// Whether every change of what `v` and its subviews draw is said (a view used as a mask).
bool reportsChanges(const View& v, double time) {
    if (v.hasAnimations() || !(v.keepsDrawnContent() || v.drawsNoContent()) || v.overlayDigest(time) != 0) return false;
    for (const auto& sub : v.subviews())
        if (!reportsChanges(*sub, time)) return false;
    return true;
}

// A view's look digested with where the walk puts it: its matrix but for the move, and what
// it is drawn through.
template <class W>
Digest placed(Digest look, const W& w, bool masked) {
    return look.add(w.m.xx).add(w.m.yx).add(w.m.xy).add(w.m.yy).add(w.alpha).add(masked);
}
uint64_t at(Digest x, double px, double py) { return x.add(quantized(px)).add(quantized(py)).h; }

// Into a view's bounds coordinates from its superview's.
void enter(cairo_matrix_t& m, gfx::Point c, const Transform& t, const gfx::Rect& b) {
    cairo_matrix_translate(&m, c.x, c.y);
    if (!t.isIdentity()) {
        cairo_matrix_t tm;
        cairo_matrix_init(&tm, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_matrix_multiply(&m, &tm, &m);
    }
    cairo_matrix_translate(&m, -(b.x() + b.width() / 2), -(b.y() + b.height() / 2));
}

template <class T>
T presented(const View& v, const char* key, double time, T fallback) {
    // Without animations the presentation is the model, which the caller passes.
    if (!v.hasAnimations()) return fallback;
    auto p = v.presentationValue(key, time);
    if (p && p->is<T>()) return p->as<T>();
    return fallback;
}
}  // namespace

struct LayerCompositor::Impl {
    struct Picture {
        uint64_t serial = 0;
        gfx::Rect bounds;
        double scale = 0, fx = 0, fy = 0;
        gfx::Point origin;  // where the picture's top-left lies, in the view's bounds coordinates
        std::unique_ptr<gfx::Surface> surface;
        uint64_t usedInFrame = 0;
        // The content last seen (its serial and bounds), and the last frame that saw it
        // change (0: none).
        uint64_t seenSerial = 0;
        gfx::Rect seenBounds;
        uint64_t changedInFrame = 0;
    };
    // By view; an entry is dropped at the end of a frame it was not used in, so a view that
    // went away (its address possibly taken by a new one) leaves nothing behind. A new view
    // never shares a display serial with an old one.
    std::unordered_map<const View*, Picture> pictures;
    std::unique_ptr<gfx::Surface> frame;
    uint64_t frameNumber = 0;
    size_t made = 0;

    struct Walk {
        cairo_matrix_t m;
        PixRect clip;       // device pixels drawing may reach (the clips of the ancestors)
        PixRect innerClip;  // device pixels wholly inside those clips
        double alpha = 1;
        bool masked = false;
        size_t shift = kNoShift;  // the moving scroll drawn around, and how far its content moved
        int sx = 0, sy = 0;
    };
    // What each view drawn in a frame looked like, to find what changed in the next.
    struct Record {
        uint64_t frame = 0;
        size_t order = 0, last = 0;  // its place in drawing order, and its last subview's
        PixRect own;                 // its own drawing (shadow, background, content, overlay, border)
        PixRect subtree;             // with every subview's
        PixRect opaque;              // what its background covers wholly (empty unless opaque)
        uint64_t signature = 0, contentSignature = 0;  // without and with its content's serial and origin
        bool changing = false;  // may change without saying so: drawn again in every frame
        bool changesByItself = false;  // the same, for a reason other than its content
        bool above = false;     // draws over its subviews (a border, an overlay)
        bool ownHidden = false, subtreeHidden = false;
        // Nothing of its own drawing shows: under covers, its border and overlay too.
        bool wholly = false;
        // This frame against the last: changed, and where it was then.
        bool changed = false, wasSeen = false, wasWhollyHidden = false;
        PixRect was;
        // drawnContentRect of a view that keeps its content, at this serial and bounds:
        // asking a label lays its text out.
        uint64_t contentSerial = 0;
        gfx::Rect contentBounds, contentRect;
        PixRect key;  // its drawing before any clip, as compared between frames
        PixRect touched;  // own without the pixel of room left for antialiasing
        PixRect bars[2], barsWere[2];  // a scroll view's indicators, this frame and the last
        size_t rank = 0;  // its place among the views drawn in the last frame too
        bool empty = false;  // draws nothing of its own
        bool flat = false;  // one opaque colour over `opaque` and nothing else of its own
        PixRect scrollArea;  // a clipping view's pixels wholly inside its clip
        double mx = 0, my = 0;  // where its bounds coordinates' origin lands
        // What a frame needs to take the record again when the view reports no change
        // (see reuse): the content serial drawn, its overlay's digest, whether it was seen
        // to draw no content, and the walk its subviews were surveyed with.
        uint64_t serial = 0;
        std::optional<uint64_t> overlay;
        bool noContent = false;
        bool hasInner = false;
        Walk inner;
        // What a frame needs to place the record again when the view and its subtree report
        // no change but its ancestors moved it (see retake): whether it can be (its look
        // does not change by itself, it is no scroll view and its own drawing is its own),
        // the extent it draws in, its look's digest without its place, and whether its
        // background would cover what lies beneath wherever it lies.
        bool retakable = false, opaqueLook = false;
        gfx::Rect extent;
        uint64_t lookDigest = 0;
    };
    // Scrolls whose content moved by whole pixels this frame: the pixels of `area` move by
    // (dx, dy) before anything is drawn. `order`..`last`: the scroll view's subtree.
    struct Shift {
        PixRect area;
        int dx = 0, dy = 0;
        size_t order = 0, last = 0;
        // Drawn again in every frame it moves: what beneath is not one colour, and the
        // pixels the clip lets through in part.
        std::vector<PixRect> redrawn;
    };
    std::vector<Shift> shifts;
    std::vector<const View*> lastDrawn;
    std::vector<Record*> lastDrawnRecords;
    std::unordered_map<const View*, Record> records;
    std::vector<const View*> drawn;  // this frame's views in drawing order
    std::vector<Record*> drawnRecords;  // their records, in the same order
    // A view may be destroyed at any time between surveys, even while the frame is drawn (a
    // label that makes its subviews anew as it draws): its address, possibly soon a new
    // view's, leaves the records and the pictures at once, and its place in the drawing
    // order above is emptied (null), so that nothing asks it anything again. Its record
    // stays where the orders point at it until the next survey is done with it: what it
    // drew is then damage, as for a view gone from the tree.
    struct Gone;  // a record taken out of `records` (below)
    std::vector<Gone> gone;
    std::thread::id thread;  // the compositor's, the main thread
    void forget(const View* v);
    // The drawing epoch taken at the last frame and its windows; whether a view there
    // changes by itself (an animation, a shadow or mask over its subviews, scroll
    // indicators showing) or was found to draw no content after it was surveyed: the next
    // frame surveys every view then, rather than taking the records of views that report
    // no change.
    uint64_t lastEpoch = 0;
    std::vector<const View*> surveyedWindows;
    bool surveyAgain = true;
    bool reusing = false;  // this frame takes the records of views that report no change
    std::vector<PixRect> damage;
    PixRect damageBounds, keyboard;
    std::vector<PixRect> changed;  // the damage and where shifted pixels moved to
    uint64_t barDigest = 0, keyboardDigest = 0;  // what the status bar and the keyboard showed
    int64_t pixelsDrawn = 0;
    size_t hidden = 0, surveyed = 0;
    const gfx::Canvas* frameCanvas = nullptr;

    bool paint(const View& v, gfx::Canvas& canvas, const gfx::Rect& b, double time);

    void survey(const View& v, const Walk& parent, double time);
    void reuse(const View& v, const Walk& parent, double time);
    bool takeSlice(Record& r, double time);
    bool retake(const View& v, const Walk& parent, double time);
    void place(const View& v, Record& r, const Walk& parent, Walk& inner);
    // Where a record lies in this frame, as survey and place both set it: its place in the
    // drawing order, its drawing before (`outer`) and within its ancestors' clip, and its
    // signatures there.
    void place(Record& r, size_t index, const PixRect& outer, const PixRect& clip, uint64_t plainNow,
               uint64_t contentNow) {
        r.frame = frameNumber;
        r.order = index;
        r.own = outer.intersect(clip);
        r.key = outer;
        r.touched = PixRect{outer.x0 + 1, outer.y0 + 1, outer.x1 - 1, outer.y1 - 1}.intersect(clip);
        r.signature = plainNow;
        r.contentSignature = contentNow;
    }
    void clipTo(size_t index, Record& r, const Walk& parent, const gfx::Rect& b, double radius, bool plain, Walk& inner);
    struct Open {
        Record* record;
        size_t lastThen;  // its last subview's place in the last frame's order
        Walk inner;
    };
    std::vector<Open> open;  // retake's ancestors, kept to spare an allocation per subtree
    void surveyAll(const std::vector<std::shared_ptr<Window>>& windows, gfx::Canvas& canvas, const PixRect& all,
                   double time, uint64_t epoch, bool reusing, std::vector<const View*> windowList);
    void startShift(size_t index, const PixRect& area, const PixRect& clip, double dx, double dy, Walk& inner);
    void moveShiftedPixels(gfx::Surface& frame) const;
    static const gfx::Rect& drawnContentRect(const View& v, Record& r) {
        if (!v.keepsDrawnContent()) return r.contentRect = v.drawnContentRect();
        if (r.contentSerial != v.displaySerial() || r.contentBounds != v.bounds()) {
            r.contentRect = v.drawnContentRect();
            r.contentSerial = v.displaySerial();
            r.contentBounds = v.bounds();
        }
        return r.contentRect;
    }
    void findHidden();
    // Whether an opaque background drawn this frame covers all of the damage: the frame's
    // black beneath it would be painted over at once.
    bool damageCovered() const {
        for (const Record* r : drawnRecords)
            if (r->opaque.contains(damageBounds) && !damageBounds.empty()) return true;
        return false;
    }
    bool inDamage(const PixRect& r) const {
        if (!r.intersects(damageBounds)) return false;
        for (const auto& d : damage)
            if (d.intersects(r)) return true;
        return false;
    }
    const Record* current(const View& v) const {
        auto it = records.find(&v);
        return it != records.end() && it->second.frame == frameNumber ? &it->second : nullptr;
    }
};

struct LayerCompositor::Impl::Gone {
    std::unordered_map<const View*, Record>::node_type node;
};

void LayerCompositor::Impl::forget(const View* v) {
    pictures.erase(v);
    auto it = records.find(v);
    if (it == records.end()) return;
    const size_t k = it->second.order;
    for (auto* order : {&drawn, &lastDrawn})
        if (k < order->size() && (*order)[k] == v) (*order)[k] = nullptr;
    gone.push_back({records.extract(it)});
}

void LayerCompositor::Impl::survey(const View& v, const Walk& parent, double time) {
    if (v.isHidden()) return;
    const double alpha = presented<double>(v, "opacity", time, v.alpha());
    if (alpha < 0.01) return;
    const gfx::Point c = presented<gfx::Point>(v, "position", time, v.center());
    const gfx::Rect b = presented<gfx::Rect>(v, "bounds", time, v.bounds());
    const Transform t = presented<Transform>(v, "transform", time, v.transform());
    Walk w = parent;
    enter(w.m, c, t, b);
    w.alpha = parent.alpha * alpha;

    const double radius = presented<double>(v, "cornerRadius", time, v.cornerRadius());
    const gfx::Color bg = presented<gfx::Color>(v, "backgroundColor", time, v.backgroundColor().value_or(gfx::Color::clear()));
    const double bw = presented<double>(v, "borderWidth", time, v.borderWidth());
    const auto& sh = v.shadow();
    auto overlay = v.overlayDigest(time);
    const std::optional<uint64_t> overlayAsked = overlay;
    // A scroll view's indicators move and fade with time: while they show, they are drawn
    // again where they are and where they were, rather than the whole scroll view.
    PixRect bars[2];
    if (const auto* scroll = overlay ? nullptr : dynamic_cast<const ScrollView*>(&v)) {
        bars[0] = outerPixels(w.m, scroll->verticalScrollIndicatorFrame()).intersect(parent.clip);
        bars[1] = outerPixels(w.m, scroll->horizontalScrollIndicatorFrame()).intersect(parent.clip);
        overlay = 0;
    }
    // A shadow that follows what is drawn, and a mask, depend on every subview: the view's
    // own drawing is then all of its subtree's. The shadow is taken as changed in every
    // frame, and so is a mask that cannot say when it changes; a mask that can says so
    // through the view it masks (each subview's change is its own damage, which the mask
    // only thins out).
    const View* mask = v.maskView().get();
    const bool wholeSubtree = (sh.opacity > 0 && bg.isClear()) || mask != nullptr;
    const bool byItself = (sh.opacity > 0 && bg.isClear()) || (mask && !reportsChanges(*mask, time));
    const bool noContent = v.drawsNoContent();
    const bool border = bw > 0 && !v.borderColor().isClear();

    const size_t index = drawn.size();
    drawn.push_back(&v);
    ++surveyed;
    if (auto p = pictures.find(&v); p != pictures.end()) p->second.usedInFrame = frameNumber;

    Record& r = records[&v];  // stays put while the subviews add theirs
    drawnRecords.push_back(&r);
    gfx::Rect extent = b;
    for (const gfx::Rect& rect : {v.bounds(), drawnContentRect(v, r)})
        if (rect.width() > 0 && rect.height() > 0)
            extent = extent.width() > 0 && extent.height() > 0 ? extent.unionWith(rect) : rect;
    double margin = 0;
    if (sh.opacity > 0) margin = std::abs(sh.offset.width) + std::abs(sh.offset.height) + 2 * sh.radius + 2;
    if (margin > 0) extent = extent.inset({-margin, -margin, -margin, -margin});
    const PixRect outer = outerPixels(w.m, extent);
    PixRect own = outer.intersect(parent.clip);
    // Views are compared between frames without their ancestors' clips: a clip that changes
    // changes its view, whose own drawing covers all it lets through. Inside a scroll view
    // whose kept pixels move with its content, a view is compared with where it lay before
    // the move (what the move brings in is drawn as the strip it uncovers).
    const PixRect keyThen = outer.offset(-parent.sx, -parent.sy);

    // Where the bounds' origin lands: a view that draws nothing of its own looks the same
    // wherever its bounds' origin is (a scroll view scrolled; its subviews carry the move)
    // and whatever its content serial.
    const double ox = w.m.x0 + b.minX() * w.m.xx + b.minY() * w.m.xy;
    const double oy = w.m.y0 + b.minX() * w.m.yx + b.minY() * w.m.yy;
    Digest look;
    look.add(b.width()).add(b.height()).add(bg);
    look.add(radius).add(v.maskedCorners()).add(bw).add(v.borderColor()).add(v.clipsToBounds()).add(sh.opacity);
    look.add(sh.color).add(sh.offset.width).add(sh.offset.height).add(sh.radius);
    look.add(overlay.value_or(0)).add(mask).add(mask ? mask->subtreeStamp() : 0);
    const Digest d = placed(look, w, parent.masked);
    Digest content = d;
    content.add(b.minX()).add(b.minY()).add(v.displaySerial());
    // Both ways, since a class is found to draw nothing only once it was drawn.
    const uint64_t plainNow = at(d, ox, oy), plainThen = at(d, ox - parent.sx, oy - parent.sy);
    const uint64_t contentNow = at(content, ox, oy), contentThen = at(content, ox - parent.sx, oy - parent.sy);
    const bool changesByItself = byItself || !v.animationKeys().empty() || !overlay;
    const bool changing = changesByItself || !(v.keepsDrawnContent() || noContent);

    const bool seenBefore = r.frame + 1 == frameNumber && frameNumber > 1;
    r.changed = !seenBefore || changing || r.changing ||
                (noContent ? r.signature != plainThen : r.contentSignature != contentThen) || !(r.key == keyThen);
    r.wasSeen = seenBefore;
    r.wasWhollyHidden = seenBefore && r.wholly;
    r.was = r.own;
    r.barsWere[0] = seenBefore ? r.bars[0] : PixRect{};
    r.barsWere[1] = seenBefore ? r.bars[1] : PixRect{};
    r.bars[0] = bars[0];
    r.bars[1] = bars[1];
    r.above = border || overlay.value_or(1) != 0;
    place(r, index, outer, parent.clip, plainNow, contentNow);
    r.changing = changing;
    r.changesByItself = changesByItself;
    if (changesByItself || !r.bars[0].empty() || !r.bars[1].empty() || !r.barsWere[0].empty() || !r.barsWere[1].empty())
        surveyAgain = true;
    r.serial = v.displaySerial();
    r.overlay = overlayAsked;
    r.noContent = noContent;
    r.ownHidden = r.subtreeHidden = r.wholly = false;
    r.empty = bg.isClear() && noContent && sh.opacity <= 0 && !border && overlay.value_or(1) == 0;
    r.opaque = {};
    // Wholly covered by its background: an opaque colour, square corners, nothing between
    // it and the frame that could let what lies beneath show through.
    if (bg.a >= 1 && radius <= 0 && w.alpha >= 0.999 && !parent.masked && v.maskView() == nullptr && sh.opacity <= 0 &&
        !changing)
        r.opaque = innerPixels(w.m, b).intersect(parent.innerClip);
    r.flat = !r.opaque.empty() && noContent && !r.above;
    r.retakable = !wholeSubtree && !changing && overlayAsked.has_value();
    r.opaqueLook = bg.a >= 1 && radius <= 0 && v.maskView() == nullptr && sh.opacity <= 0 && !changing;
    r.extent = extent;
    r.lookDigest = look.h;

    Walk inner = w;
    inner.masked = parent.masked || v.maskView() != nullptr;
    if (v.clipsToBounds())
        clipTo(index, r, parent, b, radius, seenBefore && noContent && sh.opacity <= 0 && !changing, inner);
    r.mx = w.m.x0;
    r.my = w.m.y0;
    // Taken again by a frame that reuses this record: no scroll moves under it then.
    r.hasInner = true;
    r.inner = inner;
    r.inner.shift = kNoShift;
    r.inner.sx = r.inner.sy = 0;
    PixRect subtree = own;
    for (const auto& sub : v.subviews()) {
        const size_t before = drawn.size();
        if (!retake(*sub, inner, time)) survey(*sub, inner, time);
        for (size_t i = before; i < drawn.size(); ++i) subtree = subtree.unite(drawnRecords[i]->own);
    }
    if (wholeSubtree) {
        own = subtree;
        if (margin > 0) own = PixRect{own.x0 - int(std::ceil(margin * w.m.xx)) - 1, own.y0 - int(std::ceil(margin * w.m.yy)) - 1,
                                      own.x1 + int(std::ceil(margin * w.m.xx)) + 1, own.y1 + int(std::ceil(margin * w.m.yy)) + 1}
                                  .intersect(parent.clip);
        subtree = subtree.unite(own);
        r.changed = r.changed || !(r.own == own);
        r.own = own;
    }
    r.last = drawn.size() - 1;
    r.subtree = subtree;
    if (inner.shift != parent.shift) shifts[inner.shift].last = r.last;
}

// The clip a clipping view puts on its subviews (`inner`, its own walk so far), and the move
// of its content's pixels it starts when it scrolled by whole pixels and draws nothing else
// (`plain`: nothing of its own, seen last frame, not changing).
void LayerCompositor::Impl::clipTo(size_t index, Record& r, const Walk& parent, const gfx::Rect& b, double radius,
                                   bool plain, Walk& inner) {
    const cairo_matrix_t& m = inner.m;
    // Antialiasing does not reach past a clip: an upright one lets through only the
    // pixels it touches (a view just above a list is not drawn again for a row's sake).
    inner.clip = parent.clip.intersect(axisAligned(m) ? touchedPixels(m, b) : outerPixels(m, b));
    const gfx::Rect sure = radius > 0 ? b.inset({radius, radius, radius, radius}) : b;
    inner.innerClip = parent.innerClip.intersect(innerPixels(m, sure));
    const PixRect area = radius <= 0 && axisAligned(m) ? innerPixels(m, b).intersect(parent.innerClip) : PixRect{};
    if (plain && !r.above && !r.changed && !inner.masked && parent.shift == kNoShift && !area.empty() && area == r.scrollArea)
        startShift(index, area, touchedPixels(m, b).intersect(parent.clip), m.x0 - r.mx, m.y0 - r.my, inner);
    r.scrollArea = area;
}

// A subview whose subtree reports no change, met by survey under a view that changed (a
// scroll whose content moved, a view that moved its subviews): its views look as they did,
// so their records are the last frame's but for what depends on where they lie now, which
// is worked out here as survey works it out. A view among them that survey would find
// different by itself (an overlay, an animation, a class found to draw nothing) leaves the
// subtree to survey. Views placed so are not counted as surveyed.
bool LayerCompositor::Impl::retake(const View& v, const Walk& parent, double time) {
    if (frameNumber <= 1 || v.subtreeStamp() > lastEpoch) return false;
    auto it = records.find(&v);
    if (it == records.end()) return false;
    const Record& top = it->second;
    const size_t first = top.order, last = top.last;
    if (top.frame + 1 != frameNumber || last >= lastDrawn.size() || first > last || lastDrawn[first] != &v) return false;
    // Its content and animations stamp the subtree too; an overlay may change with time, and a
    // class is found to draw nothing once it is drawn, without a stamp.
    for (size_t k = first; k <= last; ++k) {
        const View* s = lastDrawn[k];
        const Record& q = *lastDrawnRecords[k];
        if (!s || !q.retakable || !q.hasInner || q.frame + 1 != frameNumber || s->overlayDigest(time) != q.overlay ||
            (!q.noContent && s->drawsNoContent()))
            return false;
    }
    const ptrdiff_t delta = ptrdiff_t(drawn.size()) - ptrdiff_t(first);
    open.clear();
    for (size_t k = first; k <= last; ++k) {
        while (!open.empty() && k > open.back().lastThen) open.pop_back();
        const View& s = *lastDrawn[k];
        Record& q = *lastDrawnRecords[k];
        const size_t lastThen = q.last;
        q.last = size_t(ptrdiff_t(q.last) + delta);
        Walk inner;
        place(s, q, open.empty() ? parent : open.back().inner, inner);
        for (const Open& o : open) o.record->subtree = o.record->subtree.unite(q.own);
        if (lastThen > k) open.push_back({&q, lastThen, inner});
    }
    return true;
}

// What survey sets in the record of a view that reports no change, drawn under `parent`.
void LayerCompositor::Impl::place(const View& v, Record& r, const Walk& parent, Walk& inner) {
    const gfx::Point c = v.center();
    const gfx::Rect& b = v.bounds();
    const Transform& t = v.transform();
    Walk w = parent;
    enter(w.m, c, t, b);
    w.alpha = parent.alpha * v.alpha();

    const size_t index = drawn.size();
    drawn.push_back(&v);
    // Only a frame that surveys every view lets go of pictures not marked as used.
    if (!reusing)
        if (auto p = pictures.find(&v); p != pictures.end()) p->second.usedInFrame = frameNumber;
    drawnRecords.push_back(&r);
    const PixRect outer = outerPixels(w.m, r.extent);
    const PixRect own = outer.intersect(parent.clip);
    const PixRect keyThen = outer.offset(-parent.sx, -parent.sy);
    const double ox = w.m.x0 + b.minX() * w.m.xx + b.minY() * w.m.xy;
    const double oy = w.m.y0 + b.minX() * w.m.yx + b.minY() * w.m.yy;
    const Digest d = placed(Digest{r.lookDigest}, w, parent.masked);
    Digest content = d;
    content.add(b.minX()).add(b.minY()).add(v.displaySerial());
    const uint64_t plainNow = at(d, ox, oy), plainThen = at(d, ox - parent.sx, oy - parent.sy);
    const uint64_t contentNow = at(content, ox, oy), contentThen = at(content, ox - parent.sx, oy - parent.sy);

    r.changed = (r.noContent ? r.signature != plainThen : r.contentSignature != contentThen) || !(r.key == keyThen);
    r.wasSeen = true;
    r.wasWhollyHidden = r.wholly;
    r.was = r.own;
    r.barsWere[0] = r.bars[0];
    r.barsWere[1] = r.bars[1];
    r.bars[0] = r.bars[1] = PixRect{};
    place(r, index, outer, parent.clip, plainNow, contentNow);
    r.ownHidden = r.subtreeHidden = r.wholly = false;
    r.opaque = r.opaqueLook && w.alpha >= 0.999 && !parent.masked ? innerPixels(w.m, b).intersect(parent.innerClip) : PixRect{};
    r.flat = !r.opaque.empty() && r.noContent && !r.above;

    inner = w;
    inner.masked = parent.masked;
    if (v.clipsToBounds()) {
        clipTo(index, r, parent, b, v.cornerRadius(), r.noContent && v.shadow().opacity <= 0, inner);
        if (inner.shift != parent.shift) shifts[inner.shift].last = r.last;
    }
    r.mx = w.m.x0;
    r.my = w.m.y0;
    r.inner = inner;
    r.inner.shift = kNoShift;
    r.inner.sx = r.inner.sy = 0;
    r.subtree = own;
}

// A view that reports no change of its own look (its stamp is not later than the last
// frame's epoch) under a parent whose record was taken again: its record stands, and only
// what changed below it is surveyed again. A view whose whole subtree reports nothing takes
// the last frame's records of the subtree as they are.
void LayerCompositor::Impl::reuse(const View& v, const Walk& parent, double time) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    auto it = records.find(&v);
    if (it == records.end() || it->second.frame + 1 != frameNumber || v.lookStamp() > lastEpoch || !it->second.hasInner ||
        it->second.order >= lastDrawn.size() || lastDrawn[it->second.order] != &v) {
        survey(v, parent, time);
        return;
    }
    Record& r = it->second;
    if (v.subtreeStamp() <= lastEpoch) {
        if (!takeSlice(r, time)) survey(v, parent, time);
        return;
    }
    // Its content changed, or it cannot say: surveyed with its subtree.
    if (v.displaySerial() != r.serial || r.changing || v.overlayDigest(time) != r.overlay) {
        survey(v, parent, time);
        return;
    }
    const size_t index = drawn.size();
    drawn.push_back(&v);
    drawnRecords.push_back(&r);
    r.frame = frameNumber;
    r.changed = false;
    r.wasSeen = true;
    r.wasWhollyHidden = r.wholly;
    r.was = r.own;
    r.barsWere[0] = r.barsWere[1] = PixRect{};
    r.order = index;
    r.ownHidden = r.subtreeHidden = r.wholly = false;
    PixRect subtree = r.own;
    for (const auto& sub : v.subviews()) {
        const size_t before = drawn.size();
        reuse(*sub, r.inner, time);
        for (size_t i = before; i < drawn.size(); ++i) subtree = subtree.unite(drawnRecords[i]->own);
    }
    r.last = drawn.size() - 1;
    r.subtree = subtree;
}

// The last frame's records of a subtree in which nothing reported a change: each moves to
// its place in this frame's order. A view among them whose overlay changed, or that could
// not say when it changes and now can, is drawn again now and the next frame surveys all.
// False, with the records as they were, when a view among them was destroyed: the subtree
// is surveyed instead.
bool LayerCompositor::Impl::takeSlice(Record& r, double time) {
    const size_t first = r.order, last = r.last, start = drawn.size();
    const ptrdiff_t delta = ptrdiff_t(start) - ptrdiff_t(first);
    for (size_t k = first; k <= last && k < lastDrawn.size(); ++k) {
        const View* v = lastDrawn[k];
        if (!v) {
            // Destroyed with no change reported above it: what survey reads of the last
            // frame is put back.
            for (size_t i = start; i < drawn.size(); ++i) {
                Record& p = *drawnRecords[i];
                p.order = size_t(ptrdiff_t(p.order) - delta);
                p.last = size_t(ptrdiff_t(p.last) - delta);
                p.frame = frameNumber - 1;
                p.wholly = p.wasWhollyHidden;
            }
            drawn.resize(start);
            drawnRecords.resize(start);
            return false;
        }
        Record& q = *lastDrawnRecords[k];
        q.changed = q.changing;
        if (v->overlayDigest(time) != q.overlay ||
            (q.changing && (v->keepsDrawnContent() || v->drawsNoContent()))) {
            q.changed = true;
            surveyAgain = true;
        }
        q.frame = frameNumber;
        q.wasSeen = true;
        q.wasWhollyHidden = q.wholly;
        q.was = q.own;
        q.barsWere[0] = q.barsWere[1] = PixRect{};
        q.order = size_t(ptrdiff_t(q.order) + delta);
        q.last = size_t(ptrdiff_t(q.last) + delta);
        q.ownHidden = q.subtreeHidden = q.wholly = false;
        drawn.push_back(v);
        drawnRecords.push_back(&q);
    }
    return true;
}

// A clipping view that draws nothing itself, whose clip stayed where it was while its
// content moved by whole device pixels (a scroll): the frame's pixels inside the clip move
// with the content instead of being drawn again, if what lies beneath them is one flat
// colour (so the pixels moved show the same beneath).
void LayerCompositor::Impl::startShift(size_t index, const PixRect& area, const PixRect& clip, double dx, double dy,
                                       Walk& inner) {
    const double rx = std::round(dx), ry = std::round(dy);
    if (!near(dx, rx) || !near(dy, ry) || (rx == 0 && ry == 0)) return;
    if (std::abs(rx) >= area.x1 - area.x0 || std::abs(ry) >= area.y1 - area.y0) return;
    for (const auto& s : shifts)
        if (s.area.intersects(area)) return;
    Shift s{area, static_cast<int>(rx), static_cast<int>(ry), index, index, {}};
    // What lies beneath must look the same wherever the pixels go: one colour (an opaque
    // background, or the frame's black) but for a few small pieces, which are drawn again
    // where they are and where their pixels move to. The scroll view's own background, if
    // any, is one colour over the whole area.
    int64_t piecesArea = 0;
    for (size_t i = index; !drawnRecords[index]->opaque.contains(area) && i-- > 0;) {
        const Record& below = *drawnRecords[i];
        if (below.empty || !below.touched.intersects(area)) continue;
        if (below.flat && below.opaque.contains(area)) break;
        s.redrawn.push_back(below.touched.intersect(area));
        piecesArea += s.redrawn.back().area();
        if (s.redrawn.size() > kMostPiecesBeneath || piecesArea * 4 > area.area()) return;
    }
    // Pixels the clip lets through in part (off the pixel grid) are drawn again too.
    const PixRect o = clip;
    for (const PixRect& e : {PixRect{o.x0, o.y0, o.x1, area.y0}, PixRect{o.x0, area.y1, o.x1, o.y1},
                             PixRect{o.x0, area.y0, area.x0, area.y1}, PixRect{area.x1, area.y0, o.x1, area.y1}})
        if (!e.empty()) s.redrawn.push_back(e);
    inner.shift = shifts.size();
    inner.sx = s.dx;
    inner.sy = s.dy;
    shifts.push_back(std::move(s));
}

void LayerCompositor::Impl::moveShiftedPixels(gfx::Surface& frame) const {
    if (shifts.empty()) return;
    cairo_surface_t* surface = frame.cairoSurface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return;
    for (const auto& s : shifts) {
        const PixRect to = s.area.intersect(s.area.offset(s.dx, s.dy));
        if (to.empty()) continue;
        const size_t bytes = size_t(to.x1 - to.x0) * 4;
        auto row = [&](int y) {
            std::memmove(data + ptrdiff_t(y) * stride + ptrdiff_t(to.x0) * 4,
                         data + ptrdiff_t(y - s.dy) * stride + ptrdiff_t(to.x0 - s.dx) * 4, bytes);
        };
        // Rows in the order that reads each before it is written over.
        if (s.dy > 0)
            for (int y = to.y1; y-- > to.y0;) row(y);
        else
            for (int y = to.y0; y < to.y1; ++y) row(y);
        cairo_surface_mark_dirty_rectangle(surface, to.x0, to.y0, to.x1 - to.x0, to.y1 - to.y0);
    }
}

// Marks views whose own background and content, or whose whole subtree, lie under an
// opaque view drawn after them, walking back from the top of the drawing order.
void LayerCompositor::Impl::findHidden() {
    struct Cover {
        PixRect rect;
        size_t order;
    };
    std::vector<Cover> covers;  // the largest few seen so far (all later in drawing order)
    constexpr size_t kCovers = 8;
    for (size_t i = drawn.size(); i-- > 0;) {
        Record& r = *drawnRecords[i];
        for (const auto& c : covers) {
            if (!c.rect.contains(r.own) || r.own.empty()) continue;
            r.ownHidden = true;
            // A cover among its subviews lies under its border and overlay.
            if (c.order > r.last || !r.above) r.wholly = true;
            if (c.order > r.last && c.rect.contains(r.subtree)) r.subtreeHidden = true;
        }
        if (r.ownHidden) ++hidden;
        if (r.opaque.empty()) continue;
        if (covers.size() < kCovers) {
            covers.push_back({r.opaque, r.order});
        } else {
            auto smallest = std::min_element(covers.begin(), covers.end(),
                                             [](const Cover& a, const Cover& b) { return a.rect.area() < b.rect.area(); });
            if (smallest->rect.area() < r.opaque.area()) *smallest = {r.opaque, r.order};
        }
    }
}

void LayerCompositor::Impl::surveyAll(const std::vector<std::shared_ptr<Window>>& windows, gfx::Canvas& canvas,
                                      const PixRect& all, double time, uint64_t epoch, bool reusing,
                                      std::vector<const View*> windowList) {
    hidden = 0;
    surveyed = 0;
    this->reusing = reusing;
    surveyAgain = false;
    surveyedWindows = std::move(windowList);
    std::swap(lastDrawn, drawn);
    std::swap(lastDrawnRecords, drawnRecords);
    drawn.clear();
    drawnRecords.clear();
    Walk root;
    cairo_get_matrix(canvas.cairo(), &root.m);
    root.clip = root.innerClip = all;
    for (auto& w : windows) {
        if (reusing) reuse(*w, root, time);
        else survey(*w, root, time);
    }
    // Drawing order matters between views that did not change otherwise: one that moved
    // past another changed its place among them (a changed view is drawn again where it
    // was and where it is, over and under whatever lies there).
    size_t rank = 0;
    for (Record* rp : lastDrawnRecords)
        if (rp->frame == frameNumber && rp->wasSeen && !rp->changed) rp->rank = rank++;
    rank = 0;
    for (Record* rp : drawnRecords) {
        auto& r = *rp;
        if (!r.wasSeen || r.changed) continue;
        if (r.rank != rank) r.changed = true;
        ++rank;
    }
    for (auto it = records.begin(); it != records.end();) {
        if (it->second.frame == frameNumber) {
            ++it;
            continue;
        }
        // Gone since the last frame (or hidden): what it drew is damage.
        if (it->second.frame + 1 == frameNumber && !it->second.wholly) damage.push_back(it->second.own);
        pictures.erase(it->first);
        it = records.erase(it);
    }
    // Records of views destroyed: the last frame's orders are done with now. One placed in
    // this frame before its view went waits for the next.
    std::erase_if(gone, [&](const Gone& g) {
        const Record& r = g.node.mapped();
        if (r.frame == frameNumber) return false;
        if (r.frame + 1 == frameNumber && !r.wholly) damage.push_back(r.own);
        return true;
    });
    findHidden();
    lastEpoch = epoch;
}

namespace {
LayerCompositor::Impl* gActive = nullptr;
// The compositors alive (main thread), told of every view destroyed. Never freed: views
// may be destroyed during the program's exit.
std::vector<LayerCompositor::Impl*>& liveCompositors() {
    static auto* live = new std::vector<LayerCompositor::Impl*>();
    return *live;
}
}  // namespace

LayerCompositor::LayerCompositor() : impl_(std::make_unique<Impl>()) {
    impl_->thread = std::this_thread::get_id();
    liveCompositors().push_back(impl_.get());
}
LayerCompositor::~LayerCompositor() { std::erase(liveCompositors(), impl_.get()); }

void LayerCompositor::viewDestroyed(const View* view) {
    auto& live = liveCompositors();
    if (live.empty()) return;
    const auto here = std::this_thread::get_id();
    for (Impl* im : live) {
        // Views go on the main thread, where the compositor works; off it the records
        // cannot be touched, and the fault is the caller's.
        if (im->thread == here) im->forget(view);
        else fnd::assertMainThread("View::~View");
    }
}

size_t LayerCompositor::picturesMadeLastFrame() const { return impl_->made; }
size_t LayerCompositor::picturesKept() const { return impl_->pictures.size(); }
int64_t LayerCompositor::pixelsDrawnLastFrame() const { return impl_->pixelsDrawn; }
size_t LayerCompositor::viewsHiddenLastFrame() const { return impl_->hidden; }
size_t LayerCompositor::viewsSurveyedLastFrame() const { return impl_->surveyed; }
std::vector<gfx::Rect> LayerCompositor::changedPixelsLastFrame() const {
    std::vector<gfx::Rect> out;
    for (const auto& r : impl_->changed)
        if (!r.empty()) out.push_back({double(r.x0), double(r.y0), double(r.x1 - r.x0), double(r.y1 - r.y0)});
    return out;
}

const gfx::Surface& LayerCompositor::composeScreen(double time, double scale) {
    if (std::isnan(time)) time = mediaTime();
    if (scale <= 0) scale = Screen::main().scale();
    const gfx::Rect screen = Screen::main().bounds();
    Impl& im = *impl_;
    auto& f = im.frame;
    bool whole = false;
    if (!f || f->scale() != scale || f->width() != screen.width() || f->height() != screen.height()) {
        f = std::make_unique<gfx::Surface>(screen.width(), screen.height(), scale);
        whole = true;
    }
    ++im.frameNumber;
    im.made = 0;
    im.damage.clear();
    im.shifts.clear();
    gfx::Canvas& canvas = f->canvas();
    const PixRect all{0, 0, f->pixelWidth(), f->pixelHeight()};

    // What changed since the last frame.
    const auto& windows = Application::shared().windows();
    for (auto& w : windows) w->layoutIfNeeded();
    // Changes made from here on (while drawing) carry later stamps: the next frame's.
    const uint64_t epoch = View::advanceDrawingEpoch();
    std::vector<const View*> windowList;
    for (auto& w : windows) windowList.push_back(w.get());
    const bool reusing = !whole && !im.surveyAgain && im.frameNumber > 1 && windowList == im.surveyedWindows;
    im.surveyAll(windows, canvas, all, time, epoch, reusing, std::move(windowList));
    Impl::Walk root;
    cairo_get_matrix(canvas.cairo(), &root.m);
    // The window's own drawing over its views: the status bar and the keyboard are drawn
    // again when what they show changed (the bar's minute or look; the keyboard's place,
    // kind of keys, return key or composing text), and wherever a view beneath changed.
    const double barHeight = Screen::main().profile().statusBarHeight;
    Digest bar;
    const double wall = fnd::Clock::now();
    bar.add(static_cast<int64_t>(std::floor(wall / 60))).add(fnd::Clock::utcOffsetAt(wall)).add(barHeight);
    for (auto& w : windows) {
        const bool drawn = StatusBar::isDrawnBy(*w);
        const StatusBarAppearance a = drawn ? StatusBar::appearanceFor(*w) : StatusBarAppearance{true};
        bar.add(w.get()).add(w->bounds()).add(a.hidden).add(a.style);
    }
    if (barHeight > 0 && (bar.h != im.barDigest || whole)) im.damage.push_back(outerPixels(root.m, {0, 0, screen.width(), barHeight}));
    im.barDigest = bar.h;
    PixRect keyboard;
    Digest keys;
    if (Keyboard::shared().isVisible()) {
        keyboard = outerPixels(root.m, Keyboard::shared().frame());
        keys.add(Keyboard::shared().activeResponder().get()).add(Application::shared().keyWindow().get());
        if (const TextInput* in = Keyboard::shared().activeInput()) {
            keys.add(in->keyboardType()).add(in->returnKeyType());
            if (auto marked = in->markedRange()) {
                const std::string text = in->textStorage().substringUtf8(*marked);
                keys.bytes(text.data(), text.size());
            }
        }
    }
    if (!(keyboard == im.keyboard) || keys.h != im.keyboardDigest) {
        im.damage.push_back(keyboard);
        im.damage.push_back(im.keyboard);
    }
    im.keyboard = keyboard;
    im.keyboardDigest = keys.h;
    // A change shows where the view was and where it is now, unless its drawing was, or
    // is, wholly under opaque views (whose own changes make damage of their own).
    for (const Impl::Record* rp : im.drawnRecords) {
        const auto& r = *rp;
        for (const PixRect* bars : {r.bars, r.barsWere}) im.damage.insert(im.damage.end(), bars, bars + 2);
        if (!r.changed) continue;
        if (r.wasSeen && !r.wasWhollyHidden) im.damage.push_back(r.was);
        if (!r.wholly) im.damage.push_back(r.own);
    }
    if (whole) im.shifts.clear();
    for (auto& s : im.shifts) {
        // An opaque view drawn over the moving area across its whole width at its top or
        // bottom (a bar that stayed where it was): what lies beneath it shows nowhere, so
        // those pixels do not move, and the bar need not be drawn again.
        for (const Impl::Record* rp : im.drawnRecords) {
            const auto& r = *rp;
            const PixRect& o = r.opaque;
            if (r.order <= s.last || o.empty() || r.changed || o.x0 > s.area.x0 || o.x1 < s.area.x1) continue;
            if (o.y0 <= s.area.y0 && o.y1 > s.area.y0) s.area.y0 = std::min(o.y1, s.area.y1);
            if (o.y1 >= s.area.y1 && o.y0 < s.area.y1) s.area.y1 = std::max(o.y0, s.area.y0);
        }
    }
    for (const auto& s : im.shifts) {
        // Views drawn over the moving area, outside the scroll view (a bar over a list, a
        // border around it): their pixels moved too, and where they lie must show them. Where
        // they lie, not the pixel of room around it: a bar that ends where the area begins
        // would otherwise have a row at each end of the area drawn again in every frame.
        for (const Impl::Record* rp : im.drawnRecords) {
            const auto& r = *rp;
            if (r.wholly || !r.touched.intersects(s.area)) continue;
            if (r.order > s.last || (r.above && r.order < s.order && r.last >= s.last))
                im.damage.push_back(r.touched.intersect(s.area));
        }
    }
    for (const auto& s : im.shifts) im.damage.insert(im.damage.end(), s.redrawn.begin(), s.redrawn.end());
    for (const auto& s : im.shifts) {
        // Whatever drew differently where it was last frame drew there among pixels that
        // now lie (dx, dy) further on.
        const size_t pieces = im.damage.size();
        for (size_t i = 0; i < pieces; ++i) {
            const PixRect moved = im.damage[i].intersect(s.area).offset(s.dx, s.dy).intersect(s.area);
            if (!moved.empty()) im.damage.push_back(moved);
        }
        const PixRect& a = s.area;
        if (s.dy < 0) im.damage.push_back({a.x0, a.y1 + s.dy, a.x1, a.y1});
        if (s.dy > 0) im.damage.push_back({a.x0, a.y0, a.x1, a.y0 + s.dy});
        if (s.dx < 0) im.damage.push_back({a.x1 + s.dx, a.y0, a.x1, a.y1});
        if (s.dx > 0) im.damage.push_back({a.x0, a.y0, a.x0 + s.dx, a.y1});
    }

    std::erase_if(im.damage, [&](PixRect& d) { return (d = d.intersect(all)).empty(); });
    // Pieces that overlap are joined: a clip of disjoint boxes stays a list of boxes, while
    // overlapping ones make Cairo clip through a mask, which costs more than it saves.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < im.damage.size() && !joined; ++i)
            for (size_t j = i + 1; j < im.damage.size(); ++j)
                if (im.damage[i].intersects(im.damage[j])) {
                    im.damage[i] = im.damage[i].unite(im.damage[j]);
                    im.damage.erase(im.damage.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    break;
                }
    }
    im.damageBounds = {};
    int64_t area = 0;
    for (const auto& d : im.damage) {
        im.damageBounds = im.damageBounds.unite(d);
        area += d.area();
    }
    // Many small pieces cost more to clip to than the pixels between them.
    if (whole || im.damage.size() > 48 || im.damageBounds.area() <= area) {
        im.damage.assign(1, whole ? all : im.damageBounds);
        im.damageBounds = im.damage.front();
    }
    im.pixelsDrawn = 0;
    for (const auto& d : im.damage) im.pixelsDrawn += d.area();
    // Overlapping pieces counted twice: never more than the frame.
    im.pixelsDrawn = std::min(im.pixelsDrawn, all.area());

    im.changed = im.damage;
    if (!im.damage.empty()) {
        for (const auto& s : im.shifts) im.changed.push_back(s.area.intersect(s.area.offset(s.dx, s.dy)));
        im.moveShiftedPixels(*f);
        canvas.save();
        cairo_t* cr = canvas.cairo();
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        for (const auto& d : im.damage) cairo_rectangle(cr, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
        cairo_set_matrix(cr, &m);
        cairo_clip(cr);
        if (!im.damageCovered()) canvas.fillRect(screen, gfx::Color::black());
        struct Active {
            Active(Impl* i, const gfx::Canvas* c) : prev(gActive), prevCanvas(i->frameCanvas) {
                gActive = i;
                i->frameCanvas = c;
            }
            ~Active() {
                gActive->frameCanvas = prevCanvas;
                gActive = prev;
            }
            Impl* prev;
            const gfx::Canvas* prevCanvas;
        } active(&im, &canvas);
        for (auto& w : windows) renderView(*w, canvas, time);
        canvas.restore();
        // A class met for the first time is known after drawing to draw no content.
        for (size_t i = 0; i < im.drawn.size(); ++i) {
            auto& r = *im.drawnRecords[i];
            if (r.changing && !r.changesByItself && im.drawn[i] && im.drawn[i]->drawsNoContent()) {
                r.changing = false;
                im.surveyAgain = true;
            }
        }
    }
    // Pictures of views gone went with their records; a frame that surveyed every view
    // also lets go of those no longer used.
    if (!reusing) std::erase_if(im.pictures, [n = im.frameNumber](const auto& e) { return e.second.usedInFrame != n; });
    return *f;
}

bool LayerCompositor::skipsSubtree(const View& view, const gfx::Canvas& canvas) {
    if (!gActive || gActive->frameCanvas != &canvas) return false;
    const auto* r = gActive->current(view);
    return r && (r->subtreeHidden || !gActive->inDamage(r->subtree));
}

bool LayerCompositor::skipsOwnDrawing(const View& view, const gfx::Canvas& canvas) {
    if (!gActive || gActive->frameCanvas != &canvas) return false;
    const auto* r = gActive->current(view);
    return r && (r->ownHidden || !gActive->inDamage(r->own));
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
        // Content that changed in the frame before as well changes from frame to frame (a
        // counter, text typed, a screen redrawn whole again and again): a picture of it
        // would be drawn and copied only to be thrown away next frame, so it is drawn
        // straight into the frame until it holds still.
        const bool changed = p.seenSerial != v.displaySerial() || p.seenBounds != b;
        const bool churning = changed && p.changedInFrame != 0 && p.changedInFrame + 1 == frameNumber;
        if (changed) {
            p.seenSerial = v.displaySerial();
            p.seenBounds = b;
            p.changedInFrame = frameNumber;
        }
        if (churning) {
            p.usedInFrame = frameNumber;
            return false;
        }
        auto rec = records.find(&v);
        const gfx::Rect r = rec != records.end() ? drawnContentRect(v, rec->second) : v.drawnContentRect();
        // The picture covers whole device pixels, placed where the view's content falls now.
        const double px0 = std::floor(r.minX() * s + fx - 1e-9), px1 = std::ceil(r.maxX() * s + fx + 1e-9);
        const double py0 = std::floor(r.minY() * s + fy - 1e-9), py1 = std::ceil(r.maxY() * s + fy + 1e-9);
        if (!(px1 > px0) || !(py1 > py0) || px1 - px0 > kLargestPictureSide || py1 - py0 > kLargestPictureSide) {
            pictures.erase(&v);
            return false;
        }
        p.origin = {(px0 - fx) / s, (py0 - fy) / s};
        // A picture of the same size is drawn again in place, cleared first.
        if (p.surface && p.surface->scale() == s && p.surface->width() == (px1 - px0) / s &&
            p.surface->height() == (py1 - py0) / s) {
            cairo_t* pc = p.surface->canvas().cairo();
            cairo_save(pc);
            cairo_set_operator(pc, CAIRO_OPERATOR_CLEAR);
            cairo_paint(pc);
            cairo_restore(pc);
        } else {
            p.surface = std::make_unique<gfx::Surface>((px1 - px0) / s, (py1 - py0) / s, s);
        }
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
