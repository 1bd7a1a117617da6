// The service against hostile peers on this machine: web pages that reach the control API
// through a browser, floods of requests and connections, peers that stop reading, timer
// values no honest script sends and JSON nested deeper than any stack can follow.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "imlink/WsTransport.h"
#include "service/HttpWsServer.h"
#include "service/RawSocket.h"
#include "service/LocalService.h"
#include "service/TestHttp.h"
#include "service/TestLink.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

using nlohmann::json;

class ServiceHardeningTest : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(service.port()); }
    svc::LocalService service;
};

// What a web page can make a browser send: simple cross-origin requests, requests under a
// rebound name, and requests without the token. None of them acts or reads.
TEST_F(ServiceHardeningTest, ControlApiAnswersOnlyItsTester) {
    const uint64_t uid = service.users().front().uid;
    const std::string push = json{{"uid", uid}, {"data", "from a page"}}.dump();
    const std::string bearer = "Bearer " + service.controlToken();
    struct Case {
        const char* name;
        const char* method;
        const char* what;
        std::map<std::string, std::string> headers;
        long status;
    };
    const Case cases[] = {
        {"no token", "POST", "push", {{"Content-Type", "text/plain"}}, 401},
        {"wrong token", "POST", "push", {{"Authorization", "Bearer 0123456789abcdef"}}, 401},
        {"token in another scheme", "POST", "push", {{"Authorization", "Basic " + service.controlToken()}}, 401},
        {"cross-origin text/plain", "POST", "push",
         {{"Origin", "http://evil.example"}, {"Content-Type", "text/plain"}, {"Authorization", bearer}}, 403},
        {"null origin", "POST", "push", {{"Origin", "null"}, {"Authorization", bearer}}, 403},
        {"foreign Host", "GET", "requests", {{"Host", "evil.example:" + std::to_string(service.port())}, {"Authorization", bearer}}, 403},
        {"localhost by name", "GET", "requests", {{"Host", "localhost:" + std::to_string(service.port())}, {"Authorization", bearer}}, 403},
        {"another port", "GET", "requests", {{"Host", "127.0.0.1:1"}, {"Authorization", bearer}}, 403},
        {"no token for the records", "GET", "requests", {}, 401},
    };
    for (const auto& k : cases) {
        auto r = httpFetch(k.method, service.httpBase() + "/control/" + k.what, k.headers,
                           std::string(k.method) == "POST" ? push : "");
        EXPECT_EQ(r.status, k.status) << k.name;
        EXPECT_EQ(r.body.find('['), std::string::npos) << k.name;  // no records
    }
    EXPECT_EQ(service.pendingPushCount(uid), 0u);

    EXPECT_EQ(controlFetch(service, "POST", "push", push).status, 200);
    EXPECT_EQ(service.pendingPushCount(uid), 1u);
    // The token never lands in the records of the HTTP requests.
    for (const auto& r : service.httpRequests())
        for (const auto& [k, v] : r.headers) EXPECT_EQ(v.find(service.controlToken()), std::string::npos) << k;
}

TEST_F(ServiceHardeningTest, ControlTokenCanBeFixedAndIsNewPerRun) {
    svc::LocalService::Options opt;
    opt.controlToken = "a-fixed-token-for-scripts";
    svc::LocalService fixed(opt);
    ASSERT_TRUE(fixed.start());
    EXPECT_EQ(fixed.controlToken(), "a-fixed-token-for-scripts");
    EXPECT_EQ(controlFetch(fixed, "GET", "users").status, 200);
    svc::LocalService other;
    EXPECT_GE(service.controlToken().size(), 32u);
    EXPECT_NE(other.controlToken(), service.controlToken());
}

// A page may open a WebSocket to any port; the browser names the page's origin.
TEST_F(ServiceHardeningTest, WebSocketUpgradeWithAnOriginIsRefused) {
    const std::map<std::string, std::string> upgrade{
        {"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
        {"Sec-WebSocket-Version", "13"}, {"Origin", "http://evil.example"}};
    for (const char* path : {"/im", "/echo"}) {
        auto r = httpFetch("GET", service.httpBase() + path, upgrade);
        EXPECT_EQ(r.status, 403) << path;
    }
    EXPECT_EQ(service.connectionsAccepted(), 0u);
}

// Timer values from scripts: huge, negative or NaN seconds neither abort the service nor
// fire early by wrapping around.
TEST_F(ServiceHardeningTest, TimerSecondsOutOfRangeAreClamped) {
    auto r = controlFetch(service, "POST", "delay", R"({"interface":"a.b","seconds":1e13})");
    EXPECT_EQ(r.status, 400);

    svc::HttpWsServer server({}, 1024);
    ASSERT_TRUE(server.start(0));
    std::atomic<bool> hugeFired{false};
    std::atomic<int> prompt{0};
    auto huge = server.after(1e13, [&] { hugeFired = true; });
    auto inf = server.after(std::numeric_limits<double>::infinity(), [&] { hugeFired = true; });
    server.after(std::nan(""), [&] { ++prompt; });
    server.after(-1e300, [&] { ++prompt; });
    server.after(0.05, [&] { ++prompt; });
    EXPECT_TRUE(waitFor([&] { return prompt == 3; }));
    EXPECT_FALSE(hugeFired);
    huge->cancel();
    inf->cancel();
    server.stop();
}

// 5,000 requests with 32 KB headers: the records keep only the latest, within their budget.
TEST_F(ServiceHardeningTest, HeaderFloodKeepsRecordsBounded) {
    const std::string url = service.putFile("x.txt", "x");
    CURL* c = curl_easy_init();
    curl_slist* hs = curl_slist_append(nullptr, ("X-Filler: " + std::string(32 * 1024, 'f')).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
    curl_write_callback discard = [](char*, size_t s, size_t n, void*) { return s * n; };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    int ok = 0;
    for (int i = 0; i < 5000; ++i) {
        if (curl_easy_perform(c) != CURLE_OK) break;
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        ok += status == 200;
    }
    curl_slist_free_all(hs);
    curl_easy_cleanup(c);
    EXPECT_EQ(ok, 5000);

    auto records = service.httpRequests();
    EXPECT_LT(records.size(), 5000u);  // the oldest went
    size_t bytes = 0;
    for (auto& r : records)
        for (auto& [k, v] : r.headers) bytes += k.size() + v.size();
    EXPECT_LE(bytes, svc::LocalService::kMaxRecordBytes);
    EXPECT_FALSE(records.empty());
}

class LimitedServiceTest : public TestCase {
protected:
    void start(svc::HttpWsServer::Limits limits) {
        svc::LocalService::Options opt;
        opt.limits = limits;
        start(opt);
    }
    void start(const svc::LocalService::Options& opt) {
        service = std::make_unique<svc::LocalService>(opt);
        ASSERT_TRUE(service->start());
    }
    // Connections that send a header and never end it.
    std::vector<std::unique_ptr<RawSocket>> idleConnections(int n) {
        std::vector<std::unique_ptr<RawSocket>> idle;
        for (int i = 0; i < n; ++i) {
            idle.push_back(std::make_unique<RawSocket>(service->port()));
            idle.back()->send("GET /files/x HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        return idle;
    }
    std::unique_ptr<svc::LocalService> service;
};

// Idle connections fill the cap; the next one is closed at once (long before any time-out).
TEST_F(LimitedServiceTest, ConnectionsAreCapped) {
    svc::HttpWsServer::Limits limits;
    limits.maxConnections = 3;
    start(limits);
    auto idle = idleConnections(3);
    ASSERT_TRUE(waitFor([&] { return service->openConnections() == 3; }));
    RawSocket extra(service->port());
    ASSERT_TRUE(extra.connected);
    EXPECT_TRUE(waitFor([&] { return extra.closedByPeer(); }, 3));
    for (auto& s : idle) EXPECT_FALSE(s->closedByPeer());
}

TEST_F(LimitedServiceTest, AHeaderThatNeverEndsTimesOut) {
    svc::HttpWsServer::Limits limits;
    limits.headerTimeoutSeconds = 0.3;
    start(limits);
    auto idle = idleConnections(3);
    EXPECT_TRUE(waitFor([&] { return service->openConnections() == 3; }));
    EXPECT_TRUE(waitFor([&] { return service->openConnections() == 0; }));
    for (auto& s : idle) EXPECT_TRUE(s->closedByPeer());
}

// A link that goes quiet gets a WebSocket ping after half the idle time and is closed
// after all of it, unless it answers: a peer that answers the pings stays.
TEST_F(LimitedServiceTest, QuietLinksArePingedAndClosedUnlessTheyAnswer) {
    svc::HttpWsServer::Limits limits;
    limits.wsIdleTimeoutSeconds = 0.4;
    start(limits);

    im::detail::Reactor reactor("test.idle");
    std::atomic<bool> open{false}, lost{false};
    im::detail::WsConnection::Handlers h;
    h.onOpen = [&](bool ok, const std::string&) { open = ok; };
    h.onClose = [&](const std::string&) { lost = true; };
    std::shared_ptr<im::detail::WsConnection> answering;
    reactor.post([&] { answering = im::detail::WsConnection::create(reactor, *im::detail::parseWsUrl(service->imUrl()), 5, "ua", h); });
    ASSERT_TRUE(waitFor([&] { return open.load(); }));

    // Opened later than the answering link: if pongs did not count, that one would be
    // closed first.
    RawSocket silent(service->port());
    silent.send("GET /im HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string in;
    auto pinged = [&] {
        in += silent.readAvailable();
        const auto headerEnd = in.find("\r\n\r\n");
        return headerEnd != std::string::npos && in.find('\x89', headerEnd) != std::string::npos;
    };
    ASSERT_TRUE(waitFor(pinged, 5));
    EXPECT_EQ(in.rfind("HTTP/1.1 101", 0), 0u);
    EXPECT_TRUE(waitFor([&] { return silent.closedByPeer(); }, 5));
    EXPECT_TRUE(waitFor([&] { return service->connectionCount() == 1; }));
    EXPECT_FALSE(lost.load());
    reactor.post([&] { answering->abort(); });
}

// Links that only say hello, as many as the service has connections: each is closed once
// the sign-in time is up, so the control API gets in again, while a link that proved its
// uid (opened first, so the oldest) stays and is answered.
TEST_F(LimitedServiceTest, LinksThatNeverSignInCannotHoldEveryConnection) {
    svc::LocalService::Options opt;
    opt.limits.maxConnections = 6;
    opt.signInTimeoutSeconds = 2;
    start(opt);
    im::detail::Reactor reactor("test.hello");
    const svc::User u = service->users().front();
    TestLink proven(reactor, service->imUrl());
    ASSERT_TRUE(waitFor([&] { return proven.isOpen(); }));
    proven.sendFrame({{"t", "hello"}, {"v", 1}, {"uid", u.uid}, {"cookie", "session_id=" + u.session}});
    std::vector<std::unique_ptr<TestLink>> hellos;
    for (int i = 0; i < 4; ++i) hellos.push_back(std::make_unique<TestLink>(reactor, service->imUrl()));
    hellos.push_back(std::make_unique<TestLink>(reactor, service->echoUrl()));
    for (auto& l : hellos) {
        ASSERT_TRUE(waitFor([&] { return l->isOpen(); }));
        l->sendFrame({{"t", "hello"}, {"v", 1}, {"uid", 0}});
    }
    for (auto& l : hellos) EXPECT_TRUE(waitFor([&] { return l->closedByService(); }, 20));
    EXPECT_EQ(controlFetch(*service, "GET", "users").status, 200);
    EXPECT_FALSE(proven.closedByService());
    const uint64_t asked = proven.send("translate.No.such", json::object());
    ASSERT_TRUE(waitFor([&] { return proven.reply(asked).has_value(); }));
    EXPECT_EQ((*proven.reply(asked))["code"], 404);  // answered as the proven uid's
    proven.abort();
    for (auto& l : hellos) l->abort();
}

// A downloader that stops reading is cut after the write time-out; the file it was
// sent is not held for it.
TEST_F(LimitedServiceTest, AReaderThatStopsReadingIsCut) {
    svc::HttpWsServer::Limits limits;
    limits.writeTimeoutSeconds = 0.3;
    start(limits);
    service->putFile("big.bin", std::string(32u << 20, 'b'));
    RawSocket stalled(service->port(), 4096);
    stalled.send("GET /files/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return service->openConnections() == 1; }));
    EXPECT_TRUE(waitFor([&] { return service->openConnections() == 0; }));
}

// Nesting no honest peer sends, inside a sign-in record, a request's data and a control
// body: each reads as no JSON and the service goes on answering.
TEST_F(ServiceHardeningTest, DeeplyNestedDataReadsAsNoJson) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    auto body = controlFetch(service, "POST", "push", R"({"uid":10001,"data":"x","deep":)" + deep + "}");
    EXPECT_EQ(body.status, 400);

    im::detail::Reactor reactor("test.deep");
    std::mutex m;
    std::vector<std::string> frames;
    std::atomic<bool> open{false};
    im::detail::WsConnection::Handlers h;
    h.onOpen = [&](bool ok, const std::string&) { open = ok; };
    h.onText = [&](std::string_view text) {
        std::lock_guard<std::mutex> lk(m);
        frames.emplace_back(text);
    };
    std::shared_ptr<im::detail::WsConnection> conn;
    reactor.post([&] { conn = im::detail::WsConnection::create(reactor, *im::detail::parseWsUrl(service.imUrl()), 5, "ua", h); });
    ASSERT_TRUE(waitFor([&] { return open.load(); }));
    const std::string cmd = "translate.UserPublic.getVersion";
    reactor.post([&] {
        conn->send(json{{"t", "login"}, {"data", deep}}.dump());
        conn->send(json{{"t", "req"}, {"id", 1}, {"cmd", cmd}, {"data", deep}}.dump());
        conn->send(json{{"t", "req"}, {"id", 2}, {"cmd", cmd}, {"data", R"({"deep":)" + deep + "}"}}.dump());
        conn->send(json{{"t", "req"}, {"id", 3}, {"cmd", cmd}, {"data", "{}"}}.dump());
    });
    auto answered = [&](int id) {
        std::lock_guard<std::mutex> lk(m);
        for (auto& f : frames)
            if (json::parse(f, nullptr, false).value("id", 0) == id) return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return answered(3); }, 10));
    EXPECT_TRUE(answered(1));
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(reqs[0].params.is_null());
    EXPECT_TRUE(reqs[1].params.is_null());
    ASSERT_EQ(service.logins().size(), 1u);
    EXPECT_FALSE(service.logins()[0].accepted);
    reactor.post([&] { conn->abort(); });
    reactor.shutdown();
}

// Uploads are for signed-in sessions. A refused one is answered from its header: the
// body it announces is neither waited for nor kept.
TEST_F(ServiceHardeningTest, UploadsAreForSignedInSessionsAndRefusedBodiesAreNeverRead) {
    const svc::User u = service.users().front();
    const std::string session = "session_id=" + u.session;
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        std::string cookie;
        long status;
    } cases[] = {
        {"no cookie", "POST", "/upload?name=a.txt", "", 401},
        {"another cookie", "POST", "/upload?name=a.txt", "theme=dark", 401},
        {"a session that is nobody's", "POST", "/upload?name=a.txt", "session_id=" + std::string(u.session.size(), '0'), 401},
        {"an empty session", "POST", "/upload?name=a.txt", "session_id=", 401},
        {"the session under another name", "POST", "/upload?name=a.txt", "x" + session, 401},
        {"a PUT without one", "PUT", "/files/b.txt", "", 401},
        {"the session", "POST", "/upload?name=a.txt", session, 200},
        {"the session among other cookies", "PUT", "/files/b.txt", "theme=dark; " + session, 200},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> headers;
        if (!c.cookie.empty()) headers["Cookie"] = c.cookie;
        const std::string bytes = std::string("from ") + c.name;
        auto r = httpFetch(c.method, service.httpBase() + c.path, headers, bytes);
        EXPECT_EQ(r.status, c.status) << c.name;
        auto body = json::parse(r.body, nullptr, false);
        if (c.status == 401) {
            EXPECT_EQ(body.value("code", 0), 401) << c.name;
        } else {
            ASSERT_TRUE(body.is_object()) << c.name;
            EXPECT_EQ(service.fileBytes(body["data"].value("url", "")), bytes) << c.name;
        }
    }

    RawSocket raw(service.port());
    raw.send("POST /upload?name=big.bin HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 67108864\r\n\r\n" +
             std::string(1000, 'b'));
    std::string in;
    ASSERT_TRUE(waitFor([&] {
        in += raw.readAvailable();
        return in.find("\r\n\r\n") != std::string::npos;
    }, 20));
    EXPECT_EQ(in.rfind("HTTP/1.1 401", 0), 0u);
}

}  // namespace
}  // namespace vs
