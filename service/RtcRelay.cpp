/*
 * Runs the TCP relay that call clients connect to on the loopback address. One io_context on its
 * own thread owns every connection; public calls reach shared state only through the rooms' mutex
 * or by posting to that context. A Session reads a fixed header, checks it, fills the body in
 * slices and hands the whole frame to onFrame, writing replies through its own queue. openRoom
 * sets a room's secret and allowed uids; a room takes two members, passes media, media state and
 * notices between them, and closes when either side goes. A sweep timer drops stale connections.
 */
#include "service/RtcRelay.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <openssl/crypto.h>

#include "media/rtc/RtcWire.h"
#include "service/SecretSource.h"

namespace svc {

namespace asio = boost::asio;
using asio::ip::tcp;
using media::rtcwire::Type;
namespace wire = media::rtcwire;

namespace {
// What a client may have waiting to be written before it counts as stuck and is dropped.
constexpr size_t kMaxQueuedBytes = 8u << 20;
// The most a frame's body grows by before its bytes have come: a header announcing a
// large frame reserves nothing beyond what was sent.
constexpr size_t kReadSlice = 64u << 10;
// The longest body a Join has (uid, room, secret).
constexpr size_t kMaxJoinBody = 12 + wire::kMaxSecret;

using SteadyClock = std::chrono::steady_clock;

// Converts a limit in seconds to a clock duration. Zero, negative and NaN give zero (the !(s > 0)
// test also catches NaN), and values above a day are capped, so 1e9 becomes 86400 s.
SteadyClock::duration seconds(double s) {
    constexpr double kMaxSeconds = 24 * 3600;
    if (!(s > 0)) return SteadyClock::duration::zero();
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::min(s, kMaxSeconds)));
}
}  // namespace

// Async handlers capture shared_from_this(), so an Impl replaced by start() stays alive until its
// pending work finishes; sessions hold it only weakly.
struct RtcRelay::Impl : std::enable_shared_from_this<Impl> {
    struct Session;
    // A room's view of one joined connection. The session is weak so a room never keeps a
    // connection alive, and audio and video hold the last MediaState the member sent.
    struct Member {
        std::weak_ptr<Session> session;
        uint64_t uid = 0;
        bool audio = false, video = false;
    };
    // An empty uids set lets any uid join. closed is set when a member goes and cleared only by
    // openRoom.
    struct Room {
        std::string secret;
        std::set<uint64_t> uids;
        std::vector<Member> members;
        bool closed = false;
    };

    // One client connection. All of its members are touched only on the relay thread, apart from
    // room and uid, which onFrame and the sweep read under the rooms' lock.
    struct Session : std::enable_shared_from_this<Session> {
        Session(std::shared_ptr<Impl> owner, tcp::socket s) : impl(std::move(owner)), socket(std::move(s)) {}
        std::weak_ptr<Impl> impl;
        tcp::socket socket;
        std::array<uint8_t, wire::kHeader> header{};
        std::string body;
        size_t want = 0;  // the length of the body being read
        std::deque<std::string> queue;
        // Bytes in queue, including the frame being written; compared with kMaxQueuedBytes in
        // send().
        size_t queued = 0;
        bool writing = false;
        bool closed = false;
        int32_t room = 0;  // 0 until joined
        uint64_t uid = 0;
        // came times the join deadline; lastRead, moved on every header and body chunk, times the
        // idle check.
        SteadyClock::time_point came = SteadyClock::now(), lastRead = came;

        void read() {
            auto self = shared_from_this();
            asio::async_read(socket, asio::buffer(header), [self](const boost::system::error_code& ec, size_t) {
                // closed is set by end() or stop(), so a completion that arrives afterwards,
                // including the aborted one from the close, does nothing.
                if (self->closed) return;
                auto owner = self->impl.lock();
                // A read error, or a header that bodyLength rejects, ends the session; the frame
                // type is the byte at header[4].
                auto n = ec ? std::nullopt : wire::bodyLength(self->header.data());
                if (!owner || !n || !self->admits(Type(self->header[4]), *n)) return self->end();
                self->lastRead = SteadyClock::now();
                self->body.clear();
                self->want = *n;
                self->readBody();
            });
        }

        // Before the join only a Join (or a Leave) may come, no longer than a Join is.
        bool admits(Type type, uint32_t n) const {
            if (room != 0) return true;
            return (type == Type::Join && n <= kMaxJoinBody) || (type == Type::Leave && n == 0);
        }

        // The body grows with the bytes that came, a slice at a time.
        void readBody() {
            auto self = shared_from_this();
            // A zero-length body is dispatched at once, with no read.
            if (body.size() == want) {
                auto owner = impl.lock();
                if (!owner || closed) return;
                // false means a malformed frame and drops the client; otherwise reading resumes
                // with the next header, so frames are handled one at a time and in order.
                if (!owner->onFrame(self, Type(header[4]), body)) return end();
                return read();
            }
            const size_t at = body.size();
            // Example: want = 150000 reads at most 65536, 65536 and 18928 bytes. A short read
            // grows the body only by what came, and the loop asks for the rest.
            const size_t slice = std::min(want - at, kReadSlice);
            body.resize(at + slice);
            socket.async_read_some(asio::buffer(body.data() + at, slice),
                                   [self, at](const boost::system::error_code& ec, size_t got) {
                                       if (self->closed) return;
                                       if (ec) return self->end();
                                       // Shrinks the reserved slice back to the bytes actually
                                       // received.
                                       self->body.resize(at + got);
                                       self->lastRead = SteadyClock::now();
                                       self->readBody();
                                   });
        }

        void send(std::string frame) {
            if (closed) return;
            // The frame that crosses the limit is counted but not queued, and the session ends on
            // a later turn of the relay thread.
            queued += frame.size();
            if (queued > kMaxQueuedBytes) {
                // Not from here: the caller may hold the rooms' lock, which end() takes.
                asio::post(socket.get_executor(), [self = shared_from_this()] { self->end(); });
                return;
            }
            queue.push_back(std::move(frame));
            write();
        }

        void write() {
            // Only one async_write runs at a time. The frame stays at the front of the queue until
            // written, so the buffer stays valid while the write is pending.
            if (writing || closed || queue.empty()) return;
            writing = true;
            auto self = shared_from_this();
            asio::async_write(socket, asio::buffer(queue.front()), [self](const boost::system::error_code& ec, size_t) {
                self->writing = false;
                if (ec || self->closed) return self->end();
                self->queued -= self->queue.front().size();
                self->queue.pop_front();
                self->write();
            });
        }

        void end() {
            if (closed) return;
            // Setting closed first makes end() run once and silences pending handlers; left() then
            // removes the session and closes its room.
            closed = true;
            boost::system::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            // When the Impl is already gone, only the socket is closed.
            if (auto owner = impl.lock()) owner->left(shared_from_this());
        }
    };

    Limits limits;
    asio::io_context io;
    // Keeps io.run() from returning while no work is pending; stop() resets it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> sweepTimer;
    // Mirrors sessions.size() for callers on other threads, since sessions is changed only on the
    // relay thread.
    std::atomic<size_t> sessionCount{0};
    std::thread thread;
    std::atomic<uint16_t> port{0};
    std::atomic<bool> running{false};
    std::atomic<uint64_t> forwarded{0};
    // onFrame, left and the sweep take this lock on the relay thread; the public queries and
    // openRoom take it from other threads.
    mutable std::mutex m;  // rooms (read by the public calls, changed on the relay's thread)
    std::map<int32_t, Room> rooms;
    std::set<std::shared_ptr<Session>> sessions;  // relay thread only

    void accept() {
        auto self = shared_from_this();
        acceptor->async_accept([self](const boost::system::error_code& ec, tcp::socket socket) {
            // An error, such as the acceptor being closed by stop(), ends the accept loop.
            if (ec) return;
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            // At limits.maxSessions live connections a newcomer is closed at once and accepting
            // goes on.
            if (self->sessions.size() >= self->limits.maxSessions) {
                socket.close(ignored);  // full: the peer sees the connection end at once
                return self->accept();
            }
            auto session = std::make_shared<Session>(self, std::move(socket));
            self->sessions.insert(session);
            self->sessionCount = self->sessions.size();
            session->read();
            self->accept();
        });
    }

    // One timer watches every connection: those that never joined, and those left alone
    // in a room that have gone quiet, are closed.
    void sweep() {
        const auto join = seconds(limits.joinTimeoutSeconds), idle = seconds(limits.idleTimeoutSeconds);
        // Polls at a quarter of the shorter timeout, clamped to 10 ms..1 s. Example: join 10 s and
        // idle 30 s give 2.5 s, clamped to 1 s; join 0.02 s gives 5 ms, raised to 10 ms. A timeout
        // of 0 lets every session it covers expire at the first sweep.
        const auto period = std::clamp<SteadyClock::duration>(std::min(join, idle) / 4, std::chrono::milliseconds(10),
                                                              std::chrono::seconds(1));
        sweepTimer->expires_after(period);
        sweepTimer->async_wait([self = shared_from_this(), join, idle](const boost::system::error_code& ec) {
            if (ec || !self->running) return;
            const auto now = SteadyClock::now();
            // Sessions are collected under the lock and ended after it is released, because end()
            // reaches left(), which takes the same lock.
            std::vector<std::shared_ptr<Session>> ending;
            {
                std::lock_guard<std::mutex> lock(self->m);
                for (const auto& s : self->sessions) {
                    if (s->closed) continue;
                    // An unjoined session expires join after connecting; a joined one expires
                    // after idle without reads, unless its room is open with both members present.
                    if (s->room == 0 ? now - s->came >= join : now - s->lastRead >= idle && !self->withPeer(*s))
                        ending.push_back(s);
                }
            }
            for (auto& s : ending) s->end();
            self->sweep();
        });
    }

    // In its room with the other side there (rooms' lock held).
    bool withPeer(const Session& s) {
        auto it = rooms.find(s.room);
        if (it == rooms.end() || it->second.closed || it->second.members.size() < 2) return false;
        return memberOf(it->second, &s) != nullptr;
    }

    // An empty expected secret never matches. The size check comes first, then CRYPTO_memcmp
    // compares in a time that does not depend on where the bytes differ.
    static bool secretMatches(const std::string& expected, const std::string& given) {
        return !expected.empty() && expected.size() == given.size() &&
               CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
    }

    Member* memberOf(Room& room, const Session* s) {
        for (auto& mem : room.members)
            if (mem.session.lock().get() == s) return &mem;
        return nullptr;
    }
    // With at most two members, the first live member other than s is its peer; nullptr when s is
    // alone.
    std::shared_ptr<Session> otherOf(Room& room, const Session* s) {
        for (auto& mem : room.members)
            if (auto other = mem.session.lock(); other && other.get() != s) return other;
        return nullptr;
    }

    // False: the client broke the format (it is dropped).
    bool onFrame(const std::shared_ptr<Session>& s, Type type, const std::string& payload) {
        // The lock is held for the whole frame. Sends here only queue bytes or post an end, so
        // nothing below takes the lock again; Leave releases it first.
        std::unique_lock<std::mutex> lock(m);
        if (type == Type::Join) {
            auto req = wire::parseJoin(payload);
            if (!req) return false;
            // A second Join on a joined connection gets no answer and changes nothing.
            if (s->room != 0) return true;  // one room per connection
            int32_t result = 0;
            auto it = rooms.find(req->room);
            // A zero or unknown room or a wrong secret gives 2. The secret is checked before
            // closed, so a wrong secret on a closed room still gets 2. A closed room gives 3, a
            // full room or a uid outside a non-empty allowed set gives 2, and 0 admits.
            if (req->room == 0 || it == rooms.end() || !secretMatches(it->second.secret, req->secret))
                result = 2;
            else if (it->second.closed)
                result = 3;
            else if (it->second.members.size() >= 2 ||
                     (!it->second.uids.empty() && !it->second.uids.count(req->uid)))
                result = 2;
            // The result is sent whatever it is; only 0 goes on to record the session as a member.
            s->send(wire::frame(Type::JoinResult, wire::i32Payload(result)));
            if (result != 0) return true;
            Room& room = it->second;
            s->room = req->room;
            s->uid = req->uid;
            room.members.push_back({s, req->uid, false, false});
            // When the second member arrives, each side gets ChatStart with the other's uid, the
            // other's current audio and video state, and a KeyframeAsk. The newcomer's flags are
            // still false, so the first member receives no MediaState here.
            if (room.members.size() == 2) {
                for (auto& mem : room.members) {
                    auto session = mem.session.lock();
                    auto other = otherOf(room, session.get());
                    Member* otherMember = other ? memberOf(room, other.get()) : nullptr;
                    if (!session || !otherMember) continue;
                    std::string peer;
                    wire::putU64(peer, otherMember->uid);
                    session->send(wire::frame(Type::ChatStart, peer));
                    // What the other side was already sending when this one arrived.
                    if (otherMember->audio)
                        session->send(wire::frame(Type::MediaState, wire::mediaStatePayload(wire::MediaKind::Audio, true)));
                    if (otherMember->video)
                        session->send(wire::frame(Type::MediaState, wire::mediaStatePayload(wire::MediaKind::Video, true)));
                    session->send(wire::frame(Type::KeyframeAsk));
                }
            }
            return true;
        }
        if (type == Type::Leave) {
            // Unlocked before end(), which takes the lock again in left().
            lock.unlock();
            s->end();
            return true;
        }
        // Frames for a room missing from the map are ignored as well.
        if (s->room == 0) return true;  // nothing else before joining
        auto it = rooms.find(s->room);
        if (it == rooms.end()) return true;
        Room& room = it->second;
        switch (type) {
        case Type::Media:
            // A body parseMedia rejects drops the sender; a valid one is forwarded unchanged, and
            // counted only when a peer is present.
            if (!wire::parseMedia(payload)) return false;
            if (auto other = otherOf(room, s.get())) {
                other->send(wire::frame(type, payload));
                forwarded++;
            }
            return true;
        case Type::MediaState: {
            auto state = wire::parseMediaState(payload);
            if (!state) return false;
            // The flag is kept so that a member joining later learns it from the join announcement
            // above.
            if (Member* me = memberOf(room, s.get()))
                (state->kind == wire::MediaKind::Video ? me->video : me->audio) = state->on;
            if (auto other = otherOf(room, s.get())) other->send(wire::frame(type, payload));
            return true;
        }
        case Type::Notify:
            if (auto other = otherOf(room, s.get())) other->send(wire::frame(type, payload));
            return true;
        default:
            return true;  // relay-to-client types from a client are ignored
        }
    }

    // A client is gone (left, dropped or cut): the room is over for both sides.
    void left(const std::shared_ptr<Session>& s) {
        // Runs on the relay thread from end(); sessions is changed before the lock is taken, as
        // only this thread touches it.
        sessions.erase(s);
        sessionCount = sessions.size();
        std::lock_guard<std::mutex> lock(m);
        if (s->room == 0) return;
        auto it = rooms.find(s->room);
        if (it == rooms.end()) return;
        Room& room = it->second;
        // Removes the leaver and any member whose session is already gone.
        std::erase_if(room.members, [&](const Member& mem) {
            auto other = mem.session.lock();
            return !other || other == s;
        });
        // The room stays in the map but closed, so later joins get 3 until openRoom reopens it;
        // the member left behind gets PeerLeft.
        room.closed = true;
        for (auto& mem : room.members)
            if (auto other = mem.session.lock()) other->send(wire::frame(Type::PeerLeft));
    }
};

RtcRelay::RtcRelay() : impl_(std::make_shared<Impl>()) {}

RtcRelay::~RtcRelay() { stop(); }

bool RtcRelay::start(uint16_t port) {
    // Starting a running relay does nothing and reports success.
    if (impl_->running) return true;
    // A stopped relay's io context cannot be run again: a new one starts from its rooms.
    if (impl_->thread.joinable() || impl_->io.stopped()) {
        auto fresh = std::make_shared<Impl>();
        fresh->limits = impl_->limits;
        std::lock_guard<std::mutex> lock(impl_->m);
        fresh->rooms = std::move(impl_->rooms);
        for (auto& [id, room] : fresh->rooms) room.members.clear();
        impl_ = fresh;
    }
    try {
        // Binds the loopback address only; port 0 lets the system pick one, which is read back
        // below. A bind failure returns false with nothing started.
        tcp::endpoint ep(asio::ip::address_v4::loopback(), port);
        impl_->acceptor = std::make_unique<tcp::acceptor>(impl_->io, ep);
    } catch (const std::exception&) {
        impl_->acceptor.reset();
        return false;
    }
    impl_->port = impl_->acceptor->local_endpoint().port();
    // The work guard, running flag, accept loop and sweep timer are set up before the thread
    // starts running the context.
    impl_->work.emplace(impl_->io.get_executor());
    impl_->running = true;
    impl_->accept();
    impl_->sweepTimer.emplace(impl_->io);
    impl_->sweep();
    auto impl = impl_;
    // The thread holds its own shared_ptr, so the Impl lives at least as long as run().
    impl_->thread = std::thread([impl] { impl->io.run(); });
    return true;
}

void RtcRelay::stop() {
    auto impl = impl_;
    // exchange lets only the first stop after a start do the shutdown; later calls return at once.
    if (!impl->running.exchange(false)) return;
    // The shutdown runs on the relay thread, which owns the sessions and sockets. Sessions are
    // marked closed before their sockets close, so the aborted reads and writes return without
    // calling left(), and no PeerLeft is sent.
    asio::post(impl->io, [impl] {
        boost::system::error_code ignored;
        impl->acceptor->close(ignored);
        auto sessions = impl->sessions;
        for (auto& s : sessions) {
            // Cut, not a goodbye: the clients see their link lost.
            s->closed = true;
            s->socket.close(ignored);
        }
        impl->sessions.clear();
        impl->sessionCount = 0;
        if (impl->sweepTimer) impl->sweepTimer->cancel();
        std::lock_guard<std::mutex> lock(impl->m);
        for (auto& [id, room] : impl->rooms) room.members.clear();
        // Dropping the work guard lets run() return once the pending handlers finish, which the
        // join below waits for.
        impl->work.reset();
    });
    if (impl->thread.joinable()) impl->thread.join();
}

bool RtcRelay::isRunning() const { return impl_->running; }
uint16_t RtcRelay::port() const { return impl_->port; }
// port() is 0 until a start has bound one.
std::string RtcRelay::address() const { return "127.0.0.1:" + std::to_string(port()); }

std::string RtcRelay::openRoom(int32_t room, std::vector<uint64_t> uids) {
    if (room == 0) return {};
    // No secret from the source gives an empty string and leaves any existing room as it was.
    auto secret = SecretSource().hex(16);
    if (!secret) return {};
    std::lock_guard<std::mutex> lock(impl_->m);
    // Creates the room, or reopens an existing one with a new secret and allowed uids.
    auto& r = impl_->rooms[room];
    r.secret = *secret;
    r.uids = std::set<uint64_t>(uids.begin(), uids.end());
    r.closed = false;
    // Clients still in a reopened room stay connected but are no longer its members.
    r.members.clear();
    return *secret;
}

std::string RtcRelay::addressWithSecret(const std::string& secret) const { return secret + "@" + address(); }

bool RtcRelay::isRoomOpen(int32_t room) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->rooms.find(room);
    return it != impl_->rooms.end() && !it->second.closed;
}

size_t RtcRelay::memberCount(int32_t room) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->rooms.find(room);
    return it == impl_->rooms.end() ? 0 : it->second.members.size();
}

// Counts every member entry for uid with a live session across all rooms, closed ones included.
// Each frame is posted to the relay thread because send() touches the session's queue, so n counts
// frames posted, not delivered.
size_t RtcRelay::sendNetStat(uint64_t uid, int32_t state) {
    std::lock_guard<std::mutex> lock(impl_->m);
    size_t n = 0;
    for (auto& [id, room] : impl_->rooms) {
        for (auto& mem : room.members) {
            if (mem.uid != uid) continue;
            if (auto s = mem.session.lock()) {
                asio::post(impl_->io, [s, f = wire::frame(Type::NetStat, wire::i32Payload(state))]() mutable {
                    s->send(std::move(f));
                });
                ++n;
            }
        }
    }
    return n;
}

uint64_t RtcRelay::forwardedMedia() const { return impl_->forwarded; }

size_t RtcRelay::sessionCount() const { return impl_->sessionCount; }

void RtcRelay::setLimits(Limits limits) {
    // Ignored while the relay runs; limits changed while it is stopped apply at the next start.
    if (!impl_->running) impl_->limits = limits;
}

}  // namespace svc
