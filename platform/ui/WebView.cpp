/*
 * Drives a web view either through a browser engine, when a factory is set, or through a scripted
 * simulation, with both paths reporting to the same navigation delegate, observers and records.
 * With an engine, loads go to the engine, and its events come back through EngineEvents, which
 * updates the view's address, title, progress and the navigation in flight; syncEngine sends
 * scripts, message handlers and the user agent before each load or allowed navigation. Without
 * one, load asks the delegate, and the simulate calls play commit, finish, failure, redirects and
 * links, running user scripts only far enough to record cookie assignments. current_ holds the one
 * navigation in flight, and starting another fails it as cancelled first.
 */
#include "ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "foundation/RunLoop.h"
#include "graphics/Canvas.h"
#include "graphics/TextLayout.h"
#include "net/WebViewUserAgent.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/Touch.h"

namespace ui {

namespace {

// The live web views with an engine (main thread).
std::vector<std::weak_ptr<Responder>>& engineViews() {
    // Weak, so the list keeps no view alive; expired entries are pruned whenever a view registers.
    static std::vector<std::weak_ptr<Responder>> views;
    return views;
}

WebEngineFactory& engineFactory() {
    // Empty until setWebEngineFactory is called; an empty factory means views are built with no
    // engine.
    static WebEngineFactory factory;
    return factory;
}

// Strips spaces at both ends: " a=1 " becomes "a=1", and a string of spaces becomes empty.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The cookie text of every "document.cookie = '...'" assignment in a script.
std::vector<std::string> cookieAssignments(const std::string& source) {
    // For example, document.cookie = 'a=1; path=/' yields "a=1; path=/". A comparison with == is
    // skipped, and so is a value that is not in single or double quotes or has no closing quote.
    std::vector<std::string> out;
    const std::string key = "document.cookie";
    // Each search resumes after the key just found, so every occurrence is visited once, including
    // ones that are rejected.
    for (size_t at = source.find(key); at != std::string::npos; at = source.find(key, at + key.size())) {
        size_t i = at + key.size();
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
        if (i >= source.size() || source[i] != '=' || (i + 1 < source.size() && source[i + 1] == '=')) continue;
        ++i;
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
        if (i >= source.size() || (source[i] != '\'' && source[i] != '"')) continue;
        char quote = source[i];
        size_t end = source.find(quote, i + 1);
        if (end == std::string::npos) continue;
        out.push_back(source.substr(i + 1, end - i - 1));
    }
    return out;
}

}  // namespace

// Views already built keep the engine they got; only views built later use the new factory.
void setWebEngineFactory(WebEngineFactory factory) { engineFactory() = std::move(factory); }
bool hasWebEngineFactory() { return static_cast<bool>(engineFactory()); }

// The engine's events, on the main run loop, to the view that owns this object. The engine
// holds it weakly: once the view is gone its events fall away.
class WebView::EngineEvents : public WebEngineClient {
public:
    explicit EngineEvents(WebView* view) : view_(view) {}
    void engineDecidePolicy(uint64_t decision, const NavigationAction& action) override {
        // Each event first takes a shared owner of the view (see keepView) before touching it.
        auto keep = keepView();
        view_->engineDecide(decision, action);
    }
    void engineRequestsNewWindow(const NavigationAction& action) override {
        auto keep = keepView();
        // A new-window request is asked of the delegate like a navigation. Only on Allow is the UI
        // delegate asked for a view to load the request into; without a UI delegate, or when it
        // returns null, nothing happens.
        view_->decide(action, [this, action] {
            if (auto ui = view_->uiDelegate()) {
                if (auto created = ui->createWebView(*view_, view_->configuration_, action, WindowFeatures{}))
                    created->load(action.request);
            }
        });
    }
    void engineStarted(const std::string& url) override {
        auto keep = keepView();
        WebView& v = *view_;
        // A navigation still in flight fails as cancelled before the new one starts, provisional
        // when it never committed.
        if (v.current_) engineFailed(WebError{net::kErrorDomain, net::ErrorCode::Cancelled, "cancelled"}, !v.current_->committed);
        // Ids come from the same counter as simulated navigations, so they stay unique per view.
        uint64_t id = v.nextNavigation_++;
        net::HttpRequest request;
        request.url = url;
        v.current_ = Current{id, request, false};
        v.started_.push_back(request);
        // The address changes at the provisional start, before commit, and observers hear only of
        // a real change.
        engineURL(url);
        if (auto d = v.navigationDelegate()) d->didStartProvisionalNavigation(v, id);
    }
    void engineCommitted(const std::string& url) override {
        auto keep = keepView();
        WebView& v = *view_;
        engineURL(url);
        // A commit with no navigation in flight, or a second one, still updates the address but
        // sends no second didCommit.
        if (!v.current_ || v.current_->committed) return;
        v.current_->committed = true;
        if (auto d = v.navigationDelegate()) d->didCommitNavigation(v, v.current_->id);
    }
    void engineFinished() override {
        auto keep = keepView();
        WebView& v = *view_;
        // Cleared even with nothing in flight, so settleAll can see the view idle.
        v.awaitingEngine_ = false;
        if (!v.current_) return;
        uint64_t id = v.current_->id;
        v.current_.reset();
        if (auto d = v.navigationDelegate()) d->didFinishNavigation(v, id);
    }
    void engineFailed(const WebError& error, bool provisional) override {
        auto keep = keepView();
        WebView& v = *view_;
        // A failure with no navigation in flight (an address refused before it started)
        // is still the load's failure, reported as provisional.
        v.awaitingEngine_ = false;
        uint64_t id = 0;
        if (v.current_) {
            id = v.current_->id;
            // The recorded commit state overrides the engine's flag: before commit the failure is
            // provisional, after it is not. With nothing in flight the id reported is 0.
            provisional = !v.current_->committed;
            v.current_.reset();
        }
        if (auto d = v.navigationDelegate()) {
            if (provisional) d->didFailProvisionalNavigation(v, id, error);
            else d->didFailNavigation(v, id, error);
        }
    }
    void engineProgress(double progress) override {
        auto keep = keepView();
        // Progress is clamped to 0...1, and setProgress notifies only on change.
        view_->setProgress(std::clamp(progress, 0.0, 1.0));
    }
    void engineTitle(const std::string& title) override {
        auto keep = keepView();
        if (title == view_->title_) return;
        view_->title_ = title;
        view_->notify(kTitleKey);
    }
    void engineURL(const std::string& url) override {
        auto keep = keepView();
        // An empty address is ignored, keeping the last one known.
        if (url.empty() || url == view_->url_) return;
        view_->url_ = url;
        view_->notify(kURLKey);
    }
    void engineLoading(bool loading) override {
        auto keep = keepView();
        view_->setLoading(loading);
    }
    void engineBackForward(bool canGoBack, bool canGoForward) override {
        auto keep = keepView();
        view_->canGoBack_ = canGoBack;
        view_->canGoForward_ = canGoForward;
    }
    void engineScriptMessage(const std::string& name, const fnd::Json& body, bool mainFrame,
                             const std::string& frameUrl) override {
        auto keep = keepView();
        // The sender's own address, not the view's: the view may show another page by now.
        view_->configuration_.userContentController->deliver(ScriptMessage{name, body, FrameInfo{mainFrame, frameUrl}});
    }
    void engineFrame(std::shared_ptr<const gfx::Image> frame) override {
        auto keep = keepView();
        // The newest rendered page replaces the old image and is drawn at the next display.
        view_->pageImage_ = std::move(frame);
        view_->setNeedsDisplay();
    }

private:
    // A delegate called from here may drop the last other owner of the view.
    std::shared_ptr<Responder> keepView() { return view_->shared_from_this(); }
    // A plain pointer: the view owns this object through engineEvents_.
    WebView* view_;
};

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (auto& [name, handler] : handlers_) names.push_back(name);
    return names;
}

void UserContentController::addScriptMessageHandler(const std::string& name, MessageHandler handler) {
    // The same name replaces the earlier handler; an engine hears of the change only at the next
    // syncEngine.
    handlers_[name] = std::move(handler);
}

bool UserContentController::deliver(const ScriptMessage& message) {
    auto it = handlers_.find(message.name);
    // False for an unknown name or an empty handler; simulateScriptMessage returns this result.
    if (it == handlers_.end() || !it->second) return false;
    auto handler = it->second;  // the handler may remove itself
    handler(message);
    return true;
}

WebView::WebView(gfx::Rect frame, WebViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)) {
    // Every view ends up with a content controller, so the code below uses it without checks.
    if (!configuration_.userContentController)
        configuration_.userContentController = std::make_shared<UserContentController>();
    setBackgroundColor(gfx::Color::white());
    // The scroll view tracks the bounds, with its content the same size, so it only bounces.
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setAlwaysBounceVertical(true);
    addSubview(scrollView_);
    // With no factory, or a factory that returns null, the view runs on the simulated path.
    if (auto& factory = engineFactory()) {
        engine_ = factory();
        if (engine_) {
            // The view keeps the only strong reference to the event object it hands the engine.
            engineEvents_ = std::make_shared<EngineEvents>(this);
            engine_->setClient(engineEvents_);
            // The page scrolls itself: touches go to the view, which hands them on.
            scrollView_->setUserInteractionEnabled(false);
        }
    }
}

WebView::~WebView() = default;

void WebView::syncEngine() {
    if (!engine_) return;
    // Registration waits for the first sync rather than the constructor, because weak_from_this is
    // empty until a shared_ptr owns the view.
    if (!registered_) {
        registered_ = true;
        auto& views = engineViews();
        views.erase(std::remove_if(views.begin(), views.end(), [](auto& w) { return w.expired(); }), views.end());
        views.push_back(weak_from_this());
    }
    auto& content = *configuration_.userContentController;
    // Each setting is sent only when it differs from the last one sent, so repeated syncs make no
    // engine calls.
    if (content.userScripts() != sentScripts_) {
        sentScripts_ = content.userScripts();
        engine_->setUserScripts(sentScripts_);
    }
    auto names = content.scriptMessageHandlerNames();
    if (names != sentHandlers_) {
        // Handlers are compared by name: names gone since the last sync are removed from the
        // engine, new ones added.
        for (auto& n : sentHandlers_)
            if (std::find(names.begin(), names.end(), n) == names.end()) engine_->removeScriptMessageHandler(n);
        for (auto& n : names)
            if (std::find(sentHandlers_.begin(), sentHandlers_.end(), n) == sentHandlers_.end())
                engine_->addScriptMessageHandler(n);
        sentHandlers_ = names;
    }
    std::string agent = userAgent();
    if (agent != sentAgent_) {
        sentAgent_ = agent;
        engine_->setUserAgent(agent);
    }
}

void WebView::engineDecide(uint64_t decision, const NavigationAction& action) {
    // A shared flag makes the answer one-shot: a second decision, or one after the view is gone,
    // is ignored.
    auto answered = std::make_shared<bool>(false);
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    auto answer = [this, weak, decision, answered](bool allow) {
        if (*answered || !weak.lock()) return;
        *answered = true;
        // What the delegate set up for the page (its scripts, its agent) goes first.
        if (allow) syncEngine();
        else if (!current_) awaitingEngine_ = false;
        // On a refusal with nothing in flight the load never starts, so the view stops waiting for
        // the engine.
        engine_->answerPolicy(decision, allow);
    };
    auto d = navigationDelegate();
    if (!d) {
        // With no delegate, every navigation is allowed at once.
        answer(true);
        return;
    }
    d->decidePolicyForNavigationAction(*this, action, [answer](NavigationActionPolicy policy) {
        answer(policy == NavigationActionPolicy::Allow);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    if (!engine_) return;
    syncEngine();
    // Set before loading, so settleAll waits until the engine reports a finish or a failure.
    awaitingEngine_ = true;
    engine_->loadHTMLString(html, baseUrl);
}

void WebView::goBack() {
    if (engine_) engine_->goBack();
}

void WebView::goForward() {
    if (engine_) engine_->goForward();
}

void WebView::updateSnapshot(std::function<void(bool ok)> done) {
    if (!engine_) {
        if (done) done(false);
        return;
    }
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    engine_->snapshot([this, weak, done](std::shared_ptr<const gfx::Image> image) {
        // A null image, or a view destroyed meanwhile, leaves the last image in place and reports
        // false.
        bool ok = image && weak.lock();
        if (ok) {
            pageImage_ = std::move(image);
            setNeedsDisplay();
        }
        if (done) done(ok);
    });
}

void WebView::scrollPage(gfx::Point at, double dx, double dy) {
    if (engine_) engine_->scroll(at.x, at.y, dx, dy);
}

void WebView::typeText(const std::string& text) {
    if (engine_) engine_->typeText(text);
}

void WebView::touchesBegan(const TouchSet& touches, const Event& event) {
    // Without an engine, touches go to the plain view handling; with one, only the first touch of
    // the set is followed.
    if (!engine_ || touches.empty()) return View::touchesBegan(touches, event);
    touchStart_ = touchLast_ = touches.front()->locationInView(this);
    touchMoved_ = false;
}

void WebView::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!engine_ || touches.empty()) return View::touchesMoved(touches, event);
    gfx::Point p = touches.front()->locationInView(this);
    // A few points of wobble is still a tap.
    if (!touchMoved_ && std::abs(p.x - touchStart_.x) + std::abs(p.y - touchStart_.y) < 8) return;
    // A move of 8 points or more (x plus y distance) from the start turns the touch into a drag,
    // e.g. 5 across and 2 down (7) is still a tap, 5 and 4 (9) is not; after that every move
    // scrolls.
    touchMoved_ = true;
    // The finger drags the page: content follows it, so the page scrolls the other way.
    engine_->scroll(p.x, p.y, touchLast_.x - p.x, touchLast_.y - p.y);
    // Deltas run from the last point, so a finger going from y=100 to y=90 scrolled by dy=+10.
    touchLast_ = p;
}

void WebView::touchesEnded(const TouchSet& touches, const Event& event) {
    if (!engine_ || touches.empty()) return View::touchesEnded(touches, event);
    // A tap goes to the engine at the start point only if the touch never became a drag.
    if (!touchMoved_) engine_->tap(touchStart_.x, touchStart_.y);
}

std::string WebView::userAgent() const {
    // An empty custom agent falls back to the shared default.
    return customUserAgent_.empty() ? net::HiddenWebView::defaultUserAgent() : customUserAgent_;
}

void WebView::settleAll(double timeout) {
    // Read again at every check, so views created or destroyed while waiting are seen.
    auto live = [] {
        std::vector<std::shared_ptr<WebView>> out;
        for (auto& w : engineViews())
            if (auto v = std::dynamic_pointer_cast<WebView>(w.lock())) out.push_back(v);
        return out;
    };
    auto& loop = fnd::RunLoop::main();
    // The first wait ends when no engine view is awaiting its engine, loading, or holding a
    // navigation in flight, or at the timeout.
    loop.runUntil([&] {
        for (auto& v : live())
            if (v->awaitingEngine_ || v->isLoading() || v->current_) return false;
        return true;
    }, timeout);
    auto views = live();
    // Then every live view takes a fresh snapshot; the count falls as each completes, and the
    // second wait ends at zero or at the timeout. Each wait gets the full timeout, so the whole
    // call may take twice it.
    auto pending = std::make_shared<size_t>(views.size());
    for (auto& v : views) v->updateSnapshot([pending](bool) { --*pending; });
    loop.runUntil([&] { return *pending == 0; }, timeout);
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    scrollView_->setFrame(bounds());
    scrollView_->setContentSize(bounds().size);
    // The engine is resized only when the size changes, with the screen's scale.
    if (engine_ && (bounds().size.width != sentSize_.width || bounds().size.height != sentSize_.height)) {
        sentSize_ = bounds().size;
        engine_->resize(sentSize_.width, sentSize_.height, Screen::main().scale());
    }
}

// ---------------------------------------------------------------- observation

uint64_t WebView::addObserver(const std::string& keyPath, Observer observer) {
    // Each observer is stored with its key path and a per-view id that counts up.
    observers_.push_back({nextObserver_, {keyPath, std::move(observer)}});
    return nextObserver_++;
}

void WebView::removeObserver(uint64_t id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](auto& o) { return o.first == id; }),
                     observers_.end());
}

void WebView::notify(const char* keyPath) {
    // Every change also redraws, since the simulated page shows the address and title.
    setNeedsDisplay();
    // Loops over a copy, so an observer may add or remove observers while being called; one
    // removed during the loop may still be called this once.
    auto list = observers_;
    for (auto& [id, o] : list)
        if (o.first == keyPath && o.second) o.second(*this, keyPath);
}

void WebView::setProgress(double p) {
    // Exact equality: an unchanged value notifies nobody.
    if (p == progress_) return;
    progress_ = p;
    notify(kEstimatedProgressKey);
}

void WebView::setLoading(bool l) {
    if (l == loading_) return;
    loading_ = l;
    notify(kLoadingKey);
}

// ---------------------------------------------------------------- navigation

void WebView::decide(const NavigationAction& action, std::function<void()> allowed) {
    auto d = navigationDelegate();
    if (!d) {
        allowed();
        return;
    }
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    // The decision is one-shot, and `allowed` runs only on Allow and only while the view lives.
    auto decided = std::make_shared<bool>(false);
    d->decidePolicyForNavigationAction(*this, action,
                                       [weak, decided, allowed = std::move(allowed)](NavigationActionPolicy policy) {
                                           if (*decided) return;
                                           *decided = true;
                                           if (policy == NavigationActionPolicy::Allow && weak.lock()) allowed();
                                       });
}

uint64_t WebView::load(const net::HttpRequest& request) {
    std::string ua = userAgent();
    // Every load is recorded with the agent at call time, on either path.
    loads_.push_back({request, ua});
    if (engine_) {
        // The engine asks the delegate when the navigation begins.
        lastRequest_ = request;
        syncEngine();
        awaitingEngine_ = true;
        engine_->load(request);
        return 0;
    }
    // The record's index, not a reference, because loads_ may grow before the decision arrives.
    const size_t record = loads_.size() - 1;
    NavigationAction action;
    action.request = request;
    action.targetFrame = FrameInfo{true, url_};
    action.sourceFrame = FrameInfo{true, url_};
    action.navigationType = NavigationType::Other;
    // The decision may come after this call has returned.
    auto started = std::make_shared<std::pair<bool, uint64_t>>(true, 0);
    // started->first is true only while load runs: a decision made inside the call stores the id
    // for load to return, and one made later leaves the result 0.
    decide(action, [this, request, started, record] {
        // The delegate may have changed the agent while deciding: it goes out with that one.
        loads_[record].userAgent = userAgent();
        uint64_t id = beginNavigation(request);
        if (started->first) started->second = id;
    });
    started->first = false;
    return started->second;
}

void WebView::reload() {
    if (engine_) {
        syncEngine();
        awaitingEngine_ = true;
        engine_->reload();
        return;
    }
    // Without an engine, reload repeats the last request through load, asking the delegate again;
    // if nothing was ever loaded, nothing happens.
    if (lastRequest_) load(*lastRequest_);
}

void WebView::stopLoading() {
    if (engine_) {
        engine_->stop();
        return;
    }
    // Stopping with nothing in flight does nothing; otherwise the navigation fails as cancelled.
    if (!current_) return;
    simulateFail(net::kErrorDomain, net::ErrorCode::Cancelled, "cancelled");
}

uint64_t WebView::beginNavigation(const net::HttpRequest& request) {
    // A navigation in flight fails as cancelled first, so the delegate hears of its end before the
    // next start.
    if (current_) simulateFail(net::kErrorDomain, net::ErrorCode::Cancelled, "cancelled");
    uint64_t id = nextNavigation_++;
    current_ = Current{id, request, false};
    lastRequest_ = request;
    started_.push_back(request);
    // Recorded as a main-frame request with the current agent.
    sent_.push_back({request, userAgent(), true});
    if (url_ != request.url) {
        url_ = request.url;
        notify(kURLKey);
    }
    setLoading(true);
    // Loading goes on and progress starts at 0.1 before the delegate hears of the start.
    setProgress(0.1);
    if (auto d = navigationDelegate()) d->didStartProvisionalNavigation(*this, id);
    return id;
}

void WebView::simulateCommit() {
    if (!current_ || current_->committed) return;
    current_->committed = true;
    // Commit drops the cookies recorded for this address, so the new page starts with none, and
    // then the document-start scripts run.
    cookies_.erase(url_);
    // The title resets at commit; the new page sets its own through simulateTitle.
    if (!title_.empty()) {
        title_.clear();
        notify(kTitleKey);
    }
    inject(url_, true, UserScriptInjectionTime::AtDocumentStart);
    if (auto d = navigationDelegate()) d->didCommitNavigation(*this, current_->id);
}

void WebView::simulateProgress(double progress) { setProgress(std::clamp(progress, 0.0, 1.0)); }

void WebView::simulateTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    notify(kTitleKey);
}

void WebView::simulateFinish() {
    if (!current_) return;
    // An uncommitted navigation is committed first, so the delegate always gets didCommit before
    // didFinish.
    simulateCommit();
    uint64_t id = current_->id;
    // Document-end scripts run while the navigation is still current.
    inject(url_, true, UserScriptInjectionTime::AtDocumentEnd);
    current_.reset();
    setProgress(1.0);
    setLoading(false);
    if (auto d = navigationDelegate()) d->didFinishNavigation(*this, id);
}

void WebView::simulateFail(const std::string& domain, int code, const std::string& message) {
    if (!current_) return;
    // Copied and cleared before the delegate is told, so a delegate that starts a new load from
    // the callback finds nothing in flight.
    Current failed = *current_;
    current_.reset();
    setProgress(1.0);
    setLoading(false);
    WebError error{domain, code, message};
    if (auto d = navigationDelegate()) {
        // The commit state picks the callback: didFailNavigation after commit, the provisional one
        // before.
        if (failed.committed) d->didFailNavigation(*this, failed.id, error);
        else d->didFailProvisionalNavigation(*this, failed.id, error);
    }
}

// A subframe load makes no navigation and tells no delegate. It records a request that is not for
// the main frame, drops that frame's cookies and runs both injection times, skipping
// main-frame-only scripts.
void WebView::simulateSubframeLoad(const std::string& url) {
    net::HttpRequest frameRequest;
    frameRequest.url = url;
    sent_.push_back({frameRequest, userAgent(), false});
    cookies_.erase(url);
    inject(url, false, UserScriptInjectionTime::AtDocumentStart);
    inject(url, false, UserScriptInjectionTime::AtDocumentEnd);
}

void WebView::simulateServerRedirect(const std::string& url) {
    // Only a navigation that has not committed can be redirected.
    if (!current_ || current_->committed) return;
    // The id lets the decision, when it arrives, tell whether this navigation is still the one in
    // flight.
    const uint64_t id = current_->id;
    NavigationAction action;
    action.request = current_->request;
    action.request.url = url;
    action.targetFrame = FrameInfo{true, url_};
    action.sourceFrame = FrameInfo{true, url_};
    action.navigationType = NavigationType::Other;
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    auto decided = std::make_shared<bool>(false);
    auto finish = [this, weak, decided, id, action](NavigationActionPolicy policy) {
        if (*decided || !weak.lock()) return;
        *decided = true;
        // The delegate may have started another navigation meanwhile: this one is over then.
        if (!current_ || current_->id != id) return;
        // A refusal fails the navigation, as a provisional failure since it never committed.
        if (policy != NavigationActionPolicy::Allow) {
            simulateFail(kWebKitErrorDomain, 102, "Frame load interrupted");
            return;
        }
        // An allowed redirect keeps the same navigation id, swaps its request and the address, and
        // records a new main-frame request.
        current_->request = action.request;
        lastRequest_ = action.request;
        sent_.push_back({action.request, userAgent(), true});
        if (url_ != action.request.url) {
            url_ = action.request.url;
            notify(kURLKey);
        }
        if (auto d = navigationDelegate()) d->didReceiveServerRedirectForProvisionalNavigation(*this, id);
    };
    if (auto d = navigationDelegate()) d->decidePolicyForNavigationAction(*this, action, finish);
    else finish(NavigationActionPolicy::Allow);
}

void WebView::simulateLinkActivated(const std::string& url, LinkTarget target) {
    NavigationAction action;
    action.request.url = url;
    action.sourceFrame = FrameInfo{true, url_};
    action.navigationType = NavigationType::LinkActivated;
    // A new-window link leaves targetFrame at its default.
    if (target == LinkTarget::MainFrame) action.targetFrame = FrameInfo{true, url_};
    else if (target == LinkTarget::Subframe) action.targetFrame = FrameInfo{false, url};
    // Once allowed, a main-frame link begins a navigation, a subframe link loads only into a
    // frame, and a new-window link asks the UI delegate for a view to load into.
    decide(action, [this, action, target] {
        switch (target) {
        case LinkTarget::MainFrame: beginNavigation(action.request); break;
        case LinkTarget::Subframe: simulateSubframeLoad(action.request.url); break;
        case LinkTarget::NewWindow:
            if (auto ui = uiDelegate()) {
                if (auto created = ui->createWebView(*this, configuration_, action, WindowFeatures{}))
                    created->load(action.request);
            }
            break;
        }
    });
}

bool WebView::simulateScriptMessage(const std::string& name, const fnd::Json& body) {
    // Always as if from the main frame at the current address.
    return configuration_.userContentController->deliver(ScriptMessage{name, body, FrameInfo{true, url_}});
}

// ---------------------------------------------------------------- scripts

void WebView::inject(const std::string& frameUrl, bool mainFrame, UserScriptInjectionTime time) {
    for (auto& s : configuration_.userContentController->userScripts()) {
        // Scripts run in the controller's order; main-frame-only scripts skip subframes.
        if (s.injectionTime != time || (s.forMainFrameOnly && !mainFrame)) continue;
        injections_.push_back({frameUrl, mainFrame, time, s.source});
        // Running a script here only records its cookie assignments.
        runScriptInFrame(frameUrl, s.source);
    }
}

void WebView::runScriptInFrame(const std::string& frameUrl, const std::string& source) {
    for (auto& assignment : cookieAssignments(source)) {
        // Only the name=value before the first ';' is kept, trimmed: " sid = 42 ; path=/" stores
        // sid as 42. A later assignment to the same name overwrites it.
        std::string pair = assignment.substr(0, assignment.find(';'));
        size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        cookies_[frameUrl][trim(pair.substr(0, eq))] = trim(pair.substr(eq + 1));
    }
}

std::string WebView::documentCookie(const std::string& frameUrl) const {
    // An empty frameUrl means the current address; pairs are joined with "; " in the map's order.
    auto it = cookies_.find(frameUrl.empty() ? url_ : frameUrl);
    if (it == cookies_.end()) return {};
    std::string out;
    for (auto& [k, v] : it->second) {
        if (!out.empty()) out += "; ";
        out += k + "=" + v;
    }
    return out;
}

void WebView::evaluateJavaScriptJson(const std::string& script, JsonCompletion completion) {
    evaluated_.push_back(script);
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    if (!engine_) {
        fnd::RunLoop::main().post([weak, completion = std::move(completion)] {
            // Without an engine the completion still runs later on the main loop, with an error
            // and no value, and only while the view lives.
            if (weak.lock() && completion) completion(std::nullopt, WebError{kWebKitErrorDomain, 4, "no browser engine"});
        });
        return;
    }
    // Engine results reach the completion only while the view lives.
    engine_->evaluate(script, [weak, completion = std::move(completion)](const std::optional<fnd::Json>& value,
                                                                         const std::optional<WebError>& error) {
        if (weak.lock() && completion) completion(value, error);
    });
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    // With an engine the JSON result becomes text: a string as itself, null as no value, anything
    // else as its JSON text, e.g. 3 becomes "3".
    if (engine_) {
        evaluateJavaScriptJson(script, [completion](const std::optional<fnd::Json>& value, const std::optional<WebError>& error) {
            if (!completion) return;
            std::optional<std::string> text;
            if (value && value->is_string()) text = value->get<std::string>();
            else if (value && !value->is_null()) text = value->dump();
            completion(text, error);
        });
        return;
    }
    // Without an engine only a few scripts are answered: the user agent, the title, a cookie read
    // and a cookie assignment; anything else gives no value. Spaces and trailing semicolons go
    // first, so "document.title;" matches.
    evaluated_.push_back(script);
    std::string s = trim(script);
    while (!s.empty() && s.back() == ';') s.pop_back();
    std::optional<std::string> result;
    if (s == "navigator.userAgent") {
        std::string ua = userAgent();
        // An empty agent gives no value rather than an empty string.
        if (!ua.empty()) result = ua;
    } else if (s == "document.title") {
        result = title_;
    } else if (s == "document.cookie") {
        result = documentCookie();
    } else if (!cookieAssignments(s).empty()) {
        runScriptInFrame(url_, s);
        // An assignment returns the text of the last assignment, e.g. "a=1; path=/".
        result = cookieAssignments(s).back();
    }
    // Without a completion the script's effects still take place.
    if (!completion) return;
    // Script results come back later, never inside the call.
    auto weak = std::weak_ptr<Responder>(weak_from_this());
    fnd::RunLoop::main().post([weak, completion = std::move(completion), result] {
        if (weak.lock()) completion(result, std::nullopt);
    });
}

// ---------------------------------------------------------------- drawing

void WebView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Rect b = bounds();
    if (engine_) {
        // The engine path draws only the last page image, stretched over the bounds; before the
        // first frame nothing is drawn.
        if (pageImage_) canvas.drawImage(*pageImage_, {0, 0, b.width(), b.height()});
        return;
    }
    const double pad = 16;
    // Text width leaves 16 points on each side and never goes below zero.
    double w = std::max(0.0, b.width() - 2 * pad);
    // A 30-point grey bar with a hairline under it holds the address.
    canvas.fillRect({0, 0, b.width(), 30}, gfx::Color::rgb(242, 242, 247));
    canvas.fillRect({0, 30, b.width(), 0.5}, gfx::Color::rgb(209, 209, 214));
    auto draw = [&](const std::string& text, const gfx::TextAttributes& a, double y, int lines) {
        // Returns the text's height so the next text can be placed below it; empty text takes no
        // space.
        if (text.empty()) return 0.0;
        gfx::TextLayout layout(gfx::AttributedString(text, a), w, lines, gfx::Truncation::End);
        canvas.drawTextLayout(layout, {pad, y});
        if (isCollectingTextReport()) noteTextDrawn(text, layout.hasMissingGlyphs());
        return layout.size().height;
    };
    gfx::TextAttributes urlStyle;
    urlStyle.font = gfx::Font::systemFont(12);
    urlStyle.foregroundColor = gfx::Color::rgb(110, 110, 115);
    draw(url_, urlStyle, 8, 1);
    gfx::TextAttributes titleStyle;
    titleStyle.font = gfx::Font::boldSystemFont(22);
    titleStyle.foregroundColor = gfx::Color::rgb(28, 28, 30);
    double y = 46;
    // The title starts at 46 and may wrap to three lines; the grey lines begin 14 points below it.
    y += draw(title_, titleStyle, y, 3) + 14;
    // Grey lines where the page's text would be.
    for (int i = 0; i < 6 && y + 10 < b.height(); ++i, y += 22) {
        // Up to six lines, 22 points apart, stopping before one would cross the bottom; every
        // third line is 60% wide.
        double lw = (i % 3 == 2) ? w * 0.6 : w;
        canvas.fillRoundedRect({pad, y, lw, 10}, 5, gfx::Color::rgb(229, 229, 234));
    }
}

}  // namespace ui
