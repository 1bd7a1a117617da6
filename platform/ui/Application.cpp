/*
 * Runs the shared application object: launch, lifecycle state changes, window order and the key
 * window, URL checks, event hooks, idle-timer observers and touch routing. Each lifecycle step
 * calls the delegate first and then posts the matching notification. A touch flows through
 * sendTouch, which hit-tests the visible windows from front to back and builds a Touch with its
 * gesture recognisers fixed at Began. deliverTouches then hands each phase to those recognisers
 * before the view. GestureArena::settle runs after each touch so the recognisers' contests are
 * resolved before the next event.
 */
#include "ui/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/GestureArena.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace ui {

// Touches still down, keyed by caller id, plus the last ended touch used for tap counting;
// lastEndTime starts far in the past so the first touch never counts as a repeat.
struct Application::TouchState {
    std::map<uint64_t, TouchPtr> active;
    double lastEndTime = -1e9;
    gfx::Point lastEndPoint;
    int lastTapCount = 0;
};

namespace {
// Schemes canOpenURL accepts; resetForTesting restores this set.
std::set<std::string> defaultSchemes() { return {"http", "https", "tel", "telprompt", "mailto", "sms", "itms-apps", "app-settings"}; }

std::string schemeOf(const std::string& url) {
    auto p = url.find(':');
    if (p == std::string::npos || p == 0) return "";
    std::string s = url.substr(0, p);
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
}  // namespace

Application::Application() : schemes_(defaultSchemes()), touches_(std::make_shared<TouchState>()) {}

std::shared_ptr<Application> Application::sharedPtr() {
    // Lives until the process ends (the last link of every responder chain).
    static std::shared_ptr<Application> app(new Application());
    return app;
}

Application& Application::shared() { return *sharedPtr(); }

// Returns the delegate's answer, or true without a delegate; the launch notification and
// becomeActive follow either way.
bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const fnd::Json& options) {
    delegate_ = std::move(delegate);
    bool ok = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
    fnd::NotificationCenter::defaultCenter().post(kApplicationDidFinishLaunchingNotification);
    becomeActive();
    return ok;
}

// Only live, visible windows, ordered back to front: by level, then by the stamp set when each was
// last shown, so a later shown window sits in front within its level. Callers walk the result in
// reverse to find the frontmost.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock(); s && !s->isHidden()) out.push_back(s);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
        return a->orderStamp_ < b->orderStamp_;
    });
    return out;
}

void Application::windowBecameVisible(Window* w) {
    // Dropping any old entry first keeps each window listed once, and showing it again moves it to
    // the front with a fresh stamp.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& x) { return x.expired() || x.lock().get() == w; }),
                   windows_.end());
    w->orderStamp_ = ++orderCounter_;
    windows_.push_back(std::static_pointer_cast<Window>(w->shared_from_this()));
}

void Application::windowBecameHidden(Window* w) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& x) { return x.expired() || x.lock().get() == w; }),
                   windows_.end());
    // The hidden window is already erased above, so windows() cannot hand the key back to it; if
    // no window at Normal level or below remains, there is no key window.
    if (keyWindow_.lock().get() == w) {
        w->resignKeyWindow();
        keyWindow_.reset();
        // The frontmost normal window takes over.
        auto ws = windows();
        for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
            if ((*it)->windowLevel() <= WindowLevel::Normal) {
                makeKey(it->get());
                break;
            }
        }
    }
}

void Application::makeKey(Window* w) {
    auto old = keyWindow_.lock();
    // Already key is a no-op; otherwise the old window resigns before the new one becomes key.
    if (old.get() == w) return;
    if (old) old->resignKeyWindow();
    keyWindow_ = std::static_pointer_cast<Window>(w->shared_from_this());
    w->becomeKeyWindow();
}

void Application::openURL(const std::string& url, const fnd::Json&, std::function<void(bool)> completion) {
    // Every request is recorded, even one that cannot be opened; the completion always runs later
    // on the main run loop, never inside this call.
    openedURLs_.push_back(url);
    bool ok = canOpenURL(url);
    if (completion) fnd::RunLoop::main().post([completion, ok] { completion(ok); });
}

bool Application::canOpenURL(const std::string& url) const {
    // The settings URL is accepted whatever its scheme.
    if (url == kOpenSettingsURLString) return true;
    std::string s = schemeOf(url);
    return !s.empty() && schemes_.count(s) != 0;
}

bool Application::deliverURL(const std::string& url, const fnd::Json& options) {
    // An installed handler takes precedence over the delegate; with neither, the URL is refused.
    if (auto handler = openURLHandler_) return handler(url, options);
    return delegate_ ? delegate_->openURL(*this, url, options) : false;
}

void Application::resignActive() {
    // Only Active can resign, so repeated calls send one delegate call and one notification.
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willResignActive(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // Leaving Active goes through Inactive first, so an active app gets willResignActive before
    // didEnterBackground.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    // Only a backgrounded app moves to Inactive here; from Inactive or Active nothing happens.
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // From Background this passes through willEnterForeground first; from Inactive that call
    // returns at once and only didBecomeActive follows.
    enterForeground();
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::terminate(int status) {
    // Set before the delegate call so a later finishRun does not send willTerminate again; a
    // terminate hook replaces exiting the program.
    willTerminateSent_ = true;
    if (delegate_) delegate_->willTerminate(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
    if (terminateHook_) terminateHook_(status);
    else fnd::exitProgram(status);
}

void Application::finishRun() {
    // Sends willTerminate to the delegate at most once and posts no notification, unlike
    // terminate.
    if (willTerminateSent_) return;
    willTerminateSent_ = true;
    if (delegate_) delegate_->willTerminate(*this);
}

uint64_t Application::addEventHook(std::function<void(const Event&)> hook) {
    // Ids only grow, and resetForTesting does not rewind the counter, so a removed hook's id is
    // never handed out again.
    uint64_t id = nextHookId_++;
    eventHooks_.emplace_back(id, std::move(hook));
    return id;
}

void Application::removeEventHook(uint64_t id) {
    eventHooks_.erase(std::remove_if(eventHooks_.begin(), eventHooks_.end(), [&](auto& h) { return h.first == id; }),
                      eventHooks_.end());
}

bool Application::hasEventHook(uint64_t id) const {
    return std::any_of(eventHooks_.begin(), eventHooks_.end(), [&](auto& h) { return h.first == id; });
}

double Application::statusBarHeight() const { return Screen::main().profile().statusBarHeight; }

void Application::setIdleTimerDisabled(bool disabled) {
    idleTimerDisabled_ = disabled;
    // Walking a copy lets observers add or remove observers during the loop; one removed by an
    // earlier observer is skipped, and one added during the loop is not called this time.
    auto observers = idleTimerObservers_;
    for (const auto& [id, observer] : observers) {
        const bool stillThere = std::any_of(idleTimerObservers_.begin(), idleTimerObservers_.end(),
                                            [id = id](const auto& o) { return o.first == id; });
        if (stillThere) observer(disabled);
    }
}

uint64_t Application::addIdleTimerObserver(std::function<void(bool)> observer) {
    const uint64_t id = nextIdleObserverId_++;
    idleTimerObservers_.emplace_back(id, std::move(observer));
    return id;
}

void Application::removeIdleTimerObserver(uint64_t id) {
    std::erase_if(idleTimerObservers_, [id](const auto& o) { return o.first == id; });
}

void Application::userDidTakeScreenshot() {
    fnd::NotificationCenter::defaultCenter().postOnMain(kApplicationUserDidTakeScreenshotNotification);
}

void Application::simulateMemoryWarning() {
    fnd::NotificationCenter::defaultCenter().postOnMain(kApplicationDidReceiveMemoryWarningNotification);
}

void Application::resetForTesting() {
    statusBarOrientation_ = 1;
    // Touches still down end as cancelled, as when the screen is taken away mid-gesture:
    // their recognisers reset and let go of the touches and views they hold, which would
    // otherwise keep the old windows alive through them.
    if (touches_) {
        std::vector<TouchPtr> down;
        for (auto& [id, t] : touches_->active) down.push_back(t);
        for (auto& t : down) {
            t->phase = TouchPhase::Cancelled;
            deliverTouches({t}, TouchPhase::Cancelled);
        }
        touches_->active.clear();
        GestureArena::settle();
    }
    delegate_.reset();
    for (auto& w : windows_)
        if (auto s = w.lock()) s->View::setHidden(true);
    windows_.clear();
    keyWindow_.reset();
    badge_ = 0;
    openedURLs_.clear();
    openURLHandler_ = nullptr;
    schemes_ = defaultSchemes();
    idleTimerDisabled_ = false;
    idleTimerObservers_.clear();
    registeredForRemote_ = false;
    state_ = ApplicationState::Inactive;
    terminateHook_ = nullptr;
    willTerminateSent_ = false;
    eventHooks_.clear();
    // A fresh state also forgets the last tap, so the next touch counts as a first tap.
    touches_ = std::make_shared<TouchState>();
}

// ---------------------------------------------------------------- touches

namespace {
// Collects enabled recognisers from the hit view up through its ancestors, skipping any whose
// delegate refuses the touch; the hit view's own recognisers come first.
std::vector<std::shared_ptr<GestureRecognizer>> recognizersFor(const std::shared_ptr<View>& hit, const Touch& touch) {
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    for (auto v = hit; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, touch)) continue;
            out.push_back(r);
        }
    }
    // Taps that need more taps decide first, so a double tap can win over the single tap
    // that the same touch would otherwise complete.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        auto ta = dynamic_cast<TapGestureRecognizer*>(a.get());
        auto tb = dynamic_cast<TapGestureRecognizer*>(b.get());
        // Non-tap recognisers rank as one tap; a stable sort keeps view order among equal counts,
        // e.g. a double tap (2) on a parent goes before a single tap (1) on the hit view.
        int na = ta ? ta->numberOfTapsRequired() : 1, nb = tb ? tb->numberOfTapsRequired() : 1;
        return na > nb;
    });
    return out;
}
}  // namespace

void Application::sendTouch(uint64_t touchId, TouchPhase phase, double screenX, double screenY, double timestamp) {
    fnd::assertMainThread("Application::sendTouch");
    auto state = touches_;
    // A negative timestamp means "now" on the monotonic clock.
    double now = timestamp >= 0 ? timestamp : fnd::Clock::monotonic();
    gfx::Point sp{screenX, screenY};
    TouchPtr touch;
    if (phase == TouchPhase::Began) {
        // A Began for an id already down is ignored, as is one that hits no window; later phases
        // for that id then find no touch and return.
        if (state->active.count(touchId)) return;
        auto ws = windows();
        // Layout runs before events, as on the phone: a touch hits what the screen shows.
        for (auto& w : ws) w->layoutIfNeeded();
        std::shared_ptr<Window> win;
        std::shared_ptr<View> hit;
        Event probe;
        probe.timestamp = now;
        // Frontmost window first; the first non-null hitTest wins.
        for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
            gfx::Point p = (*it)->convertPointFromScreen(sp);
            if (auto h = (*it)->hitTest(p, &probe)) {
                win = *it;
                hit = h;
                break;
            }
        }
        if (!hit) return;
        touch = std::make_shared<Touch>();
        static uint64_t serials = 0;
        touch->identifier = touchId;
        touch->serial = ++serials;
        touch->phase = TouchPhase::Began;
        touch->timestamp = now;
        touch->windowLocation = touch->previousWindowLocation = win->convertPointFromScreen(sp);
        // A repeat is a touch begun within the tap interval and 45 points of the last ended touch,
        // e.g. ended at (100,100) with tapCount 1, a touch at (120,130) is about 36 away and gets
        // tapCount 2.
        bool repeat = now - state->lastEndTime <= TapGestureRecognizer::kMaxTapInterval &&
                      std::hypot(sp.x - state->lastEndPoint.x, sp.y - state->lastEndPoint.y) <= 45;
        touch->tapCount = repeat ? state->lastTapCount + 1 : 1;
        touch->view = hit;
        touch->window = win;
        // Recognisers are fixed here; ones added to the views later never see this touch.
        for (auto& r : recognizersFor(hit, *touch)) touch->gestureRecognizers.push_back(r);
        // A view with multiple touch off hears only the first of the touches on it at a
        // time; its recognisers still see them all (a pinch needs both fingers).
        if (!hit->isMultipleTouchEnabled())
            for (auto& [id, other] : state->active)
                if (other->view == hit) {
                    touch->viewCancelled = true;
                    break;
                }
        state->active[touchId] = touch;
    } else {
        auto it = state->active.find(touchId);
        if (it == state->active.end()) return;
        touch = it->second;
        touch->phase = phase;
        touch->timestamp = now;
        touch->previousWindowLocation = touch->windowLocation;
        // If the window is gone the location stays put, so previous and current locations become
        // equal.
        if (auto w = touch->window.lock()) touch->windowLocation = w->convertPointFromScreen(sp);
    }
    Event event;
    event.timestamp = now;
    // The changed touch is still in the list for Ended and Cancelled, since it is erased only
    // after delivery.
    for (auto& [id, t] : state->active) event.allTouches.push_back(t);
    // Hooks see every event before any recogniser or view does; the copy lets a hook add or remove
    // hooks.
    auto hooks = eventHooks_;
    for (auto& h : hooks) h.second(event);
    deliverTouches({touch}, phase);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        state->active.erase(touchId);
        // Only an ended touch feeds tap counting; a cancelled one leaves the last tap as it was.
        if (phase == TouchPhase::Ended) {
            state->lastEndTime = now;
            state->lastEndPoint = sp;
            state->lastTapCount = touch->tapCount;
        }
    }
    GestureArena::settle();
}

void Application::deliverTouches(const std::vector<std::shared_ptr<Touch>>& changed, TouchPhase phase) {
    // Each changed touch gets its own event and a set holding just that touch.
    for (auto& touch : changed) {
        Event event;
        event.timestamp = touch->timestamp;
        for (auto& [id, t] : touches_->active) event.allTouches.push_back(t);
        TouchSet set{touch};
        auto recs = touch->gestureRecognizers;
        // Recognisers get every phase, including touches the view does not hear and touches whose
        // view is gone.
        for (auto& w : recs)
            if (auto r = w.lock()) r->deliver(phase, set, event);
        if (touch->viewCancelled || !touch->view) continue;
        auto view = touch->view;
        switch (phase) {
        case TouchPhase::Began: view->touchesBegan(set, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: view->touchesMoved(set, event); break;
        case TouchPhase::Ended:
            // The arena may hold back touchesEnded on the view; GestureArena::deferEnd then keeps
            // the touch and event until it decides.
            if (GestureArena::shouldDeferEnd(*touch)) GestureArena::deferEnd(touch, event);
            else view->touchesEnded(set, event);
            break;
        case TouchPhase::Cancelled: view->touchesCancelled(set, event); break;
        }
    }
}

}  // namespace ui
