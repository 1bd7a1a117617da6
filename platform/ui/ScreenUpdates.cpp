#include "ui/ScreenUpdates.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/MainQueueActivity.h"
#include "foundation/RunLoop.h"
#include "ui/Animation.h"
#include "ui/ImageDownloader.h"
#include "ui/AnimationSystem.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/ProgressView.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {

std::atomic<uint64_t> gGeneration{0};

// A property animation of the view that has not ended yet (one still to begin included).
bool animates(const View& v, double now) {
    const auto keys = v.animationKeys();
    if (keys.empty()) return false;
    const double local = v.localTime(now);
    // A paused layer (speed 0 up the chain) shows the same frame until it is resumed.
    if (v.localTime(now + 1) == local) return false;
    for (const auto& key : keys) {
        auto a = v.animationForKey(key);
        if (!a || AnimationSystem::isStopped(*a)) continue;
        if (local < a->beginTime + a->activeDuration()) return true;
    }
    return false;
}

// Whether anything `v` draws can show: a view wholly outside a clipping ancestor (a row
// of a list scrolled out of sight) or outside its window cannot.
bool mayShow(const View& v) {
    const gfx::Rect drawn = v.drawnContentRect();
    for (auto a = v.superview(); a; a = a->superview()) {
        if (!a->clipsToBounds() && a->superview()) continue;
        if (!v.convertRectTo(drawn, a.get()).intersects(a->bounds())) return false;
    }
    return true;
}

// What a view draws from the clock rather than from its state.
bool changesWithTime(const View& v, double now) {
    if (auto image = dynamic_cast<const ImageView*>(&v)) {
        gfx::ImagePtr shown = image->isHighlighted() && image->highlightedImage() ? image->highlightedImage()
                                                                                  : image->image();
        if ((image->isAnimating() || (shown && shown->isAnimated())) && mayShow(v)) return true;
    } else if (auto spinner = dynamic_cast<const ActivityIndicatorView*>(&v)) {
        if (spinner->isAnimating()) return true;
    } else if (auto scroll = dynamic_cast<const ScrollView*>(&v)) {
        if (scroll->scrollIndicatorsChangeAt(now)) return true;
    }
    return animates(v, now);
}

bool movesBelow(const View& v, double now) {
    // Hidden content is not drawn, so nothing in it can move on screen. (A view faded to
    // alpha 0 still counts: its fade is drawn from the alpha it had.)
    if (v.isHidden()) return false;
    if (changesWithTime(v, now)) return true;
    for (const auto& s : v.subviews())
        if (s && movesBelow(*s, now)) return true;
    return false;
}

// Seconds until the view's property animations show something else: 0 while one changes
// continuously, the rest of a hold (a blinking caret between its fades).
double nextAnimationChange(const View& v, double now) {
    const auto keys = v.animationKeys();
    if (keys.empty()) return INFINITY;
    const double local = v.localTime(now);
    const double rate = v.localTime(now + 1) - local;
    if (rate == 0) return INFINITY;  // paused
    double next = INFINITY;
    for (const auto& key : keys) {
        auto a = v.animationForKey(key);
        if (!a || AnimationSystem::isStopped(*a)) continue;
        if (rate < 0) return 0;
        next = std::min(next, a->secondsUntilChange(local) / rate);
        if (next <= 0) return 0;
    }
    return next;
}

// Like movesBelow, with how soon: 0 for continuous change, a GIF's next frame, the end of
// an animation's hold.
double nextChangeBelow(const View& v, double now) {
    if (v.isHidden()) return INFINITY;
    double next = nextAnimationChange(v, now);
    if (next <= 0) return 0;
    if (auto image = dynamic_cast<const ImageView*>(&v)) {
        const bool gif = image->isAnimating() || std::isfinite(image->secondsUntilNextGifFrame(now));
        if (gif && mayShow(v)) {
            if (image->isAnimating()) return 0;
            next = std::min(next, image->secondsUntilNextGifFrame(now));
        }
    } else if (auto spinner = dynamic_cast<const ActivityIndicatorView*>(&v)) {
        if (spinner->isAnimating()) return 0;
    } else if (auto scroll = dynamic_cast<const ScrollView*>(&v)) {
        if (scroll->scrollIndicatorsChangeAt(now)) return 0;
    }
    for (const auto& s : v.subviews()) {
        if (!s) continue;
        next = std::min(next, nextChangeBelow(*s, now));
        if (next <= 0) return 0;
    }
    return next;
}

}  // namespace

double ScreenUpdates::secondsUntilNextChange() {
    const double now = mediaTime();
    double next = INFINITY;
    for (const auto& w : Application::shared().windows())
        if (w) next = std::min(next, nextChangeBelow(*w, now));
    return next;
}

void ScreenUpdates::setNeedsRedraw() {
    gGeneration.fetch_add(1, std::memory_order_relaxed);
    // A request from another thread reaches a host asleep in its event wait.
    if (!fnd::isMainThread()) fnd::wakeMainQueueHost();
}

uint64_t ScreenUpdates::generation() { return gGeneration.load(std::memory_order_relaxed); }

bool ScreenUpdates::somethingMoves() {
    const double now = mediaTime();
    for (const auto& w : Application::shared().windows())
        if (w && movesBelow(*w, now)) return true;
    return false;
}

bool ScreenUpdates::nothingPending(double horizonSeconds) {
    if (fnd::mainQueueTasksPending() > 0 || fnd::backgroundTasksPending() > 0) return false;
    if (ImageDownloader::sharedActiveDownloadCount() > 0) return false;
    if (auto next = fnd::secondsUntilNextTimer(); next && *next <= horizonSeconds) return false;
    return !somethingMoves();
}

}  // namespace ui
