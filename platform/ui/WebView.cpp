#include "ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "foundation/RunLoop.h"
#include "graphics/Canvas.h"
#include "graphics/TextLayout.h"
#include "net/WebViewUserAgent.h"
#include "ui/Snapshot.h"

namespace ui {

namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The cookie text of every "document.cookie = '...'" assignment in a script.
std::vector<std::string> cookieAssignments(const std::string& source) {
    std::vector<std::string> out;
    const std::string key = "document.cookie";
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

void UserContentController::addScriptMessageHandler(const std::string& name, MessageHandler handler) {
    handlers_[name] = std::move(handler);
}

bool UserContentController::deliver(const ScriptMessage& message) {
    auto it = handlers_.find(message.name);
    if (it == handlers_.end() || !it->second) return false;
    auto handler = it->second;  // the handler may remove itself
    handler(message);
    return true;
}

WebView::WebView(gfx::Rect frame, WebViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)) {
    if (!configuration_.userContentController)
        configuration_.userContentController = std::make_shared<UserContentController>();
    setBackgroundColor(gfx::Color::white());
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setAlwaysBounceVertical(true);
    addSubview(scrollView_);
}

WebView::~WebView() = default;

std::string WebView::userAgent() const {
    return customUserAgent_.empty() ? net::HiddenWebView::defaultUserAgent() : customUserAgent_;
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    scrollView_->setFrame(bounds());
    scrollView_->setContentSize(bounds().size);
}

// ---------------------------------------------------------------- observation

uint64_t WebView::addObserver(const std::string& keyPath, Observer observer) {
    observers_.push_back({nextObserver_, {keyPath, std::move(observer)}});
    return nextObserver_++;
}

void WebView::removeObserver(uint64_t id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](auto& o) { return o.first == id; }),
                     observers_.end());
}

void WebView::notify(const char* keyPath) {
    setNeedsDisplay();
    auto list = observers_;
    for (auto& [id, o] : list)
        if (o.first == keyPath && o.second) o.second(*this, keyPath);
}

void WebView::setProgress(double p) {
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
    loads_.push_back({request, ua});
    const size_t record = loads_.size() - 1;
    NavigationAction action;
    action.request = request;
    action.targetFrame = FrameInfo{true, url_};
    action.sourceFrame = FrameInfo{true, url_};
    action.navigationType = NavigationType::Other;
    // The decision may come after this call has returned.
    auto started = std::make_shared<std::pair<bool, uint64_t>>(true, 0);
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
    if (lastRequest_) load(*lastRequest_);
}

void WebView::stopLoading() {
    if (!current_) return;
    simulateFail(net::kErrorDomain, net::ErrorCode::Cancelled, "cancelled");
}

uint64_t WebView::beginNavigation(const net::HttpRequest& request) {
    if (current_) simulateFail(net::kErrorDomain, net::ErrorCode::Cancelled, "cancelled");
    uint64_t id = nextNavigation_++;
    current_ = Current{id, request, false};
    lastRequest_ = request;
    started_.push_back(request);
    sent_.push_back({request, userAgent(), true});
    if (url_ != request.url) {
        url_ = request.url;
        notify(kURLKey);
    }
    setLoading(true);
    setProgress(0.1);
    if (auto d = navigationDelegate()) d->didStartProvisionalNavigation(*this, id);
    return id;
}

void WebView::simulateCommit() {
    if (!current_ || current_->committed) return;
    current_->committed = true;
    cookies_.erase(url_);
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
    simulateCommit();
    uint64_t id = current_->id;
    inject(url_, true, UserScriptInjectionTime::AtDocumentEnd);
    current_.reset();
    setProgress(1.0);
    setLoading(false);
    if (auto d = navigationDelegate()) d->didFinishNavigation(*this, id);
}

void WebView::simulateFail(const std::string& domain, int code, const std::string& message) {
    if (!current_) return;
    Current failed = *current_;
    current_.reset();
    setProgress(1.0);
    setLoading(false);
    WebError error{domain, code, message};
    if (auto d = navigationDelegate()) {
        if (failed.committed) d->didFailNavigation(*this, failed.id, error);
        else d->didFailProvisionalNavigation(*this, failed.id, error);
    }
}

void WebView::simulateSubframeLoad(const std::string& url) {
    net::HttpRequest frameRequest;
    frameRequest.url = url;
    sent_.push_back({frameRequest, userAgent(), false});
    cookies_.erase(url);
    inject(url, false, UserScriptInjectionTime::AtDocumentStart);
    inject(url, false, UserScriptInjectionTime::AtDocumentEnd);
}

void WebView::simulateServerRedirect(const std::string& url) {
    if (!current_ || current_->committed) return;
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
        if (policy != NavigationActionPolicy::Allow) {
            simulateFail(kWebKitErrorDomain, 102, "Frame load interrupted");
            return;
        }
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
    if (target == LinkTarget::MainFrame) action.targetFrame = FrameInfo{true, url_};
    else if (target == LinkTarget::Subframe) action.targetFrame = FrameInfo{false, url};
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
    return configuration_.userContentController->deliver(ScriptMessage{name, body, FrameInfo{true, url_}});
}

// ---------------------------------------------------------------- scripts

void WebView::inject(const std::string& frameUrl, bool mainFrame, UserScriptInjectionTime time) {
    for (auto& s : configuration_.userContentController->userScripts()) {
        if (s.injectionTime != time || (s.forMainFrameOnly && !mainFrame)) continue;
        injections_.push_back({frameUrl, mainFrame, time, s.source});
        runScriptInFrame(frameUrl, s.source);
    }
}

void WebView::runScriptInFrame(const std::string& frameUrl, const std::string& source) {
    for (auto& assignment : cookieAssignments(source)) {
        std::string pair = assignment.substr(0, assignment.find(';'));
        size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        cookies_[frameUrl][trim(pair.substr(0, eq))] = trim(pair.substr(eq + 1));
    }
}

std::string WebView::documentCookie(const std::string& frameUrl) const {
    auto it = cookies_.find(frameUrl.empty() ? url_ : frameUrl);
    if (it == cookies_.end()) return {};
    std::string out;
    for (auto& [k, v] : it->second) {
        if (!out.empty()) out += "; ";
        out += k + "=" + v;
    }
    return out;
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    evaluated_.push_back(script);
    std::string s = trim(script);
    while (!s.empty() && s.back() == ';') s.pop_back();
    std::optional<std::string> result;
    if (s == "navigator.userAgent") {
        std::string ua = userAgent();
        if (!ua.empty()) result = ua;
    } else if (s == "document.title") {
        result = title_;
    } else if (s == "document.cookie") {
        result = documentCookie();
    } else if (!cookieAssignments(s).empty()) {
        runScriptInFrame(url_, s);
        result = cookieAssignments(s).back();
    }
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
    const double pad = 16;
    double w = std::max(0.0, b.width() - 2 * pad);
    canvas.fillRect({0, 0, b.width(), 30}, gfx::Color::rgb(242, 242, 247));
    canvas.fillRect({0, 30, b.width(), 0.5}, gfx::Color::rgb(209, 209, 214));
    auto draw = [&](const std::string& text, const gfx::TextAttributes& a, double y, int lines) {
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
    y += draw(title_, titleStyle, y, 3) + 14;
    // Grey lines where the page's text would be.
    for (int i = 0; i < 6 && y + 10 < b.height(); ++i, y += 22) {
        double lw = (i % 3 == 2) ? w * 0.6 : w;
        canvas.fillRoundedRect({pad, y, lw, 10}, 5, gfx::Color::rgb(229, 229, 234));
    }
}

}  // namespace ui
