#pragma once
// The service's network layer: one loopback listener that serves HTTP and upgrades
// WebSocket requests. Callbacks run on the server's single network thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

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

// Answers one HTTP request, now or later, from any thread. Only the first answer counts.
class HttpResponder {
public:
    virtual ~HttpResponder() = default;
    // `bytesPerSecond` > 0 paces the body.
    virtual void respond(int status, std::map<std::string, std::string> headers, std::string body,
                         size_t bytesPerSecond = 0) = 0;
};

// A cancellable one-shot timer on the network thread.
class NetTimer {
public:
    virtual ~NetTimer() = default;
    virtual void cancel() = 0;
};

class HttpWsServer {
public:
    struct Callbacks {
        std::function<void(const HttpRequestView&, std::shared_ptr<HttpResponder>)> onHttp;
        // A WebSocket opened on `path`; return false to refuse it (404).
        std::function<bool(uint64_t conn, const std::string& path)> onWsOpen;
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

    // From any thread.
    void wsSend(uint64_t conn, std::string text);
    void wsDrop(uint64_t conn);   // cut at once, no close handshake
    void post(std::function<void()> fn);
    std::shared_ptr<NetTimer> after(double seconds, std::function<void()> fn);
    bool onNetworkThread() const;

    struct Impl;  // opaque; shared with the session classes of the implementation

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace svc
