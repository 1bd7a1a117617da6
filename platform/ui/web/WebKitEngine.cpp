// The one file that sees WebKitGTK and GTK. Everything named gtk_/webkit_/g_ runs on the
// web thread; the main thread only posts work to it and receives events from it.
#include "ui/web/WebKitEngine.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "foundation/AppHome.h"
#include "foundation/Logger.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "net/Url.h"
#include "ui/WebView.h"
#include "ui/web/WebDisplay.h"
#include "ui/web/WebKitLibrary.h"

namespace ui::web {

namespace {

// ---------------------------------------------------------------- the web thread

class WebThread {
public:
    // Started on first use; never ends (the web process and GTK go with the process).
    static WebThread& shared() {
        // Made on first call and never deleted, so no static destructor runs while the detached
        // thread still uses the object.
        static WebThread* thread = new WebThread();
        return *thread;
    }
    // ok_ is written before ready_ under readyMutex_, and the constructor returns only after
    // ready_, so every caller reads its final value.
    bool ok() const { return ok_; }
    // Ends the loop and waits for the thread to be out of it: at exit nothing of the engine
    // may still run while the process tears down the objects it posts to. The bound is for
    // an engine that hangs, not for a busy machine: the thread may first have a page's
    // teardown to finish.
    void stop() {
        // loop_ is null when GTK did not start; there is then no loop to end.
        if (!loop_) return;
        // The quit runs as a task on the web thread; the wait below gives up after 10 seconds if
        // stopped_ is not set by then.
        post([loop = loop_] { g_main_loop_quit(loop); });
        std::unique_lock<std::mutex> lk(stopMutex_);
        stopCv_.wait_for(lk, std::chrono::seconds(10), [this] { return stopped_; });
    }

    void post(std::function<void()> task) {
        // An attached source, never g_main_context_invoke: that runs the task in the
        // calling thread whenever the loop does not hold its context at that moment.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // The source owns a heap copy of the task: run calls it once and removes the source, and
        // drop deletes the copy whenever the source is destroyed, run or not.
        g_source_set_callback(source, &WebThread::run, new std::function<void()>(std::move(task)), &WebThread::drop);
        g_source_attach(source, context_);
        // Attaching gives the context its own reference, so this one is released at once.
        g_source_unref(source);
    }

private:
    // The start-up handshake lives in the (never destroyed) object, not on the caller's
    // stack: the thread still touches it after the caller has woken.
    WebThread() {
        // The detached thread does all GTK and WebKit set-up; the constructor blocks below until
        // it reports ready_.
        std::thread([this] {
            // Forked from this thread, so the server lives as long as the engine's thread.
            const std::string display = ensureDisplay();
            bool started = false;
            // GTK is initialised only with a display and a successfully loaded library; otherwise
            // started stays false and ok() reports it.
            if (!display.empty() && webkitlib::load()) {
                // The web process inherits the display it must use.
                if (!g_getenv("DISPLAY")) g_setenv("DISPLAY", display.c_str(), TRUE);
                gdk_set_allowed_backends("x11");
                std::string arg = "--display=" + display;
                char prog[] = "vesparin";
                // gtk_init_check may rewrite argc and argv, so they are locals passed by address,
                // with argv ending in a null pointer.
                char* argv0[] = {prog, arg.data(), nullptr};
                char** argv = argv0;
                int argc = 2;
                started = gtk_init_check(&argc, &argv);
            }
            // context_ is set even when GTK did not start; loop_ then stays null, which stop()
            // checks.
            context_ = g_main_context_default();
            GMainLoop* loop = started ? g_main_loop_new(context_, FALSE) : nullptr;
            loop_ = loop;
            {
                std::lock_guard<std::mutex> lk(readyMutex_);
                ok_ = started;
                ready_ = true;
                readyCv_.notify_all();
            }
            // Without GTK there is no loop to run and the thread returns here.
            if (!loop) return;
            g_main_loop_run(loop);
            // The wait below releases stopMutex_, so stop()'s waiting caller can take it and see
            // stopped_.
            std::unique_lock<std::mutex> done(stopMutex_);
            stopped_ = true;
            stopCv_.notify_all();
            // Out of its loop the thread waits for the process's end and never ends itself.
            // Its end would run the per-thread teardown of WebKit, GTK and the GL libraries
            // under them while the exit handlers run those libraries' destructors: EGL's
            // frees the same thread state a second time (a heap corrupted at exit, now and
            // then), and WebKit's may wait for threads that no longer answer.
            stopCv_.wait(done, [] { return false; });
        }).detach();
        std::unique_lock<std::mutex> lk(readyMutex_);
        // Blocks the first caller of shared() until the thread has set ok_, context_ and loop_.
        readyCv_.wait(lk, [this] { return ready_; });
    }
    static gboolean run(gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }
    static void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool ok_ = false;
    std::mutex readyMutex_;
    std::condition_variable readyCv_;
    bool ready_ = false;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopped_ = false;
};

// One web context per app home, and its views (the newest is the next view's relative).
struct Home {
    // Made once per app home by homeFor; every view of that home shares it or is related to one
    // that does.
    WebKitWebContext* context = nullptr;
    // In creation order; create() relates each new view to the last entry and destroy() removes
    // its own.
    std::vector<WebKitWebView*> views;
};

// Never destroyed: the web thread may outlive static destruction.
std::map<std::string, Home>& homes() {
    // Keyed by the app home's root path; only the web thread touches it.
    static auto* all = new std::map<std::string, Home>();
    return *all;
}

// The languages every context gets; written only by usePreferredLanguages on the web thread.
std::vector<std::string>& preferredLanguages() {
    static auto* langs = new std::vector<std::string>();
    return *langs;
}

void applyPreferredLanguages(WebKitWebContext* context) {
    // An empty list leaves the context's own defaults in place.
    if (preferredLanguages().empty()) return;
    std::vector<const gchar*> langs;
    for (auto& l : preferredLanguages()) langs.push_back(l.c_str());
    // The GLib call takes a null-terminated array; its pointers point into the stored strings,
    // which stay unchanged during the call.
    langs.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, langs.data());
}

// Errors from creating the folders are ignored; the folder is then limited to its owner with mode
// 0700.
std::string privateFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    chmod(path.c_str(), 0700);
    return path.string();
}

Home& homeFor(const std::string& root) {
    // operator[] makes an empty Home on first use; the context is built once and returned on every
    // later call.
    auto& h = homes()[root];
    if (h.context) return h;
    // E.g. root "/a" gives data "/a/Library/WebKit", cache "/a/Library/Caches/WebKit" and cookies
    // in "/a/Library/WebKit/cookies.sqlite".
    const std::filesystem::path lib = std::filesystem::path(root) / "Library";
    const std::string data = privateFolder(lib / "WebKit");
    const std::string cache = privateFolder(lib / "Caches" / "WebKit");
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    h.context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
    webkit_cookie_manager_set_persistent_storage(cookies, (data + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Drops the reference from webkit_website_data_manager_new once the context and the cookie
    // storage have been set up from it.
    g_object_unref(manager);
    applyPreferredLanguages(h.context);
    return h;
}

// Web thread: makes `languages` the preferred ones of every context from now on.
void usePreferredLanguages(const std::vector<std::string>& languages) {
    // An unchanged list touches no context.
    if (languages == preferredLanguages()) return;
    preferredLanguages() = languages;
    for (auto& [root, home] : homes())
        if (home.context) applyPreferredLanguages(home.context);
}

std::string hostOf(const std::string& url) { return net::parseUrl(url).host(); }

// What WebKit's errors mean to the app: the network's codes in the network domain, the
// engine's policy codes in its own.
WebError mapError(const GError* error) {
    // Starts as an unknown network error carrying the message; a null error comes back like that
    // with an empty message.
    WebError out{net::kErrorDomain, net::ErrorCode::Unknown, error ? error->message : ""};
    if (!error) return out;
    if (error->domain == WEBKIT_POLICY_ERROR) {
        out.domain = kWebKitErrorDomain;
        // Policy codes pass through unchanged under the engine's domain, so the client can compare
        // them with WebKit's own values.
        out.code = error->code;
        return out;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED: out.code = net::ErrorCode::Cancelled; break;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: out.code = net::ErrorCode::UnsupportedURL; break;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: out.code = net::ErrorCode::BadURL; break;
        // Every other network code becomes CannotConnectToHost.
        default: out.code = net::ErrorCode::CannotConnectToHost; break;
        }
        return out;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: out.code = net::ErrorCode::CannotConnectToHost; break;
        case G_IO_ERROR_TIMED_OUT: out.code = net::ErrorCode::TimedOut; break;
        case G_IO_ERROR_CANCELLED: out.code = net::ErrorCode::Cancelled; break;
        case G_IO_ERROR_CONNECTION_CLOSED: out.code = net::ErrorCode::NetworkConnectionLost; break;
        // Other I/O codes stay Unknown in the network domain.
        default: break;
        }
        return out;
    }
    if (error->domain == G_RESOLVER_ERROR) out.code = net::ErrorCode::CannotFindHost;
    else if (error->domain == G_TLS_ERROR) out.code = net::ErrorCode::SecureConnectionFailed;
    return out;
}

// The ports browsers never reach over http(s) (the Fetch standard's "bad ports"). The
// engine answers such a load with an empty committed page and no failure; the app is told
// it failed instead.
bool isRestrictedPort(const std::string& url) {
    static const int kBad[] = {1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,
                               42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,
                               111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,
                               465,  512,  513,  514,  515,  526,  530,  531,  532,  540,  548,  554,  556,  563,
                               587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659, 4045, 4190,
                               5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    const net::UrlParts u = net::parseUrl(url);
    std::string scheme = u.scheme;
    for (auto& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (scheme != "http" && scheme != "https") return false;
    // The port is what follows the last ':' after the host (brackets of IPv6 aside).
    const std::string& a = u.authority;
    // Any user information ends at the last '@' and is dropped before the port is looked for.
    const size_t at = a.rfind('@');
    const std::string hostPort = at == std::string::npos ? a : a.substr(at + 1);
    const size_t colon = hostPort.rfind(':');
    // E.g. "[::1]:25" has its last ':' after the ']' and gives port 25; "[::1]" has a ']' after
    // its last ':' and has no port.
    if (colon == std::string::npos || hostPort.find(']', colon) != std::string::npos) return false;
    const std::string digits = hostPort.substr(colon + 1);
    // At most five digits, so stoi cannot overflow; "host:" or "host:80a" counts as no port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const int port = std::stoi(digits);
    return std::find(std::begin(kBad), std::end(kBad), port) != std::end(kBad);
}

fnd::Json jsonOf(JSCValue* value) {
    // Undefined, null, unserialisable or unparsable values all come back as Json null.
    if (!value || jsc_value_is_undefined(value)) return nullptr;
    char* text = jsc_value_to_json(value, 0);
    if (!text) return nullptr;
    // Parsed without exceptions; malformed text yields a discarded value, turned into null below.
    fnd::Json j = fnd::Json::parse(text, nullptr, false);
    g_free(text);
    return j.is_discarded() ? fnd::Json(nullptr) : j;
}

// Every navigation type not listed maps to Other.
NavigationType navigationTypeOf(WebKitNavigationType t) {
    switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
    }
}

// ---------------------------------------------------------------- one page

class Core;
// The signal's user data for one script message handler; owned by Core::handlers, so it lives
// until the handler is removed.
struct HandlerTag {
    Core* core;
    std::string name;
};

class Core : public std::enable_shared_from_this<Core> {
public:
    // Main thread.
    std::weak_ptr<WebEngineClient> client;
    // Pending script and snapshot callbacks keyed by ids from nextCall; only the main thread reads
    // or writes them.
    std::map<uint64_t, WebEngine::ScriptResult> scripts;
    std::map<uint64_t, WebEngine::SnapshotResult> snapshots;
    uint64_t nextCall = 1;

    // Web thread.
    std::string homeRoot;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    // Each held with an extra reference until answer() or destroy() settles and releases it.
    std::map<uint64_t, WebKitPolicyDecision*> decisions;
    uint64_t nextDecision = 1;
    std::map<std::string, std::unique_ptr<HandlerTag>> handlers;
    std::map<std::string, gulong> handlerSignals;
    bool failed = false;
    // Loads ignored on purpose whose "interrupted by policy change" failure is still to be
    // swallowed by onLoadFailed.
    int cancelledByPolicy = 0;
    double scale = 2;
    // The default page size in pixels: 375 by 667 points at scale 2.
    int pixelWidth = 375 * 2, pixelHeight = 667 * 2;
    bool frameScheduled = false;
    bool destroyed = false;
    // Cookie adds still in flight; loads queued in afterCookies wait until this drops back to
    // zero.
    int pendingCookies = 0;
    std::vector<std::function<void()>> afterCookies;
    std::vector<UserScript> userScripts;
    // Marks what the top frame's document posts (see senderScript): every frame can reach
    // the handlers, but only that document's wrappers know this.
    std::string frameToken = newFrameToken();
    // An agent the engine's settings refuse: shown whole to scripts by a document-start
    // script; requests carry its well-formed start (the engine sets their header itself).
    std::string exactAgent;

    // Posts an event to the client on the main run loop.
    void emit(std::function<void(WebEngineClient&)> event) {
        // Only a weak pointer crosses to the main loop: an event whose Core or client is gone by
        // then is dropped.
        std::weak_ptr<Core> weak = weak_from_this();
        fnd::RunLoop::main().post([weak, event = std::move(event)] {
            auto core = weak.lock();
            if (!core) return;
            if (auto c = core->client.lock()) event(*c);
        });
    }

    void create() {
        Home& home = homeFor(homeRoot);
        content = webkit_user_content_manager_new();
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        // The first view of a home takes the home's context; later ones are related to the newest
        // view, which carries the same context.
        if (home.views.empty()) {
            view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", home.context, "settings", settings,
                                                "user-content-manager", content, nullptr));
        } else {
            // Related views share the first one's web process.
            view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", home.views.back(), "settings",
                                                settings, "user-content-manager", content, nullptr));
        }
        g_object_unref(settings);
        // Recorded so the next view of this home can be related to it.
        home.views.push_back(view);
        // An offscreen window lets the page draw without being shown; its size is in pixels, and
        // the zoom below maps page points onto them.
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), pixelWidth, pixelHeight);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(GTK_WIDGET(view));
        webkit_web_view_set_zoom_level(view, scale);

        // Every signal gets a raw this; destroy() disconnects them all by that pointer before the
        // view and window go.
        g_signal_connect(view, "decide-policy", G_CALLBACK(&Core::onDecidePolicy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(&Core::onLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(&Core::onLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&Core::onTlsFailed), this);
        g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(&Core::onProgress), this);
        g_signal_connect(view, "notify::title", G_CALLBACK(&Core::onTitle), this);
        g_signal_connect(view, "notify::uri", G_CALLBACK(&Core::onUri), this);
        g_signal_connect(view, "notify::is-loading", G_CALLBACK(&Core::onLoading), this);
        g_signal_connect(window, "damage-event", G_CALLBACK(&Core::onDamage), this);
    }

    void destroy() {
        // Set first, so every task onWeb queued after this one is skipped.
        destroyed = true;
        // Unanswered decisions are ignored and their references dropped, so the engine is not left
        // waiting on a client that will not answer.
        for (auto& [id, d] : decisions) {
            webkit_policy_decision_ignore(d);
            g_object_unref(d);
        }
        decisions.clear();
        // With no view there is nothing more to tear down.
        if (!view) return;
        for (auto& [name, sig] : handlerSignals) {
            g_signal_handler_disconnect(content, sig);
            webkit_user_content_manager_unregister_script_message_handler(content, name.c_str());
        }
        handlerSignals.clear();
        // Removes every handler connected with this Core as data, so no signal can reach it
        // afterwards.
        g_signal_handlers_disconnect_by_data(view, this);
        g_signal_handlers_disconnect_by_data(window, this);
        webkit_web_view_stop_loading(view);
        // Erased from every home, so no later view is made related to a destroyed one.
        for (auto& [root, home] : homes())
            home.views.erase(std::remove(home.views.begin(), home.views.end(), view), home.views.end());
        gtk_widget_destroy(window);
        g_object_unref(content);
        window = nullptr;
        view = nullptr;
        content = nullptr;
    }

    static std::string newFrameToken() {
        unsigned char raw[16] = {};
        size_t got = 0;
        // Loops until all 16 bytes are filled; a call interrupted by a signal is retried.
        while (got < sizeof raw) {
            const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
            if (n > 0) got += static_cast<size_t>(n);
            else if (errno != EINTR) std::abort();  // no kernel randomness: nothing to guard with
        }
        static const char* hex = "0123456789abcdef";
        std::string out;
        // Each byte becomes two lowercase hex digits, giving a 32-character token.
        for (unsigned char c : raw) {
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
        return out;
    }

    // The engine tells no script message's frame, and every frame's scripts see the same
    // handlers. So, in the top frame only and before any of its own scripts run, each
    // handler's postMessage is wrapped: what the page posts goes out inside
    // {token, frame: the document's address, body}. The token lives in this closure alone:
    // another origin's frame cannot reach the top frame's objects, and its own handlers post
    // bare bodies, which are then known not to come from the top frame.
    std::string senderScript() const {
        // The names of the handlers registered now; handlers added later are wrapped only once
        // applyScripts runs again.
        fnd::Json names = fnd::Json::array();
        for (auto& [name, tag] : handlers) names.push_back(name);
        // The token is dumped as a JSON string so it appears as a quoted literal; bind and
        // defineProperty are captured before page scripts can replace them, and the new
        // postMessage can be neither overwritten nor redefined.
        return "(function(){var w=window.webkit&&window.webkit.messageHandlers;if(!w)return;var t=" +
               fnd::Json(frameToken).dump() + ",n=" + names.dump() +
               ",l=window.location,bind=Function.prototype.bind,def=Object.defineProperty;"
               "for(var i=0;i<n.length;i++){var h=w[n[i]];if(!h)continue;"
               "(function(h){var post=bind.call(h.postMessage,h);"
               "def(h,'postMessage',{value:function(body){post({" +
               std::string(kTokenKey) + ":t," + kFrameKey + ":l.href," + kBodyKey +
               ":body});},writable:false,configurable:false});})(h);}})();";
    }
    // The keys of the wrapper object; onScriptMessage looks for these same names.
    static constexpr const char* kTokenKey = "vsFrameToken";
    static constexpr const char* kFrameKey = "vsFrame";
    static constexpr const char* kBodyKey = "vsBody";

    void applyScripts() {
        // Every script is removed and re-added in this order: the sender wrapper, the agent
        // override, then the client's scripts; pages already loaded keep what they had.
        webkit_user_content_manager_remove_all_scripts(content);
        auto add = [this](const std::string& source, bool mainOnly, bool atStart) {
            WebKitUserScript* us = webkit_user_script_new(
                source.c_str(), mainOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                atStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr,
                nullptr);
            webkit_user_content_manager_add_script(content, us);
            webkit_user_script_unref(us);
        };
        // The wrapper goes into the top frame alone, at document start, and only when some handler
        // exists.
        if (!handlers.empty()) add(senderScript(), true, true);
        if (!exactAgent.empty()) {
            // The exact agent is shown to scripts of every frame from document start.
            add("Object.defineProperty(Navigator.prototype,'userAgent',{get:function(){return " +
                    fnd::Json(exactAgent).dump() + ";},configurable:true});",
                false, true);
        }
        for (auto& s : userScripts) add(s.source, s.forMainFrameOnly, s.injectionTime == UserScriptInjectionTime::AtDocumentStart);
    }

    void setUserAgent(const std::string& agent) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        const size_t valid = validAgentLength(agent);
        // A fully valid agent needs no override script; an empty one passes null, which resets the
        // engine's default agent.
        if (valid == agent.size()) {
            exactAgent.clear();
            webkit_settings_set_user_agent(settings, agent.empty() ? nullptr : agent.c_str());
        } else {
            // The engine takes only agents of well-formed products; the app's carries its
            // fields between bare slashes. The well-formed start goes to the settings.
            exactAgent = agent;
            // E.g. "App/1.0 (x) a//b" is valid up to "App/1.0 (x)", which goes to the settings
            // while scripts see the whole string.
            const std::string start = agent.substr(0, valid);
            webkit_settings_set_user_agent(settings, start.empty() ? nullptr : start.c_str());
        }
        // Re-applied so the override script is added, changed or dropped to match.
        applyScripts();
    }

    // The length of the longest start of `agent` made of whole products ("name/version")
    // and comments ("(...)") separated by spaces, as the engine accepts them.
    static size_t validAgentLength(const std::string& agent) {
        // The token characters a product name or version may use.
        auto tchar = [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
        };
        // good marks the end of the last whole product or comment accepted so far.
        size_t i = 0, good = 0;
        const size_t n = agent.size();
        while (i < n) {
            while (i < n && agent[i] == ' ') ++i;
            if (i == n) break;
            if (agent[i] == '(') {
                int depth = 0;
                size_t j = i;
                for (; j < n; ++j) {
                    unsigned char ch = static_cast<unsigned char>(agent[j]);
                    // A control character inside a comment ends the valid start before that
                    // comment.
                    if (ch < 0x20 || ch == 0x7f) return good;
                    // Nested parentheses are counted, so "(a (b) c)" is one comment.
                    if (agent[j] == '(') ++depth;
                    else if (agent[j] == ')' && --depth == 0) break;
                }
                // An unclosed comment is not accepted.
                if (j == n) return good;
                i = j + 1;
            } else {
                size_t j = i;
                while (j < n && tchar(agent[j])) ++j;
                if (j == i) return good;
                if (j < n && agent[j] == '/') {
                    size_t k = j + 1;
                    while (k < n && tchar(agent[k])) ++k;
                    // A slash with no version after it, as in "a//b", ends the valid start.
                    if (k == j + 1) return good;
                    j = k;
                }
                // An element must end at a space or at the end of the string; "a/b;" is rejected
                // from "a" on.
                if (j < n && agent[j] != ' ') return good;
                i = j;
            }
            good = i;
        }
        // The whole string is valid, trailing spaces included.
        return n;
    }

    void afterCookiesSet(std::function<void()> task) {
        // With no cookie in flight the task runs at once; otherwise it runs when the last one has
        // been added.
        if (pendingCookies == 0) task();
        else afterCookies.push_back(std::move(task));
    }

    void addCookie(const std::string& url, const std::string& name, const std::string& value) {
        const std::string host = hostOf(url);
        // With no host or no name the cookie is skipped and pendingCookies is not raised, so no
        // load waits for it.
        if (host.empty() || name.empty()) return;
        WebKitCookieManager* manager =
            webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
        // A host without a leading dot makes a host-only cookie: no other host ever gets it.
        SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), host.c_str(), "/", -1);
        ++pendingCookies;
        // A heap copy of the shared pointer keeps the Core alive until onCookieAdded frees it.
        auto* keep = new std::shared_ptr<Core>(shared_from_this());
        webkit_cookie_manager_add_cookie(manager, cookie, nullptr, &Core::onCookieAdded, keep);
        soup_cookie_free(cookie);
    }

    static void onCookieAdded(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Core>> keep(static_cast<std::shared_ptr<Core>*>(data));
        // Failures are ignored: the count drops either way, so queued loads are never held back.
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        Core& c = **keep;
        if (--c.pendingCookies > 0) return;
        // Moved out before running, so a task that queues another puts it in a fresh list.
        auto tasks = std::move(c.afterCookies);
        c.afterCookies.clear();
        for (auto& t : tasks) t();
    }

    void load(const net::HttpRequest& request) {
        // The session cookie belongs to the host it was asked for, not to where the page
        // may redirect: it goes to the cookie store as that host's own cookie.
        for (auto& [name, value] : request.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Cookie") != 0) continue;
            size_t at = 0;
            while (at <= value.size()) {
                size_t end = value.find(';', at);
                if (end == std::string::npos) end = value.size();
                std::string pair = value.substr(at, end - at);
                size_t eq = pair.find('=');
                if (eq != std::string::npos) {
                    auto trim = [](std::string s) {
                        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
                        while (!s.empty() && s.back() == ' ') s.pop_back();
                        return s;
                    };
                    addCookie(request.url, trim(pair.substr(0, eq)), trim(pair.substr(eq + 1)));
                }
                at = end + 1;
            }
        }
        // The request is copied in; the load waits for the cookies just added, so the first
        // request already carries them.
        afterCookiesSet([this, request] {
            // The view may have been destroyed while the cookies were being added.
            if (!view) return;
            WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
            SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r);
            for (auto& [name, value] : request.headers) {
                // Cookie fields are not sent as headers; every other field replaces any header of
                // the same name.
                if (g_ascii_strcasecmp(name.c_str(), "Cookie") == 0 || !headers) continue;
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
            }
            webkit_web_view_load_request(view, r);
            g_object_unref(r);
        });
    }

    void answer(uint64_t id, bool allow) {
        // An unknown or already answered id is ignored.
        auto it = decisions.find(id);
        if (it == decisions.end()) return;
        WebKitPolicyDecision* d = it->second;
        decisions.erase(it);
        if (allow) {
            webkit_policy_decision_use(d);
        } else {
            // The client said no: the engine's "interrupted" failure is no news to it.
            ++cancelledByPolicy;
            webkit_policy_decision_ignore(d);
        }
        g_object_unref(d);
    }

    void resize(int w, int h, double s) {
        // Never below one pixel in either direction.
        pixelWidth = std::max(1, w);
        pixelHeight = std::max(1, h);
        scale = s;
        // The view's size request and the window both follow, so the page's pixels match its
        // frames' size.
        gtk_widget_set_size_request(GTK_WIDGET(view), pixelWidth, pixelHeight);
        gtk_window_resize(GTK_WINDOW(window), pixelWidth, pixelHeight);
        webkit_web_view_set_zoom_level(view, scale);
    }

    void reportBackForward() {
        bool back = webkit_web_view_can_go_back(view), forward = webkit_web_view_can_go_forward(view);
        emit([back, forward](WebEngineClient& c) { c.engineBackForward(back, forward); });
    }

    std::shared_ptr<const gfx::Image> imageOf(cairo_surface_t* surface) {
        if (!surface) return nullptr;
        // Image surfaces convert directly; any other kind, such as the offscreen window's, is
        // first painted into an ARGB32 copy of the current pixel size.
        if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) return gfx::Image::fromSurface(surface, scale);
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        auto image = gfx::Image::fromSurface(copy, scale);
        cairo_surface_destroy(copy);
        return image;
    }

    // ---- signals (web thread)
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   Core* self) {
        // Response decisions go to the engine's default handling; only navigation and new-window
        // actions reach the client.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* a =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* r = webkit_navigation_action_get_request(a);
        NavigationAction action;
        action.request.url = webkit_uri_request_get_uri(r) ? webkit_uri_request_get_uri(r) : "";
        if (const char* m = webkit_uri_request_get_http_method(r)) action.request.method = m;
        if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(r)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, h);
            const char *name, *value;
            while (soup_message_headers_iter_next(&iter, &name, &value)) action.request.headers.emplace_back(name, value);
        }
        action.navigationType = navigationTypeOf(webkit_navigation_action_get_navigation_type(a));
        // Both source and target are reported as the top frame at the view's current address.
        const char* current = webkit_web_view_get_uri(self->view);
        action.sourceFrame = FrameInfo{true, current ? current : ""};
        // New-window actions are refused here and only reported; the client may load the request
        // itself.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No second window: the client decides what becomes of the link.
            webkit_policy_decision_ignore(decision);
            self->emit([action](WebEngineClient& c) { c.engineRequestsNewWindow(action); });
            return TRUE;
        }
        action.targetFrame = FrameInfo{true, current ? current : ""};
        // Counted like a client refusal, so the only failure the client hears is this provisional
        // one.
        if (isRestrictedPort(action.request.url)) {
            ++self->cancelledByPolicy;
            webkit_policy_decision_ignore(decision);
            WebError e{kWebKitErrorDomain, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "the port is not allowed"};
            self->emit([e](WebEngineClient& c) { c.engineFailed(e, true); });
            return TRUE;
        }
        uint64_t id = self->nextDecision++;
        // The extra reference keeps the decision alive until answered; TRUE tells the engine it is
        // handled and must wait.
        self->decisions[id] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
        self->emit([id, action](WebEngineClient& c) { c.engineDecidePolicy(id, action); });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Core* self) {
        const char* u = webkit_web_view_get_uri(view);
        std::string url = u ? u : "";
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Cleared on each start; a failure sets it so the FINISHED event that follows reports
            // nothing.
            self->failed = false;
            self->emit([url](WebEngineClient& c) { c.engineStarted(url); });
            break;
        // A redirect is reported as a change of address.
        case WEBKIT_LOAD_REDIRECTED: self->emit([url](WebEngineClient& c) { c.engineURL(url); }); break;
        case WEBKIT_LOAD_COMMITTED: self->emit([url](WebEngineClient& c) { c.engineCommitted(url); }); break;
        case WEBKIT_LOAD_FINISHED:
            if (!self->failed) self->emit([](WebEngineClient& c) { c.engineFinished(); });
            break;
        }
        // The back/forward state goes out after every load event.
        self->reportBackForward();
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, Core* self) {
        // Swallows one interruption per counted refusal; any further ones are reported as
        // failures.
        if (error && error->domain == WEBKIT_POLICY_ERROR &&
            error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE && self->cancelledByPolicy > 0) {
            --self->cancelledByPolicy;
            return TRUE;
        }
        self->failed = true;
        WebError e = mapError(error);
        // Provisional unless the failure comes at the committed stage.
        const bool provisional = event != WEBKIT_LOAD_COMMITTED;
        self->emit([e, provisional](WebEngineClient& c) { c.engineFailed(e, provisional); });
        // True: the engine's own error page never shows, nor commits into the next load.
        return TRUE;
    }

    static gboolean onTlsFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, Core* self) {
        // Marked failed too, so the load's finished event is not reported.
        self->failed = true;
        WebError e{net::kErrorDomain, net::ErrorCode::ServerCertificateUntrusted, "the server's certificate is not trusted"};
        self->emit([e](WebEngineClient& c) { c.engineFailed(e, true); });
        return TRUE;
    }

    static void onProgress(WebKitWebView* view, GParamSpec*, Core* self) {
        double p = webkit_web_view_get_estimated_load_progress(view);
        self->emit([p](WebEngineClient& c) { c.engineProgress(p); });
    }
    static void onTitle(WebKitWebView* view, GParamSpec*, Core* self) {
        const char* t = webkit_web_view_get_title(view);
        std::string title = t ? t : "";
        self->emit([title](WebEngineClient& c) { c.engineTitle(title); });
    }
    static void onUri(WebKitWebView* view, GParamSpec*, Core* self) {
        const char* u = webkit_web_view_get_uri(view);
        std::string url = u ? u : "";
        self->emit([url](WebEngineClient& c) { c.engineURL(url); });
    }
    static void onLoading(WebKitWebView* view, GParamSpec*, Core* self) {
        bool loading = webkit_web_view_is_loading(view);
        self->emit([loading](WebEngineClient& c) { c.engineLoading(loading); });
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, HandlerTag* tag) {
        fnd::Json posted = jsonOf(webkit_javascript_result_get_js_value(result));
        std::string name = tag->name;
        // Only the top frame's wrapped handlers send the token (see senderScript).
        const fnd::Json* token = posted.is_object() ? fnd::jsonPath(posted, kTokenKey) : nullptr;
        const fnd::Json* frame = posted.is_object() ? fnd::jsonPath(posted, kFrameKey) : nullptr;
        if (token && token->is_string() && frame && frame->is_string() && posted.size() <= 3 &&
            token->get<std::string>() == tag->core->frameToken) {
            // A missing body is sent as null.
            fnd::Json body = posted.contains(kBodyKey) ? posted[kBodyKey] : fnd::Json(nullptr);
            std::string url = frame->get<std::string>();
            tag->core->emit([name, body, url](WebEngineClient& c) { c.engineScriptMessage(name, body, true, url); });
            return;
        }
        // Anything else is sent whole, as from another frame with an empty address.
        tag->core->emit([name, posted](WebEngineClient& c) { c.engineScriptMessage(name, posted, false, ""); });
    }

    // Damage comes in bursts while a page draws: one frame per burst, a frame's time later.
    static gboolean onDamage(GtkWidget*, GdkEvent*, Core* self) {
        // While a frame is pending, further damage adds nothing; that frame takes the latest
        // drawing.
        if (self->frameScheduled) return FALSE;
        self->frameScheduled = true;
        auto* keep = new std::shared_ptr<Core>(self->shared_from_this());
        // One frame 16 ms after the first damage; the destroy function frees the keep-alive
        // pointer when the source goes.
        g_timeout_add_full(G_PRIORITY_DEFAULT, 16, &Core::sendFrame, keep,
                           [](gpointer d) { delete static_cast<std::shared_ptr<Core>*>(d); });
        return FALSE;
    }
    static gboolean sendFrame(gpointer data) {
        Core& c = **static_cast<std::shared_ptr<Core>*>(data);
        c.frameScheduled = false;
        // A destroyed window sends no frame.
        if (!c.window) return G_SOURCE_REMOVE;
        auto image = c.imageOf(gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(c.window)));
        if (image) c.emit([image](WebEngineClient& cl) { cl.engineFrame(image); });
        return G_SOURCE_REMOVE;
    }

    // ---- input
    GdkDevice* device(bool keyboard) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)));
        return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
    }
    void send(GdkEvent* e, bool keyboard) {
        gdk_event_set_device(e, device(keyboard));
        gtk_main_do_event(e);
        // Dispatched at once; freeing the event also drops the window reference taken for it.
        gdk_event_free(e);
    }
    void pointer(GdkEventType type, double x, double y) {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(view));
        if (!w) return;
        GdkEvent* e = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            e->motion.window = GDK_WINDOW(g_object_ref(w));
            e->motion.send_event = TRUE;
            e->motion.time = GDK_CURRENT_TIME;
            e->motion.x = e->motion.x_root = x;
            e->motion.y = e->motion.y_root = y;
        } else {
            e->button.window = GDK_WINDOW(g_object_ref(w));
            e->button.send_event = TRUE;
            e->button.time = GDK_CURRENT_TIME;
            e->button.x = e->button.x_root = x;
            e->button.y = e->button.y_root = y;
            e->button.button = 1;
            // The release carries the first button's mask, the button held until then.
            e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        }
        send(e, false);
    }
    void tap(double x, double y) {
        // Points become pixels by the scale; e.g. (10, 20) at scale 2 is (20, 40).
        pointer(GDK_MOTION_NOTIFY, x * scale, y * scale);
        pointer(GDK_BUTTON_PRESS, x * scale, y * scale);
        pointer(GDK_BUTTON_RELEASE, x * scale, y * scale);
    }
    void scroll(double x, double y, double dx, double dy) {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(view));
        if (!w) return;
        GdkEvent* e = gdk_event_new(GDK_SCROLL);
        e->scroll.window = GDK_WINDOW(g_object_ref(w));
        e->scroll.send_event = TRUE;
        e->scroll.time = GDK_CURRENT_TIME;
        e->scroll.x = e->scroll.x_root = x * scale;
        e->scroll.y = e->scroll.y_root = y * scale;
        e->scroll.direction = GDK_SCROLL_SMOOTH;
        // The engine scrolls a line step (40 CSS pixels) per smooth unit.
        e->scroll.delta_x = dx / 40.0;
        e->scroll.delta_y = dy / 40.0;
        send(e, false);
    }
    void typeText(const std::string& text) {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(view));
        if (!w) return;
        for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
            gunichar ch = g_utf8_get_char(p);
            // Newline sends Return and '\b' sends BackSpace; every other character gets its
            // Unicode keyval.
            guint keyval = ch == '\n' ? GDK_KEY_Return : ch == '\b' ? GDK_KEY_BackSpace : gdk_unicode_to_keyval(ch);
            char utf8[8] = {};
            g_unichar_to_utf8(ch, utf8);
            for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
                GdkEvent* e = gdk_event_new(type);
                e->key.window = GDK_WINDOW(g_object_ref(w));
                e->key.send_event = TRUE;
                e->key.time = GDK_CURRENT_TIME;
                e->key.keyval = keyval;
                // Each event gets its own copy of the character's text, freed with the event.
                e->key.string = g_strdup(utf8);
                e->key.length = static_cast<gint>(strlen(utf8));
                GdkKeymapKey* keys = nullptr;
                gint n = 0;
                // The first keymap entry supplies the hardware keycode; with none it stays 0.
                if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(w)), keyval,
                                                      &keys, &n) && n > 0)
                    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                // Freed on every path; g_free accepts null when no entry was found.
                g_free(keys);
                send(e, true);
            }
        }
    }
};

// ---------------------------------------------------------------- the engine

class WebKitEngine : public WebEngine {
public:
    explicit WebKitEngine(std::string homeRoot) : core_(std::make_shared<Core>()) {
        core_->homeRoot = std::move(homeRoot);
        // create() is the first task queued for this Core, so every later task finds its view.
        onWeb([](Core& c) { c.create(); });
    }
    ~WebKitEngine() override {
        // Outstanding answers will not come: the callers' callbacks are dropped here, on
        // the main thread that made them.
        core_->scripts.clear();
        core_->snapshots.clear();
        core_->client.reset();
        // Queued after every earlier task, which still run first; tasks queued later are skipped
        // once destroyed is set.
        onWeb([](Core& c) { c.destroy(); });
    }

    void setClient(std::weak_ptr<WebEngineClient> client) override { core_->client = std::move(client); }
    void load(const net::HttpRequest& request) override {
        onWeb([request](Core& c) { c.load(request); });
    }
    void loadHTMLString(const std::string& html, const std::string& baseUrl) override {
        onWeb([html, baseUrl](Core& c) {
            // HTML loads also wait for cookies being added.
            c.afterCookiesSet([&c, html, baseUrl] {
                if (c.view) webkit_web_view_load_html(c.view, html.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str());
            });
        });
    }
    void reload() override {
        onWeb([](Core& c) { webkit_web_view_reload(c.view); });
    }
    void stop() override {
        onWeb([](Core& c) { webkit_web_view_stop_loading(c.view); });
    }
    void goBack() override {
        onWeb([](Core& c) { webkit_web_view_go_back(c.view); });
    }
    void goForward() override {
        onWeb([](Core& c) { webkit_web_view_go_forward(c.view); });
    }
    void answerPolicy(uint64_t decision, bool allow) override {
        onWeb([decision, allow](Core& c) { c.answer(decision, allow); });
    }
    void evaluate(const std::string& script, ScriptResult result) override {
        // The id is taken on the main thread; a null result is not stored, so its answer finds no
        // entry and is dropped.
        uint64_t id = core_->nextCall++;
        if (result) core_->scripts[id] = std::move(result);
        onWeb([id, script](Core& c) {
            // The keep-alive pair holds the Core until evaluated frees it.
            auto* keep = new std::pair<std::shared_ptr<Core>, uint64_t>(c.shared_from_this(), id);
            webkit_web_view_evaluate_javascript(c.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                &WebKitEngine::evaluated, keep);
        });
    }
    void setUserScripts(const std::vector<UserScript>& scripts) override {
        onWeb([scripts](Core& c) {
            c.userScripts = scripts;
            c.applyScripts();
        });
    }
    void addScriptMessageHandler(const std::string& name) override {
        onWeb([name](Core& c) {
            // A name already registered is left as it is.
            if (c.handlers.count(name)) return;
            auto tag = std::make_unique<HandlerTag>(HandlerTag{&c, name});
            const std::string signal = "script-message-received::" + name;
            c.handlerSignals[name] =
                g_signal_connect(c.content, signal.c_str(), G_CALLBACK(&Core::onScriptMessage), tag.get());
            webkit_user_content_manager_register_script_message_handler(c.content, name.c_str());
            // The tag is owned here; the signal holds only its raw pointer, disconnected before
            // the tag is erased.
            c.handlers[name] = std::move(tag);
            // Pages loaded from now on wrap this handler too.
            c.applyScripts();
        });
    }
    void removeScriptMessageHandler(const std::string& name) override {
        onWeb([name](Core& c) {
            auto it = c.handlerSignals.find(name);
            // An unknown name is ignored.
            if (it == c.handlerSignals.end()) return;
            g_signal_handler_disconnect(c.content, it->second);
            webkit_user_content_manager_unregister_script_message_handler(c.content, name.c_str());
            c.handlerSignals.erase(it);
            c.handlers.erase(name);
            c.applyScripts();
        });
    }
    void setUserAgent(const std::string& userAgent) override {
        onWeb([userAgent](Core& c) { c.setUserAgent(userAgent); });
    }
    void setCookie(const std::string& url, const std::string& name, const std::string& value) override {
        onWeb([url, name, value](Core& c) { c.addCookie(url, name, value); });
    }
    void resize(double width, double height, double scale) override {
        // Rounded to whole pixels; e.g. 375 points at scale 2.5 is 937.5 + 0.5, giving 938.
        int w = static_cast<int>(width * scale + 0.5), h = static_cast<int>(height * scale + 0.5);
        onWeb([w, h, scale](Core& c) { c.resize(w, h, scale); });
    }
    void tap(double x, double y) override {
        onWeb([x, y](Core& c) { c.tap(x, y); });
    }
    void scroll(double x, double y, double dx, double dy) override {
        onWeb([x, y, dx, dy](Core& c) { c.scroll(x, y, dx, dy); });
    }
    void typeText(const std::string& text) override {
        onWeb([text](Core& c) { c.typeText(text); });
    }
    void snapshot(SnapshotResult result) override {
        uint64_t id = core_->nextCall++;
        core_->snapshots[id] = std::move(result);
        onWeb([id](Core& c) {
            auto* keep = new std::pair<std::shared_ptr<Core>, uint64_t>(c.shared_from_this(), id);
            webkit_web_view_get_snapshot(c.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                         &WebKitEngine::snapshotTaken, keep);
        });
    }

private:
    void onWeb(std::function<void(Core&)> task) {
        // The task holds a shared pointer, so the Core outlives the engine until the task has run;
        // once destroyed, the task is skipped.
        WebThread::shared().post([core = core_, task = std::move(task)] {
            if (!core->destroyed) task(*core);
        });
    }

    static void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<std::shared_ptr<Core>, uint64_t>> keep(
            static_cast<std::pair<std::shared_ptr<Core>, uint64_t>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<fnd::Json> json;
        std::optional<WebError> failure;
        if (error) {
            // The engine's "a script raised an exception" code.
            failure = WebError{kWebKitErrorDomain, 4, error->message};
            g_error_free(error);
        } else if (value && !jsc_value_is_undefined(value)) {
            // An undefined result reports neither a value nor an error.
            json = jsonOf(value);
        }
        if (value) g_object_unref(value);
        std::weak_ptr<Core> weak = keep->first;
        uint64_t id = keep->second;
        fnd::RunLoop::main().post([weak, id, json, failure] {
            auto core = weak.lock();
            if (!core) return;
            auto it = core->scripts.find(id);
            // A callback dropped by the engine's destructor finds no entry and never runs.
            if (it == core->scripts.end()) return;
            auto done = std::move(it->second);
            core->scripts.erase(it);
            if (done) done(json, failure);
        });
    }

    static void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<std::shared_ptr<Core>, uint64_t>> keep(
            static_cast<std::pair<std::shared_ptr<Core>, uint64_t>*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // Converted on the web thread; no surface sends a null image.
        std::shared_ptr<const gfx::Image> image = surface ? keep->first->imageOf(surface) : nullptr;
        if (surface) cairo_surface_destroy(surface);
        std::weak_ptr<Core> weak = keep->first;
        uint64_t id = keep->second;
        fnd::RunLoop::main().post([weak, id, image] {
            auto core = weak.lock();
            if (!core) return;
            auto it = core->snapshots.find(id);
            if (it == core->snapshots.end()) return;
            auto done = std::move(it->second);
            core->snapshots.erase(it);
            if (done) done(image);
        });
    }

    std::shared_ptr<Core> core_;
};

}  // namespace

void installWebKitEngine(const WebKitEngineOptions& options) {
    // The thread, GTK and the display start with the first web view, not before: a run
    // that never shows a page pays nothing for them.
    static std::atomic<bool> started{false};
    static std::once_flag once;
    // However often this is called, one exit handler is registered.
    std::call_once(once, [] {
        // Registered after the main run loop exists, so it runs before that is torn down.
        std::atexit([] {
            // shared() would start the thread; checking started keeps exit from starting it just
            // to stop it.
            if (started) WebThread::shared().stop();
        });
    });
    setWebEngineFactory([languages = options.languages, current = options.currentLanguages]() -> std::shared_ptr<WebEngine> {
        // true for exactly one call in the process, so the warning is logged once.
        const bool first = !started.exchange(true);
        if (!WebThread::shared().ok()) {
            if (first)
                fnd::Logger::shared().log(fnd::LogLevel::Warning,
                                          "web: no display for the browser engine; web pages are not shown");
            return nullptr;
        }
        // Posted before the view is made, so its context is set up with these already.
        WebThread::shared().post([wanted = current ? current() : languages] { usePreferredLanguages(wanted); });
        return std::make_shared<WebKitEngine>(fnd::AppHome::root());
    });
}

// Sums the proportional set size, in KiB, of this process's direct children whose names begin with
// "WebKitWebProces", the 15 characters Linux keeps of a process name.
int64_t webProcessMemoryKiB() {
    int64_t total = 0;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    // Without /proc the total is 0.
    if (!proc) return 0;
    while (dirent* e = readdir(proc)) {
        const std::string pid = e->d_name;
        // Only numeric entries of /proc are processes.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        // close + 2 skips the ") " after the name, leaving "state ppid ...".
        std::istringstream rest(line.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        // Only direct children of this process with that name count.
        if (ppid != self || comm.rfind("WebKitWebProces", 0) != 0) continue;
        std::ifstream smaps("/proc/" + pid + "/smaps_rollup");
        while (std::getline(smaps, line)) {
            if (line.rfind("Pss:", 0) == 0) {
                // atoll skips the spaces after "Pss:" and reads the number up to " kB".
                total += std::atoll(line.c_str() + 4);
                break;
            }
        }
    }
    closedir(proc);
    return total;
}

}  // namespace ui::web
