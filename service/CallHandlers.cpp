/*
 * Simulates customers calling interpreters. Control endpoints create, steer and seed call records,
 * and two app interfaces list a caller's open requests and carry the interpreter's call signals.
 * All records sit in one shared State, guarded by one mutex and reached by every handler through a
 * weak pointer; timers and peer-end work run on the State's serial queue. A record goes from
 * offered to taken when an interpreter answers with handletype 2, which opens a relay room and
 * joins a test peer as the customer. From taken it goes to ended; an offered record can instead be
 * cancelled or expire. Pushes go out through MessageHandlers only after the mutex is released.
 */
#include "service/CallHandlers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <mutex>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "media/rtc/RtcTestPeer.h"
#include "service/AccountHandlers.h"
#include "service/HomeHandlers.h"
#include "service/LocalService.h"
#include "service/MessageHandlers.h"
#include "service/RtcRelay.h"

namespace svc {

namespace {

// The app sends every call signal through this one interface, and its "handletype" param picks the
// action: 2 answers, 3 or 5 ends, and 15 switches to voice.
constexpr const char* kSignalInterface = "translate.Msg.sendRequestVideo";
// What one record keeps of the signals each of its parties sends; more from that party are
// refused, and nobody's signals count against another's.
constexpr size_t kMaxSignalsPerSender = 100;
// The longest signal text taken: the app's signals are a few short fields.
constexpr size_t kMaxSignalBytes = 4096;
// How long an answered call waits for the interpreter's client in the room before the
// customer gives up and the record ends.
constexpr double kJoinWait = 30.0;

// Control reply for a malformed body: HTTP 400 with "ok" false and the reason.
std::pair<int, Json> bad(const std::string& reason) { return {400, {{"ok", false}, {"error", reason}}}; }

// True only when the key is present, is a JSON integer rather than a float or numeric text, and
// lies in [lo, hi] inclusive; for example "mediaType": 2 fails the 0..1 check.
bool isInt(const Json& body, const char* key, int64_t lo, int64_t hi) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    return v >= lo && v <= hi;
}

// The app may send ids as text or as integers, so 1001 becomes "1001". A missing key, a float or
// any other type gives "", which matches no record id and no handletype.
std::string text(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return "";
}

// What the interpreter last switched to, else what the profile says.
int64_t orderState(LocalService& service, uint64_t uid) {
    // Any value that is not an integer counts as 0; only interpreters whose state is 1 are offered
    // new calls.
    if (auto stored = storedOrderState(service, uid)) return *stored;
    auto profile = service.accounts().profile(uid);
    if (!profile || !profile->is_object()) return 0;
    auto it = profile->find("order_state");
    return it != profile->end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// A positive whole number given as a number or as decimal text, at most `max`.
std::optional<int64_t> pageValue(const Json& params, const char* key, int64_t max) {
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    int64_t v = 0;
    if (it->is_number_integer()) {
        v = it->get<int64_t>();
    } else if (it->is_string()) {
        const std::string& t = it->get_ref<const std::string&>();
        // At most nine digits keeps std::stoll far from overflow. Signs, spaces and other
        // characters are refused, so "+5" and "12a" give nil.
        if (t.empty() || t.size() > 9) return std::nullopt;
        for (char c : t)
            if (c < '0' || c > '9') return std::nullopt;
        v = std::stoll(t);
    } else {
        return std::nullopt;
    }
    // Zero is refused here too; for example rowCount "150" with a max of 100 gives nil.
    if (v < 1 || v > max) return std::nullopt;
    return v;
}

// The coded transitions are Offered to Taken, Cancelled or Expired, and Taken to Ended.
enum class CallState { Offered, Taken, Cancelled, Expired, Ended };

// Used for control listings and control error texts; the empty return is reached only for a value
// outside the enumerators.
const char* name(CallState s) {
    switch (s) {
        case CallState::Offered: return "offered";
        case CallState::Taken: return "taken";
        case CallState::Cancelled: return "cancelled";
        case CallState::Expired: return "expired";
        case CallState::Ended: return "ended";
    }
    return "";
}

struct Record {
    std::string id;
    uint64_t customer = 0;
    std::string nickname, photo;
    double time = 0;       // when the request started, Unix seconds
    // Seconds after `time` during which the request is listed and can be answered.
    int64_t duration = 0;  // how long it stays open
    int64_t mediaType = 1;
    CallState state = CallState::Offered;
    // Fixed when the record is made; interpreters who sign in later are not added.
    std::vector<uint64_t> offered;
    uint64_t interpreter = 0;
    int32_t room = 0;
    std::vector<Json> signals;  // what the app sent, as received
    // Checked against kMaxSignalsPerSender, so one party filling its quota does not block the
    // others.
    std::map<uint64_t, size_t> signalsFrom;  // of those, how many each sender sent
    // Set when an interpreter answers and reset when the call ends, so a non-null peer means the
    // customer is connected.
    std::shared_ptr<media::RtcTestPeer> peer;  // the customer's client while the call lives

    bool wasOffered(uint64_t uid) const { return std::find(offered.begin(), offered.end(), uid) != offered.end(); }
    // The interpreter != 0 test stops uid 0 from matching a record that nobody has taken.
    bool isParty(uint64_t uid) const { return uid == customer || (interpreter != 0 && uid == interpreter) || wasOffered(uid); }
};

}  // namespace

// Shared by every handler and timer through weak pointers, so work arriving after CallHandlers is
// gone finds no State and returns.
struct CallHandlers::State {
    LocalService* service = nullptr;
    MessageHandlers* messages = nullptr;
    std::mutex m;
    std::map<std::string, Record> records;
    // Ids are decimal text of a counter that only grows under m, which lets the list sort compare
    // them as numbers.
    int64_t nextId = 1000;
    int32_t nextRoom = 7000;
    // Runs expiry timers, join-wait timers and peer-end work away from the threads that call in.
    fnd::SerialQueue queue{"svc.calls"};

    // Offered and not yet past its time.
    static bool open(const Record& r, double now) {
        // The end time is exclusive: time 100 with duration 30 is open at 129.9 but not at 130.
        return r.state == CallState::Offered && r.time + static_cast<double>(r.duration) > now;
    }

    // Handletypes pushed here are 1 offer, 5 cancel or hang-up, 3 hang-up, 6 busy, 15 voice, and
    // 16 expired or taken by another interpreter.
    Json signal(const Record& r, int64_t handletype) const {
        return {{"record_id", r.id}, {"handletype", handletype}, {"user_id", r.customer}, {"mediaType", r.mediaType}};
    }

    // The customer's client is over (its join failed, or the interpreter's side left or
    // was cut): the call ends and the client is let go. Engine thread; the work moves.
    static void customerEnded(const std::weak_ptr<State>& weak, const std::string& id,
                              const std::weak_ptr<media::RtcTestPeer>& which) {
        // Locked once to reach the queue and again inside the queued work, because State may be
        // gone by the time it runs.
        auto s = weak.lock();
        if (!s) return;
        s->queue.async([weak, id, which] {
            auto s = weak.lock();
            if (!s) return;
            std::shared_ptr<media::RtcTestPeer> peer;
            {
                std::lock_guard<std::mutex> lk(s->m);
                auto it = s->records.find(id);
                // A callback from an earlier peer, or one arriving after the record has already
                // let its peer go, changes nothing.
                if (it == s->records.end() || !it->second.peer || it->second.peer != which.lock()) return;
                // Only a taken call becomes Ended; a record in any other state keeps it.
                if (it->second.state == CallState::Taken) it->second.state = CallState::Ended;
                peer = std::move(it->second.peer);
            }
            // Called after the mutex is released, so the peer's own work never runs under the
            // records lock.
            peer->leave();
        });
    }
};

// Every handler captures only a weak pointer, so a handler that outlives this object answers 410
// or 500 instead of touching freed state.
CallHandlers::CallHandlers(LocalService& service, MessageHandlers& messages) : state_(std::make_shared<State>()) {
    state_->service = &service;
    state_->messages = &messages;
    std::weak_ptr<State> weak = state_;

    // GET lists every record with its state and client; POST makes a new offered call and pushes
    // it to the available interpreters.
    service.registerControl("calls", [weak](const std::string& method, const Json& body) -> std::pair<int, Json> {
        auto s = weak.lock();
        if (!s) return {410, {{"ok", false}, {"error", "gone"}}};
        if (method == "GET") {
            std::lock_guard<std::mutex> lk(s->m);
            Json out = Json::array();
            for (const auto& [id, r] : s->records)
                out.push_back({{"record_id", id}, {"customer", r.customer}, {"state", name(r.state)},
                               {"interpreter", r.interpreter}, {"room_id", r.room}, {"signals", r.signals},
                               {"customer_frames", r.peer ? r.peer->remoteFrames() : 0},
                               {"customer_client", r.peer != nullptr}});
            return {200, out};
        }
        if (method != "POST") return {405, {{"ok", false}, {"error", "GET or POST only"}}};
        if (!body.is_object() || !isInt(body, "customer", 1, INT32_MAX)) return bad("\"customer\" must be a positive integer");
        if (!isInt(body, "mediaType", 0, 1)) return bad("\"mediaType\" must be 0 or 1");
        if (!isInt(body, "duration", 1, 3600)) return bad("\"duration\" must be 1 to 3600 seconds");
        Record r;
        std::vector<uint64_t> offered;
        {
            // Only id and room are reserved under the lock; the rest of the record is built
            // without it.
            std::lock_guard<std::mutex> lk(s->m);
            r.id = std::to_string(s->nextId++);
            r.room = s->nextRoom++;
        }
        r.customer = body["customer"].get<uint64_t>();
        r.mediaType = body["mediaType"].get<int64_t>();
        r.time = fnd::Clock::now();
        r.duration = body["duration"].get<int64_t>();
        if (auto u = s->service->user(r.customer)) {
            r.nickname = u->nickname;
            r.photo = u->avatar;
        }
        // Offers go to every signed-in user other than the customer whose order state is 1. The
        // list may be empty, and the record is still made.
        for (const auto& u : s->service->users())
            if (u.uid != r.customer && s->service->isSignedIn(u.uid) && orderState(*s->service, u.uid) == 1)
                offered.push_back(u.uid);
        r.offered = offered;
        const std::string id = r.id;
        Json push = s->signal(r, 1);
        // Nickname and photo are added to the push only when the customer is a known user.
        if (s->service->user(r.customer)) {
            push["nickname"] = r.nickname;
            push["profile_photo"] = r.photo;
        }
        {
            std::lock_guard<std::mutex> lk(s->m);
            // Stored before the pushes go out, so an interpreter answering straight away finds the
            // record.
            s->records[id] = std::move(r);
        }
        for (uint64_t uid : offered) s->messages->pushCallSignal(uid, push);
        const double duration = body["duration"].get<double>();
        // Runs once after `duration` seconds; a record already taken, cancelled or removed is left
        // alone.
        fnd::after(duration, s->queue, [weak, id] {
            auto s = weak.lock();
            if (!s) return;
            std::vector<uint64_t> to;
            Json expired;
            {
                std::lock_guard<std::mutex> lk(s->m);
                auto it = s->records.find(id);
                if (it == s->records.end() || it->second.state != CallState::Offered) return;
                it->second.state = CallState::Expired;
                to = it->second.offered;
                // Every offered interpreter is told the request expired, by pushes sent after the
                // lock is released.
                expired = s->signal(it->second, 16);
            }
            for (uint64_t uid : to) s->messages->pushCallSignal(uid, expired);
        });
        return {200, {{"ok", true}, {"record_id", id}, {"offered", offered}}};
    });

    // Acts as the customer on one record. The state checks happen under the lock, and the peer
    // calls and pushes happen after it.
    service.registerControl("call", [weak](const std::string& method, const Json& body) -> std::pair<int, Json> {
        auto s = weak.lock();
        if (!s) return {410, {{"ok", false}, {"error", "gone"}}};
        if (method != "POST") return {405, {{"ok", false}, {"error", "POST only"}}};
        if (!body.is_object() || !body.contains("record_id") || !body["record_id"].is_string())
            return bad("\"record_id\" must be a text");
        if (!body.contains("action") || !body["action"].is_string()) return bad("\"action\" must be a text");
        const std::string id = body["record_id"].get<std::string>();
        const std::string action = body["action"].get<std::string>();
        std::shared_ptr<media::RtcTestPeer> peer;
        std::vector<std::pair<uint64_t, Json>> pushes;
        {
            std::lock_guard<std::mutex> lk(s->m);
            auto it = s->records.find(id);
            if (it == s->records.end()) return {404, {{"ok", false}, {"error", "no such call"}}};
            Record& r = it->second;
            // Copied before any branch resets r.peer, so the calls after the lock still reach the
            // client.
            peer = r.peer;
            if (action == "cancel") {
                if (r.state != CallState::Offered) return bad("the call is " + std::string(name(r.state)));
                r.state = CallState::Cancelled;
                for (uint64_t uid : r.offered) pushes.push_back({uid, s->signal(r, 5)});
            } else if (action == "hangup" || action == "voice" || action == "busy") {
                if (r.state != CallState::Taken) return bad("the call is " + std::string(name(r.state)));
                // hangup pushes 5, voice pushes 15 and busy pushes 6. Voice leaves the call Taken
                // and keeps the client.
                int64_t ht = action == "hangup" ? 5 : action == "voice" ? 15 : 6;
                if (action == "hangup" && body.contains("handletype")) {
                    // Only 3 or 5 pass: the range check allows 3..5 and 4 is refused separately.
                    if (!isInt(body, "handletype", 3, 5) || body["handletype"].get<int64_t>() == 4)
                        return bad("\"handletype\" of a hang-up must be 3 or 5");
                    ht = body["handletype"].get<int64_t>();
                }
                if (ht != 15) r.state = CallState::Ended;
                pushes.push_back({r.interpreter, s->signal(r, ht)});
                if (ht != 15) r.peer.reset();
            } else if (action == "drop") {
                // Drop ends the customer's media without sending any signal to the interpreter.
                if (r.state != CallState::Taken || !peer) return bad("the call is not connected");
                r.state = CallState::Ended;
                r.peer.reset();
            } else if (action == "take") {
                // Marks the call taken without setting an interpreter or a room, so an interpreter
                // who then answers gets "taken by another" and nobody can send the other signals.
                if (r.state != CallState::Offered) return bad("the call is " + std::string(name(r.state)));
                r.state = CallState::Taken;
            } else if (action == "notify") {
                if (r.state != CallState::Taken || !peer) return bad("the call is not connected");
                if (!body.contains("text") || !body["text"].is_string()) return bad("\"text\" must be a text");
            } else if (action == "video_on" || action == "video_off") {
                if (r.state != CallState::Taken || !peer) return bad("the call is not connected");
            } else {
                return bad("\"action\" must be cancel, hangup, voice, busy, drop, take, notify, video_on or video_off");
            }
        }
        if (action == "notify") peer->notify(body["text"].get<std::string>());
        if (action == "drop") peer->leave();
        if (action == "video_on") peer->startVideo();
        if (action == "video_off") peer->stopVideo();
        // A voice call carries no pictures: the customer's camera goes off with the switch.
        if (action == "voice" && peer) peer->stopVideo();
        for (auto& [uid, push] : pushes) s->messages->pushCallSignal(uid, push);
        // The customer's client leaves a little after the signal, so the interpreter hears
        // the ending before the media link drops.
        if ((action == "hangup" || action == "busy") && peer) fnd::after(3.0, s->queue, [peer] { peer->leave(); });
        return {200, {{"ok", true}}};
    });

    // Requests offered to one interpreter without a signal, as if they had come in earlier.
    service.registerControl("call-requests", [weak](const std::string& method, const Json& body) -> std::pair<int, Json> {
        auto s = weak.lock();
        if (!s) return {410, {{"ok", false}, {"error", "gone"}}};
        if (method != "POST") return {405, {{"ok", false}, {"error", "POST only"}}};
        if (!body.is_object() || !isInt(body, "uid", 1, INT32_MAX)) return bad("\"uid\" must be a positive integer");
        const uint64_t uid = body["uid"].get<uint64_t>();
        if (!s->service->user(uid)) return bad("no user " + std::to_string(uid));
        auto list = body.find("requests");
        // Limited to 500 entries so one body cannot make unbounded records.
        if (list == body.end() || !list->is_array() || list->size() > 500)
            return bad("\"requests\" must be an array of at most 500 requests");
        const double now = fnd::Clock::now();
        std::vector<Record> made;
        // Every entry is checked before anything is stored, so one bad entry rejects the whole
        // body and leaves no partial set of records.
        for (const auto& e : *list) {
            // made.size() equals the index of the current entry, because every earlier entry was
            // appended.
            const std::string at = "requests[" + std::to_string(made.size()) + "]: ";
            if (!e.is_object() || !isInt(e, "customer", 1, INT32_MAX))
                return bad(at + "\"customer\" must be a positive integer");
            if (!isInt(e, "duration", 1, 86400)) return bad(at + "\"duration\" must be 1 to 86400 seconds");
            if (e.contains("time") && !e["time"].is_number()) return bad(at + "\"time\" must be Unix seconds");
            for (const char* key : {"nickname", "profile_photo"})
                if (e.contains(key) && !e[key].is_string()) return bad(at + "\"" + key + "\" must be a text");
            Record r;
            r.customer = e["customer"].get<uint64_t>();
            r.duration = e["duration"].get<int64_t>();
            r.time = e.contains("time") ? e["time"].get<double>() : now;
            if (auto u = s->service->user(r.customer)) {
                r.nickname = u->nickname;
                r.photo = u->avatar;
            }
            if (e.contains("nickname")) r.nickname = e["nickname"].get<std::string>();
            if (e.contains("profile_photo")) r.photo = e["profile_photo"].get<std::string>();
            r.offered = {uid};
            made.push_back(std::move(r));
        }
        Json ids = Json::array();
        // Ids and rooms are given in list order under one lock, so the returned ids line up with
        // the requests.
        std::lock_guard<std::mutex> lk(s->m);
        for (auto& r : made) {
            r.id = std::to_string(s->nextId++);
            r.room = s->nextRoom++;
            ids.push_back(r.id);
            s->records[r.id] = std::move(r);
        }
        return {200, {{"ok", true}, {"record_ids", ids}}};
    });

    // Lists the open requests offered to the caller, newest first and paged; "total" counts all of
    // them, not only the page.
    service.registerHandler(kGetCallInterpreterListInterface, [weak](const Request& req) -> Reply {
        auto s = weak.lock();
        if (!s) return Reply::fail(500, "服务不可用");
        if (req.uid == 0) return Reply::fail(401, "请先登录");
        const auto current = pageValue(req.params, "current", 1000000);
        if (!current) return Reply::fail(400, "参数 current 须为正整数");
        const auto rowCount = pageValue(req.params, "rowCount", 100);
        if (!rowCount) return Reply::fail(400, "参数 rowCount 须为 1 到 100 的整数");
        const double now = fnd::Clock::now();
        std::vector<const Record*> open;
        // The lock is held until the reply is built, because `open` points into the map.
        std::lock_guard<std::mutex> lk(s->m);
        for (const auto& [id, r] : s->records)
            if (State::open(r, now) && std::find(r.offered.begin(), r.offered.end(), req.uid) != r.offered.end())
                open.push_back(&r);
        // Newest first; records made in the same second keep the order they were made in,
        // newest first as well.
        std::sort(open.begin(), open.end(), [](const Record* a, const Record* b) {
            if (a->time != b->time) return a->time > b->time;
            // Comparing as numbers rather than text keeps "10000" ahead of "9999".
            return std::stoll(a->id) > std::stoll(b->id);
        });
        Json list = Json::array();
        // For example current 3 and rowCount 20 give items 40 to 59. A page past the end gives an
        // empty list; the largest product, 999999 × 100, fits easily.
        const size_t from = static_cast<size_t>((*current - 1) * *rowCount);
        for (size_t i = from; i < open.size() && i < from + static_cast<size_t>(*rowCount); ++i) {
            const Record& r = *open[i];
            list.push_back({{"user_id", std::to_string(r.customer)}, {"nickname", r.nickname},
                            {"profile_photo", r.photo}, {"time", static_cast<int64_t>(r.time)},
                            {"duration", r.duration}, {"record_id", r.id}});
        }
        return Reply::ok({{"list", list}, {"total", open.size()}});
    });

    service.registerHandler(kSignalInterface, [weak](const Request& req) -> Reply {
        auto s = weak.lock();
        if (!s) return Reply::fail(500, "服务不可用");
        if (req.uid == 0) return Reply::fail(401, "请先登录");
        const std::string id = text(req.params, "record_id");
        const std::string handletype = text(req.params, "handletype");
        // A unique_lock, because the answer and end branches release it before the pushes and peer
        // calls.
        std::unique_lock<std::mutex> lk(s->m);
        auto it = s->records.find(id);
        if (it == s->records.end()) return Reply::fail(404, "通话记录不存在");
        Record& r = it->second;
        // A call is its parties' business: the customer, the interpreters it was offered
        // to, and the one who took it. Anyone else is told nothing more than "not yours".
        // Everything that refuses the sender for who it is or what it sent comes before
        // the signal is kept: a refused signal takes nothing from the record.
        if (!r.isParty(req.uid)) return Reply::fail(403, "该通话不属于您");
        // Answering needs an offer to the caller, and a "toid" that names this record's customer.
        if (handletype == "2") {
            if (!r.wasOffered(req.uid)) return Reply::fail(403, "该通话不属于您");
            if (text(req.params, "toid") != std::to_string(r.customer)) return Reply::fail(403, "通话记录与客户不符");
        } else if (r.interpreter == 0 || req.uid != r.interpreter) {
            return Reply::fail(403, "不是该通话的译员");
        }
        if (req.data.size() > kMaxSignalBytes) return Reply::fail(413, "信令过长");
        // Counted and kept before the state checks, so an answer refused below for the call's
        // state still uses up one of the sender's signals.
        size_t& sent = r.signalsFrom[req.uid];
        if (sent >= kMaxSignalsPerSender) return Reply::fail(429, "该通话的信令过多");
        ++sent;
        r.signals.push_back(req.params);
        if (handletype == "2") {
            switch (r.state) {
                case CallState::Taken:
                    if (r.interpreter == req.uid) return Reply::fail(409, "您已接听该通话");
                    return Reply::fail(409, "该通话已被其他译员接听");
                case CallState::Cancelled: return Reply::fail(410, "对方已取消通话");
                case CallState::Expired: return Reply::fail(410, "通话请求已过期");
                case CallState::Ended: return Reply::fail(410, "通话已结束");
                case CallState::Offered: break;
            }
            // Catches a request whose time has passed while the expiry timer has not yet run.
            if (!State::open(r, fnd::Clock::now())) return Reply::fail(410, "通话请求已过期");
            // Only the answering interpreter and the customer are let into the room. An empty
            // secret means no room was opened, and the record stays offered.
            const std::string secret = s->service->rtcRelay().openRoom(r.room, {req.uid, r.customer});
            if (secret.empty()) return Reply::fail(503, "通话服务暂不可用");
            r.state = CallState::Taken;
            r.interpreter = req.uid;
            const std::string address = s->service->rtcRelay().addressWithSecret(secret);
            media::RtcEngineClient::Options options;
            options.playsSound = false;  // the customer is played, not heard: only the app plays sound
            r.peer = std::make_shared<media::RtcTestPeer>(address, static_cast<int64_t>(r.customer), r.room, options);
            auto peer = r.peer;
            std::weak_ptr<State> weakState = s;
            std::weak_ptr<media::RtcTestPeer> weakPeer = peer;
            // The callback holds weak pointers only, so the peer keeps neither State nor itself
            // alive.
            peer->setOnEnded([weakState, id, weakPeer] { State::customerEnded(weakState, id, weakPeer); });
            std::vector<std::pair<uint64_t, Json>> pushes;
            for (uint64_t uid : r.offered)
                if (uid != req.uid) pushes.push_back({uid, s->signal(r, 16)});
            const Json data = {{"record_id", r.id}, {"room_id", std::to_string(r.room)}, {"service", address}};
            const int32_t room = r.room;
            // Released before the pushes, join and startAudio, which may run for a while or call
            // back into this object.
            lk.unlock();
            for (auto& [uid, push] : pushes) s->messages->pushCallSignal(uid, push);
            peer->join();
            peer->startAudio();
            // An interpreter whose client never comes leaves the customer waiting in an
            // empty room: after a while the customer goes and the record ends.
            fnd::after(kJoinWait, s->queue, [weakState, id, weakPeer, room] {
                auto s = weakState.lock();
                // Two members means both sides are in the room; with fewer, the customer's client
                // is let go and a taken call ends.
                if (!s || s->service->rtcRelay().memberCount(room) >= 2) return;
                State::customerEnded(weakState, id, weakPeer);
            });
            return Reply::ok(data);
        }
        if (handletype == "3" || handletype == "5") {
            // The caller passed the interpreter check, so the call was taken; no push is needed,
            // since the customer is the test peer.
            r.state = CallState::Ended;
            auto peer = std::move(r.peer);
            lk.unlock();
            if (peer) peer->leave();
            return Reply::ok();
        }
        if (handletype == "15") {
            // Marks the call as voice only; the call stays Taken and the customer stays connected.
            r.mediaType = 0;
            auto peer = r.peer;
            lk.unlock();
            // A voice call carries no pictures: the customer's camera goes off with it.
            if (peer) peer->stopVideo();
            return Reply::ok();
        }
        // An unknown handletype is refused here, after its signal has already been kept and
        // counted.
        return Reply::fail(400, "不支持的操作");
    });
}

CallHandlers::~CallHandlers() {
    // Waits for queued timer and peer-end work to finish before letting the remaining customer
    // clients leave.
    state_->queue.waitIdle();
    std::lock_guard<std::mutex> lk(state_->m);
    for (auto& [id, r] : state_->records)
        if (r.peer) r.peer->leave();
    state_->records.clear();
}

}  // namespace svc
