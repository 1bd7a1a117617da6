#pragma once
// Inside the IM client library: the network thread and the WebSocket connection.
// The only home of Beast is WsTransport.cpp; everything else sees these small classes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace im::detail {

// One network thread with timers. post()/after() are callable from any thread; the
// tasks run on the network thread in order.
class Reactor {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void cancel() = 0;   // call on the network thread; the task will not run
    };

    explicit Reactor(std::string name);
    ~Reactor();   // shutdown()
    // Stops the thread and waits for it (detaches when called on its own thread). Timers
    // and connections made on this reactor stay destructible until the Reactor is gone.
    void shutdown();
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    void post(std::function<void()> task);
    // Call on the network thread.
    std::shared_ptr<Timer> after(double seconds, std::function<void()> task);
    bool isCurrent() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

struct WsEndpoint {
    bool tls = false;
    std::string host, port, path;  // path with its query, "/" at least
    // host:port only: what a log line may show (never the query).
    std::string display() const { return host + ":" + port; }
};
// "ws://h:p/path" or "wss://h:p/path"; nullopt when it is neither.
std::optional<WsEndpoint> parseWsUrl(const std::string& url);

// One WebSocket client connection; every method and every handler runs on the
// reactor's thread. After close()/abort() no handler is called any more.
class WsConnection {
public:
    struct Handlers {
        std::function<void(bool ok, const std::string& error)> onOpen;  // once
        // The text is only valid during the call: copy what must outlive it.
        std::function<void(std::string_view text)> onText;
        std::function<void(const std::string& reason)> onClose;         // once, only after onOpen(true)
    };
    static std::shared_ptr<WsConnection> create(Reactor& reactor, const WsEndpoint& endpoint,
                                                double connectTimeoutSeconds, std::string userAgent,
                                                Handlers handlers);
    virtual ~WsConnection() = default;
    virtual void send(std::string text) = 0;
    // From any thread: writes `text` as one frame at once from the calling thread when the
    // connection can take it without its network thread (see WsTransport.cpp); false when
    // it cannot, and nothing was sent (use send() on the network thread then).
    virtual bool sendFromAnyThread(const std::string& /*text*/) { return false; }
    virtual void close() = 0;   // polite close handshake, no further handlers
    virtual void abort() = 0;   // cut at once, no further handlers
};

}  // namespace im::detail
