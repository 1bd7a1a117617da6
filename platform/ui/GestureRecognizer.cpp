/*
 * Implements the gesture arena and the recognisers built on it: tap, long press, pan, screen-edge
 * pan, swipe and pinch. Touches reach a recogniser through deliver(), which enrols it in the
 * arena, records each touch's serial and hit view, and calls the subclass hooks. The hooks call
 * setState(), which checks shouldBegin answers, may park the new state in pending_ while a
 * required recogniser is still Possible, and otherwise calls transitionNow(). transitionNow()
 * reports wins and failures to the arena, fires the targets, then replays any touch ends the arena
 * held back. The arena's lists and the settling flag are process-wide statics, and afterDelay
 * timers are tied to the current gesture by a generation counter.
 */
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "ui/GestureArena.h"
#include "ui/View.h"

namespace ui {

// Lower-case names; "?" only for a value outside the enum.
const char* toString(GestureState s) {
    switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
    }
    return "?";
}

namespace {
// Once a recogniser reaches one of these states, deliver() stops calling its hooks until a fresh
// touch begins with no touches left.
bool isTerminal(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}
double distance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Weak entries, so the arena never keeps a recogniser alive; reset() does not remove entries, so
// readers filter on isEngaged().
std::vector<std::weak_ptr<GestureRecognizer>>& engagedList() {
    static std::vector<std::weak_ptr<GestureRecognizer>> list;
    return list;
}
// A held-back touch end, kept with the event it arrived in so that settle() can replay it
// unchanged.
struct Deferred {
    TouchPtr touch;
    Event event;
};
std::vector<Deferred>& deferredList() {
    static std::vector<Deferred> list;
    return list;
}
// Set while settle() runs: a replayed touchesEnded can trigger transitions that call settle()
// again, and those inner calls return at once while the outer loop picks up whatever is left.
bool gSettling = false;
}  // namespace

// ---------------------------------------------------------------- arena

void GestureArena::engage(GestureRecognizer& r) {
    auto& l = engagedList();
    // Expired entries are pruned here. There is no duplicate check; deliver() engages a recogniser
    // only when its engaged_ flag is clear.
    l.erase(std::remove_if(l.begin(), l.end(), [](auto& w) { return w.expired(); }), l.end());
    l.push_back(r.weak_from_this());
}

// Strong references, so every recogniser stays alive while a loop below transitions it and runs
// its actions.
static std::vector<std::shared_ptr<GestureRecognizer>> engagedNow() {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    for (auto& w : engagedList())
        if (auto r = w.lock(); r && r->isEngaged()) out.push_back(r);
    return out;
}

// True when `b` has seen any of the touch serials in `aSeen`.
static bool sharesTouch(const GestureRecognizer& a, const GestureRecognizer& b, const std::vector<uint64_t>& aSeen) {
    (void)a;
    for (auto serial : aSeen)
        if (b.hasSeenSerial(serial)) return true;
    return false;
}

// Checks the explicit requirement list first, then asks r's delegate whether r must wait for
// `other` to fail.
static bool dependsOn(GestureRecognizer& r, GestureRecognizer& other,
                     const std::vector<std::weak_ptr<GestureRecognizer>>& req) {
    for (auto& w : req)
        if (w.lock().get() == &other) return true;
    if (auto d = r.delegate()) return d->gestureRecognizerShouldRequireFailureOf(r, other);
    return false;
}

void GestureArena::recognized(GestureRecognizer& winner) {
    // Any recogniser that waits on the winner fails if it is still Possible. Any other Possible
    // recogniser that shares a touch with the winner fails too, unless a delegate allows both to
    // run or the prevent rules forbid it.
    for (auto& g : engagedNow()) {
        if (g.get() == &winner) continue;
        if (dependsOn(*g, winner, g->requiredToFail_)) {
            if (g->state_ == GestureState::Possible) {
                // The pending state is dropped so that failed() cannot apply it later.
                g->pending_.reset();
                g->transitionNow(GestureState::Failed);
            }
            continue;
        }
        if (g->state_ != GestureState::Possible) continue;
        if (!sharesTouch(winner, *g, winner.seen_)) continue;
        auto wd = winner.delegate(), gd = g->delegate();
        if ((wd && wd->gestureRecognizerShouldRecognizeSimultaneously(winner, *g)) ||
            (gd && gd->gestureRecognizerShouldRecognizeSimultaneously(*g, winner)))
            continue;
        if (!winner.canPrevent(*g) || !g->canBePreventedBy(winner)) continue;
        g->pending_.reset();
        g->transitionNow(GestureState::Failed);
    }
    // Each touch is cancelled in its view at most once, flagged through viewCancelled, with a
    // one-touch event stamped with that touch's time.
    if (winner.cancelsTouchesInView_) {
        for (auto& t : winner.touches_) {
            if (t->viewCancelled || !t->view) continue;
            t->viewCancelled = true;
            Event e;
            e.timestamp = t->timestamp;
            e.allTouches = {t};
            t->view->touchesCancelled({t}, e);
        }
    }
}

// True while an explicitly required recogniser is enabled, engaged and Possible, or while the
// delegate requires the failure of another engaged Possible recogniser that shares a touch with r.
bool GestureArena::waitingOnRequired(const GestureRecognizer& r) {
    for (auto& w : r.requiredToFail_) {
        auto o = w.lock();
        if (o && o->enabled_ && o->engaged_ && o->state_ == GestureState::Possible) return true;
    }
    auto d = r.delegate();
    if (!d) return false;
    // The delegate callback takes a non-const recogniser.
    auto& self = const_cast<GestureRecognizer&>(r);
    for (auto& g : engagedNow()) {
        if (g.get() == &r || g->state_ != GestureState::Possible || !sharesTouch(r, *g, r.seen_)) continue;
        if (d->gestureRecognizerShouldRequireFailureOf(self, *g)) return true;
    }
    return false;
}

// Releases recognisers that parked a state while waiting for `loser`. The state is applied only
// when nothing else they wait on is still Possible and they are themselves still Possible.
// transitionNow() is called directly because the shouldBegin checks already passed in setState().
void GestureArena::failed(GestureRecognizer& loser) {
    for (auto& g : engagedNow()) {
        if (!g->pending_ || !dependsOn(*g, loser, g->requiredToFail_)) continue;
        if (waitingOnRequired(*g)) continue;
        GestureState s = *g->pending_;
        g->pending_.reset();
        if (g->state_ == GestureState::Possible) g->transitionNow(s);
    }
}

// A touch's end is held while any recogniser attached to it is enabled, engaged, still Possible,
// has seen it and asks for delayed ends.
bool GestureArena::shouldDeferEnd(const Touch& touch) {
    for (auto& w : touch.gestureRecognizers) {
        auto r = w.lock();
        if (r && r->isEnabled() && r->delaysTouchesEnded() && r->isEngaged() &&
            r->state() == GestureState::Possible && r->hasSeen(&touch))
            return true;
    }
    return false;
}

void GestureArena::deferEnd(const TouchPtr& touch, const Event& event) { deferredList().push_back({touch, event}); }

void GestureArena::settle() {
    if (gSettling) return;
    gSettling = true;
    auto& l = deferredList();
    // `i` advances only past entries that stay held. A released entry is copied out before it is
    // erased, because touchesEnded may call deferEnd and grow the list.
    for (size_t i = 0; i < l.size();) {
        if (shouldDeferEnd(*l[i].touch)) { ++i; continue; }
        Deferred d = l[i];
        l.erase(l.begin() + static_cast<long>(i));
        // Touches already cancelled in their view, or with no view, are dropped without delivery.
        if (!d.touch->viewCancelled && d.touch->view) d.touch->view->touchesEnded({d.touch}, d.event);
    }
    gSettling = false;
}

void GestureArena::reset() {
    // Clears both lists without notifying any recogniser or view.
    engagedList().clear();
    deferredList().clear();
}

// ---------------------------------------------------------------- recogniser

GestureRecognizer::GestureRecognizer(Action action) { addTarget(std::move(action)); }

GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const {
    if (!view_) return nullptr;
    // view_ is a raw pointer; the strong reference comes through the view's own weak_from_this,
    // and is null when no view is attached.
    return std::static_pointer_cast<View>(view_->weak_from_this().lock());
}

uint64_t GestureRecognizer::addTarget(Action action) {
    // An id is used up even for an empty action, so ids are never reused. An empty action is not
    // stored.
    uint64_t id = nextTarget_++;
    if (action) targets_.emplace_back(id, std::move(action));
    return id;
}

void GestureRecognizer::removeTarget(uint64_t id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.first == id; }),
                   targets_.end());
}

void GestureRecognizer::removeAllTargets() { targets_.clear(); }

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    // A running gesture ends as Cancelled, and its targets get that state. An engaged Possible one
    // fails, which releases recognisers waiting on it. The reset afterwards also voids its timers.
    // Re-enabling only sets the flag.
    if (!enabled) {
        if (state_ == GestureState::Began || state_ == GestureState::Changed) transitionNow(GestureState::Cancelled);
        else if (state_ == GestureState::Possible && engaged_) transitionNow(GestureState::Failed);
        enabled_ = false;
        reset();
        return;
    }
    enabled_ = true;
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    // Null and self are ignored; duplicates are kept.
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

bool GestureRecognizer::hasSeenSerial(uint64_t serial) const {
    // Matching by serial still works after the touch has left touches_; seen_ keeps every serial
    // until reset().
    return std::find(seen_.begin(), seen_.end(), serial) != seen_.end();
}

bool GestureRecognizer::hasSeen(const Touch* t) const {
    return t && std::find(seen_.begin(), seen_.end(), t->serial) != seen_.end();
}

gfx::Point GestureRecognizer::centroid() const {
    // The mean window location of the active touches, e.g. (0,0) and (10,20) give (5,10). With no
    // touches it returns the spot deliver() last recorded, so a location read after the fingers
    // lift is where they were.
    if (touches_.empty()) return lastLocation_;
    double x = 0, y = 0;
    for (auto& t : touches_) { x += t->windowLocation.x; y += t->windowLocation.y; }
    return {x / static_cast<double>(touches_.size()), y / static_cast<double>(touches_.size())};
}

gfx::Point GestureRecognizer::locationInView(const View* view) const {
    gfx::Point p = centroid();
    // A null view means window coordinates.
    return view ? view->convertPointFrom(p, nullptr) : p;
}

gfx::Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
    // An index out of range falls back to the centroid.
    if (index >= touches_.size()) return locationInView(view);
    return touches_[index]->locationInView(view);
}

void GestureRecognizer::afterDelay(double seconds, std::function<void(GestureRecognizer&)> fn) {
    std::weak_ptr<GestureRecognizer> w = weak_from_this();
    uint64_t gen = timerGeneration_;
    fnd::after(seconds, [w, gen, fn] {
        // The callback is dropped if the recogniser was destroyed or reset after scheduling,
        // because reset() bumps timerGeneration_. After it runs, settle() replays any touch ends
        // it freed.
        if (auto s = w.lock(); s && s->timerGeneration_ == gen) {
            fn(*s);
            GestureArena::settle();
        }
    });
}

void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    pending_.reset();
    touches_.clear();
    seen_.clear();
    hitViews_.clear();
    engaged_ = false;
    // Invalidates every afterDelay timer still pending. The arena entry stays, but it is ignored
    // once engaged_ is false.
    ++timerGeneration_;
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& touches, const Event& event) {
    if (!enabled_) return;
    // Keeps the recogniser alive through hooks whose actions may drop the last outside reference.
    auto self = shared_from_this();
    switch (phase) {
    case TouchPhase::Began:
        // A new touch after a finished gesture starts afresh only when no old touch is still down;
        // otherwise the recogniser stays terminal and its hooks are skipped.
        if (isTerminal(state_) && touches_.empty()) reset();
        // Engages at most once per gesture, however many touches begin.
        if (!engaged_) {
            engaged_ = true;
            GestureArena::engage(*this);
        }
        for (auto& t : touches) {
            touches_.push_back(t);
            seen_.push_back(t->serial);
            if (t->view) hitViews_.push_back(t->view);
        }
        lastLocation_ = centroid();
        if (!isTerminal(state_)) touchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        lastLocation_ = centroid();
        if (!isTerminal(state_)) touchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
        // Taken before the ending touches are removed, so the last location includes the fingers
        // that lift.
        lastLocation_ = centroid();
        // Removed before the hook runs, so activeTouches() in the hook no longer contains them.
        for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
        if (!isTerminal(state_)) {
            if (phase == TouchPhase::Ended) touchesEnded(touches, event);
            else touchesCancelled(touches, event);
        }
        break;
    }
    }
}

void GestureRecognizer::setState(GestureState s) {
    // Repeating the current state does nothing, except Changed: each Changed fires the targets
    // again.
    if (s == state_ && s != GestureState::Changed) return;
    // Only leaving Possible for Began, or for Ended in a discrete gesture, is gated. The delegate
    // answers first, then the recogniser's own view, then every other view its touches hit. A
    // refusal fails the recogniser.
    if (state_ == GestureState::Possible && (s == GestureState::Began || s == GestureState::Ended)) {
        bool ok = true;
        if (auto d = delegate()) ok = d->gestureRecognizerShouldBegin(*this);
        if (ok) {
            if (auto v = view()) ok = v->gestureRecognizerShouldBegin(*this);
        }
        // The view that the touch hit may refuse a recogniser of an ancestor (controls
        // keep their own taps).
        if (ok) {
            for (auto& w : hitViews_) {
                auto hit = w.lock();
                if (hit && hit.get() != view_ && !hit->gestureRecognizerShouldBegin(*this)) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok) {
            transitionNow(GestureState::Failed);
            return;
        }
        // The state is parked, not dropped: failed() applies it once every recogniser this one
        // waits on has failed.
        if (GestureArena::waitingOnRequired(*this)) {
            pending_ = s;
            return;
        }
    }
    transitionNow(s);
}

void GestureRecognizer::transitionNow(GestureState s) {
    auto self = shared_from_this();
    GestureState old = state_;
    state_ = s;
    // A win is Began, or Ended straight from Possible for discrete gestures; later Ended and
    // Changed states are not reported again.
    if (s == GestureState::Began || (s == GestureState::Ended && old == GestureState::Possible))
        GestureArena::recognized(*this);
    // Targets fire for Began, Changed, Ended and Cancelled, never for Failed or Possible.
    if (s != GestureState::Failed && s != GestureState::Possible) sendActions();
    if (s == GestureState::Failed) GestureArena::failed(*this);
    GestureArena::settle();
}

void GestureRecognizer::sendActions() {
    // A copy, so an action that adds or removes targets cannot disturb the loop.
    auto targets = targets_;
    for (auto& t : targets) t.second(*this);
}

// ---------------------------------------------------------------- tap

bool TapGestureRecognizer::canPrevent(const GestureRecognizer& other) const {
    if (auto tap = dynamic_cast<const TapGestureRecognizer*>(&other))
        return tap->numberOfTapsRequired() <= tapsRequired_;
    return true;
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    taps_ = 0;
    peakTouches_ = 0;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    // Resets start_ when these touches are all the active ones.
    if (activeTouches().size() == touches.size()) start_ = centroid();
    if (taps_ > 0 && distance(centroid(), start_) > 45) {
        setState(GestureState::Failed);
        return;
    }
    // A new tap of the same gesture: drop the timer that would end it.
    cancelDelayed();
    // Counts the most fingers down at once: with one finger required, a second finger raises the
    // peak to 2 and fails the tap.
    peakTouches_ = std::max(peakTouches_, activeTouches().size());
    if (peakTouches_ > static_cast<size_t>(touchesRequired_)) setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    for (auto& t : touches) {
        gfx::Point p = t->windowLocation;
        // Any touch straying past kAllowableMovement from start_ fails the tap.
        if (distance(p, start_) > kAllowableMovement) {
            setState(GestureState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // A tap counts only when the last finger lifts, and only if the peak finger count matched
    // exactly. For example, a two-finger tap that only ever had one finger down fails.
    if (!activeTouches().empty()) return;
    if (peakTouches_ != static_cast<size_t>(touchesRequired_)) {
        setState(GestureState::Failed);
        return;
    }
    ++taps_;
    peakTouches_ = 0;
    if (taps_ >= tapsRequired_) {
        // Ended from Possible: a discrete recognition that reports a win to the arena.
        setState(GestureState::Ended);
        return;
    }
    // If the next tap has not started by kMaxTapInterval, the timer fails the gesture. It checks
    // that the tap count is unchanged and that no finger is down.
    int expected = taps_;
    afterDelay(kMaxTapInterval, [expected](GestureRecognizer& r) {
        auto& tap = static_cast<TapGestureRecognizer&>(r);
        if (tap.state() == GestureState::Possible && tap.taps_ == expected && tap.activeTouches().empty())
            tap.setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(GestureState::Failed); }

// ---------------------------------------------------------------- long press

void LongPressGestureRecognizer::reset() { GestureRecognizer::reset(); }

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    // start_ moves to the centroid on every touch that begins.
    start_ = centroid();
    if (activeTouches().size() > static_cast<size_t>(touchesRequired_)) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    // The timer is scheduled only when exactly the required number of fingers is down; when it
    // fires, the press begins if it is still Possible and a finger remains.
    if (activeTouches().size() != static_cast<size_t>(touchesRequired_)) return;
    afterDelay(minimumPressDuration_, [](GestureRecognizer& r) {
        if (r.state() == GestureState::Possible && r.numberOfTouches() > 0)
            static_cast<LongPressGestureRecognizer&>(r).setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    // Before it begins, drifting past allowableMovement_ fails the press; afterwards every move
    // reports Changed.
    if (state() == GestureState::Possible) {
        if (distance(centroid(), start_) > allowableMovement_) setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // Lifting a finger before the press began fails it; once begun, it ends only when all fingers
    // are up.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else if ((state() == GestureState::Began || state() == GestureState::Changed) && activeTouches().empty())
        setState(GestureState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    // Cancelled rather than Failed once the press began, so its targets learn of it.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else setState(GestureState::Cancelled);
}

// ---------------------------------------------------------------- pan

gfx::Point PanGestureRecognizer::vectorToView(gfx::Point v, const View* view) const {
    // Converts a vector rather than a point: converting both the origin and the tip, then
    // subtracting, removes the offset between the spaces.
    if (!view) return v;
    gfx::Point o = view->convertPointFrom({0, 0}, nullptr);
    gfx::Point e = view->convertPointFrom(v, nullptr);
    return {e.x - o.x, e.y - o.y};
}

gfx::Point PanGestureRecognizer::translationInView(const View* view) const {
    // The centroid's offset from origin_, measured in window space and then converted.
    gfx::Point c = centroid();
    return vectorToView({c.x - origin_.x, c.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(gfx::Point translation, const View* view) {
    // Keep the window-space base so that the current translation reads `translation`.
    gfx::Point w = translation;
    if (view) {
        gfx::Point o = view->convertPointTo({0, 0}, nullptr);
        gfx::Point e = view->convertPointTo(translation, nullptr);
        w = {e.x - o.x, e.y - o.y};
    }
    gfx::Point c = centroid();
    origin_ = {c.x - w.x, c.y - w.y};
}

// velocity_ is in window points per second.
gfx::Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorToView(velocity_, view); }

gfx::Point PanGestureRecognizer::startLocationInView(const View* view) const {
    return view ? view->convertPointFrom(start_, nullptr) : start_;
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    // Only velocity_ needs clearing here: start_, origin_ and last_ are set again when the next
    // gesture begins.
    velocity_ = {};
}

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    // More than maxTouches_ fingers fails a pan that has not begun.
    if (activeTouches().size() > maxTouches_) {
        if (state() == GestureState::Possible) setState(GestureState::Failed);
        return;
    }
    // While Possible, each added finger rebases start, origin and last on the new centroid, so the
    // jump in the centroid does not count as motion.
    if (state() == GestureState::Possible) {
        start_ = origin_ = last_ = centroid();
        lastTime_ = event.timestamp;
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    gfx::Point c = centroid();
    double dt = event.timestamp - lastTime_;
    // Velocity comes from the last two samples; a dt at or below 1e-9 keeps the old value instead
    // of dividing by almost zero. Moving 10 points in 0.02 s gives 500 points per second.
    if (dt > 1e-9) velocity_ = {(c.x - last_.x) / dt, (c.y - last_.y) / dt};
    last_ = c;
    lastTime_ = event.timestamp;
    if (state() == GestureState::Possible) {
        if (activeTouches().size() < minTouches_) return;
        // The pan begins once minTouches_ fingers are down and the centroid has moved at least
        // kHysteresis from start_.
        if (distance(c, start_) >= kHysteresis) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // Nothing happens until every finger is up; a pan lifted before it began fails.
    if (!activeTouches().empty()) return;
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else setState(GestureState::Cancelled);
}

void ScreenEdgePanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event) {
    // Checked before the base call: whether these are the gesture's first touches. Only they are
    // tested against the edges.
    bool first = state() == GestureState::Possible && activeTouches().size() == touches.size();
    PanGestureRecognizer::touchesBegan(touches, event);
    if (!first || state() != GestureState::Possible || !viewPointer()) return;
    gfx::Point p = startLocationInView(viewPointer());
    gfx::Rect b = viewPointer()->bounds();
    // The start has to lie within kEdgeWidth of one of the enabled edges of the view's bounds.
    bool atEdge = ((edges_ & RectEdgeLeft) && p.x - b.x() <= kEdgeWidth) ||
                  ((edges_ & RectEdgeRight) && b.maxX() - p.x <= kEdgeWidth) ||
                  ((edges_ & RectEdgeTop) && p.y - b.y() <= kEdgeWidth) ||
                  ((edges_ & RectEdgeBottom) && b.maxY() - p.y <= kEdgeWidth);
    if (!atEdge) setState(GestureState::Failed);
}

// ---------------------------------------------------------------- swipe

void SwipeGestureRecognizer::reset() { GestureRecognizer::reset(); }

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    // Too many fingers fail; start_ and startTime_ move on each touch that begins.
    if (activeTouches().size() > static_cast<size_t>(touchesRequired_)) {
        setState(GestureState::Failed);
        return;
    }
    start_ = centroid();
    startTime_ = event.timestamp;
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    gfx::Point c = centroid();
    double dx = c.x - start_.x, dy = c.y - start_.y;
    // Taking longer than kMaximumDuration fails the swipe before any direction is judged.
    if (event.timestamp - startTime_ > kMaximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    if (activeTouches().size() != static_cast<size_t>(touchesRequired_)) return;
    unsigned dir = 0;
    double primary = 0, secondary = 0;
    // The larger axis decides the direction: dx=120 and dy=-40 gives SwipeRight, with primary 120
    // and secondary 40.
    if (std::fabs(dx) >= std::fabs(dy)) {
        dir = dx >= 0 ? SwipeRight : SwipeLeft;
        primary = std::fabs(dx);
        secondary = std::fabs(dy);
    } else {
        dir = dy >= 0 ? SwipeDown : SwipeUp;
        primary = std::fabs(dy);
        secondary = std::fabs(dx);
    }
    // Under 15 points of travel no direction is judged yet.
    if (primary < 15) return;
    if (!(direction_ & dir)) {
        setState(GestureState::Failed);
        return;
    }
    // In the example above, 40 is no more than 60, so the swipe ends as soon as 120 reaches
    // kMinimumDistance. It ends straight from Possible, like a tap.
    if (primary >= kMinimumDistance && secondary <= primary * 0.5) setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // A swipe lifted or cancelled before it was recognised fails.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

// ---------------------------------------------------------------- pinch

double PinchGestureRecognizer::span() const {
    const auto& t = activeTouches();
    // Only the first two active touches count; with fewer the span is 0.
    if (t.size() < 2) return 0;
    return distance(t[0]->windowLocation, t[1]->windowLocation);
}

void PinchGestureRecognizer::setScale(double scale) {
    double s = span();
    // Rebases so the current span reads as `scale`: a span of 200 with scale 2 gives baseSpan_
    // 100. Without two fingers, or with a scale at or below 0, only the velocity is cleared.
    if (s > 0 && scale > 0) {
        baseSpan_ = s / scale;
        scale_ = scale;
    }
    velocity_ = 0;
}

void PinchGestureRecognizer::reset() {
    GestureRecognizer::reset();
    startSpan_ = baseSpan_ = 0;
    scale_ = 1;
    velocity_ = 0;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    // A pinch that has begun ignores new fingers; a third finger before that fails it.
    if (state() != GestureState::Possible) return;
    if (activeTouches().size() > 2) {
        setState(GestureState::Failed);
        return;
    }
    if (activeTouches().size() == 2) {
        // The second finger fixes both the starting span and the base for the scale.
        startSpan_ = baseSpan_ = span();
        lastTime_ = event.timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    if (activeTouches().size() != 2 || startSpan_ <= 0 || baseSpan_ <= 0) return;
    double s = span();
    // The scale is relative to baseSpan_ (100 to 150 gives 1.5), and its velocity is the change in
    // scale per second.
    double next = s / baseSpan_;
    double dt = event.timestamp - lastTime_;
    if (dt > 1e-9) velocity_ = (next - scale_) / dt;
    lastTime_ = event.timestamp;
    scale_ = next;
    if (state() == GestureState::Possible) {
        // The pinch begins once the span has changed by kHysteresis from its starting value, in
        // either direction.
        if (std::abs(s - startSpan_) >= kHysteresis) setState(GestureState::Began);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        setState(GestureState::Changed);
    }
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&) {
    // Nothing happens while two or more fingers remain down.
    if (activeTouches().size() >= 2) return;
    if (state() == GestureState::Possible) {
        // One finger of two lifted without a pinch, or a lone finger: not a pinch.
        if (startSpan_ > 0 || activeTouches().empty()) setState(GestureState::Failed);
    } else if (state() == GestureState::Began || state() == GestureState::Changed) {
        // Ends once fewer than two fingers remain.
        setState(GestureState::Ended);
    }
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    // Cancelled rather than Failed once the pinch began.
    if (state() == GestureState::Possible) setState(GestureState::Failed);
    else setState(GestureState::Cancelled);
}

}  // namespace ui
