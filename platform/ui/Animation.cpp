/*
 * Provides animation timing, value interpolation and block-based animation. While an animate block
 * runs, its Transaction is on top of a stack, and AnimationSystem::record notes each view
 * property's value before its first change. When the block ends, commit compares those values with
 * the new model values and adds one PropertyAnimation per changed property. Keyframe blocks
 * collect timed Segments through nested addKeyframe transactions and merge them into one keyframe
 * animation per view and property. Each block's animations share a Group that delivers the
 * completion once, after delay plus duration. An AnimationCapture instead pins its animations to a
 * scrub fraction and holds their groups until release().
 */
#include "ui/Animation.h"

#include "ui/ImageView.h"
#include "ui/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "ui/AnimationSystem.h"
#include "ui/View.h"

namespace ui {

// Live time from the monotonic clock, in seconds.
double mediaTime() { return fnd::Clock::monotonic(); }

namespace {
bool gHasDrawingTime = false;
double gDrawingTime = 0;
}  // namespace

// While a DrawingTimeScope is open, drawing uses its fixed time instead of the live clock.
double drawingTime() { return gHasDrawingTime ? gDrawingTime : mediaTime(); }

// Saves the outer override, so nested scopes restore the enclosing time when they close rather
// than clearing it.
DrawingTimeScope::DrawingTimeScope(double t) : prev_(gDrawingTime), hadPrev_(gHasDrawingTime) {
    gDrawingTime = t;
    gHasDrawingTime = true;
}

DrawingTimeScope::~DrawingTimeScope() {
    gDrawingTime = prev_;
    gHasDrawingTime = hadPrev_;
}

// ---------------------------------------------------------------- values and curves

AnimValue AnimValue::mix(const AnimValue& a, const AnimValue& b, double t) {
    // With different kinds, the result jumps: a up to t < 1, b from t = 1 on.
    if (a.value.index() != b.value.index()) return t < 1 ? a : b;
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    if (a.is<double>()) return lerp(a.as<double>(), b.as<double>());
    if (a.is<gfx::Point>()) {
        auto &p = a.as<gfx::Point>(), &q = b.as<gfx::Point>();
        return gfx::Point{lerp(p.x, q.x), lerp(p.y, q.y)};
    }
    if (a.is<gfx::Size>()) {
        auto &p = a.as<gfx::Size>(), &q = b.as<gfx::Size>();
        return gfx::Size{lerp(p.width, q.width), lerp(p.height, q.height)};
    }
    if (a.is<gfx::Rect>()) {
        auto &p = a.as<gfx::Rect>(), &q = b.as<gfx::Rect>();
        return gfx::Rect{lerp(p.x(), q.x()), lerp(p.y(), q.y()), lerp(p.width(), q.width()),
                         lerp(p.height(), q.height())};
    }
    if (a.is<gfx::Color>()) {
        auto &p = a.as<gfx::Color>(), &q = b.as<gfx::Color>();
        return gfx::Color{lerp(p.r, q.r), lerp(p.g, q.g), lerp(p.b, q.b), lerp(p.a, q.a)};
    }
    // Each part is mixed on its own, and translation comes straight from tx and ty. For example, a
    // rotation from 0 to π at t = 0.5 gives π/2 and keeps the scale.
    auto &p = a.as<Transform>(), &q = b.as<Transform>();
    // Interpolate scale, rotation and translation separately so a turn stays a turn.
    double r = lerp(p.rotationAngle(), q.rotationAngle());
    Transform m = Transform::scale(lerp(p.scaleX(), q.scaleX()), lerp(p.scaleY(), q.scaleY()))
                      .concat(Transform::rotation(r));
    m.tx = lerp(p.tx, q.tx);
    m.ty = lerp(p.ty, q.ty);
    return m;
}

namespace {
// Cubic Bezier timing with control points (x1, y1), (x2, y2).
double bezier(double x1, double y1, double x2, double y2, double x) {
    // bx and by are the curve's coordinates at parameter s, with endpoints (0,0) and (1,1). Forty
    // halvings find the s where bx(s) reaches x to within about 2⁻⁴⁰, and the curve's y at that s
    // is returned.
    auto bx = [&](double s) { return 3 * x1 * s * (1 - s) * (1 - s) + 3 * x2 * s * s * (1 - s) + s * s * s; };
    auto by = [&](double s) { return 3 * y1 * s * (1 - s) * (1 - s) + 3 * y2 * s * s * (1 - s) + s * s * s; };
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bx(s) < x) lo = s; else hi = s;
    }
    return by(s);
}
}  // namespace

double applyCurve(AnimationCurve curve, double t) {
    // Clamped, so progress before the start or after the end gives the curve's end values.
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

// ---------------------------------------------------------------- property animations

std::shared_ptr<PropertyAnimation> PropertyAnimation::basic(std::string keyPath, AnimValue from, AnimValue to,
                                                            double duration) {
    // No key times are set, so the two values fall at progress 0 and 1.
    auto a = std::make_shared<PropertyAnimation>();
    a->keyPath = std::move(keyPath);
    a->values = {std::move(from), std::move(to)};
    a->duration = duration;
    return a;
}

std::shared_ptr<PropertyAnimation> PropertyAnimation::keyframes(std::string keyPath, std::vector<AnimValue> values,
                                                                std::vector<double> keyTimes, double duration) {
    auto a = std::make_shared<PropertyAnimation>();
    a->keyPath = std::move(keyPath);
    a->values = std::move(values);
    a->keyTimes = std::move(keyTimes);
    a->duration = duration;
    return a;
}

std::shared_ptr<PropertyAnimation> PropertyAnimation::rotation(double secondsPerTurn) {
    // One full turn per period, repeated forever. It is kept after it ends and holds its last
    // value.
    auto a = basic("transform.rotation.z", 0.0, 2 * M_PI, secondsPerTurn);
    a->repeatCount = kRepeatForever;
    a->removedOnCompletion = false;
    a->fillMode = FillMode::Forwards;
    return a;
}

double PropertyAnimation::activeDuration() const {
    // A repeat count of zero or less counts as one pass. For example, a duration of 0.3 with
    // autoreverses and two repeats gives 0.3 × 2 × 2 = 1.2.
    double reps = repeatCount <= 0 ? 1 : repeatCount;
    if (std::isinf(reps)) return kRepeatForever;
    return duration * (autoreverses ? 2 : 1) * reps;
}

AnimValue PropertyAnimation::valueAtProgress(double f) const {
    if (values.empty()) return AnimValue();
    if (values.size() == 1) return values.front();
    // The curve bends overall progress before key times are looked up, so easing spans the whole
    // animation rather than each segment. For example, values {0,10,20} without key times give
    // times {0,0.5,1}, and a curved progress of 0.75 mixes 10 and 20 at 0.5, which gives 15.
    f = applyCurve(curve, f);
    size_t n = values.size();
    // Key times, evenly spaced when absent or malformed.
    std::vector<double> times = keyTimes;
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = static_cast<double>(i) / static_cast<double>(n - 1);
    }
    if (f <= times.front()) return values.front();
    if (f >= times.back()) return values.back();
    for (size_t i = 1; i < n; ++i) {
        if (f <= times[i]) {
            double span = times[i] - times[i - 1];
            // A zero-width span jumps straight to the later value.
            double local = span > 0 ? (f - times[i - 1]) / span : 1;
            return AnimValue::mix(values[i - 1], values[i], local);
        }
    }
    return values.back();
}

std::optional<AnimValue> PropertyAnimation::valueAt(double localTime) const {
    // A scrubbed animation ignores time and shows the captured fraction.
    if (scrub) return valueAtProgress(*scrub);
    double t = localTime - beginTime;
    bool back = fillMode == FillMode::Backwards || fillMode == FillMode::Both;
    bool fwd = fillMode == FillMode::Forwards || fillMode == FillMode::Both;
    // Returning nullopt means the animation contributes nothing at this time, outside its fill.
    if (t < 0) return back ? std::optional<AnimValue>(valueAtProgress(0)) : std::nullopt;
    double total = activeDuration();
    if (duration <= 0) return fwd ? std::optional<AnimValue>(valueAtProgress(1)) : std::nullopt;
    if (t >= total) {
        if (!fwd) return std::nullopt;
        return valueAtProgress(autoreverses ? 0 : 1);
    }
    double period = duration * (autoreverses ? 2 : 1);
    double phase = std::fmod(t, period);
    // The reverse half is mirrored. For example, a duration of 1 with autoreverses at t = 1.25 has
    // a period of 2 and phase 1.25, which mirrors to 0.75, giving progress 0.75.
    if (autoreverses && phase > duration) phase = period - phase;
    return valueAtProgress(phase / duration);
}

// Returns how long the value sampled by valueAt stays unchanged from localTime on, and 0 when it
// is changing now. Before the start, the wait is the time left until the start; after the end, or
// with no duration, the value never changes again.
double PropertyAnimation::secondsUntilChange(double localTime) const {
    // A captured animation shows what its fraction says, set by a gesture's code.
    if (scrub) return 0;
    const double t = localTime - beginTime;
    if (t < 0) return -t;
    const double total = activeDuration();
    if (duration <= 0 || t >= total) return INFINITY;
    const double remaining = total - t;
    if (values.size() <= 1) return remaining;
    const double period = duration * (autoreverses ? 2 : 1);
    const double phase = std::fmod(t, period);
    const bool back = autoreverses && phase > duration;
    const double f = (back ? period - phase : phase) / duration;
    const double g = applyCurve(curve, f);
    const size_t n = values.size();
    std::vector<double> times = keyTimes;
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = static_cast<double>(i) / static_cast<double>(n - 1);
    }
    // The stretch of key values the progress is in, in the way it moves, and where it ends
    // (in curve progress; -1 and 2 stand for the ends of the cycle).
    double end;
    // Moving forward, i becomes the first key time above the curved progress g. Equal values on
    // both sides mean a hold, which extends over any following equal values. A hold that reaches
    // the last value lasts to the cycle's end, marked by 2.
    if (!back) {
        if (g < times.front()) {
            end = times.front();
        } else if (g >= times.back()) {
            end = 2;
        } else {
            size_t i = 1;
            while (times[i] <= g) ++i;
            if (!(values[i - 1] == values[i])) return 0;
            while (i + 1 < n && values[i + 1] == values[i]) ++i;
            end = i + 1 == n ? 2 : times[i];
        }
    } else {
        if (g > times.back()) {
            end = times.back();
        } else if (g <= times.front()) {
            end = -1;
        } else {
            // Moving backward mirrors the forward case, with -1 marking the cycle's start.
            size_t i = n - 1;
            while (times[i - 1] >= g) --i;
            if (!(values[i - 1] == values[i])) return 0;
            --i;
            while (i > 0 && values[i - 1] == values[i]) --i;
            end = i == 0 ? -1 : times[i];
        }
    }
    // Back from curve progress to time: the curves rise steadily, so halving finds it.
    double fb = end > 1 ? 1 : end < 0 ? 0 : end;
    // The curve is inverted by bisection. Forward takes hi, the first fraction that reaches end,
    // and backward takes lo.
    if (end >= 0 && end <= 1 && curve != AnimationCurve::Linear) {
        double lo = 0, hi = 1;
        for (int k = 0; k < 40; ++k) {
            const double mid = (lo + hi) / 2;
            (applyCurve(curve, mid) < end ? lo : hi) = mid;
        }
        fb = back ? lo : hi;
    }
    // For example, linear timing, a duration of 2, values {0,0,5} at times {0,0.5,1} and t = 0.4
    // give f = 0.2. The hold ends at 0.5, so the result is (0.5 − 0.2) × 2 = 0.6 seconds, capped
    // by the 1.6 seconds remaining.
    const double seconds = (back ? f - fb : fb - f) * duration;
    return std::min(std::max(seconds, 0.0), remaining);
}

// ---------------------------------------------------------------- transactions

namespace {

// One per animation block. finished is shared with each of the block's animations and cleared when
// any of them stops unfinished. held marks a group kept by a capture, and fired makes sure the
// completion runs once.
struct Group {
    std::function<void(bool)> completion;
    std::shared_ptr<bool> finished = std::make_shared<bool>(true);
    bool held = false;
    bool fired = false;
};

void fire(const std::shared_ptr<Group>& g, bool finishedOverride) {
    if (g->fired) return;
    g->fired = true;
    // The completion gets true only when no animation was stopped unfinished and the caller passes
    // true.
    bool finished = *g->finished && finishedOverride;
    if (g->completion) {
        // The completion is moved out, so the group no longer holds it or its captures after it
        // runs.
        auto c = std::move(g->completion);
        c(finished);
    }
}

struct Record {
    // The weak pointer checks that the view is still alive, and the raw pointer identifies the
    // view when deduplicating. from is the value before the first change inside the transaction.
    std::weak_ptr<Responder> view;
    View* raw;
    std::string keyPath;
    AnimValue from;
};

struct Segment {
    std::weak_ptr<Responder> view;
    View* raw;
    std::string keyPath;
    AnimValue from, to;
    // start and length are fractions of the keyframe block's duration, from 0 to 1.
    double start, length;
};

// Lives on the caller's stack. Its address is in stack() only while its block runs.
struct Transaction {
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::shared_ptr<Group> group;
    std::vector<Record> records;
    bool keyframes = false;
    std::vector<Segment> segments;  // keyframe transactions
};

std::vector<Transaction*>& stack() {
    static std::vector<Transaction*> s;
    return s;
}
// gEnabled is the global switch. gDisabledDepth counts nested performWithoutAnimation calls, and
// gSerial feeds nextSerial.
bool gEnabled = true;
int gDisabledDepth = 0;
uint64_t gSerial = 0;

}  // namespace

// Holds the animations weakly, so a capture does not keep views or animations alive.
struct AnimationCapture::Impl {
    double fraction = 0;
    std::vector<std::shared_ptr<Group>> groups;
    struct Item {
        std::weak_ptr<Responder> view;
        std::string key;
        std::weak_ptr<PropertyAnimation> animation;
    };
    std::vector<Item> items;
};

namespace {
// Non-null only inside AnimationCapture::capture.
AnimationCapture::Impl* gCapture = nullptr;
}

void PropertyAnimation::stop(bool finished) {
    if (stopped_) return;
    stopped_ = true;
    // Clearing the shared flag at once means the group's completion reports false however the main
    // queue orders the callbacks.
    if (!finished && groupFinished_) *groupFinished_ = false;
    if (!onStop) return;
    auto cb = onStop;
    // onStop is copied and posted, so it runs after the current work rather than inside the stop.
    fnd::RunLoop::main().post([cb, finished] { cb(finished); });
}

uint64_t AnimationSystem::nextSerial() { return ++gSerial; }
void AnimationSystem::markCaptured(PropertyAnimation& a) { a.captured_ = true; }
void AnimationSystem::setGroupFlag(PropertyAnimation& a, std::shared_ptr<bool> f) { a.groupFinished_ = std::move(f); }
void AnimationSystem::setStopped(PropertyAnimation& a, bool stopped) { a.stopped_ = stopped; }
bool AnimationSystem::isStopped(const PropertyAnimation& a) { return a.stopped_; }

void AnimationSystem::record(View& view, const char* keyPath) {
    auto& st = stack();
    // Nothing is recorded when there is no open block, animations are off, or the innermost
    // performWithoutAnimation is active.
    if (st.empty() || gDisabledDepth > 0 || !gEnabled) return;
    Transaction& t = *st.back();
    auto weak = view.weak_from_this();
    // A view not owned by a shared_ptr cannot be tracked, so its changes are not animated.
    if (weak.expired()) return;
    for (auto& r : t.records)
        if (r.raw == &view && r.keyPath == keyPath) return;
    auto from = view.modelValue(keyPath);
    // A key without a model value is not animatable and is skipped.
    if (!from) return;
    t.records.push_back({weak, &view, keyPath, *from});
}

void AnimationSystem::scheduleEnd(View& view, const std::string& key, const std::shared_ptr<PropertyAnimation>& a) {
    // Captured and endlessly repeating animations are never ended by a timer.
    if (a->captured_) return;
    double total = a->activeDuration();
    if (std::isinf(total)) return;
    // The end comes after any wait until beginTime plus the active duration. For example, a start
    // 0.5 s ahead and a total of 0.3 give 0.8 s.
    double delay = std::max(0.0, a->beginTime - view.localTimeNow()) + total;
    std::weak_ptr<Responder> wv = view.weak_from_this();
    std::weak_ptr<PropertyAnimation> wa = a;
    auto end = [wv, key, wa] {
        auto anim = wa.lock();
        if (!anim || anim->stopped_) return;
        if (auto v = std::dynamic_pointer_cast<View>(wv.lock())) {
            if (v->animationForKey(key) == anim && anim->removedOnCompletion) {
                anim->stopped_ = true;  // it ends; it is not removed early
                v->removeAnimation(key);
                // stopped_ is cleared again so the stop(true) below is not skipped by its own
                // once-only check.
                anim->stopped_ = false;
            }
        }
        anim->stop(true);
    };
    if (wv.expired()) return;
    fnd::after(delay, end);
}

void AnimationSystem::reset() {
    stack().clear();
    gEnabled = true;
    gDisabledDepth = 0;
    gCapture = nullptr;
}

namespace {

void addBlockAnimation(View& v, const std::string& keyPath, std::shared_ptr<PropertyAnimation> a,
                       const std::shared_ptr<Group>& group) {
    // Replacement (a stop with finished = false) marks the group unfinished at once, so
    // the group's completion sees it whatever the order of the main queue.
    AnimationSystem::setGroupFlag(*a, group->finished);
    if (gCapture) {
        a->scrub = gCapture->fraction;
        AnimationSystem::markCaptured(*a);
    }
    // Block animations of the same property share a key, so a newer block replaces an older one.
    std::string key = "ui.block." + keyPath;
    v.addAnimation(a, key);
    auto added = v.animationForKey(key);
    // The item stores the animation actually held under the key, weakly.
    if (added && gCapture) gCapture->items.push_back({v.weak_from_this(), key, added});
}

void scheduleGroup(const std::shared_ptr<Group>& g, double seconds) {
    // A captured group is held until release() instead of being timed.
    if (gCapture) {
        g->held = true;
        gCapture->groups.push_back(g);
        return;
    }
    // Even with no duration, the completion is posted rather than called, so it never runs inside
    // animate.
    if (seconds <= 0) fnd::RunLoop::main().post([g] { fire(g, true); });
    else fnd::after(seconds, [g] { fire(g, true); });
}

void commit(Transaction& t) {
    for (auto& r : t.records) {
        auto v = std::dynamic_pointer_cast<View>(r.view.lock());
        if (!v) continue;
        auto to = v->modelValue(r.keyPath);
        // Properties that end where they started get no animation.
        if (!to || *to == r.from) continue;
        auto a = PropertyAnimation::basic(r.keyPath, r.from, *to, t.duration);
        a->curve = t.curve;
        // Filling both ways shows from during the delay and to after the end.
        a->fillMode = FillMode::Both;
        a->beginTime = v->localTimeNow() + t.delay;
        addBlockAnimation(*v, r.keyPath, a, t.group);
    }
}

}  // namespace

void animate(double duration, const AnimationOptions& options, const std::function<void()>& animations,
             std::function<void(bool)> completion) {
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    // With no duration and no delay, the changes apply at once, and the completion is still
    // posted, with finished true.
    if (duration <= 0 && options.delay <= 0) {
        if (animations) performWithoutAnimation(animations);
        scheduleGroup(group, 0);
        return;
    }
    Transaction t;
    t.duration = duration;
    t.delay = options.delay;
    t.curve = options.curve;
    t.group = group;
    stack().push_back(&t);
    if (animations) animations();
    // Popped before commit, so a block nested inside this one has already committed its own
    // changes separately.
    stack().pop_back();
    commit(t);
    scheduleGroup(group, options.delay + duration);
}

void animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion) {
    animate(duration, AnimationOptions{}, animations, std::move(completion));
}

void animateSpring(double duration, double delay, double, double, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    // Runs as an ease-out animate with the given delay.
    AnimationOptions o;
    o.delay = delay;
    o.curve = AnimationCurve::EaseOut;
    animate(duration, o, animations, std::move(completion));
}

void animateKeyframes(double duration, double delay, const std::function<void()>& animations,
                      std::function<void(bool)> completion) {
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    Transaction t;
    t.duration = duration;
    t.delay = delay;
    t.curve = AnimationCurve::Linear;
    t.group = group;
    t.keyframes = true;
    stack().push_back(&t);
    if (animations) animations();
    stack().pop_back();
    // Changes made outside addKeyframe span the whole duration.
    for (auto& r : t.records) {
        auto v = std::dynamic_pointer_cast<View>(r.view.lock());
        if (!v) continue;
        if (auto to = v->modelValue(r.keyPath)) t.segments.push_back({r.view, r.raw, r.keyPath, r.from, *to, 0, 1});
    }
    // One keyframe animation per view and property.
    std::map<std::pair<View*, std::string>, std::vector<Segment>> byProp;
    // The order of first appearance is kept, so animations are added in recording order and not in
    // the map's pointer order.
    std::vector<std::pair<View*, std::string>> order;
    for (auto& s : t.segments) {
        auto k = std::make_pair(s.raw, s.keyPath);
        if (!byProp.count(k)) order.push_back(k);
        byProp[k].push_back(s);
    }
    for (auto& k : order) {
        auto& segs = byProp[k];
        // The stable sort keeps segments with the same start in recording order.
        std::stable_sort(segs.begin(), segs.end(), [](auto& a, auto& b) { return a.start < b.start; });
        auto v = std::dynamic_pointer_cast<View>(segs.front().view.lock());
        // With no duration, no animation is added, but the group is still scheduled below.
        if (!v || duration <= 0) continue;
        // Gaps hold the previous value, ends are clipped to 1, and the last value holds until 1.
        // For example, from 0 with one segment at 0.25 for 0.5 to 10 gives times {0,0.25,0.75,1}
        // and values {0,0,10,10}.
        std::vector<AnimValue> values{segs.front().from};
        std::vector<double> times{0};
        for (auto& s : segs) {
            if (s.start > times.back()) {
                times.push_back(s.start);
                values.push_back(values.back());
            }
            times.push_back(std::min(1.0, s.start + s.length));
            values.push_back(s.to);
        }
        if (times.back() < 1) {
            times.push_back(1);
            values.push_back(values.back());
        }
        auto a = PropertyAnimation::keyframes(k.second, values, times, duration);
        a->fillMode = FillMode::Both;
        a->beginTime = v->localTimeNow() + delay;
        addBlockAnimation(*v, k.second, a, group);
    }
    scheduleGroup(group, delay + duration);
}

void addKeyframe(double relativeStart, double relativeDuration, const std::function<void()>& block) {
    auto& st = stack();
    // Outside a keyframe block, the changes run directly and belong to whatever block is open.
    if (st.empty() || !st.back()->keyframes) {
        if (block) block();
        return;
    }
    Transaction* parent = st.back();
    Transaction t;
    t.duration = parent->duration;
    // Its own transaction records each property's value from just before this keyframe, and its
    // segments then go to the parent.
    st.push_back(&t);
    if (block) block();
    st.pop_back();
    for (auto& r : t.records) {
        auto v = std::dynamic_pointer_cast<View>(r.view.lock());
        if (!v) continue;
        // The segment starts from the value the property had before this keyframe.
        if (auto to = v->modelValue(r.keyPath))
            parent->segments.push_back({r.view, r.raw, r.keyPath, r.from, *to, relativeStart, relativeDuration});
    }
}

void performWithoutAnimation(const std::function<void()>& block) {
    // A depth counter rather than a flag, so nested calls restore correctly.
    ++gDisabledDepth;
    if (block) block();
    --gDisabledDepth;
}

void setAnimationsEnabled(bool enabled) { gEnabled = enabled; }
bool areAnimationsEnabled() { return gEnabled; }

void transitionWithView(const std::shared_ptr<View>& view, double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion) {
    AnimationOptions o;
    o.curve = AnimationCurve::Linear;
    // A picture of the old content lies over the new one and fades out over the duration, so
    // halfway both show at half strength.
    std::shared_ptr<ImageView> old;
    // Snapshots only a view with a visible size while animations are on. Otherwise the changes
    // apply at once, and the completion still waits the duration.
    if (view && duration > 0 && areAnimationsEnabled() && view->bounds().width() > 0 && view->bounds().height() > 0) {
        old = std::make_shared<ImageView>(gfx::snapshotImage(*view));
        old->setUserInteractionEnabled(false);
    }
    performWithoutAnimation(animations);
    if (!old) {
        animate(duration, o, nullptr, std::move(completion));
        return;
    }
    // The overlay is added without animation, so its insertion is not recorded.
    performWithoutAnimation([&] {
        old->setFrame(view->bounds());
        view->addSubview(old);
    });
    // The overlay is removed before the caller's completion runs.
    animate(duration, o, [&] { old->setAlpha(0); }, [old, completion = std::move(completion)](bool finished) {
        old->removeFromSuperview();
        if (completion) completion(finished);
    });
}

// ---------------------------------------------------------------- capture

AnimationCapture::AnimationCapture() : impl_(std::make_shared<Impl>()) {}

AnimationCapture::~AnimationCapture() {
    // Clears the global only if this capture is still the active one.
    if (gCapture == impl_.get()) gCapture = nullptr;
}

void AnimationCapture::capture(const std::function<void()>& block) {
    auto prev = gCapture;
    // The previous capture is restored afterwards, so captures can nest. The fraction is copied
    // first, so new animations start at the current fraction.
    gCapture = impl_.get();
    impl_->fraction = fraction_;
    if (block) block();
    gCapture = prev;
}

void AnimationCapture::setFraction(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    impl_->fraction = fraction_;
    // Every captured animation still alive follows the new fraction at once.
    for (auto& it : impl_->items)
        if (auto a = it.animation.lock()) a->scrub = fraction_;
}

void AnimationCapture::release() {
    // The list is moved out first, so the removals below cannot touch it while it is walked.
    auto items = std::move(impl_->items);
    impl_->items.clear();
    for (auto& it : items) {
        auto a = it.animation.lock();
        auto v = std::dynamic_pointer_cast<View>(it.view.lock());
        if (!a || !v) continue;
        if (v->animationForKey(it.key) == a) {
            // An animation is removed only if it is still the view's animation under that key.
            // With stopped set, a later stop call on it does nothing, so neither onStop nor the
            // group's flag changes.
            AnimationSystem::setStopped(*a, true);
            v->removeAnimation(it.key);
        }
    }
    auto groups = std::move(impl_->groups);
    impl_->groups.clear();
    for (auto& g : groups) {
        g->held = false;
        // The held groups complete through the main loop and report false if any of their
        // animations was stopped unfinished.
        fnd::RunLoop::main().post([g] { fire(g, true); });
    }
}

bool AnimationCapture::isEmpty() const { return impl_->items.empty() && impl_->groups.empty(); }

}  // namespace ui
