#include "imlink/Link.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "imlink/ConfigApi.h"
#include "imlink/IMClient.h"
#include "imlink/ReqClient.h"
#include "imlink/WsTransport.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/JsonString.h"
#include "foundation/JsonText.h"
#include "foundation/Queue.h"

namespace im::detail {

using Json = nlohmann::json;

namespace {

// The most memory a kept text buffer (a request frame, a reply) holds between uses.
constexpr size_t kKeptTextBytes = 64 * 1024;

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `s` as a JSON string. Written straight for valid UTF-8 (every request's text, in
// practice); anything else goes through the JSON library, which replaces bad bytes.
void appendJsonString(std::string& out, const std::string& s) {
    if (!fnd::appendJsonText(out, s)) out += dump(Json(s));
}

// A reply frame as the service writes it, {"t":"resp","id":N,"data":"..."} with nothing
// between the tokens, read without building a JSON value: the wire id, and the reply text
// unescaped into `data`. False (with `data` left in any state) for every other text,
// including one that uses \u escapes or is not valid UTF-8: the full parser reads those
// (and refuses what is not JSON), so both roads give the same result.
bool readReplyFrame(std::string_view text, uint32_t& wire, std::string& data) {
    static constexpr std::string_view kHead = R"({"t":"resp","id":)";
    static constexpr std::string_view kData = R"(,"data":")";
    if (text.substr(0, kHead.size()) != kHead) return false;
    size_t i = kHead.size();
    const size_t digits = i;
    uint64_t id = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 11) id = id * 10 + (text[i++] - '0');
    const size_t n = i - digits;
    // No leading zero (not JSON), nothing past 32 bits (not a wire id).
    if (n == 0 || n > 10 || (n > 1 && text[digits] == '0') || id > UINT32_MAX) return false;
    if (text.substr(i, kData.size()) != kData) return false;
    i += kData.size();
    if (!fnd::readPlainJsonString(text, i, data) || text.substr(i) != "}") return false;
    wire = static_cast<uint32_t>(id);
    return true;
}

// Readers that never throw on a field of the wrong type.
std::string strField(const Json& f, const char* key) {
    auto it = f.find(key);
    return it != f.end() && it->is_string() ? it->get<std::string>() : std::string();
}

uint64_t u64Field(const Json& f, const char* key) {
    auto it = f.find(key);
    if (it == f.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer()) return static_cast<uint64_t>(std::max<int64_t>(0, it->get<int64_t>()));
    return 0;
}

std::string fmtSeconds(double s) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

// The serial thread on which every report reaches the callers.
class CallbackThread {
public:
    CallbackThread() : q_(std::make_shared<Q>()) {
        q_->thread = std::thread([q = q_] {
            pthread_setname_np(pthread_self(), "imlink.callback");
            q->id = std::this_thread::get_id();
            std::unique_lock<std::mutex> lk(q->m);
            for (;;) {
                q->cv.wait(lk, [&] { return q->stop || !q->tasks.empty(); });
                if (q->tasks.empty()) return;  // stopped and drained
                auto task = std::move(q->tasks.front());
                q->tasks.pop_front();
                lk.unlock();
                task();
                task = nullptr;  // owners captured by the task are released off the lock
                lk.lock();
            }
        });
    }
    ~CallbackThread() {
        {
            std::lock_guard<std::mutex> lk(q_->m);
            q_->stop = true;
        }
        q_->cv.notify_all();
        if (isCurrent())
            q_->thread.detach();  // the thread keeps its queue alive and ends after this task
        else if (q_->thread.joinable())
            q_->thread.join();
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lk(q_->m);
            if (q_->stop) return;
            q_->tasks.push_back(std::move(task));
        }
        q_->cv.notify_one();
    }
    bool isCurrent() const {
        std::lock_guard<std::mutex> lk(q_->m);
        return std::this_thread::get_id() == q_->id;
    }

private:
    struct Q {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        bool stop = false;
        std::thread thread;
        std::thread::id id;
    };
    std::shared_ptr<Q> q_;
};

}  // namespace

struct Link::State {
    // Declared first so that it is destroyed last: timers and the connection belong to it.
    Reactor reactor{"imlink.net"};
    CallbackThread callbacks;

    enum class Phase { Down, Connecting, Open };
    Phase phase = Phase::Down;
    std::shared_ptr<WsConnection> conn;
    uint64_t connGen = 0;
    std::string connUrl;
    std::string connDisplay;
    std::shared_ptr<Reactor::Timer> retryTimer, pingTimer, pongTimer, loginTimer, logoutTimer;
    int attempt = 0;
    std::mt19937_64 rng{std::random_device{}()};

    std::vector<std::weak_ptr<NetSink>> sinks;
    std::optional<std::string> loginText;  // kept for re-login after a reconnect
    bool loginSent = false;
    bool outageReported = false;
    bool logoutPending = false;
    bool background = false;
    // The settings the service has: written here, read by the callers' fast lane.
    std::atomic<uint64_t> sentGeneration{0};

    std::weak_ptr<Link> self;  // for acknowledgements that come after the link is gone
    // The service's run, from its sign-in answer: push ids start again with each run.
    uint64_t epoch = 0;
    bool signedIn = false;
    // Pushes handed on, by (epoch, push id), and whether the app has acknowledged them. A
    // push the app has dealt with is not handed on again when the service repeats it (the
    // acknowledgement was lost); one it has not may have been lost in the app, and is.
    std::map<std::pair<uint64_t, uint64_t>, bool> pushes;
    std::deque<std::pair<uint64_t, uint64_t>> pushOrder;
    static constexpr size_t kPushMemory = 4096;

    // Time-outs run on the foundation's monotonic clock, so that under the virtual clock a
    // test moves them with the clock instead of waiting real seconds.
    using Deadline = std::pair<double, uint64_t>;  // (monotonic seconds, token)

    struct Pending {
        std::weak_ptr<ReqSink> sink;
        int32_t callerId = 0;
        std::string cmd, data;  // data only until the request is sent
        uint32_t wire = 0;
        bool sent = false;
        Deadline deadline;
    };

    // The request tables are shared with the callers' threads, under `rm`: a request to an
    // open link is written and recorded on the caller's thread (the fast lane, see
    // requestNow), which saves waking this thread for every request. Everything else about
    // requests still happens here. Lock order: rm, then the request client's lock, then the
    // connection's.
    std::mutex rm;
    std::map<uint64_t, Pending> reqs;              // by token
    // Every pending request's time-out, earliest first, served by one timer armed for the
    // earliest of them (re-armed only when a new one comes earlier; left armed when the
    // request is answered, so a steady flow of requests never touches the timer).
    std::set<Deadline> deadlines;
    bool deadlineArmed = false;
    double deadlineArmedFor = 0;
    // A switch of clocks (tests) drops the timer armed on the clock it leaves; the link
    // outlives such a switch, so an armed timer only counts under the clock it was armed on.
    uint64_t deadlineArmedGeneration = 0;
    std::unordered_map<uint32_t, uint64_t> byWire;
    // The three tables' entries are recycled: when a request ends its nodes (and its record's
    // text buffers) go back to a small stock and serve the next request, so a steady flow of
    // requests allocates nothing for its bookkeeping. Under rm.
    static constexpr size_t kSpareRecords = 16;
    std::vector<std::map<uint64_t, Pending>::node_type> spareReqs;
    std::vector<std::set<Deadline>::node_type> spareDeadlines;
    std::vector<std::unordered_map<uint32_t, uint64_t>::node_type> spareWires;

    // A new record for `token` (the one there when it has one already).
    Pending& addRequestLocked(uint64_t token) {
        if (spareReqs.empty()) return reqs[token];
        auto node = std::move(spareReqs.back());
        spareReqs.pop_back();
        node.key() = token;
        auto placed = reqs.insert(std::move(node));
        if (!placed.inserted) spareReqs.push_back(std::move(placed.node));
        return placed.position->second;
    }
    // Ends a request's record with its time-out and wire id.
    void eraseRequestLocked(std::map<uint64_t, Pending>::iterator it) {
        eraseDeadlineLocked(it->second.deadline);
        if (it->second.sent) eraseWireLocked(it->second.wire);
        auto node = reqs.extract(it);
        if (spareReqs.size() >= kSpareRecords) return;
        Pending& p = node.mapped();
        p.sink.reset();
        p.callerId = 0;
        p.cmd.clear();
        p.data.clear();
        p.wire = 0;
        p.sent = false;
        p.deadline = {};
        spareReqs.push_back(std::move(node));
    }
    void addWireLocked(uint32_t wire, uint64_t token) {
        if (spareWires.empty()) {
            byWire[wire] = token;
            return;
        }
        auto node = std::move(spareWires.back());
        spareWires.pop_back();
        node.key() = wire;
        node.mapped() = token;
        auto placed = byWire.insert(std::move(node));
        if (!placed.inserted) {
            placed.position->second = token;
            spareWires.push_back(std::move(placed.node));
        }
    }
    void eraseWireLocked(uint32_t wire) {
        auto node = byWire.extract(wire);
        if (node && spareWires.size() < kSpareRecords) spareWires.push_back(std::move(node));
    }
    void addDeadlineEntryLocked(const Deadline& d) {
        if (spareDeadlines.empty()) {
            deadlines.insert(d);
            return;
        }
        auto node = std::move(spareDeadlines.back());
        spareDeadlines.pop_back();
        node.value() = d;
        auto placed = deadlines.insert(std::move(node));
        if (!placed.inserted) spareDeadlines.push_back(std::move(placed.node));
    }
    void eraseDeadlineLocked(const Deadline& d) {
        auto node = deadlines.extract(d);
        if (node && spareDeadlines.size() < kSpareRecords) spareDeadlines.push_back(std::move(node));
    }
    // The open connection while requests may go straight out (nothing waits to be sent
    // before them), and the address it was opened to.
    std::shared_ptr<WsConnection> fastConn;
    std::string fastUrl;
    // Calls of the library posted to this thread and not yet done (requests that had to
    // wait, sign-in, presence, ...): the fast lane waits for them, so that the service
    // gets a caller's frames in the order of the calls.
    size_t postedCalls = 0;
    // Network thread only.
    std::shared_ptr<Reactor::Timer> deadlineTimer;
    // The same under the virtual clock: a foundation timer that hands the check to this thread.
    std::shared_ptr<fnd::Timer> virtualDeadlineTimer;
    std::deque<uint64_t> unsent;                   // tokens waiting for the link, in order
    // Wire ids: unsigned, so the counter wraps from 2^32-1 to 0 as defined; 0 is skipped.
    std::atomic<uint32_t> wireCounter{0};

    // ---- reporting ----
    void log(uint64_t level, std::string line) {
        if (!logWanted(level)) return;
        callbacks.post([level, line = std::move(line)] { emitLog(level, line); });
    }

    template <class F>
    void toSinks(F f) {
        std::erase_if(sinks, [](auto& w) { return w.expired(); });
        callbacks.post([list = sinks, f] {
            for (auto& w : list)
                if (auto s = w.lock()) f(*s);
        });
    }

    void reportState(uint32_t state) {
        log(3, "link state " + std::to_string(state));
        toSinks([state](NetSink& s) { s.deliverNetStat(state); });
    }

    // `data` is moved from only when the reply is posted to the callback thread.
    void respond(uint64_t token, uint32_t code, std::string&& data) {
        std::shared_ptr<ReqSink> sink;
        int32_t callerId = 0;
        {
            std::lock_guard<std::mutex> lk(rm);
            auto it = reqs.find(token);
            if (it == reqs.end()) return;
            sink = takeRequestLocked(it, callerId);
        }
        deliver(std::move(sink), callerId, token, code, std::move(data));
    }

    // Ends the request's record; its sink (when it is still there) and caller id.
    std::shared_ptr<ReqSink> takeRequestLocked(std::map<uint64_t, Pending>::iterator it, int32_t& callerId) {
        auto sink = it->second.sink.lock();
        callerId = it->second.callerId;
        eraseRequestLocked(it);
        return sink;
    }

    void deliver(std::shared_ptr<ReqSink> sink, int32_t callerId, uint64_t token, uint32_t code, std::string&& data) {
        if (!sink) return;
        // A sink that hands its replies on by itself gets them here, one hop fewer; replies
        // keep the order in which the service sent them either way.
        if (sink->deliversOnNetworkThread()) {
            sink->deliverResponse(callerId, token, code, data);
            return;
        }
        callbacks.post([sink = std::move(sink), id = callerId, token, code, data = std::move(data)] {
            sink->deliverResponse(id, token, code, data);
        });
    }

    // ---- time-outs ----
    // The time-out counts from the caller's call, with the setting of that moment.
    static double deadlineFromNow() {
        const auto seconds = std::max(0.0, ConfigApi::requestTimeout());
        return fnd::Clock::monotonic() + std::min(seconds, 1e9);
    }

    // With rm held. True when the timer must be armed again for this deadline.
    bool addDeadlineLocked(uint64_t token, Pending& p, double when) {
        p.deadline = {when, token};
        addDeadlineEntryLocked(p.deadline);
        return !deadlineTimerLiveLocked() || p.deadline.first < deadlineArmedFor;
    }

    bool deadlineTimerLiveLocked() const {
        return deadlineArmed && deadlineArmedGeneration == fnd::Clock::generation();
    }

    // Network thread, with rm held.
    void armDeadlineTimerLocked() {
        if (deadlineTimer) deadlineTimer->cancel();
        deadlineTimer.reset();
        if (virtualDeadlineTimer) virtualDeadlineTimer->invalidate();
        virtualDeadlineTimer.reset();
        deadlineArmed = false;
        if (deadlines.empty()) return;
        deadlineArmed = true;
        deadlineArmedFor = deadlines.begin()->first;
        deadlineArmedGeneration = fnd::Clock::generation();
        const double wait = std::max(0.0, deadlineArmedFor - fnd::Clock::monotonic());
        if (!fnd::Clock::isVirtual()) {
            deadlineTimer = reactor.after(wait, [this] {
                if (auto keep = self.lock()) deadlinesDue();
            });
            return;
        }
        // Fires on a background queue when the clock is moved; the link may be gone by then.
        auto due = [weak = self] {
            if (auto link = weak.lock()) {
                State* s = link->s_.get();
                s->reactor.post([s, keep = link] { s->deadlinesDue(); });
            }
        };
        // The timer counts from the clock as it reads it: a test moving the clock between our
        // reading and the timer's would make it late, so it is armed again until both read
        // the same. A nanosecond early rather than late: the check forgives a microsecond.
        for (;;) {
            const double before = fnd::Clock::monotonic();
            auto timer = fnd::Timer::schedule(std::max(0.0, deadlineArmedFor - before - 1e-9), false, due,
                                              fnd::globalQueue());
            if (fnd::Clock::monotonic() == before) {
                virtualDeadlineTimer = std::move(timer);
                break;
            }
            timer->invalidate();
        }
    }

    void deadlinesDue() {
        std::vector<uint64_t> due;
        {
            std::lock_guard<std::mutex> lk(rm);
            deadlineTimer.reset();
            if (virtualDeadlineTimer) virtualDeadlineTimer->invalidate();
            virtualDeadlineTimer.reset();
            deadlineArmed = false;
            // A microsecond's grace: a timer armed for a deadline fires at it, give or take
            // the rounding of the sums that led to both.
            const double now = fnd::Clock::monotonic() + 1e-6;
            while (!deadlines.empty() && deadlines.begin()->first <= now) {
                due.push_back(deadlines.begin()->second);
                eraseDeadlineLocked(*deadlines.begin());
            }
        }
        for (uint64_t token : due) timeOut(token);
        std::lock_guard<std::mutex> lk(rm);
        if (!deadlineArmed) armDeadlineTimerLocked();
    }

    void timeOut(uint64_t token) {
        bool sent = false;
        uint32_t wire = 0;
        {
            std::lock_guard<std::mutex> lk(rm);
            auto it = reqs.find(token);
            if (it == reqs.end()) return;
            log(2, "request " + it->second.cmd + " timed out");
            sent = it->second.sent;
            wire = it->second.wire;
        }
        if (sent && phase == Phase::Open) send(Json{{"t", "cancel"}, {"id", wire}});
        if (!sent) std::erase(unsent, token);
        respond(token, kReqTimeout, "");
    }

    // ---- link ----
    bool wantLink() const { return loginText.has_value() || !unsent.empty(); }

    void send(const Json& frame) {
        if (phase == Phase::Open && conn) conn->send(dump(frame));
    }

    // The generation is read before the settings (a change after it is sent again) and
    // published only once the frame is in the connection's queue, so that a caller's
    // request written straight out never precedes the settings it relies on.
    void sendConfig(const char* type) {
        const uint64_t generation = ConfigApi::generation();
        send(Json{{"t", type},
                  {"v", 1},
                  {"project", ConfigApi::project()},
                  {"env", ConfigApi::env()},
                  {"ua", ConfigApi::userAgent()},
                  {"uid", ConfigApi::uid()},
                  {"cookie", ConfigApi::cookie()}});
        sentGeneration.store(generation);
    }

    // The service learns of new settings before the next frame that depends on them.
    void syncConfig() {
        if (ConfigApi::generation() != sentGeneration.load()) sendConfig("config");
    }

    // Posts a caller's call to this thread; see postedCalls.
    template <class F>
    void postCall(F task) {
        {
            std::lock_guard<std::mutex> lk(rm);
            ++postedCalls;
        }
        reactor.post([this, task = std::move(task)]() mutable {
            auto keep = self.lock();  // see connectNow's handlers
            task();
            std::lock_guard<std::mutex> lk(rm);
            --postedCalls;
        });
    }

    // Opens or shuts the callers' fast lane after the link changed.
    void refreshFastLane() {
        std::lock_guard<std::mutex> lk(rm);
        fastConn = phase == Phase::Open && unsent.empty() ? conn : nullptr;
        fastUrl = connUrl;
    }

    void connectNow() {
        if (phase != Phase::Down) return;
        if (retryTimer) {
            retryTimer->cancel();
            retryTimer.reset();
        }
        std::string url = ConfigApi::serviceUrl();
        auto ep = parseWsUrl(url);
        if (!ep) {
            log(1, "the service address is not a ws:// or wss:// URL");
            return linkDown("no usable service address");
        }
        phase = Phase::Connecting;
        connUrl = url;
        connDisplay = ep->display();
        uint64_t gen = ++connGen;
        log(3, "connecting to " + connDisplay + (ep->tls ? " (TLS)" : ""));
        WsConnection::Handlers h;
        // Each handler holds the link while it runs: a reply, a time-out or a lost link it
        // reports may hand a caller's sink the last reference to the link, which must then
        // end after the handler, not inside it.
        h.onOpen = [this, gen](bool ok, const std::string& err) {
            auto keep = self.lock();
            if (!keep) return;
            if (gen != connGen) return;
            if (!ok) {
                log(2, "cannot reach " + connDisplay + ": " + err);
                conn.reset();
                return linkDown(err);
            }
            opened();
        };
        h.onText = [this, gen](std::string_view text) {
            auto keep = self.lock();
            if (keep && gen == connGen) frame(text);
        };
        h.onClose = [this, gen](const std::string& why) {
            auto keep = self.lock();
            if (!keep) return;
            if (gen != connGen) return;
            log(2, "link to " + connDisplay + " lost: " + why);
            conn.reset();
            linkDown(why);
        };
        conn = WsConnection::create(reactor, *ep, ConfigApi::tuning().connectTimeout, "imlink/1", std::move(h));
    }

    void opened() {
        phase = Phase::Open;
        attempt = 0;
        log(3, "link open to " + connDisplay);
        sendConfig("hello");
        send(Json{{"t", "presence"}, {"state", background ? "background" : "foreground"}});
        if (loginText) sendLogin();
        while (!unsent.empty()) {
            uint64_t token = unsent.front();
            unsent.pop_front();
            sendRequest(token);
        }
        refreshFastLane();
        schedulePing();
    }

    // Drops the connection on purpose (dead or moved) and treats it as lost.
    void cut(const std::string& why) {
        if (conn) {
            conn->abort();
            conn.reset();
        }
        log(2, "link to " + connDisplay + " dropped: " + why);
        linkDown(why);
    }

    void linkDown(const std::string&) {
        phase = Phase::Down;
        refreshFastLane();
        ++connGen;
        for (auto* t : {&pingTimer, &pongTimer, &loginTimer, &logoutTimer}) {
            if (*t) (*t)->cancel();
            t->reset();
        }
        loginSent = false;
        signedIn = false;
        // Replies to requests already out cannot come over a new connection.
        std::vector<uint64_t> lost;
        {
            std::lock_guard<std::mutex> lk(rm);
            for (auto& [token, p] : reqs)
                if (p.sent) lost.push_back(token);
        }
        for (uint64_t token : lost) respond(token, kReqLinkLost, "");
        if (logoutPending) {
            logoutPending = false;
            reportState(kNetStatLogoutFailed);
        }
        if (loginText && !outageReported) {
            outageReported = true;
            reportState(kNetStatTimeout);
        }
        if (wantLink()) scheduleRetry();
    }

    void scheduleRetry() {
        if (retryTimer) return;
        auto t = ConfigApi::tuning();
        double d = t.reconnectInitialDelay;
        for (int i = 0; i < attempt && d < t.reconnectMaxDelay; ++i) d *= 2;
        d = std::min(d, t.reconnectMaxDelay);
        // Half fixed, half random: clients that lost the link together do not return together.
        d = d / 2 + std::uniform_real_distribution<double>(0, d / 2)(rng);
        ++attempt;
        log(3, "reconnecting in " + fmtSeconds(d) + " s");
        retryTimer = reactor.after(d, [this] {
            auto keep = self.lock();  // see connectNow's handlers
            if (!keep) return;
            retryTimer.reset();
            if (phase == Phase::Down && wantLink()) connectNow();
        });
    }

    void ensureLink() {
        if (phase == Phase::Open && connUrl != ConfigApi::serviceUrl()) {
            cut("the service address changed");
            if (phase == Phase::Down && wantLink()) reconnectSoon();
            return;
        }
        if (phase == Phase::Down && !retryTimer) connectNow();
    }

    void reconnectSoon() {
        if (phase != Phase::Down) return;
        attempt = 0;
        connectNow();
    }

    // ---- keep-alive ----
    void schedulePing() {
        if (pingTimer) pingTimer->cancel();
        pingTimer.reset();
        if (background || phase != Phase::Open) return;
        pingTimer = reactor.after(ConfigApi::tuning().pingInterval, [this] {
            auto keep = self.lock();  // see connectNow's handlers
            if (!keep) return;
            pingTimer.reset();
            ping();
            schedulePing();
        });
    }

    void ping() {
        if (phase != Phase::Open) return;
        send(Json{{"t", "ping"}});
        if (pongTimer) return;
        pongTimer = reactor.after(ConfigApi::tuning().pongTimeout, [this] {
            auto keep = self.lock();  // see connectNow's handlers
            if (!keep) return;
            pongTimer.reset();
            cut("no answer to keep-alive");
        });
    }

    // ---- sign-in ----
    void sendLogin() {
        syncConfig();
        send(Json{{"t", "login"}, {"data", *loginText}});
        loginSent = true;
        if (loginTimer) loginTimer->cancel();
        loginTimer = reactor.after(ConfigApi::tuning().loginTimeout, [this] {
            auto keep = self.lock();  // see connectNow's handlers
            if (!keep) return;
            loginTimer.reset();
            if (loginSent) cut("no answer to login");
        });
    }

    void stateFrame(uint32_t state, uint64_t serviceEpoch) {
        if (state != kNetStatLogoutFailed) signedIn = state == kNetStatSignedIn;
        switch (state) {
        case kNetStatSignedIn:
            epoch = serviceEpoch;
            loginSent = false;
            if (loginTimer) loginTimer->cancel();
            loginTimer.reset();
            outageReported = false;
            break;
        case kNetStatOtherLogin:
        case kNetStatVersionTooLow:
            // The service will not take this session again: no automatic re-login.
            loginSent = false;
            if (loginTimer) loginTimer->cancel();
            loginTimer.reset();
            loginText.reset();
            outageReported = false;
            break;
        case kNetStatSignedOut:
        case kNetStatLogoutFailed:
            logoutPending = false;
            if (logoutTimer) logoutTimer->cancel();
            logoutTimer.reset();
            if (state == kNetStatSignedOut) {
                loginText.reset();
                outageReported = false;
            }
            break;
        default:
            break;
        }
        reportState(state);
    }

    // ---- requests ----
    // Written straight: on the fast lane this runs on the caller's thread for every request.
    static std::string reqFrame(uint32_t wire, const std::string& cmd, const std::string& data) {
        std::string out;
        reqFrameInto(out, wire, cmd, data);
        return out;
    }
    // The same into `out`, which keeps its capacity from one request to the next.
    static void reqFrameInto(std::string& out, uint32_t wire, const std::string& cmd, const std::string& data) {
        out.clear();
        out.reserve(cmd.size() + data.size() + data.size() / 8 + 48);
        out += R"({"t":"req","id":)";
        out += std::to_string(wire);
        out += R"(,"cmd":)";
        appendJsonString(out, cmd);
        out += R"(,"data":)";
        appendJsonString(out, data);
        out += '}';
    }

    // With rm held.
    uint32_t nextWire() {
        uint32_t v;
        do {
            v = wireCounter.fetch_add(1) + 1;
        } while (v == 0 || byWire.count(v));
        return v;
    }

    void sendRequest(uint64_t token) {
        syncConfig();
        std::string frame;
        {
            std::lock_guard<std::mutex> lk(rm);
            auto it = reqs.find(token);
            if (it == reqs.end()) return;
            Pending& p = it->second;
            p.wire = nextWire();
            p.sent = true;
            addWireLocked(p.wire, token);
            frame = reqFrame(p.wire, p.cmd, p.data);
            p.data.clear();
            if (logWanted(4)) log(4, "request #" + std::to_string(p.wire) + " " + p.cmd);
        }
        if (phase == Phase::Open && conn) conn->send(std::move(frame));
    }

    // The fast lane, on the caller's thread: when the link is open and nothing waits to go
    // out before this request, it is recorded for its reply (under rm, so that the reply,
    // read on the network thread, always finds it) and then written from here. The write
    // happens after rm is let go: a reply that arrives while this thread is still in the
    // send call must not wait for it. True when the request was dealt with: sent, dropped
    // because its caller has cancelled it already, or answered meanwhile (the link went
    // down). False: nothing happened; post it to the network thread.
    bool requestNow(const std::weak_ptr<ReqSink>& sink, int32_t callerId, uint64_t token, const std::string& cmd,
                    const std::string& data, double due) {
        std::shared_ptr<WsConnection> lane;
        uint32_t wire = 0;
        bool arm = false;
        {
            std::lock_guard<std::mutex> lk(rm);
            if (!fastConn || postedCalls != 0 || ConfigApi::generation() != sentGeneration.load()) return false;
            if (!ConfigApi::serviceUrlIs(fastUrl)) return false;
            auto strong = sink.lock();
            if (!strong || !strong->stillWanted(callerId, token)) return true;
            wire = nextWire();
            Pending& p = addRequestLocked(token);
            p.sink = sink;
            p.callerId = callerId;
            p.cmd = cmd;
            p.wire = wire;
            p.sent = true;
            addWireLocked(wire, token);
            if (logWanted(4)) log(4, "request #" + std::to_string(wire) + " " + cmd);
            arm = addDeadlineLocked(token, p, due);
            lane = fastConn;
        }
        // Each calling thread writes its frames into its own buffer, which keeps its memory.
        thread_local std::string frame;
        reqFrameInto(frame, wire, cmd, data);
        const bool sent = lane->sendFromAnyThread(frame);
        if (frame.capacity() > kKeptTextBytes) std::string().swap(frame);  // after a rare large request
        if (!sent) {
            std::lock_guard<std::mutex> lk(rm);
            auto it = reqs.find(token);
            if (it == reqs.end()) return true;  // the link went down and told the caller so
            eraseRequestLocked(it);
            return false;
        }
        if (arm) {
            // Only when no time-out is armed yet (the timer stays armed while requests
            // keep coming): the one case where the fast lane wakes the network thread.
            reactor.post([this] {
                std::lock_guard<std::mutex> g(rm);
                if (!deadlineTimerLiveLocked() ||
                    (!deadlines.empty() && deadlines.begin()->first < deadlineArmedFor))
                    armDeadlineTimerLocked();
            });
        }
        return true;
    }

    void dropRequest(uint64_t token, bool tellService) {
        bool sent = false;
        uint32_t wire = 0;
        {
            std::lock_guard<std::mutex> lk(rm);
            auto it = reqs.find(token);
            if (it == reqs.end()) return;
            sent = it->second.sent;
            wire = it->second.wire;
            eraseRequestLocked(it);
        }
        if (sent && tellService) send(Json{{"t", "cancel"}, {"id", wire}});
        if (!sent) std::erase(unsent, token);
    }

    // ---- frames from the service ----
    // The reply text of the last reply frame read straight, its memory kept for the next
    // (network thread only).
    std::string replyText;

    void reply(uint32_t wire, std::string&& data) {
        std::shared_ptr<ReqSink> sink;
        int32_t callerId = 0;
        uint64_t token = 0;
        {
            std::lock_guard<std::mutex> lk(rm);
            auto w = byWire.find(wire);
            if (w == byWire.end()) return;  // answered already (time-out) or cancelled
            token = w->second;
            auto it = reqs.find(token);
            if (it == reqs.end()) return;
            sink = takeRequestLocked(it, callerId);
        }
        deliver(std::move(sink), callerId, token, kReqOk, std::move(data));
    }

    void frame(std::string_view text) {
        // Anything from the service proves the link alive.
        if (pongTimer) {
            pongTimer->cancel();
            pongTimer.reset();
        }
        // Replies, nearly all the traffic, are read straight; the rest goes through the parser.
        {
            uint32_t wire = 0;
            if (readReplyFrame(text, wire, replyText)) {
                reply(wire, std::move(replyText));
                if (replyText.capacity() > kKeptTextBytes) std::string().swap(replyText);  // after a rare large reply
                return;
            }
        }
        Json f = fnd::parseJson(text);
        if (!f.is_object()) {
            log(2, "unreadable frame from the service (" + std::to_string(text.size()) + " bytes)");
            return;
        }
        std::string t = strField(f, "t");
        if (t == "resp") {
            uint64_t wire = u64Field(f, "id");
            if (wire > UINT32_MAX) return;
            // The reply text is moved out of the parsed frame, not copied.
            std::string data;
            if (auto d = f.find("data"); d != f.end() && d->is_string()) data = std::move(d->get_ref<std::string&>());
            reply(static_cast<uint32_t>(wire), std::move(data));
        } else if (t == "push") {
            uint64_t pid = u64Field(f, "pid");
            std::string data = strField(f, "data");
            PushAck ack = [] {};
            if (pid != 0) {
                auto key = std::make_pair(epoch, pid);
                auto it = pushes.find(key);
                if (it != pushes.end() && it->second) {
                    log(4, "push " + std::to_string(pid) + " came again; the app has it already");
                    send(Json{{"t", "ack"}, {"pid", pid}});
                    return;
                }
                if (it == pushes.end()) {
                    pushes.emplace(key, false);
                    pushOrder.push_back(key);
                    if (pushOrder.size() > kPushMemory) {
                        pushes.erase(pushOrder.front());
                        pushOrder.pop_front();
                    }
                }
                ack = [weak = self, e = epoch, pid] {
                    if (auto link = weak.lock()) link->acknowledge(e, pid);
                };
            }
            toSinks([data, ack](NetSink& s) { s.deliverMessage(data, ack); });
        } else if (t == "state") {
            uint64_t state = u64Field(f, "state");
            if (f.contains("state") && state <= UINT32_MAX) stateFrame(static_cast<uint32_t>(state), u64Field(f, "epoch"));
        } else if (t == "other_login") {
            std::string info = strField(f, "info");
            log(2, "the account signed in elsewhere");
            toSinks([info](NetSink& s) { s.deliverOtherLogin(info); });
        } else if (t == "ping") {
            send(Json{{"t", "pong"}});
        }
    }
};

// ---------------------------------------------------------------------------------------

std::shared_ptr<Link> Link::acquire() {
    static std::mutex m;
    static std::weak_ptr<Link>* current = new std::weak_ptr<Link>;
    std::lock_guard<std::mutex> lk(m);
    auto link = current->lock();
    if (!link) {
        link = std::shared_ptr<Link>(new Link());
        link->s_->self = link;
        *current = link;
    }
    return link;
}

Link::Link() : s_(std::make_unique<State>()) {}

Link::~Link() {
    s_->reactor.shutdown();
    if (s_->conn) s_->conn->abort();
}

void Link::addNetSink(std::weak_ptr<NetSink> sink) {
    State* s = s_.get();
    s->postCall([s, sink] { s->sinks.push_back(sink); });
}

void Link::login(std::string loginJson) {
    State* s = s_.get();
    s->postCall([s, text = std::move(loginJson)] {
        s->loginText = text;
        s->log(3, "login");
        if (s->phase == State::Phase::Open) s->sendLogin();
        else s->ensureLink();
    });
}

void Link::logout() {
    State* s = s_.get();
    s->postCall([s] {
        if (s->phase != State::Phase::Open) {
            s->log(2, "logout while the link is down");
            s->reportState(kNetStatLogoutFailed);
            return;
        }
        s->log(3, "logout");
        s->send(Json{{"t", "logout"}});
        s->logoutPending = true;
        if (s->logoutTimer) s->logoutTimer->cancel();
        s->logoutTimer = s->reactor.after(ConfigApi::tuning().loginTimeout, [s] {
            auto keep = s->self.lock();  // see connectNow's handlers
            if (!keep) return;
            s->logoutTimer.reset();
            if (!s->logoutPending) return;
            s->logoutPending = false;
            s->log(2, "no answer to logout");
            s->reportState(kNetStatLogoutFailed);
        });
    });
}

void Link::enterBackground() {
    State* s = s_.get();
    s->postCall([s] {
        s->background = true;
        if (s->pingTimer) s->pingTimer->cancel();
        s->pingTimer.reset();
        s->send(Json{{"t", "presence"}, {"state", "background"}});
    });
}

void Link::enterForeground() {
    State* s = s_.get();
    s->postCall([s] {
        s->background = false;
        if (s->phase == State::Phase::Open) {
            s->send(Json{{"t", "presence"}, {"state", "foreground"}});
            s->ping();
            s->schedulePing();
        } else if (s->wantLink()) {
            s->reconnectSoon();
        }
    });
}

void Link::networkChange() {
    State* s = s_.get();
    s->postCall([s] {
        if (s->phase == State::Phase::Open) s->ping();
        else if (s->wantLink()) s->reconnectSoon();
    });
}

void Link::keepAlive() {
    State* s = s_.get();
    s->postCall([s] {
        if (s->phase == State::Phase::Open) s->ping();
        else s->reconnectSoon();
    });
}

void Link::request(const std::weak_ptr<ReqSink>& sink, int32_t callerId, uint64_t token, const std::string& cmd,
                   const std::string& data) {
    State* s = s_.get();
    const auto due = State::deadlineFromNow();
    if (s->requestNow(sink, callerId, token, cmd, data, due)) return;
    // Copied only here: the fast lane writes the caller's texts straight into its frame.
    s->postCall([s, sink, callerId, token, due, cmd, data]() mutable {
        // The caller's cancel is checked here, on the network thread, rather than before
        // the post: a request cancelled in between never goes out.
        auto strong = sink.lock();
        const bool wanted = strong && strong->stillWanted(callerId, token);
        bool registered = false;
        {
            std::lock_guard<std::mutex> lk(s->rm);
            if (wanted) {
                State::Pending p;
                p.sink = std::move(sink);
                p.callerId = callerId;
                p.cmd = std::move(cmd);
                p.data = std::move(data);
                if (s->addDeadlineLocked(token, s->addRequestLocked(token) = std::move(p), due)) s->armDeadlineTimerLocked();
                registered = true;
            }
        }
        if (registered) {
            if (s->phase == State::Phase::Open && s->connUrl == ConfigApi::serviceUrl()) {
                s->sendRequest(token);
            } else {
                s->unsent.push_back(token);
                s->refreshFastLane();
                s->ensureLink();
            }
        }
        // The fast lane opens again only after this, with the request on its way (or
        // queued): no later request passes it.
    });
}

void Link::cancel(uint64_t token) {
    State* s = s_.get();
    s->postCall([s, token] { s->dropRequest(token, true); });
}

void Link::acknowledge(uint64_t epoch, uint64_t pid) {
    State* s = s_.get();
    s->postCall([s, epoch, pid] {
        auto it = s->pushes.find({epoch, pid});
        if (it != s->pushes.end()) it->second = true;
        // Only the run that sent the push knows its id; after a restart of the service the
        // id names another push. Signed out or down, the service sends it again at the next
        // sign-in and it is acknowledged then.
        if (s->signedIn && s->epoch == epoch) s->send(Json{{"t", "ack"}, {"pid", pid}});
    });
}

void Link::receiveFrameForTesting(std::string text) {
    State* s = s_.get();
    std::promise<void> done;
    std::future<void> handled = done.get_future();
    s->postCall([s, &text, &done] {
        s->frame(text);
        done.set_value();
    });
    handled.wait();
}

bool Link::onCallbackThread() const { return s_->callbacks.isCurrent(); }

bool Link::onNetworkThread() const { return s_->reactor.isCurrent(); }

}  // namespace im::detail
