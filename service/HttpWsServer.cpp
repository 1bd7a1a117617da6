// The one Beast translation unit of the service: keep Beast out of every other file.
#include "service/HttpWsServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace svc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Seconds from outside (control bodies, options) as a timer duration: NaN and negatives
// are 0, and nothing waits longer than a day, so the clock arithmetic cannot overflow.
std::chrono::microseconds clampedDuration(double seconds) {
    constexpr double kMaxSeconds = 24 * 3600;
    if (!(seconds > 0)) return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<int64_t>(std::min(seconds, kMaxSeconds) * 1e6));
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// How long a connection whose request body was refused unread is drained before it
// closes: closing with unread bytes would reset it, and the peer could lose the answer.
constexpr double kLingerSeconds = 2;

// A request as the handlers see it, without its body.
template <class Request>
HttpRequestView viewOf(const Request& req) {
    HttpRequestView view;
    view.method = std::string(req.method_string());
    view.target = std::string(req.target());
    auto q = view.target.find('?');
    view.path = percentDecode(view.target.substr(0, q));
    if (q != std::string::npos) view.query = view.target.substr(q + 1);
    for (auto& f : req) view.headers[lower(std::string(f.name_string()))] = std::string(f.value());
    return view;
}

}  // namespace

class HttpSession;
class WsSession;

struct HttpWsServer::Impl : std::enable_shared_from_this<HttpWsServer::Impl> {
    Callbacks cb;
    std::atomic<size_t> maxBody;
    Limits limits;
    // Before ioc: sessions still queued in the io_context give their slot back as it goes.
    std::atomic<size_t> open{0};
    net::io_context ioc{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};
    std::atomic<uint16_t> boundPort{0};
    std::atomic<bool> stopping{false};
    bool started = false;

    // Network thread only.
    uint64_t nextConn = 1;
    std::unordered_map<uint64_t, std::weak_ptr<WsSession>> ws;
    std::vector<std::weak_ptr<HttpSession>> http;

    std::mutex timersMutex;
    std::vector<std::weak_ptr<NetTimer>> timers;

    Impl(Callbacks c, size_t mb) : cb(std::move(c)), maxBody(mb) {}

    void accept();
    void wsClosed(uint64_t conn);
    void sweepIdleLinks();

    std::optional<net::steady_timer> sweepTimer;

    // One open connection; the count drops when the last session holding it is gone.
    std::shared_ptr<void> takeSlot() {
        ++open;
        return std::shared_ptr<void>(nullptr, [this](void*) { --open; });
    }
};

// ---------------------------------------------------------------------------------------

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(HttpWsServer::Impl* impl, uint64_t id, beast::tcp_stream&& stream, std::shared_ptr<void> slot)
        : impl_(impl), id_(id), ws_(std::move(stream)), slot_(std::move(slot)) {}

    void accept(http::request<http::string_body> req) {
        // Only the upgrade has a Beast timer. Beast's idle timer would be set again for
        // every frame read (a timer syscall per request); idle links are found by the
        // server's one periodic sweep instead (see sweep()).
        websocket::stream_base::timeout opt{};
        opt.handshake_timeout = clampedDuration(impl_->limits.wsHandshakeTimeoutSeconds);
        opt.idle_timeout = websocket::stream_base::none();
        opt.keep_alive_pings = false;
        ws_.set_option(opt);
        ws_.read_message_max(16 * 1024 * 1024);
        // Pings and pongs from the peer prove it alive, like any message. A close frame
        // starts the end of the link (see closeRequested()).
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            ++reads_;
            if (kind == websocket::frame_type::close) closeRequested();
        });
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->finish();
            self->open_ = true;
            self->read();
        });
    }

    // Called by the sweep on the network thread. A link counts as idle from the first
    // sweep that saw no frame since the one before, so it is closed between `idle` and
    // `idle` + one sweep period after its last frame, as Beast's own timer did to the
    // precision of that period; after half of `idle` it gets one ping.
    void sweep(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration idle) {
        if (!open_ || closed_) return;
        if (reads_ != seenReads_) {
            seenReads_ = reads_;
            quietSince_ = now;
            pinged_ = false;
            return;
        }
        const auto quiet = now - quietSince_;
        if (quiet >= idle) return drop();
        if (quiet >= idle / 2 && !pinged_) {
            pinged_ = true;
            ws_.async_ping({}, [self = shared_from_this()](beast::error_code ec) {
                if (ec) self->drop();
            });
        }
    }

    void send(std::string text) {
        // Nothing more goes to a peer that said goodbye: the answer to its close frame
        // must not wait behind a queue of frames.
        if (closed_ || closeSeen_) return;
        // A peer that stops reading must not make us hold its frames without end.
        if (queued_ + text.size() > impl_->limits.maxWsQueuedBytes) return drop();
        queued_ += text.size();
        out_.push_back(std::move(text));
        if (out_.size() == 1) write();
    }

    void drop() {
        if (closed_) return;
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

    void silentClose() {
        silent_ = true;
        drop();
    }

private:
    void read() {
        ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->finish();
            ++self->reads_;
            std::string text = beast::buffers_to_string(self->buf_.data());
            self->buf_.consume(self->buf_.size());
            if (!self->silent_ && !self->impl_->stopping && self->impl_->cb.onWsText)
                self->impl_->cb.onWsText(self->id_, std::move(text));
            self->read();
        });
    }

    void write() {
        ws_.text(true);
        ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                self->out_.clear();
                self->queued_ = 0;
                return self->drop();
            }
            self->queued_ -= self->out_.front().size();
            self->out_.pop_front();
            if (self->closeSeen_) {
                self->out_.clear();
                self->queued_ = 0;
            }
            if (!self->out_.empty()) self->write();
        });
    }

    // The peer's close frame arrived (on the network thread, inside the read). Beast
    // answers it and then waits for the peer to end its side of the connection; a peer
    // that never does would keep the socket open, so the service ends it after the grace.
    void closeRequested() {
        if (closeSeen_) return;
        closeSeen_ = true;
        out_.erase(out_.begin() + (out_.empty() ? 0 : 1), out_.end());  // the frame being written stays
        queued_ = out_.empty() ? 0 : out_.front().size();
        closeTimer_.emplace(ws_.get_executor());
        closeTimer_->expires_after(clampedDuration(impl_->limits.wsCloseGraceSeconds));
        closeTimer_->async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->drop();
        });
    }

    void finish() {
        if (closed_) return;
        closed_ = true;
        out_.clear();
        queued_ = 0;
        if (closeTimer_) closeTimer_->cancel();
        // Whatever ended the read, the socket goes with it: no other operation holds it open.
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
        if (!silent_) impl_->wsClosed(id_);
    }

    HttpWsServer::Impl* impl_;
    uint64_t id_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buf_;
    std::deque<std::string> out_;
    size_t queued_ = 0;
    std::shared_ptr<void> slot_;
    bool open_ = false;
    bool closed_ = false;
    bool silent_ = false;
    bool closeSeen_ = false;
    std::optional<net::steady_timer> closeTimer_;
    // Idle watch, network thread only: frames read, as the last sweep saw them.
    uint64_t reads_ = 0, seenReads_ = 0;
    std::chrono::steady_clock::time_point quietSince_ = std::chrono::steady_clock::now();
    bool pinged_ = false;
};

// ---------------------------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(HttpWsServer::Impl* impl, tcp::socket&& socket, std::shared_ptr<void> slot)
        : impl_(impl), stream_(std::move(socket)), slot_(std::move(slot)) {}

    void start() { read(); }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
        if (pace_) pace_->cancel();
        pendingSelf_.reset();
    }

    // A responder dropped without an answer: nobody will answer, end the connection.
    void abandon() {
        if (!answered_) close();
    }

    void answer(int status, std::map<std::string, std::string> headers, std::shared_ptr<const std::string> bytes,
                size_t offset, size_t length, size_t bps, std::shared_ptr<BodyHold> hold = nullptr) {
        if (answered_ || done_) return;
        answered_ = true;
        hold_ = std::move(hold);
        body_ = std::move(bytes);
        bodyOffset_ = body_ ? std::min(offset, body_->size()) : 0;
        bodyLength_ = body_ ? std::min(length, body_->size() - bodyOffset_) : 0;
        auto res = std::make_shared<http::response<http::empty_body>>();
        res->version(11);
        res->result(static_cast<unsigned>(status));
        res->set(http::field::server, "vesparin-service");
        for (auto& [k, v] : headers) res->set(k, v);
        res->content_length(bodyLength_);
        res->keep_alive(keepAlive_);
        const bool sendBody = !head_;
        stream_.expires_after(clampedDuration(impl_->limits.writeTimeoutSeconds));
        http::async_write(stream_, *res, [self = shared_from_this(), res, sendBody, bps](beast::error_code ec, size_t) {
            self->stream_.expires_never();
            if (ec) return self->close();
            if (!sendBody || self->bodyLength_ == 0) return self->next();
            self->writeBody(0, bps);
        });
    }

    void answer(int status, std::map<std::string, std::string> headers, std::string body, size_t bps) {
        const size_t n = body.size();
        answer(status, std::move(headers), std::make_shared<const std::string>(std::move(body)), 0, n, bps);
    }

private:
    void read() {
        parser_.emplace();
        parser_->body_limit(impl_->maxBody.load());
        parser_->header_limit(64 * 1024);
        // A peer that trickles its header holds a connection slot: it gets a short time.
        stream_.expires_after(clampedDuration(impl_->limits.headerTimeoutSeconds));
        http::async_read_header(stream_, buf_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->onRead(ec);
            if (self->answeredEarly()) return;
            self->stream_.expires_after(clampedDuration(self->impl_->limits.bodyTimeoutSeconds));
            http::async_read(self->stream_, self->buf_, *self->parser_,
                             [self](beast::error_code ec2, size_t) { self->onRead(ec2); });
        });
    }

    // The header alone decides: the request is answered now and its body never read.
    bool answeredEarly() {
        auto& req = parser_->get();
        if (!impl_->cb.onHeader || impl_->stopping || websocket::is_upgrade(req)) return false;
        auto early = impl_->cb.onHeader(viewOf(req));
        if (early.status == 0) return false;
        stream_.expires_never();
        head_ = req.method() == http::verb::head;
        keepAlive_ = false;
        lingerAfter_ = true;
        answered_ = false;
        pendingSelf_ = shared_from_this();
        answer(early.status, {{"Content-Type", early.contentType}}, std::move(early.body), 0);
        return true;
    }

    // The answer is out; what the peer still sends is read and thrown away until it ends
    // its side or the time is up.
    void linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(clampedDuration(kLingerSeconds));
        drain();
    }
    void drain() {
        if (!scratch_) scratch_ = std::make_unique<std::array<char, 16384>>();
        stream_.async_read_some(net::buffer(*scratch_), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec || self->impl_->stopping) return self->close();
            self->drain();
        });
    }

    void onRead(beast::error_code ec) {
        stream_.expires_never();
        const bool tooLarge = ec == http::error::body_limit;
        if (ec && !tooLarge) return close();
        if (impl_->stopping) return close();
        auto& req = parser_->get();

        if (!tooLarge && websocket::is_upgrade(req)) {
            // Browsers always name the page's origin on an upgrade; our peers are programs.
            if (req.find(http::field::origin) != req.end()) {
                keepAlive_ = false;
                return answer(403, {{"Content-Type", "text/plain"}}, "cross-origin upgrades are refused\n", 0);
            }
            std::string target(req.target());
            std::string path = percentDecode(target.substr(0, target.find('?')));
            uint64_t id = impl_->nextConn++;
            beast::error_code peerEc;
            const auto peer = stream_.socket().remote_endpoint(peerEc);
            const std::string address = peerEc ? std::string() : peer.address().to_string();
            if (!impl_->cb.onWsOpen || !impl_->cb.onWsOpen(id, path, address)) {
                keepAlive_ = false;
                return answer(404, {{"Content-Type", "text/plain"}}, "no such endpoint\n", 0);
            }
            auto ws = std::make_shared<WsSession>(impl_, id, std::move(stream_), slot_);
            impl_->ws[id] = ws;
            done_ = true;
            ws->accept(parser_->release());
            return;
        }

        HttpRequestView view = viewOf(req);
        view.bodyTooLarge = tooLarge;
        if (!tooLarge) view.body = std::move(req.body());
        head_ = req.method() == http::verb::head;
        // A body we refused to read leaves the stream unusable for another request.
        keepAlive_ = !tooLarge && req.keep_alive();
        lingerAfter_ = tooLarge;
        answered_ = false;

        struct Responder : HttpResponder {
            std::weak_ptr<HttpWsServer::Impl> impl;
            std::weak_ptr<HttpSession> session;
            std::atomic<bool> used{false};
            ~Responder() override {
                if (used) return;
                auto i = impl.lock();
                if (!i || i->stopping) return;
                net::post(i->ioc, [s = session] {
                    if (auto sp = s.lock()) sp->abandon();
                });
            }
            void respond(int status, std::map<std::string, std::string> headers, std::string body,
                         size_t bps) override {
                if (used.exchange(true)) return;
                auto i = impl.lock();
                if (!i || i->stopping) return;
                net::post(i->ioc, [s = session, status, h = std::move(headers), b = std::move(body), bps]() mutable {
                    if (auto sp = s.lock()) sp->answer(status, std::move(h), std::move(b), bps);
                });
            }
            void respondShared(int status, std::map<std::string, std::string> headers,
                               std::shared_ptr<const std::string> bytes, size_t offset, size_t length, size_t bps,
                               std::shared_ptr<BodyHold> hold) override {
                if (used.exchange(true)) return;
                auto i = impl.lock();
                if (!i || i->stopping) return;
                net::post(i->ioc, [s = session, status, h = std::move(headers), b = std::move(bytes), offset, length,
                                   bps, hold = std::move(hold)]() mutable {
                    if (auto sp = s.lock())
                        sp->answer(status, std::move(h), std::move(b), offset, length, bps, std::move(hold));
                });
            }
        };
        auto responder = std::make_shared<Responder>();
        responder->impl = impl_->weak_from_this();
        responder->session = weak_from_this();
        // Keep the session alive until it is answered or its socket fails.
        pendingSelf_ = shared_from_this();
        if (impl_->cb.onHttp)
            impl_->cb.onHttp(view, responder);
        else
            responder->respond(404, {}, "", 0);
    }

    // Writes the body slice by slice, each with the write timeout: a peer that stops
    // reading loses the connection instead of holding it. Paced: one slice every 50 ms.
    // A hold ends the slice that reaches it; the body waits there for the release.
    void writeBody(size_t offset, size_t bps) {
        if (hold_ && offset == hold_->afterBytes()) return waitAtHold(offset, bps);
        const size_t slice = bps ? std::max<size_t>(1, bps / 20) : 256 * 1024;
        size_t n = std::min(slice, bodyLength_ - offset);
        if (hold_ && offset < hold_->afterBytes()) n = std::min(n, hold_->afterBytes() - offset);
        stream_.expires_after(clampedDuration(impl_->limits.writeTimeoutSeconds));
        net::async_write(stream_, net::buffer(body_->data() + bodyOffset_ + offset, n),
                         [self = shared_from_this(), offset, n, bps](beast::error_code ec, size_t) {
                             self->stream_.expires_never();
                             if (ec) return self->close();
                             size_t next = offset + n;
                             if (next >= self->bodyLength_) return self->next();
                             if (bps == 0) return self->writeBody(next, bps);
                             self->pace_.emplace(self->stream_.get_executor());
                             self->pace_->expires_after(std::chrono::milliseconds(50));
                             self->pace_->async_wait([self, next, bps](beast::error_code ec2) {
                                 if (ec2 || self->impl_->stopping) return self->close();
                                 self->writeBody(next, bps);
                             });
                         });
    }

    // Nothing is pending while the body waits: no timer, no write. Only pendingSelf_ keeps
    // the session, so the server's stop ends it like any idle connection, and the hold
    // knows it only weakly.
    void waitAtHold(size_t offset, size_t bps) {
        hold_->wait([weak = weak_from_this(), server = impl_->weak_from_this(), offset, bps] {
            auto i = server.lock();
            if (!i || i->stopping) return;
            net::post(i->ioc, [weak, offset, bps] {
                auto self = weak.lock();
                if (!self || self->impl_->stopping) return;
                self->hold_.reset();  // past it
                self->writeBody(offset, bps);
            });
        });
    }

    void next() {
        hold_.reset();
        body_.reset();
        bodyOffset_ = bodyLength_ = 0;
        beast::error_code ec;
        pendingSelf_.reset();
        if (!keepAlive_) {
            if (lingerAfter_) return linger();
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        read();
    }

    HttpWsServer::Impl* impl_;
    beast::tcp_stream stream_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<net::steady_timer> pace_;
    std::shared_ptr<HttpSession> pendingSelf_;
    std::shared_ptr<void> slot_;
    std::shared_ptr<const std::string> body_;
    size_t bodyOffset_ = 0, bodyLength_ = 0;
    std::shared_ptr<BodyHold> hold_;  // until the body has passed it
    std::unique_ptr<std::array<char, 16384>> scratch_;
    bool keepAlive_ = true;
    bool lingerAfter_ = false;  // the request's body was left unread
    bool head_ = false;
    bool answered_ = false;
    bool done_ = false;
};

// ---------------------------------------------------------------------------------------

void BodyHold::wait(std::function<void()> resume) {
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!released_) {
            waiting_.push_back(std::move(resume));
            return;
        }
    }
    resume();
}

void BodyHold::release() {
    std::vector<std::function<void()>> go;
    {
        std::lock_guard<std::mutex> lk(m_);
        released_ = true;
        go.swap(waiting_);
    }
    for (auto& resume : go) resume();
}

size_t BodyHold::waiting() const {
    std::lock_guard<std::mutex> lk(m_);
    return waiting_.size();
}

// ---------------------------------------------------------------------------------------

void HttpWsServer::Impl::accept() {
    // One network thread: the sockets need no strand.
    acceptor->async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || stopping) return;
        } else if (open >= limits.maxConnections) {
            socket.close(ec);  // full: the peer sees the connection end at once
        } else {
            socket.set_option(tcp::no_delay(true), ec);
            auto s = std::make_shared<HttpSession>(this, std::move(socket), takeSlot());
            std::erase_if(http, [](auto& w) { return w.expired(); });
            http.push_back(s);
            s->start();
        }
        if (!stopping) accept();
    });
}

// One timer for every link's idle watch, however many frames they carry.
void HttpWsServer::Impl::sweepIdleLinks() {
    const auto idle = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        clampedDuration(limits.wsIdleTimeoutSeconds));
    const auto period = std::clamp<std::chrono::steady_clock::duration>(
        idle / 8, std::chrono::milliseconds(10), std::chrono::seconds(15));
    sweepTimer->expires_after(period);
    sweepTimer->async_wait([this, idle](beast::error_code ec) {
        if (ec || stopping) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<WsSession>> live;
        live.reserve(ws.size());
        for (auto& [id, w] : ws)
            if (auto s = w.lock()) live.push_back(std::move(s));
        // Dropping closes the socket only; the sessions leave the map when their read ends.
        for (auto& s : live) s->sweep(now, idle);
        sweepIdleLinks();
    });
}

void HttpWsServer::Impl::wsClosed(uint64_t conn) {
    ws.erase(conn);
    if (!stopping && cb.onWsClose) cb.onWsClose(conn);
}

namespace {
struct TimerImpl : NetTimer {
    explicit TimerImpl(net::io_context& ioc) : timer(ioc) {}
    net::steady_timer timer;
    std::atomic<bool> cancelled{false};
    std::function<void()> fn;
    net::io_context* ioc = nullptr;
    void cancel() override {
        if (cancelled.exchange(true)) return;
        // The timer object belongs to the network thread.
        net::post(*ioc, [w = weak()]() {
            if (auto s = w.lock()) s->timer.cancel();
        });
    }
    std::weak_ptr<TimerImpl> self;
    std::weak_ptr<TimerImpl> weak() { return self; }
};
}  // namespace

HttpWsServer::HttpWsServer(Callbacks callbacks, size_t maxBodyBytes)
    : impl_(std::make_shared<Impl>(std::move(callbacks), maxBodyBytes)) {}

HttpWsServer::~HttpWsServer() { stop(); }

bool HttpWsServer::start(uint16_t port) {
    if (impl_->started) return true;
    beast::error_code ec;
    impl_->acceptor.emplace(impl_->ioc);
    tcp::endpoint ep(net::ip::make_address("127.0.0.1"), port);
    impl_->acceptor->open(ep.protocol(), ec);
    if (!ec) impl_->acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor->bind(ep, ec);
    if (!ec) impl_->acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        impl_->acceptor.reset();
        return false;
    }
    impl_->boundPort = impl_->acceptor->local_endpoint().port();
    impl_->work.emplace(impl_->ioc.get_executor());
    impl_->accept();
    impl_->sweepTimer.emplace(impl_->ioc);
    impl_->sweepIdleLinks();
    impl_->started = true;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->threadId = std::this_thread::get_id();
        impl->ioc.run();
    });
    return true;
}

void HttpWsServer::stop() {
    auto impl = impl_;
    if (!impl->started || impl->stopping.exchange(true)) return;
    net::post(impl->ioc, [impl] {
        beast::error_code ec;
        if (impl->acceptor) impl->acceptor->close(ec);
        for (auto& [id, w] : impl->ws)
            if (auto s = w.lock()) s->silentClose();
        impl->ws.clear();
        for (auto& w : impl->http)
            if (auto s = w.lock()) s->close();
        impl->http.clear();
        std::lock_guard<std::mutex> lk(impl->timersMutex);
        for (auto& w : impl->timers)
            if (auto t = w.lock()) static_cast<TimerImpl*>(t.get())->timer.cancel();
        impl->timers.clear();
        if (impl->sweepTimer) impl->sweepTimer->cancel();
        impl->work.reset();
    });
    if (std::this_thread::get_id() == impl->threadId) {
        impl->thread.detach();
    } else if (impl->thread.joinable()) {
        // Everything was cancelled above; run() ends once the last handler has seen it.
        impl->thread.join();
    }
}

uint16_t HttpWsServer::port() const { return impl_->boundPort; }

void HttpWsServer::setMaxBodyBytes(size_t bytes) { impl_->maxBody = bytes; }

void HttpWsServer::setLimits(Limits limits) {
    if (!impl_->started) impl_->limits = limits;
}

size_t HttpWsServer::openConnections() const { return impl_->open; }

void HttpWsServer::wsSend(uint64_t conn, std::string text) {
    auto impl = impl_.get();
    auto sendNow = [impl, conn](std::string t) {
        auto it = impl->ws.find(conn);
        if (it == impl->ws.end()) return;
        if (auto s = it->second.lock()) s->send(std::move(t));
    };
    // On the network thread (a reply from a request handler) there is nothing to wait for.
    if (onNetworkThread()) return sendNow(std::move(text));
    net::post(impl->ioc, [sendNow, t = std::move(text)]() mutable { sendNow(std::move(t)); });
}

void HttpWsServer::wsDrop(uint64_t conn) {
    auto impl = impl_.get();
    net::post(impl->ioc, [impl, conn] {
        auto it = impl->ws.find(conn);
        if (it == impl->ws.end()) return;
        if (auto s = it->second.lock()) s->drop();
    });
}

void HttpWsServer::post(std::function<void()> fn) {
    net::post(impl_->ioc, [impl = impl_.get(), fn = std::move(fn)] {
        if (!impl->stopping) fn();
    });
}

std::shared_ptr<NetTimer> HttpWsServer::after(double seconds, std::function<void()> fn) {
    auto t = std::make_shared<TimerImpl>(impl_->ioc);
    t->self = t;
    t->ioc = &impl_->ioc;
    {
        std::lock_guard<std::mutex> lk(impl_->timersMutex);
        std::erase_if(impl_->timers, [](auto& w) { return w.expired(); });
        impl_->timers.push_back(t);
    }
    auto impl = impl_.get();
    net::post(impl->ioc, [impl, t, seconds, fn = std::move(fn)]() mutable {
        if (t->cancelled || impl->stopping) return;
        t->timer.expires_after(clampedDuration(seconds));
        t->timer.async_wait([impl, t, fn = std::move(fn)](beast::error_code ec) {
            if (ec || t->cancelled || impl->stopping) return;
            fn();
        });
    });
    return t;
}

bool HttpWsServer::onNetworkThread() const { return std::this_thread::get_id() == impl_->threadId; }

}  // namespace svc
