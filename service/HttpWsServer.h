#pragma once
// The service's network layer: one loopback listener that serves HTTP and upgrades
// WebSocket requests. Callbacks run on the server's single network thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

struct HttpRequestView {
    std::string method;
    std::string target;                          // as sent, with the query
    std::string path;                            // target without the query, percent-decoded
    std::string query;                           // text after '?', raw
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    bool bodyTooLarge = false;                   // the body went over the limit and was not read
};

// A point in answer bodies where they wait: an answer given a hold sends `afterBytes`
// bytes of its body, then nothing more until release() (for tests that look at a transfer
// part-way, whatever the load). A hold at or past the body's end holds nothing. Any
// thread. An answer waiting at a hold keeps nothing of the server busy: stopping the
// server ends it like any idle connection, and a release after that does nothing.
class BodyHold {
public:
    explicit BodyHold(size_t afterBytes) : afterBytes_(afterBytes) {}
    size_t afterBytes() const { return afterBytes_; }
    // Runs `resume` when the hold is released: at once (on the caller's thread) when it
    // already is, else on the thread that calls release().
    void wait(std::function<void()> resume);
    void release();
    // Answers waiting at the hold now.
    size_t waiting() const;

private:
    const size_t afterBytes_;
    mutable std::mutex m_;
    bool released_ = false;
    std::vector<std::function<void()>> waiting_;
};

// Answers one HTTP request, now or later, from any thread. Only the first answer counts.
class HttpResponder {
public:
    virtual ~HttpResponder() = default;
    // `bytesPerSecond` > 0 paces the body.
    virtual void respond(int status, std::map<std::string, std::string> headers, std::string body,
                         size_t bytesPerSecond = 0) = 0;
    // The body is `length` bytes of `bytes` from `offset`, sent from that buffer as it is:
    // many downloads of one file share one copy of it. With a `hold`, the body waits at it.
    virtual void respondShared(int status, std::map<std::string, std::string> headers,
                               std::shared_ptr<const std::string> bytes, size_t offset, size_t length,
                               size_t bytesPerSecond = 0, std::shared_ptr<BodyHold> hold = nullptr) = 0;
};

// A cancellable one-shot timer on the network thread.
class NetTimer {
public:
    virtual ~NetTimer() = default;
    virtual void cancel() = 0;
};

class HttpWsServer {
public:
    // What one peer may hold of the server.
    struct Limits {
        size_t maxConnections = 256;           // open HTTP and WebSocket connections; more are closed at once
        double headerTimeoutSeconds = 30;      // to send a request's whole header
        double bodyTimeoutSeconds = 300;       // to send its body after the header
        double writeTimeoutSeconds = 60;       // for the peer to take each slice of an answer
        size_t maxWsQueuedBytes = 64u << 20;   // unsent WebSocket text; a link that lags more is cut
        double wsHandshakeTimeoutSeconds = 30; // to finish the WebSocket upgrade
        // A link that sends nothing for this long is closed; after half of it the service
        // sends a WebSocket ping, which a live peer answers.
        double wsIdleTimeoutSeconds = 300;
        // After the peer's close frame the service answers with its own and ends the link;
        // the socket is closed this long after the peer's frame at the latest, even if the
        // peer never ends its side.
        double wsCloseGraceSeconds = 2;
    };
    // What a request is answered with before its body is read (status 0: read on).
    struct EarlyAnswer {
        int status = 0;
        std::string contentType;
        std::string body;
    };
    struct Callbacks {
        std::function<void(const HttpRequestView&, std::shared_ptr<HttpResponder>)> onHttp;
        // Asked once a request's header has come (not for WebSocket upgrades), with the
        // view's body empty: a status answers the request at once, its body never read
        // nor kept, and the connection ends after the answer.
        std::function<EarlyAnswer(const HttpRequestView&)> onHeader;
        // A WebSocket opened on `path` by a peer at IP `address`; return false to refuse
        // it (404). Upgrades that carry an Origin (a web page's) are refused (403) before this.
        std::function<bool(uint64_t conn, const std::string& path, const std::string& address)> onWsOpen;
        std::function<void(uint64_t conn, std::string text)> onWsText;
        std::function<void(uint64_t conn)> onWsClose;
    };
    HttpWsServer(Callbacks callbacks, size_t maxBodyBytes);
    ~HttpWsServer();

    // Binds 127.0.0.1:`port` (0 = ephemeral) and starts the network thread.
    bool start(uint16_t port);
    void stop();
    uint16_t port() const;
    void setMaxBodyBytes(size_t bytes);
    // Before start().
    void setLimits(Limits limits);
    size_t openConnections() const;

    // From any thread.
    void wsSend(uint64_t conn, std::string text);
    void wsDrop(uint64_t conn);   // cut at once, no close handshake
    void post(std::function<void()> fn);
    // `seconds` is clamped to [0, one day]; NaN counts as 0.
    std::shared_ptr<NetTimer> after(double seconds, std::function<void()> fn);
    bool onNetworkThread() const;

    struct Impl;  // opaque; shared with the session classes of the implementation

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace svc
