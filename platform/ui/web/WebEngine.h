#pragma once
// The browser engine under a web view. A web view with no engine is the recording stand-in
// (what unit tests drive); a program that wants real pages installs an engine factory once
// at start-up, and every web view made after that gets an engine of its own.
//
// Threads: every WebEngine call is made on the main thread and returns at once; the engine
// does the work on a thread of its own. Every WebEngineClient call arrives later on the main
// run loop (posted), never inside an engine call, so a test on the virtual clock sees the
// page's events as ordinary main-queue tasks.
//
// A navigation as the client sees it: decidePolicy (answered with answerPolicy, now or
// later; the engine waits) -> started -> committed -> finished, or failed at any point
// (provisional until committed). A navigation the client cancelled in decidePolicy reports
// nothing more. Failures never show the engine's own error page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "net/HttpClient.h"

namespace gfx {
class Image;
}

namespace ui {

struct WebError;
struct NavigationAction;
struct UserScript;

class WebEngineClient {
public:
    virtual ~WebEngineClient() = default;
    // Answer with WebEngine::answerPolicy(decision, allow).
    virtual void engineDecidePolicy(uint64_t decision, const NavigationAction& action) = 0;
    // A page asks for a new window: nothing opens; the client may load the request itself.
    virtual void engineRequestsNewWindow(const NavigationAction& action) = 0;
    virtual void engineStarted(const std::string& url) = 0;
    virtual void engineCommitted(const std::string& url) = 0;
    virtual void engineFinished() = 0;
    virtual void engineFailed(const WebError& error, bool provisional) = 0;
    virtual void engineProgress(double progress) = 0;
    virtual void engineTitle(const std::string& title) = 0;
    virtual void engineURL(const std::string& url) = 0;
    virtual void engineLoading(bool loading) = 0;
    virtual void engineBackForward(bool canGoBack, bool canGoForward) = 0;
    // A page script posted `body` to the handler `name`. `mainFrame`: the engine knows the
    // message came from the top frame's document, whose address at the moment it was sent
    // is `frameUrl`; false (and an empty address) for any other frame, or a sender it cannot
    // tell.
    virtual void engineScriptMessage(const std::string& name, const fnd::Json& body, bool mainFrame,
                                     const std::string& frameUrl) = 0;
    // A new picture of the page, in pixels at the engine's scale.
    virtual void engineFrame(std::shared_ptr<const gfx::Image> frame) = 0;
};

class WebEngine {
public:
    using ScriptResult = std::function<void(const std::optional<fnd::Json>& value, const std::optional<WebError>& error)>;
    using SnapshotResult = std::function<void(std::shared_ptr<const gfx::Image> image)>;

    virtual ~WebEngine() = default;
    // Held weakly.
    virtual void setClient(std::weak_ptr<WebEngineClient> client) = 0;

    // The request's header fields go with it; a "Cookie" field becomes cookies of the
    // request's host alone (never sent to a host it redirects to).
    virtual void load(const net::HttpRequest& request) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseUrl) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void answerPolicy(uint64_t decision, bool allow) = 0;

    virtual void evaluate(const std::string& script, ScriptResult result) = 0;
    // Replaces every user script; pages loaded from now on get the new set.
    virtual void setUserScripts(const std::vector<UserScript>& scripts) = 0;
    virtual void addScriptMessageHandler(const std::string& name) = 0;
    virtual void removeScriptMessageHandler(const std::string& name) = 0;
    virtual void setUserAgent(const std::string& userAgent) = 0;
    // A cookie for the URL's host alone (no domain cookie), its path "/".
    virtual void setCookie(const std::string& url, const std::string& name, const std::string& value) = 0;

    // The page's size in points and the pixels per point of its frames.
    virtual void resize(double width, double height, double scale) = 0;
    // Input at points of the page.
    virtual void tap(double x, double y) = 0;
    virtual void scroll(double x, double y, double dx, double dy) = 0;
    virtual void typeText(const std::string& text) = 0;
    // The visible page as drawn now.
    virtual void snapshot(SnapshotResult result) = 0;
};

using WebEngineFactory = std::function<std::shared_ptr<WebEngine>()>;
// Web views made after this call get an engine from `factory` (null: the recording
// stand-in again). Main thread.
void setWebEngineFactory(WebEngineFactory factory);
bool hasWebEngineFactory();

}  // namespace ui
