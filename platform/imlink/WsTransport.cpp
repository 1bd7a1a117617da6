// The one Beast translation unit of the IM client library.
#include "imlink/WsTransport.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/OpenSslLibrary.h"

namespace im::detail {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// ---------------------------------------------------------------------------------------
// Reactor

struct Reactor::Impl {
    net::io_context ioc{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};
};

namespace {
struct TimerImpl : Reactor::Timer {
    explicit TimerImpl(net::io_context& ioc) : timer(ioc) {}
    net::steady_timer timer;
    bool cancelled = false;
    void cancel() override {
        cancelled = true;
        timer.cancel();
    }
};
}  // namespace

Reactor::Reactor(std::string name) : impl_(std::make_shared<Impl>()) {
    impl_->work.emplace(impl_->ioc.get_executor());
    impl_->thread = std::thread([impl = impl_, name = std::move(name)] {
        impl->threadId = std::this_thread::get_id();
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        impl->ioc.run();
    });
}

Reactor::~Reactor() { shutdown(); }

void Reactor::shutdown() {
    impl_->work.reset();
    impl_->ioc.stop();
    if (!impl_->thread.joinable()) return;
    if (std::this_thread::get_id() == impl_->threadId.load()) {
        impl_->thread.detach();  // the thread keeps impl_ alive until run() returns
    } else if (impl_->thread.joinable()) {
        impl_->thread.join();
    }
}

void Reactor::post(std::function<void()> task) { net::post(impl_->ioc, std::move(task)); }

std::shared_ptr<Reactor::Timer> Reactor::after(double seconds, std::function<void()> task) {
    auto t = std::make_shared<TimerImpl>(impl_->ioc);
    t->timer.expires_after(std::chrono::microseconds(static_cast<int64_t>(std::max(0.0, seconds) * 1e6)));
    t->timer.async_wait([w = std::weak_ptr<TimerImpl>(t), task = std::move(task)](beast::error_code ec) {
        auto s = w.lock();
        if (ec || !s || s->cancelled) return;
        task();
    });
    return t;
}

bool Reactor::isCurrent() const { return std::this_thread::get_id() == impl_->threadId.load(); }

// ---------------------------------------------------------------------------------------
// URL

std::optional<WsEndpoint> parseWsUrl(const std::string& url) {
    WsEndpoint ep;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        ep.tls = true;
        rest = url.substr(6);
    } else {
        return std::nullopt;
    }
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    ep.path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (authority.find('@') != std::string::npos || authority.empty()) return std::nullopt;
    if (authority.front() == '[') {  // [v6]:port
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        ep.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') ep.port = authority.substr(close + 2);
    } else {
        auto colon = authority.rfind(':');
        ep.host = authority.substr(0, colon);
        if (colon != std::string::npos) ep.port = authority.substr(colon + 1);
    }
    if (ep.port.empty()) ep.port = ep.tls ? "443" : "80";
    if (ep.host.empty() || ep.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return ep;
}

// ---------------------------------------------------------------------------------------
// Connection

namespace {

ssl::context& tlsContext() {
    static ssl::context* ctx = [] {
        auto* c = new ssl::context(ssl::context::tls_client);
        c->set_default_verify_paths();
        c->set_verify_mode(ssl::verify_peer);
        c->set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                       ssl::context::no_tlsv1_1);
        return c;
    }();
    return *ctx;
}

// Plain links sit on a bare socket bound to the io_context's own executor: every read then
// runs without basic_stream's timer bookkeeping and without copies of a type-erased
// executor, which a message read at a time paid twice over. Their connect time-out is a
// timer of the connection's own. TLS keeps tcp_stream and its expiry.
using Executor = net::io_context::executor_type;
using PlainSocket = net::basic_stream_socket<tcp, Executor>;
using PlainWs = websocket::stream<PlainSocket>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
using Resolver = net::ip::basic_resolver<tcp, Executor>;
using DeadlineTimer = net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>, Executor>;

// Memory for a connection's one outstanding read. Beast's read operation, nested in the
// socket's, is larger than asio's per-thread recycling keeps (about 1 KiB), so every message
// read cost an aligned allocation and a free; the connection keeps a block for it instead.
// Used on the network thread only.
class ReadMemory {
public:
    void* allocate(std::size_t n) {
        if (!inUse_ && n <= sizeof block_) {
            inUse_ = true;
            return block_;
        }
        return ::operator new(n);
    }
    void deallocate(void* p) noexcept {
        if (p == block_) inUse_ = false;
        else ::operator delete(p);
    }

private:
    alignas(std::max_align_t) unsigned char block_[4096];
    bool inUse_ = false;
};

template <class T>
struct ReadAllocator {
    using value_type = T;
    ReadMemory* memory;
    explicit ReadAllocator(ReadMemory* m) noexcept : memory(m) {}
    template <class U>
    ReadAllocator(const ReadAllocator<U>& other) noexcept : memory(other.memory) {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the block is not aligned for this");
        return static_cast<T*>(memory->allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { memory->deallocate(p); }
    template <class U>
    bool operator==(const ReadAllocator<U>& other) const noexcept { return memory == other.memory; }
    template <class U>
    bool operator!=(const ReadAllocator<U>& other) const noexcept { return memory != other.memory; }
};

template <class Ws>
class Conn : public WsConnection, public std::enable_shared_from_this<Conn<Ws>> {
public:
    Conn(net::io_context& ioc, WsEndpoint ep, double timeout, std::string ua, Handlers h)
        : ep_(std::move(ep)), timeout_(timeout), ua_(std::move(ua)), h_(std::move(h)), resolver_(ioc.get_executor()),
          connectDeadline_(ioc.get_executor()), ws_(makeStream(ioc)) {}

    void start() {
        auto self = this->shared_from_this();
        if constexpr (kPlain) {
            // Resolving and connecting share one deadline. At expiry the open fails at once:
            // a resolver that is cancelled answers only when its lookup ends, however late.
            connectDeadline_.expires_after(timeoutDuration());
            connectDeadline_.async_wait([w = this->weak_from_this()](beast::error_code ec) {
                auto s = w.lock();
                // A cancel comes too late for a wait that completed in the same turn.
                if (ec || !s || s->done_ || s->stage_ == Stage::handshaking) return;
                s->failOpen(std::string(s->stage_ == Stage::connecting ? "connect: " : "resolve: ") +
                            beast::error_code(beast::error::timeout).message());
            });
        } else {
            beast::get_lowest_layer(ws_).expires_after(timeoutDuration());
        }
        resolver_.async_resolve(ep_.host, ep_.port, [self](beast::error_code ec, tcp::resolver::results_type r) {
            if (self->done_) return;
            if (ec) return self->failOpen("resolve: " + ec.message());
            self->stage_ = Stage::connecting;
            auto connected = [self](beast::error_code ec2, const tcp::endpoint&) {
                if (self->done_) return;
                if (ec2) return self->failOpen("connect: " + ec2.message());
                beast::error_code ignore;
                self->socket().set_option(tcp::no_delay(true), ignore);
                self->secure();
            };
            if constexpr (kPlain) net::async_connect(self->socket(), r, std::move(connected));
            else beast::get_lowest_layer(self->ws_).async_connect(r, std::move(connected));
        });
    }

    void send(std::string text) override {
        if (done_ || !open_) return;
        out_.push_back(std::move(text));
        if (out_.size() == 1) write();
    }

    // The caller's fast lane (plain connections only). Beast's stream is never touched off
    // the network thread: the frame is written with send(2) on the socket, under direct_.m,
    // and only while Beast writes nothing, which the network thread states under the same
    // lock before each write of its own:
    //   - `writing` while a send() of the network thread is on its way (Beast's queue);
    //   - `controlReply` from a ping or close of the service until the next message is
    //     read: Beast answers those by itself (a pong, the close reply) inside its read, and
    //     the read only completes once that answer is written;
    //   - the lane writes through its own duplicate of the socket's descriptor, closed
    //     only under the lock with `usable` cleared: Beast may close its descriptor by
    //     itself (a close handshake, a broken frame), and that number may then be reused
    //     by any other file or socket of the process before we hear of it.
    // One exception cannot be announced: a service that breaks the protocol gets a close
    // frame from Beast's read at once, which may then mix with a caller's frame on a link
    // that is being torn down anyway.
    // A frame goes out whole or the link is given up. It is small: a socket that takes
    // none of it (its buffer full of earlier frames the service has not read) sends it on
    // the network thread instead; one that takes part of it gets the rest as it drains.
    // Nothing asks the kernel first how much is unsent: that was a system call per request
    // for a case the send itself reports.
    bool sendFromAnyThread(const std::string& text) override {
        if constexpr (!kPlain) {
            return false;  // one TLS session cannot be written from two threads
        } else {
            if (text.size() > kDirectMaxBytes) return false;
            std::lock_guard<std::mutex> lk(direct_.m);
            if (!direct_.usable || direct_.writing || direct_.controlReply) return false;
            maskedTextFrameInto(direct_.frame, text, direct_.nextMaskKey());
            const std::string& frame = direct_.frame;
            size_t sent = 0;
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (sent < frame.size()) {
                ssize_t n = ::send(direct_.fd, frame.data() + sent, frame.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    if (sent == 0) return false;  // nothing went out: the network thread sends it
                    // Part of the frame is out: the rest must follow before any other byte.
                    const auto left = giveUp - std::chrono::steady_clock::now();
                    if (left > std::chrono::steady_clock::duration::zero()) {
                        pollfd p{direct_.fd, POLLOUT, 0};
                        ::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
                        continue;
                    }
                }
                // The socket failed, or would not take the rest of a frame: the link is
                // useless now. The network thread finds out on its next read or write.
                ::shutdown(direct_.fd, SHUT_RDWR);
                direct_.retire();
                return sent > 0;
            }
            return true;
        }
    }

    void close() override {
        if (done_) return;
        done_ = true;
        setDirect([](Direct& d) { d.retire(); });
        resolver_.cancel();
        if (!open_) return cut();
        auto self = this->shared_from_this();
        ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->cut(); });
    }

    void abort() override {
        done_ = true;
        resolver_.cancel();
        cut();
    }

private:
    static constexpr bool kPlain = std::is_same_v<Ws, PlainWs>;
    static constexpr size_t kDirectMaxBytes = 8 * 1024;

    struct Direct {
        std::mutex m;
        int fd = -1;
        bool usable = false;
        bool writing = false;
        bool controlReply = false;
        // The frame being written, its memory kept from one request to the next.
        std::string frame;
        ~Direct() { retire(); }
        // Shuts the lane and lets go of its descriptor (with the lock held, or at the end).
        void retire() {
            usable = false;
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        // Masking keys, drawn from OpenSSL's generator a batch at a time (one draw per
        // frame cost more than the rest of the frame).
        unsigned char keys[256];
        size_t used = sizeof keys;
        const unsigned char* nextMaskKey() {
            if (used + 4 > sizeof keys) {
                if (!::net::openssl::load() || RAND_bytes(keys, sizeof keys) != 1) {
                    std::random_device rd;
                    for (auto& k : keys) k = static_cast<unsigned char>(rd());
                }
                used = 0;
            }
            used += 4;
            return keys + used - 4;
        }
    };

    template <class F>
    void setDirect(F f) {
        if constexpr (kPlain) {
            std::lock_guard<std::mutex> lk(direct_.m);
            f(direct_);
        }
    }

    // One client text frame, masked with `key` as a client must, into `f`.
    static void maskedTextFrameInto(std::string& f, const std::string& text, const unsigned char* key) {
        const size_t n = text.size();
        // Written through a pointer, the text masked eight bytes at a time: this runs on the
        // caller's thread for every request.
        f.resize(n + 14);
        unsigned char* d = reinterpret_cast<unsigned char*>(f.data());
        *d++ = 0x81;  // final fragment, text
        if (n < 126) {
            *d++ = static_cast<unsigned char>(0x80 | n);
        } else if (n <= 0xffff) {
            *d++ = 0x80 | 126;
            *d++ = static_cast<unsigned char>(n >> 8);
            *d++ = static_cast<unsigned char>(n & 0xff);
        } else {
            *d++ = 0x80 | 127;
            for (int i = 7; i >= 0; --i) *d++ = static_cast<unsigned char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xff);
        }
        std::memcpy(d, key, 4);
        d += 4;
        uint64_t key8;
        std::memcpy(&key8, key, 4);
        std::memcpy(reinterpret_cast<unsigned char*>(&key8) + 4, key, 4);
        const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data());
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, src + i, 8);
            w ^= key8;
            std::memcpy(d + i, &w, 8);
        }
        for (; i < n; ++i) d[i] = src[i] ^ key[i & 3];
        f.resize(static_cast<size_t>(d + n - reinterpret_cast<unsigned char*>(f.data())));
    }

    auto& socket() {
        if constexpr (kPlain) return beast::get_lowest_layer(ws_);
        else return beast::get_lowest_layer(ws_).socket();
    }

    static Ws makeStream(net::io_context& ioc) {
        if constexpr (std::is_same_v<Ws, TlsWs>) return Ws(ioc, tlsContext());
        else return Ws(ioc);
    }

    std::chrono::steady_clock::duration timeoutDuration() const {
        return std::chrono::microseconds(static_cast<int64_t>(std::max(0.001, timeout_) * 1e6));
    }

    void secure() {
        if constexpr (std::is_same_v<Ws, TlsWs>) {
            auto& stream = ws_.next_layer();
            // Name the host (SNI) and insist that the certificate is valid for it.
            if (!SSL_set_tlsext_host_name(stream.native_handle(), ep_.host.c_str()))
                return failOpen("tls: cannot set the server name");
            stream.set_verify_mode(ssl::verify_peer);
            stream.set_verify_callback(ssl::host_name_verification(ep_.host));
            auto self = this->shared_from_this();
            stream.async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
                if (self->done_) return;
                if (ec) return self->failOpen("tls: " + ec.message());
                self->handshake();
            });
        } else {
            handshake();
        }
    }

    void handshake() {
        stage_ = Stage::handshaking;
        if constexpr (kPlain) connectDeadline_.cancel();  // the handshake has a time-out of its own
        else beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout opt = websocket::stream_base::timeout::suggested(beast::role_type::client);
        opt.handshake_timeout = timeoutDuration();
        opt.keep_alive_pings = false;  // the link runs its own keep-alive
        ws_.set_option(opt);
        ws_.read_message_max(16 * 1024 * 1024);
        if constexpr (kPlain) {
            // Beast answers a ping or a close by writing inside its read: the fast lane
            // stays shut until that read completes.
            ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::pong) return;
                controlReplyPending_ = true;
                setDirect([](Direct& d) { d.controlReply = true; });
            });
        }
        ws_.set_option(websocket::stream_base::decorator([ua = ua_](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, ua);
        }));
        auto self = this->shared_from_this();
        std::string host = ep_.host + ":" + ep_.port;
        ws_.async_handshake(host, ep_.path, [self](beast::error_code ec) {
            if (self->done_) return;
            if (ec) return self->failOpen("handshake: " + ec.message());
            self->open_ = true;
            self->ws_.text(true);
            self->setDirect([&](Direct& d) {
                d.fd = ::fcntl(self->socket().native_handle(), F_DUPFD_CLOEXEC, 0);
                d.usable = d.fd >= 0;
            });
            if (self->h_.onOpen) self->h_.onOpen(true, {});
            if (!self->done_) self->read(self);
        });
    }

    // Each read's completion starts the next one with the same reference to the
    // connection (one reference per link, not one taken and dropped per message).
    void read(std::shared_ptr<Conn> self) {
        auto done = [self = std::move(self)](beast::error_code ec, size_t) mutable {
            Conn& c = *self;
            if (c.done_) return;
            if (ec) return c.lost(ec == websocket::error::closed ? "closed by the service" : ec.message());
            // The lane's lock is taken only when a control frame was answered in this read.
            if (c.controlReplyPending_) {
                c.controlReplyPending_ = false;
                c.setDirect([](Direct& d) { d.controlReply = false; });
            }
            // The handler reads the message where Beast put it; it is gone once it returns.
            const auto text = c.buf_.data();
            if (c.h_.onText) c.h_.onText(std::string_view(static_cast<const char*>(text.data()), text.size()));
            c.buf_.consume(c.buf_.size());
            if (!c.done_) c.read(std::move(self));
        };
        ws_.async_read(buf_, net::bind_allocator(ReadAllocator<void>(&readMemory_), std::move(done)));
    }

    void write() {
        auto self = this->shared_from_this();
        setDirect([](Direct& d) { d.writing = true; });
        ws_.async_write(net::buffer(out_.front()), [self](beast::error_code ec, size_t) {
            if (self->done_) return;
            if (ec) return self->lost("write: " + ec.message());
            self->out_.pop_front();
            if (!self->out_.empty()) return self->write();
            self->setDirect([](Direct& d) { d.writing = false; });
        });
    }

    void failOpen(const std::string& why) {
        if (done_) return;
        done_ = true;
        resolver_.cancel();
        cut();
        auto h = std::move(h_);
        if (h.onOpen) h.onOpen(false, why);
    }

    void lost(const std::string& why) {
        if (done_) return;
        done_ = true;
        cut();
        auto h = std::move(h_);
        if (h.onClose) h.onClose(why);
    }

    void cut() {
        setDirect([](Direct& d) { d.retire(); });
        if constexpr (kPlain) connectDeadline_.cancel();
        beast::error_code ec;
        auto& sock = socket();
        if (sock.is_open()) {
            sock.shutdown(tcp::socket::shutdown_both, ec);
            sock.close(ec);
        }
        out_.clear();
    }

    WsEndpoint ep_;
    double timeout_;
    std::string ua_;
    Handlers h_;
    Resolver resolver_;
    DeadlineTimer connectDeadline_;  // plain connections only (TLS uses tcp_stream's expiry)
    Ws ws_;
    beast::flat_buffer buf_;
    ReadMemory readMemory_;
    std::deque<std::string> out_;
    bool open_ = false;
    bool done_ = false;
    enum class Stage { resolving, connecting, handshaking } stage_ = Stage::resolving;
    bool controlReplyPending_ = false;  // network thread's copy: Direct::controlReply is set
    Direct direct_;  // plain connections only
};

// A TLS link where OpenSSL cannot be loaded: it fails to open, as a link that cannot
// connect does, from the network thread like any other answer.
class Unopened : public WsConnection, public std::enable_shared_from_this<Unopened> {
public:
    explicit Unopened(Handlers h) : h_(std::move(h)) {}
    void start(net::io_context& ioc, std::string why) {
        net::post(ioc, [self = shared_from_this(), why = std::move(why)] {
            if (self->done_) return;
            self->done_ = true;
            auto h = std::move(self->h_);
            if (h.onOpen) h.onOpen(false, why);
        });
    }
    void send(std::string) override {}
    void close() override { done_ = true; }
    void abort() override { done_ = true; }

private:
    Handlers h_;
    bool done_ = false;
};

}  // namespace

std::shared_ptr<WsConnection> WsConnection::create(Reactor& reactor, const WsEndpoint& endpoint,
                                                   double connectTimeoutSeconds, std::string userAgent,
                                                   Handlers handlers) {
    auto& ioc = reactor.impl().ioc;
    if (endpoint.tls && !::net::openssl::load()) {
        auto c = std::make_shared<Unopened>(std::move(handlers));
        c->start(ioc, "tls: " + ::net::openssl::loadError());
        return c;
    }
    if (endpoint.tls) {
        auto c = std::make_shared<Conn<TlsWs>>(ioc, endpoint, connectTimeoutSeconds, std::move(userAgent),
                                               std::move(handlers));
        c->start();
        return c;
    }
    auto c = std::make_shared<Conn<PlainWs>>(ioc, endpoint, connectTimeoutSeconds, std::move(userAgent),
                                             std::move(handlers));
    c->start();
    return c;
}

}  // namespace im::detail
