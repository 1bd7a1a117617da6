/*
 * Implements the relay connection on Boost.Asio. open() builds an Impl holding an io_context, the
 * socket, a time-out timer and a resolver, and runs the loop on a detached thread. Impl's fields
 * are used on that loop thread, except closed, which is atomic because send, sendAndClose and
 * close read it on the caller's thread before posting their work. Data goes resolve, then connect,
 * then opened(). From there readHeader() loops over header-then-body frames, and writeNext()
 * writes queued frames one at a time. Ending the connection resets the work guard, so io.run()
 * returns and the thread drops its hold on Impl.
 */
#include "media/rtc/RtcSocket.h"

#include <boost/asio.hpp>

#include <array>
#include <cctype>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace media {

namespace asio = boost::asio;
using asio::ip::tcp;

// Every pending handler holds Impl through shared_from_this, so it outlives the RtcSocket until
// the loop has finished.
struct RtcSocket::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending; opened(false) and shutdown() reset
    // it so the thread can end.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::socket socket{io};
    asio::steady_timer timer{io};
    tcp::resolver resolver{io};
    Handlers handlers;
    std::thread thread;
    std::deque<std::string> queue;
    // True while an async_write is in flight, so writeNext starts only one at a time: Asio does
    // not allow overlapping writes on one stream.
    bool writing = false;
    bool closeAfterWrite = false;
    bool open = false;
    std::atomic<bool> closed{false};
    std::array<uint8_t, rtcwire::kHeader> header{};
    std::string body;

    void start(const std::string& host, uint16_t port, double timeout) {
        auto self = shared_from_this();
        // Seconds are truncated to milliseconds: 3.0 gives 3000 ms.
        timer.expires_after(std::chrono::milliseconds(int64_t(timeout * 1000)));
        timer.async_wait([self](const boost::system::error_code& ec) {
            // A cancelled timer has ec set. An expiry before the connection opens closes the
            // socket and cancels the resolver, so the pending resolve or connect fails into
            // opened(false).
            if (!ec && !self->open) {
                boost::system::error_code ignored;
                self->resolver.cancel();
                self->socket.close(ignored);
            }
        });
        resolver.async_resolve(host, std::to_string(port),
                               [self](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                                   // If close() already ran, opened() returns without calling
                                   // onOpen.
                                   if (ec || self->closed) return self->opened(false);
                                   asio::async_connect(self->socket, results,
                                                       [self](const boost::system::error_code& ec2, const tcp::endpoint&) {
                                                           self->opened(!ec2 && !self->closed);
                                                       });
                               });
    }

    void opened(bool ok) {
        timer.cancel();
        if (closed) return;
        if (!ok) {
            closed = true;
            // Handlers are moved out before onOpen(false), so no handler can fire again, even if
            // onOpen calls close().
            auto h = std::move(handlers);
            work.reset();
            if (h.onOpen) h.onOpen(false);
            return;
        }
        // A timer handler already queued before the cancel above still runs; it sees open and
        // leaves the socket alone.
        open = true;
        boost::system::error_code ignored;
        // Disables Nagle's delay, so small frames go out at once.
        socket.set_option(tcp::no_delay(true), ignored);
        if (handlers.onOpen) handlers.onOpen(true);
        readHeader();
        // Flushes frames that send() queued before the connection opened, since writeNext returns
        // early while !open.
        writeNext();
    }

    void readHeader() {
        auto self = shared_from_this();
        asio::async_read(socket, asio::buffer(header), [self](const boost::system::error_code& ec, size_t) {
            if (ec) return self->lost();
            auto n = rtcwire::bodyLength(self->header.data());
            // An empty length result means a broken header, which ends the connection.
            if (!n) return self->lost();
            self->body.resize(*n);
            asio::async_read(self->socket, asio::buffer(self->body), [self](const boost::system::error_code& ec2, size_t) {
                if (ec2) return self->lost();
                // A close() that ran while the body was being read suppresses its delivery.
                if (self->closed) return;
                auto type = rtcwire::Type(self->header[4]);
                if (self->handlers.onFrame) self->handlers.onFrame(type, std::move(self->body));
                self->body.clear();
                // onFrame may have closed the connection; then no further read is started.
                if (!self->closed) self->readHeader();
            });
        });
    }

    void writeNext() {
        if (writing || !open || closed) return;
        if (queue.empty()) {
            if (closeAfterWrite) shutdown();
            return;
        }
        writing = true;
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(queue.front()), [self](const boost::system::error_code& ec, size_t) {
            self->writing = false;
            // A write that completed after the connection was ended finds it closed.
            if (ec || self->closed) return self->lost();
            // The front is popped only now, because the write's buffer points into it until
            // completion.
            self->queue.pop_front();
            self->writeNext();
        });
    }

    void lost() {
        if (closed) return;
        closed = true;
        // onClosed is taken and all handlers cleared before it runs, so it fires once and may call
        // close() freely.
        auto onClosed = std::move(handlers.onClosed);
        handlers = {};
        shutdown();
        if (onClosed) onClosed();
    }

    void shutdown() {
        closed = true;
        boost::system::error_code ignored;
        timer.cancel();
        resolver.cancel();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        // The queue stays: a write in flight still points into its front.
        work.reset();
    }
};

bool RtcSocket::parseAddress(const std::string& address, std::string& host, uint16_t& port) {
    std::string a = address;
    for (const char* scheme : {"tcp://", "rtc://"})
        if (a.rfind(scheme, 0) == 0) a = a.substr(std::string(scheme).size());
    auto colon = a.rfind(':');
    // At most five port digits pass this check, so p cannot overflow; "h:" and ":80" fail.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= a.size() || a.size() - colon > 6) return false;
    std::string h = a.substr(0, colon);
    // h is non-empty here because colon > 0, so front() and back() are defined; "[]:80" leaves an
    // empty host, rejected below.
    if (h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':')) return false;
    uint32_t p = 0;
    for (size_t i = colon + 1; i < a.size(); ++i) {
        if (a[i] < '0' || a[i] > '9') return false;
        p = p * 10 + uint32_t(a[i] - '0');
    }
    if (h.empty() || p == 0 || p > 65535) return false;
    host = h;
    port = uint16_t(p);
    return true;
}

std::shared_ptr<RtcSocket> RtcSocket::open(const std::string& host, uint16_t port, Handlers handlers, double timeout) {
    std::shared_ptr<RtcSocket> s(new RtcSocket);
    s->impl_ = std::make_shared<Impl>();
    // Handlers are set before start(), so the first completion already sees them.
    s->impl_->handlers = std::move(handlers);
    auto impl = s->impl_;
    impl->start(host, port, timeout);
    // The thread keeps the state alive until its loop ends, whoever lets the socket go.
    impl->thread = std::thread([impl] { impl->io.run(); });
    // Nothing joins the thread; it ends when the loop runs out of work.
    impl->thread.detach();
    return s;
}

RtcSocket::~RtcSocket() { close(); }

// Work handed to the connection's thread holds it weakly: a loop that has already ended
// never runs it, and must not be kept alive by it.
void RtcSocket::send(rtcwire::Type type, std::string payload) {
    auto impl = impl_;
    if (!impl || impl->closed) return;
    std::weak_ptr<Impl> weak = impl;
    // The frame is built on the caller's thread; the queue itself is touched only on the loop
    // thread.
    asio::post(impl->io, [weak, f = rtcwire::frame(type, payload)]() mutable {
        auto impl = weak.lock();
        if (!impl || impl->closed) return;
        impl->queue.push_back(std::move(f));
        impl->writeNext();
    });
}

void RtcSocket::sendAndClose(rtcwire::Type type, std::string payload) {
    auto impl = impl_;
    if (!impl || impl->closed) return;
    std::weak_ptr<Impl> weak = impl;
    asio::post(impl->io, [weak, f = rtcwire::frame(type, payload)]() mutable {
        auto impl = weak.lock();
        if (!impl || impl->closed) return;
        // Clears every handler first, so no event follows. Before the connection opens, nothing is
        // sent and it is shut down.
        impl->handlers = {};
        if (!impl->open) return impl->shutdown();
        impl->queue.push_back(std::move(f));
        impl->closeAfterWrite = true;
        impl->writeNext();
    });
}

void RtcSocket::close() {
    auto impl = impl_;
    if (!impl || impl->closed) return;
    std::weak_ptr<Impl> weak = impl;
    asio::post(impl->io, [weak] {
        auto impl = weak.lock();
        if (!impl) return;
        // Clears the handlers before shutdown(), so the failing reads and writes that follow call
        // no handler.
        impl->handlers = {};
        impl->shutdown();
    });
}

}  // namespace media
