// The browser engine behind the web view, against pages of the test's own loopback server,
// under the engine's own Xvfb when no display is set.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "support/AcceptLoop.h"
#include "support/TestSupport.h"
#include "ui/Screen.h"
#include "ui/Testing.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"
#include "ui/WebScriptBridge.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"

namespace {

// A cap, not a pace: the browser engine runs in processes of its own, which a loaded machine
// can starve for many seconds; a page that never comes still fails.
constexpr double kEngineWait = 90;

// A small HTTP/1.1 server on one loopback address: fixed pages, one request per connection.
class PageServer {
public:
    // One record per request: the path with any query, and the Cookie and User-Agent values, which
    // are empty when the header is absent.
    struct Seen {
        std::string path, cookie, userAgent;
    };
    // The address is given with port 0, so the system picks a free port; getsockname reads it back
    // for base().
    explicit PageServer(const char* ip) : ip_(ip) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &addr.sin_addr);
        // ok_ is true only if both bind and listen succeeded, with up to 16 pending connections;
        // callers check it and fail or skip when the address cannot be used.
        ok_ = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0;
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Each accepted connection goes to answer, which serves one request and closes the
        // connection.
        loop_.start(fd, [this](int c) { answer(c); });
    }
    bool ok() const { return ok_; }
    std::string base() const { return "http://" + ip_ + ":" + std::to_string(port_); }
    // A later page for the same path replaces the earlier one. Pages and the request log are only
    // touched under m_, since answer reads and writes them too.
    void page(const std::string& path, const std::string& html) {
        std::lock_guard<std::mutex> lk(m_);
        pages_[path] = html;
    }
    // Returns a copy taken under the lock, so the caller reads a stable list while requests keep
    // arriving.
    std::vector<Seen> seen() {
        std::lock_guard<std::mutex> lk(m_);
        return seen_;
    }

private:
    // Reads until the blank line that ends the headers, or until the peer closes or recv fails;
    // any request body is ignored.
    void answer(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
        }
        Seen s;
        size_t sp = req.find(' ');
        // The path is the text between the first two spaces of the request line: "GET /service?x=1
        // HTTP/1.1" gives "/service?x=1".
        if (sp != std::string::npos) s.path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
        // Finds a header case-insensitively in a lowered copy, but cuts the value from the
        // original request so its case is kept. Only text after a CRLF matches, so the request
        // line never does.
        auto header = [&](const std::string& name) {
            std::string lower = req;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            size_t at = lower.find("\r\n" + name + ":");
            if (at == std::string::npos) return std::string();
            // The value starts 3 characters past the name's length (CRLF and colon), so for
            // "cookie" it starts 9 past the match; leading spaces are then trimmed.
            size_t start = at + name.size() + 3, end = req.find("\r\n", start);
            std::string v = req.substr(start, end - start);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            return v;
        };
        s.cookie = header("cookie");
        s.userAgent = header("user-agent");
        std::string body;
        bool found;
        {
            std::lock_guard<std::mutex> lk(m_);
            // Every request is logged, whether its page exists or not.
            seen_.push_back(s);
            // Pages are looked up without the query, so "/service?x=1" serves "/service".
            auto it = pages_.find(s.path.substr(0, s.path.find('?')));
            found = it != pages_.end();
            if (found) body = it->second;
        }
        // An unknown path gets a 404 with an empty body. The exact Content-Length and Connection:
        // close let the browser end the response without waiting for more.
        std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n";
        // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test
        // process.
        std::string out = head + body;
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        ::close(c);
    }
    std::string ip_;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::mutex m_;
    std::map<std::string, std::string> pages_;
    std::vector<Seen> seen_;
    // Declared last, so it is built after, and destroyed before, the pages and the log that answer
    // uses.
    vs::AcceptLoop loop_;
};

// What the page's side told the app, in order.
class Recorder : public ui::WebNavigationDelegate {
public:
    // Delegate callbacks as short names, in the order they arrived.
    std::vector<std::string> events;
    // Every navigation action the engine asked about, cancelled ones included.
    std::vector<ui::NavigationAction> actions;
    // The error from the latest failure callback of either kind.
    std::optional<ui::WebError> failure;
    // Addresses with this prefix are cancelled.
    std::string cancelPrefix = "tel:";
    void decidePolicyForNavigationAction(ui::WebView&, const ui::NavigationAction& action,
                                         std::function<void(ui::NavigationActionPolicy)> decide) override {
        actions.push_back(action);
        // rfind from position 0 can only match at the start, so this is a prefix test.
        const bool cancel = action.request.url.rfind(cancelPrefix, 0) == 0;
        // Answered later, as a delegate that asks someone may do.
        fnd::RunLoop::main().post([decide, cancel] {
            // The engine has to wait for this decision, which runs only when the main run loop
            // gets to it.
            decide(cancel ? ui::NavigationActionPolicy::Cancel : ui::NavigationActionPolicy::Allow);
        });
    }
    void didStartProvisionalNavigation(ui::WebView&, uint64_t) override { events.push_back("started"); }
    void didCommitNavigation(ui::WebView&, uint64_t) override { events.push_back("committed"); }
    void didFinishNavigation(ui::WebView&, uint64_t) override { events.push_back("finished"); }
    void didFailProvisionalNavigation(ui::WebView&, uint64_t, const ui::WebError& e) override {
        events.push_back("failed-provisional");
        failure = e;
    }
    void didFailNavigation(ui::WebView&, uint64_t, const ui::WebError& e) override {
        events.push_back("failed");
        failure = e;
    }
    // Counts entries across all loads so far, e.g. every "finished".
    size_t count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }
};

class WebKitEngineTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        ui::resetForTesting();
        // The engine is installed before the web view exists, and hasEngine is asserted only after
        // the view has joined the key window and been laid out.
        ui::web::installWebKitEngine();
        ASSERT_TRUE(server_.ok());
        window_ = std::make_shared<ui::Window>();
        window_->makeKeyAndVisible();
        // 375 by 600 points; the snapshot test checks this width.
        web_ = std::make_shared<ui::WebView>(gfx::Rect{0, 0, 375, 600});
        window_->addSubview(web_);
        window_->layoutIfNeeded();
        ASSERT_TRUE(web_->hasEngine()) << "no display and no Xvfb";
        recorder_ = std::make_shared<Recorder>();
        web_->setNavigationDelegate(recorder_);
    }
    // The view and window are released before the engine factory is cleared. The final drain runs
    // work still posted, such as delegate decisions, before the next test.
    void TearDown() override {
        web_.reset();
        window_.reset();
        ui::setWebEngineFactory(nullptr);
        fnd::RunLoop::main().drain();
        vs::TestCase::TearDown();
    }
    // Counts finished reports before loading, so a repeated load of the same address passes only
    // on a new finish, and also waits for loading to stop. It returns false when kEngineWait runs
    // out.
    bool loadAndFinish(const std::string& url) {
        size_t finished = recorder_->count("finished");
        net::HttpRequest r;
        r.url = url;
        web_->load(r);
        return waitFor([&] { return recorder_->count("finished") > finished && !web_->isLoading(); }, kEngineWait);
    }
    // Returns no value when the script gives none or the wait runs out; the error argument is
    // ignored.
    std::optional<fnd::Json> eval(const std::string& script) {
        std::optional<fnd::Json> out;
        bool done = false;
        web_->evaluateJavaScriptJson(script, [&](const std::optional<fnd::Json>& v, const std::optional<ui::WebError>&) {
            out = v;
            done = true;
        });
        waitFor([&] { return done; }, kEngineWait);
        return out;
    }

    PageServer server_{"127.0.0.1"};
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::WebView> web_;
    std::shared_ptr<Recorder> recorder_;
};

TEST_F(WebKitEngineTest, PageLoadsInOrderWithTitleAgentAndFullProgress) {
    // The title mixes Chinese and Thai, so non-ASCII text is checked end to end.
    server_.page("/a", "<html><head><title>第一页 หน้าแรก</title></head><body>hello</body></html>");
    std::vector<double> progress;
    // Every change of estimated progress is logged; the test needs only at least one.
    web_->addObserver(ui::WebView::kEstimatedProgressKey, [&](ui::WebView& w, const std::string&) {
        progress.push_back(w.estimatedProgress());
    });
    web_->setCustomUserAgent("VesparinTest/1.0 (engine)");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/a"));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"started", "committed", "finished"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(web_->estimatedProgress(), 1.0);
    // The title may be reported after the finish, hence the wait.
    EXPECT_TRUE(waitFor([&] { return web_->title() == "第一页 หน้าแรก"; }, kEngineWait));
    EXPECT_EQ(web_->url(), server_.base() + "/a");
    // The custom agent is seen both by scripts and in the request the server received.
    EXPECT_EQ(eval("navigator.userAgent"), fnd::Json("VesparinTest/1.0 (engine)"));
    EXPECT_EQ(server_.seen().back().userAgent, "VesparinTest/1.0 (engine)");
    // An object literal comes back as a Json object with its number and string.
    EXPECT_EQ(eval("({n: 1 + 1, s: document.title})"), (fnd::Json{{"n", 2}, {"s", "第一页 หน้าแรก"}}));

    // The app's own agent has fields between bare slashes, which the engine refuses for its
    // requests: scripts still see it whole, the request header carries its well-formed start.
    const std::string appAgent = "Mozilla/5.0 (iPhone) Mobile/15E148/PlinthUAID/vs/1/iPad//IOS/1.0.0/0/";
    web_->setCustomUserAgent(appAgent);
    ASSERT_TRUE(loadAndFinish(server_.base() + "/a"));
    EXPECT_EQ(eval("navigator.userAgent"), fnd::Json(appAgent));
    EXPECT_EQ(server_.seen().back().userAgent, "Mozilla/5.0 (iPhone)");
}

TEST_F(WebKitEngineTest, RefusedConnectionFailsProvisionallyWithTheNetworkCode) {
    // A port bound but not listening refuses connections, and no one else can take it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a port; since there is no listen on it, connections to it are
    // refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const uint16_t port = ntohs(addr.sin_port);
    net::HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    web_->load(r);
    // If no failure comes, the events and address are printed.
    ASSERT_TRUE(waitFor([&] { return recorder_->failure.has_value(); }, kEngineWait))
        << testing::PrintToString(recorder_->events) << " " << web_->url();
    // A refused connection fails before anything commits, so the failure reported is the
    // provisional one.
    EXPECT_EQ(recorder_->events.back(), "failed-provisional");
    EXPECT_EQ(recorder_->failure->domain, net::kErrorDomain);
    // The engine's error is reported in the network domain as CannotConnectToHost.
    EXPECT_EQ(recorder_->failure->code, net::ErrorCode::CannotConnectToHost);
    EXPECT_EQ(recorder_->count("finished"), 0u);
    ::close(fd);
}

TEST_F(WebKitEngineTest, TapsReachLinksAndTheDelegateCancelsTel) {
    // Each link is a 200-pixel-tall block on a page without margin, so (100, 100) falls in the
    // call link and (100, 300) in the next link.
    const std::string block = "display:block;height:200px;font-size:40px";
    server_.page("/links", "<html><body style='margin:0'><a id=t href='tel:+66 2 123 4567' style='" + block +
                               "'>call</a><a href='/next' style='" + block + "'>next</a></body></html>");
    server_.page("/next", "<html><head><title>next</title></head><body>next</body></html>");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/links"));
    web_->updateSnapshot();  // the page has been laid out and drawn before it is tapped
    // The wait gives the snapshot time to arrive; its result is not asserted here.
    waitFor([&] { return web_->pageImage() != nullptr; }, kEngineWait);

    const size_t before = recorder_->actions.size();
    ui::drive::tap(ui::drive::pointIn(*web_, {100, 100}));
    ASSERT_TRUE(waitFor([&] { return recorder_->actions.size() > before; }, kEngineWait));
    // The cancelled action is still recorded with its full address, spaces included.
    EXPECT_EQ(recorder_->actions.back().request.url, "tel:+66 2 123 4567");
    EXPECT_EQ(recorder_->actions.back().navigationType, ui::NavigationType::LinkActivated);

    // The Recorder allows /next, since it lacks the tel: prefix.
    ui::drive::tap(ui::drive::pointIn(*web_, {100, 300}));
    ASSERT_TRUE(waitFor([&] { return web_->title() == "next"; }, kEngineWait));
    EXPECT_EQ(web_->url(), server_.base() + "/next");
    // The cancelled call link neither failed nor left the page.
    EXPECT_FALSE(recorder_->failure.has_value());
}

TEST_F(WebKitEngineTest, TypedTextReachesTheFocusedFieldAndTheWheelScrollsThePage) {
    // The 3000-pixel block makes the page tall enough to scroll.
    server_.page("/form", "<html><body style='margin:0'><input id=f style='font-size:30px;width:300px'>"
                          "<div style='height:3000px'></div></body></html>");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/form"));
    // Focuses the field; the test asserts only that the script returned a value.
    ASSERT_TRUE(eval("document.getElementById('f').focus(); document.activeElement.id").has_value());
    // The backspace removes the b, so "ab\bc 你好" should leave "ac 你好".
    web_->typeText("ab\bc 你好");
    EXPECT_TRUE(waitFor([&] { return eval("document.getElementById('f').value") == fnd::Json("ac 你好"); }, kEngineWait))
        << eval("document.getElementById('f').value")->dump();
    // A wheel movement of 400 at (100, 300) should take scrollY past 100.
    web_->scrollPage({100, 300}, 0, 400);
    // value_or(0) keeps a missing result from being dereferenced; it just counts as not yet
    // scrolled.
    EXPECT_TRUE(waitFor([&] { return eval("window.scrollY").value_or(0).get<double>() > 100; }, kEngineWait));
}

TEST_F(WebKitEngineTest, ScriptMessagesReachTheirHandlerAsJson) {
    std::vector<ui::ScriptMessage> got;
    web_->configuration().userContentController->addScriptMessageHandler(
        "probe", [&](const ui::ScriptMessage& m) { got.push_back(m); });
    // The user script posts at document start, before the page's own content runs.
    web_->configuration().userContentController->addUserScript(
        {"window.webkit.messageHandlers.probe.postMessage({at: 'start', list: [1, '二', true]});",
         ui::UserScriptInjectionTime::AtDocumentStart, true});
    server_.page("/m", "<html><body>m</body></html>");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/m"));
    // Messages may arrive after the finish, hence the wait.
    ASSERT_TRUE(waitFor([&] { return !got.empty(); }, kEngineWait));
    EXPECT_EQ(got[0].name, "probe");
    // The posted object arrives as Json, with the list's number, string and bool kept.
    EXPECT_EQ(got[0].body, (fnd::Json{{"at", "start"}, {"list", {1, "二", true}}}));
}

// A service page holding another origin's frame: scripts of both reach the same handlers,
// but only the page's own messages are taken as the page's, with the page's address; the
// frame's (a forged wrapping too) come from a frame the engine cannot vouch for, and the
// bridge runs nothing for them.
TEST_F(WebKitEngineTest, ScriptMessagesTellThePageFromAForeignFrame) {
    PageServer other("127.0.0.2");
    if (!other.ok()) GTEST_SKIP() << "127.0.0.2 is not usable here";
    auto bridge = ui::WebScriptBridge::bridgeForWebView(web_);
    bridge->setWebViewDelegate(recorder_);
    const std::string page = server_.base() + "/service?x=1";
    bridge->setTrustedPageTest([&](const std::string& url) { return url.rfind(server_.base() + "/", 0) == 0; });
    std::vector<std::string> ran;
    bridge->registerHandler("h", [&](const fnd::Json& data, ui::WebScriptBridge::ResponseCallback) {
        ran.push_back(data.value("from", ""));
    });
    std::vector<ui::ScriptMessage> got;
    web_->configuration().userContentController->addScriptMessageHandler(
        "probe", [&](const ui::ScriptMessage& m) { got.push_back(m); });
    // Each frame calls the bridge, then the probe: once the probe has heard both, so has the bridge.
    auto post = [&](const std::string& from) {
        // Each frame sends a plain bridge message, then a message wrapped with a token and the
        // page's address to pass as the page, then the probe message the test waits on.
        return "<script>var w=window.webkit.messageHandlers;"
               "w.vsBridge.postMessage({handlerName:'h',data:{from:'" + from + "'}});"
               "w.vsBridge.postMessage({vsFrameToken:'0',vsFrame:'" + page + "',vsBody:{handlerName:'h',data:{from:'forged'}}});"
               "w.probe.postMessage({from:'" + from + "'});</script>";
    };
    other.page("/frame", "<html><body>" + post("frame") + "</body></html>");
    server_.page("/service", "<html><body><iframe src='" + other.base() + "/frame'></iframe>" + post("page") + "</body></html>");
    ASSERT_TRUE(loadAndFinish(page));
    ASSERT_TRUE(waitFor([&] { return got.size() >= 2; }, kEngineWait));
    for (const auto& m : got) {
        const std::string from = m.body.value("from", "");
        SCOPED_TRACE(from);
        if (from == "page") {
            EXPECT_TRUE(m.frame.isMainFrame);
            // The page's address is reported whole, query included.
            EXPECT_EQ(m.frame.url, page);
        } else {
            EXPECT_EQ(from, "frame");
            EXPECT_FALSE(m.frame.isMainFrame);
            // The foreign frame's address is left empty.
            EXPECT_EQ(m.frame.url, "");
        }
    }
    // Draining runs any handler work still posted before ran is checked.
    fnd::RunLoop::main().drain();
    // Only the page's plain message reaches h; the frame's plain message and both wrapped ones do
    // not.
    EXPECT_EQ(ran, std::vector<std::string>{"page"});
}

TEST_F(WebKitEngineTest, CookieOfTheRequestGoesToItsHostAlone) {
    PageServer other("127.0.0.2");
    if (!other.ok()) GTEST_SKIP() << "127.0.0.2 is not usable here";
    server_.page("/home", "<html><body>home</body></html>");
    other.page("/away", "<html><body>away</body></html>");
    net::HttpRequest r;
    r.url = server_.base() + "/home";
    // The cookie is set as a header on this request only.
    r.setHeader("Cookie", "kl_plinth_login_sid=abc123");
    web_->load(r);
    // A fresh fixture has no finish yet, so the first finish belongs to this load.
    ASSERT_TRUE(waitFor([&] { return recorder_->count("finished") == 1; }, kEngineWait));
    EXPECT_EQ(server_.seen().back().cookie, "kl_plinth_login_sid=abc123");
    // Scripts on the page see the header's cookie as well.
    EXPECT_EQ(eval("document.cookie"), fnd::Json("kl_plinth_login_sid=abc123"));

    ASSERT_TRUE(loadAndFinish(other.base() + "/away"));
    ASSERT_FALSE(other.seen().empty());
    EXPECT_EQ(other.seen().back().cookie, "");
    EXPECT_EQ(eval("document.cookie"), fnd::Json(""));
}

TEST_F(WebKitEngineTest, BackAndForwardAfterTwoLoads) {
    server_.page("/one", "<html><head><title>one</title></head></html>");
    server_.page("/two", "<html><head><title>two</title></head></html>");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/one"));
    ASSERT_TRUE(loadAndFinish(server_.base() + "/two"));
    // After two loads the view can go back but not forward.
    ASSERT_TRUE(waitFor([&] { return web_->canGoBack() && !web_->canGoForward(); }, kEngineWait));
    web_->goBack();
    // Going back returns to /one and makes forward possible.
    ASSERT_TRUE(waitFor([&] { return web_->url() == server_.base() + "/one" && web_->canGoForward(); }, kEngineWait));
    web_->goForward();
    // Going forward returns to /two, the end of the history.
    ASSERT_TRUE(waitFor([&] { return web_->url() == server_.base() + "/two" && !web_->canGoForward(); }, kEngineWait));
}

TEST_F(WebKitEngineTest, SnapshotHasThePagesTextPixels) {
    // Black text lines on white: a blank or failed frame has no dark pixels at all.
    server_.page("/t", "<html><body style='margin:0;background:#fff;color:#000;font-size:28px'>"
                       "<p>口译服务隐私政策</p><p>นโยบายความเป็นส่วนตัว</p></body></html>");
    ASSERT_TRUE(loadAndFinish(server_.base() + "/t"));
    bool ok = false, done = false;
    // The callback reports whether the snapshot succeeded.
    web_->updateSnapshot([&](bool r) { ok = r; done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, kEngineWait));
    ASSERT_TRUE(ok);
    auto image = web_->pageImage();
    ASSERT_TRUE(image);
    // The width in pixels is 375 points times the screen scale.
    EXPECT_EQ(image->pixelWidth(), static_cast<int>(375 * ui::Screen::main().scale()));
    // Dark pixels in the band of each line (paragraph margins 28px, lines ~40px apart).
    auto darkRows = [&](int y0, int y1) {
        int rows = 0;
        for (int y = y0; y < y1 && y < image->pixelHeight(); ++y) {
            for (int x = 0; x < image->pixelWidth(); x += 2) {
                // A red channel under 0.3 counts as dark; on this white page only the black text
                // gives that.
                if (image->pixelAt(x, y).r < 0.3) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    const double s = ui::Screen::main().scale();
    // The bands are given in points and scaled: 20 to 70 for the first paragraph and 85 to 140 for
    // the second. More than 10 dark rows in a band means its line was drawn.
    EXPECT_GT(darkRows(int(20 * s), int(70 * s)), 10) << "no Chinese line";
    EXPECT_GT(darkRows(int(85 * s), int(140 * s)), 10) << "no Thai line";
}

}  // namespace
