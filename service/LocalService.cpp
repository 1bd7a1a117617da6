/*
 * Implements LocalService, a loopback service that hosts files over HTTP, answers interface
 * requests and pushes over WebSocket links, and offers a token-guarded control API that steers its
 * answers. HttpWsServer delivers requests and frames to Impl's callbacks (onHttp, onHeader,
 * onWsOpen, onWsText, onWsClose) on its network thread. Impl keeps the shared state (links, users,
 * files, scripts, records, pending pushes) under one mutex `m`, and the public methods that touch
 * it take the same mutex from any thread. Interface handlers, HTTP routes, thumbnail making,
 * upload saves and hold releases run with the lock released. Requests, logins and HTTP traffic are
 * kept in bounded RecordRings. With a data folder, users, files, the port and unacknowledged
 * pushes carry over to later runs through ServiceStore.
 */
#include "service/LocalService.h"
#include "service/ShellHandlers.h"
#include "service/HomeHandlers.h"
#include "service/LocationHandlers.h"
#include "service/MineHandlers.h"
#include "service/RtcHandlers.h"
#include "service/RtcRelay.h"
#include "service/FileThumbnails.h"
#include "service/ShellKickHandlers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <set>

#include <sys/random.h>

#include <cerrno>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "service/AccountHandlers.h"
#include "service/ServiceStore.h"
#include "service/SecretSource.h"
#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "service/HttpWsServer.h"
#include "service/WebPages.h"

namespace svc {

namespace {

// Bad or too deeply nested JSON reads as null. The value is returned as built, never copied.
Json parseOrNull(const std::string& text) {
    Json j = fnd::parseJson(text);
    // A discarded value becomes null, so callers need only test is_object() and never also check
    // is_discarded().
    if (j.is_discarded()) return Json();
    return j;
}

// Compact dump. Invalid UTF-8 in strings is replaced instead of throwing, so text that came from a
// peer can always be dumped.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Reads an id leniently. Unsigned numbers are taken as they are and negative integers as 0.
// Strings that start with a digit go through strtoull, so "42" and "42abc" give 42, "" and "-1"
// give 0, and digits past the 64-bit range give strtoull's saturated maximum. Floats, booleans and
// everything else give 0.
uint64_t readU64(const Json& j) {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
    if (j.is_number_integer()) return static_cast<uint64_t>(std::max<int64_t>(0, j.get<int64_t>()));
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.empty() || !isdigit(static_cast<unsigned char>(s[0]))) return 0;
        return std::strtoull(s.c_str(), nullptr, 10);
    }
    return 0;
}

// A number counts as true when it is non-zero, so 0.5 is true. A missing key, or a value of
// another type such as the string "true", gives the fallback.
bool boolOf(const Json& obj, const char* key, bool fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return fallback;
}

// A non-string value comes back as its JSON text, so {"ua":5} gives "5" and an object gives its
// dump. Null, a missing key and a non-object `obj` all give an empty string.
std::string stringOf(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return {};
    return dump(*it);
}

// Uploaded and stored names stay one plain path segment.
std::string safeName(const std::string& raw) {
    // Keeps only what follows the last slash, so "../a b.txt" becomes "a b.txt", and the character
    // pass below then turns it into "a_b.txt".
    std::string base = raw.substr(raw.find_last_of('/') == std::string::npos ? 0 : raw.find_last_of('/') + 1);
    std::string out;
    for (char c : base) {
        unsigned char u = static_cast<unsigned char>(c);
        out.push_back(isalnum(u) || c == '.' || c == '-' || c == '_' ? c : '_');
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    // A long name keeps its last 120 characters, where the extension is.
    if (out.size() > 120) out = out.substr(out.size() - 120);
    // A name left empty, such as one made only of dots, becomes "file".
    return out.empty() ? "file" : out;
}

// Stored uploads are named by the service: the content's SHA-256 and the extension of the
// name the client gave, so an upload can never replace another file.
std::string contentName(const std::string& bytes, const std::string& givenName) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // SHA-256 yields 32 bytes, which the loop below writes as 64 lower-case hex digits, high
    // nibble first.
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < len; ++i) {
        name.push_back(digits[md[i] >> 4]);
        name.push_back(digits[md[i] & 15]);
    }
    std::string base = safeName(givenName);
    auto dot = base.find_last_of('.');
    // The extension is kept only when the dot is not the last character and 1 to 8 characters
    // follow it. "Photo.JPG" gives "<digest>.jpg" and "a.tar.gz" gives "<digest>.gz", while
    // "notes." and "x.verylongext" give the bare digest.
    if (dot != std::string::npos && dot + 1 < base.size() && base.size() - dot <= 9) {
        std::string ext = base.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        name += ext;
    }
    return name;
}

// Returns the form-decoded value of the first pair whose name is `key`. A pair without '=' never
// matches, and a missing key and an empty value both give "". Example: query "name=a%20b+c&x=1"
// with key "name" gives "a b c".
std::string queryValue(const std::string& query, const std::string& key) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = part.find('=');
        if (part.substr(0, eq) == key && eq != std::string::npos) {
            std::string v = part.substr(eq + 1), out;
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '+') out.push_back(' ');
                else if (v[i] == '%' && i + 2 < v.size() && isxdigit(static_cast<unsigned char>(v[i + 1])) &&
                         isxdigit(static_cast<unsigned char>(v[i + 2]))) {
                    out.push_back(static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else out.push_back(v[i]);
            }
            return out;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return {};
}

// `n` hexadecimal digits (n even) of a secret such as a session id; "" when the system's
// generator fails, a session nobody can present.
std::string randomHex(size_t n) { return SecretSource().hex(n / 2).value_or(""); }

// A secret for the control API, from the system's random source. Drawn from the kernel
// directly (OpenSSL's generator is seeded from it too): the service starts with the app,
// and this one draw would otherwise load OpenSSL on the way to the first screen.
std::string newControlToken() {
    // Fills `out` from getrandom, continuing after short reads and after EINTR. Any other failure
    // stops the loop and leaves the rest to the fallback below.
    const SecretSource kernel([](uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t k = ::getrandom(out + got, n - got, 0);
            if (k > 0) got += static_cast<size_t>(k);
            else if (k < 0 && errno == EINTR) continue;
            else break;
        }
        // When getrandom gave fewer than `n` bytes, the whole buffer is refilled from
        // std::random_device, one byte per draw, so this source always reports success.
        if (got < n) {
            std::random_device rd;
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(rd());
        }
        return true;
    });
    // 24 bytes are drawn, giving a 48-digit hex token.
    return kernel.hex(24).value_or("");
}

// Strings of different lengths are unequal at once. For equal lengths, CRYPTO_memcmp takes the
// same time wherever the first difference lies, so the time taken does not show how much of a
// token or session was right.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The value of the cookie `name` in a Cookie header ("a=1; session_id=x"), or none.
std::optional<std::string> cookieValue(const std::string& header, const std::string& name) {
    // Walks the ';'-separated pairs. For "a=1; session_id=x" the first pair fails to match; the
    // second starts at 5 after its space, matches "session_id=", and yields the one character from
    // 16 up to the end at 17, "x". The first matching pair wins.
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        size_t from = header.find_first_not_of(' ', pos);
        // `from` is npos when only spaces remain, and the `from < end` test turns that away. The
        // name must be followed directly by '=', so "session_idx=1" never matches "session_id".
        if (from < end && header.compare(from, name.size() + 1, name + "=") == 0)
            return header.substr(from + name.size() + 1, end - from - name.size() - 1);
        pos = end + 1;
    }
    return std::nullopt;
}

bool isUploadRequest(const HttpRequestView& req) {
    // A path of exactly "/files/" has no name and is neither an upload nor a download.
    const bool isFiles = req.path.rfind("/files/", 0) == 0 && req.path.size() > 7;
    // Uploads are POST /upload, or PUT or POST on /files/<name>; a GET or HEAD on /files/<name> is
    // a download instead.
    return (req.method == "POST" && req.path == "/upload") || ((req.method == "PUT" || req.method == "POST") && isFiles);
}

// The latest records, bounded in count and in bytes: a flood of requests must not grow
// the service's memory without end.
template <class T>
class RecordRing {
public:
    // The oldest items go first. The front is dropped while the ring holds more than kMaxRecords
    // items, or holds more than kMaxRecordBytes with at least two items left. A single item larger
    // than the byte budget is therefore kept until the next push evicts it.
    void push(T item, size_t bytes) {
        items_.emplace_back(std::move(item), bytes);
        bytes_ += bytes;
        while (items_.size() > LocalService::kMaxRecords ||
               (items_.size() > 1 && bytes_ > LocalService::kMaxRecordBytes)) {
            bytes_ -= items_.front().second;
            items_.pop_front();
        }
    }
    // Returns copies, oldest first, so callers can read them after the service's lock is released.
    std::vector<T> list() const {
        std::vector<T> out;
        out.reserve(items_.size());
        for (const auto& [item, bytes] : items_) out.push_back(item);
        return out;
    }
    template <class F>
    size_t countIf(F pred) const {
        // The predicate sees only the item, never its byte weight.
        return static_cast<size_t>(std::count_if(items_.begin(), items_.end(), [&](const auto& e) { return pred(e.first); }));
    }
    size_t size() const { return items_.size(); }
    void clear() {
        items_.clear();
        bytes_ = 0;
    }

private:
    std::deque<std::pair<T, size_t>> items_;
    size_t bytes_ = 0;
};

// An estimate, not exact memory use: the struct itself, the method and target text, and each
// header's text plus a flat 64 bytes.
size_t recordBytes(const HttpRecord& r) {
    size_t n = sizeof r + r.method.size() + r.target.size();
    for (auto& [k, v] : r.headers) n += k.size() + v.size() + 64;
    return n;
}

// What a link told of itself in its last hello/config. Every request record of the link
// shares one copy, so a request copies none of these texts.
struct LinkSettings {
    // Immutable once made. A new hello or config replaces the Conn's pointer rather than the
    // object, so records made earlier keep the values they were made with.
    std::string userAgent, cookie, project, env;
};

// A request as kept: RequestRecord without the parsed params and with the link's
// settings shared.
struct StoredRequest {
    uint64_t connection = 0;
    uint64_t uid = 0;
    std::string interface;
    std::string data;
    // Shared with the Conn that made it and with that link's other records.
    std::shared_ptr<const LinkSettings> settings;
};

size_t recordBytes(const StoredRequest& r) {
    // The settings are counted with the link, not per record: they are not copied.
    return sizeof r + r.interface.size() + r.data.size();
}

// {"t":"resp","id":<id>,"data":"<text>"}, written straight rather than built as a JSON
// value and dumped.
std::string respFrame(uint64_t id, std::string text) {
    // Example: id 7 and text {"a":1} give {"t":"resp","id":7,"data":"{\"a\":1}"}. The reply
    // travels as one escaped JSON string, not as a nested object.
    std::string out = R"({"t":"resp","id":)";
    out += std::to_string(id);
    out += R"(,"data":)";
    // Dumping a JSON value that holds one string quotes and escapes the text, and replaces invalid
    // UTF-8.
    out += Json(std::move(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += '}';
    return out;
}

// Wraps a Reply as {"code":…,"msg":…,"data":…}. The reply is taken by value so that its parts can
// be moved in.
std::string replyText(Reply r) {
    Json body = Json::object();
    body["code"] = std::move(r.code);
    body["msg"] = std::move(r.msg);
    body["data"] = std::move(r.data);
    return dump(body);
}

std::string etagOf(const std::string& bytes) {
    char buf[40];
    // Quoted size and std::hash of the bytes, both in hex; a 10-byte file gives "a-" followed by
    // the hash. The 40-byte buffer fits two 16-digit numbers, the dash, both quotes and the
    // terminator.
    snprintf(buf, sizeof buf, "\"%zx-%zx\"", bytes.size(), std::hash<std::string>{}(bytes));
    return buf;
}

// Parses a single "bytes=" range against `size`. nullopt: no usable range header (serve all).
// {size, size}: unsatisfiable.
std::optional<std::pair<size_t, size_t>> parseRange(const std::string& header, size_t size) {
    // Worked for size 100: "bytes=0-49" gives {0,49}; "bytes=-10" gives the last ten, {90,99};
    // "bytes=50-500" is cut to {50,99}. "bytes=150-" and "bytes=-0" give {100,100}, which is
    // unsatisfiable. "bytes=5-2" and "items=0-1" give nullopt, and the whole file is sent.
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) return std::nullopt;  // several ranges: send it all
    auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto digits = [](const std::string& s) {
        // Fewer than 19 digits keeps the number below 10^18, so stoull can neither overflow nor
        // throw.
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)); });
    };
    if (a.empty()) {
        if (!digits(b)) return std::nullopt;
        size_t n = std::stoull(b);
        // A suffix of zero bytes, or any suffix of an empty file, cannot be served.
        if (n == 0 || size == 0) return std::make_pair(size, size);
        n = std::min(n, size);
        return std::make_pair(size - n, size - 1);
    }
    if (!digits(a) || (!b.empty() && !digits(b))) return std::nullopt;
    size_t first = std::stoull(a);
    // An open end such as "bytes=10-" runs to the last byte. On an empty file `last` is 0, but the
    // `first >= size` test below then answers unsatisfiable.
    size_t last = b.empty() ? (size ? size - 1 : 0) : std::stoull(b);
    if (!b.empty() && last < first) return std::nullopt;
    if (first >= size) return std::make_pair(size, size);
    return std::make_pair(first, std::min(last, size - 1));
}

}  // namespace

// How requests for one interface are answered once answerInterface*, delayInterface or
// withholdInterface (or the control API) set it. `raw` is sent as the reply text as it stands and
// wins over `answer`, which in turn replaces the handler's Reply. Setting one of the two clears
// the other. `delay` above 0 sends the reply that many seconds later. `withhold` records requests
// but never answers them.
struct Script {
    std::optional<Reply> answer;
    std::optional<std::string> raw;
    double delay = 0;
    bool withhold = false;
};

// One open WebSocket link, keyed in Impl::conns by the server's connection id. `uid` and
// `settings` are what the link claimed in hello or config; `signedIn` and `signedInUid` are what a
// login frame proved against the user's session. provenUid() and mayAsk() compare the two.
struct Conn {
    bool echo = false;
    // Since when the link has gone without a proven uid (an echo link: without a frame).
    std::chrono::steady_clock::time_point unprovenSince = std::chrono::steady_clock::now();
    std::string address;  // the peer's IP address
    uint64_t uid = 0;  // from hello/config
    std::shared_ptr<const LinkSettings> settings = std::make_shared<const LinkSettings>();
    bool signedIn = false;
    uint64_t signedInUid = 0;
};

// A push for one uid. `pid` numbers it within this run and is what an ack frame names; restart()
// starts these numbers again at 1.
struct Push {
    uint64_t pid;
    std::string text;
    int64_t key = 0;  // its row in the store, which outlives the run's push ids
};

// All of the service's state, guarded by `m` except where a member says otherwise. The server's
// callbacks and LocalService's public methods both work on it.
struct LocalService::Impl {
    Options opt;
    std::unique_ptr<HttpWsServer> server;
    mutable std::mutex m;
    bool running = false;
    std::shared_ptr<ServiceStore> store;  // nullptr without a data folder
    // Why the data folder could not be opened, as ServiceStore::open reported it.
    std::string dataError;

    // The bearer token that every /control/ request must present. It is set once, in the
    // constructor.
    std::string controlToken;

    // file host: each file's bytes are shared by every download of it.
    struct StoredFile {
        std::shared_ptr<const std::string> bytes;
        std::string etag;
    };
    static StoredFile stored(std::string bytes) {
        // The ETag is computed once, from the bytes, before they move into the shared buffer.
        std::string etag = etagOf(bytes);
        return {std::make_shared<const std::string>(std::move(bytes)), std::move(etag)};
    }
    // Hosted files under their stored names: content names for uploads, sanitized names for
    // hostFile().
    std::map<std::string, StoredFile> files;
    // Thumbnails that download() made on request. They are kept apart from `files`, so fileBytes()
    // and uploads never see them.
    std::map<std::string, StoredFile> thumbnails;
    // Bytes per second given to downloads when they start; 0 sends them unpaced.
    size_t throttle = 0;
    // The hold that downloads answered now get, and every hold not yet released (a later
    // holdDownloadsAfter() does not let the answers at an earlier one go).
    std::shared_ptr<BodyHold> downloadHold;
    std::vector<std::shared_ptr<BodyHold>> downloadHolds;
    // When set, downloads neither advertise nor honour Range and always send the whole file with
    // 200.
    bool ignoreRange = false;
    // A status that replaces the answer for an exact path, control paths excepted. Set by
    // setStatusForPath().
    std::map<std::string, int> statusFor;
    // Seconds to wait before answering, by exact path. Set by setDelayForPath().
    std::map<std::string, double> delayFor;
    // Paths whose answers wait for releasePath(), and the answers waiting.
    std::set<std::string> held;
    std::vector<std::pair<std::string, std::function<void()>>> heldAnswers;
    // Uploads counted since failUploadNumber(); the one numbered failUploadAt gets a 500.
    size_t uploadsSeen = 0, failUploadAt = 0;
    // Above the largest file the client library sends (ConfigApi::Tuning::uploadMaxBytes).
    size_t maxUpload = 256u * 1024 * 1024;
    // Every HTTP request seen, with Authorization redacted (and Cookie too for refused uploads).
    RecordRing<HttpRecord> http;

    // requests
    std::map<uint64_t, User> users;
    // The interfaces an anonymous link may call (see mayAsk()); every other interface needs a
    // proven uid.
    std::set<std::string> openInterfaces{"translate.User.Login.mobileLogin", "translate.User.Login.smsCode",
                                         "wop.login.smsCode", "translate.UserPublic.getVersion"};
    // Shared so that a request takes its handler without copying the function.
    std::map<std::string, std::shared_ptr<const LocalService::Handler>> handlers;
    // GET and HEAD handlers by exact path, which route() runs on routeQueue.
    std::map<std::string, std::shared_ptr<const LocalService::HttpRoute>> httpRoutes;
    // Routes of handler classes (the map pictures) draw on a worker of their own, one at a
    // time, so that the network thread, and with it every control and sign-in request,
    // never waits behind them. Past kMaxRoutesWaiting in line a route answers 503.
    static constexpr int kMaxRoutesWaiting = 64;
    fnd::SerialQueue routeQueue{"svc.http.routes"};
    // Routes queued or running on routeQueue. The queued tasks share this counter so that each can
    // count itself down when done. It is atomic, not guarded by `m`.
    std::shared_ptr<std::atomic<int>> routesWaiting = std::make_shared<std::atomic<int>>(0);
    // Extra /control/<name> handlers from registerControl(). control() tries these before its
    // built-in names, so one can take a built-in name's place.
    std::map<std::string, LocalService::ControlHandler> controls;
    std::shared_ptr<AccountHandlers> accounts;
    std::shared_ptr<RtcRelay> rtc = std::make_shared<RtcRelay>();
    // Scripts by interface name. request() copies one out so that it can answer without the lock.
    std::map<std::string, Script> scripts;
    RecordRing<StoredRequest> reqs;  // params are parsed again when read
    // Wire ids of cancel frames, whether or not a delayed reply was still due for them.
    RecordRing<uint64_t> cancelled;
    std::map<std::pair<uint64_t, uint64_t>, std::shared_ptr<NetTimer>> delayed;  // (conn, wire id)

    // link
    uint32_t refuseState = 0;
    // When set, logout frames are answered with state 7 and the link stays signed in.
    bool logoutFails = false;
    // When set, ack frames remove nothing, so pushes stay pending and go out again at each
    // sign-in.
    bool ignoreAcks = false;
    // When cleared, ping frames get no pong.
    bool answerPings = true;
    // Open links by server connection id, echo links included. Entries come and go with onWsOpen()
    // and onWsClose().
    std::map<uint64_t, Conn> conns;
    // /im links ever opened. Echo links are not counted, and closing a link does not lower the
    // count.
    size_t accepted = 0;
    // Unacknowledged pushes per uid, in the order they were made. They outlive links and sign-ins
    // until acked.
    std::map<uint64_t, std::vector<Push>> pending;
    // The next push id; restart() sets it back to 1.
    uint64_t nextPid = 1;
    // The next store key. It only grows: loadKeptPushes() raises it past every kept key and
    // restart() leaves it alone, so a new push never reuses a kept row.
    int64_t nextPushKey = 1;
    // What an earlier run left unacknowledged becomes this run's pending pushes, under
    // this run's ids, so that each is offered once at the uid's next sign-in.
    void loadKeptPushes() {
        // Replaces everything pending. Without a store nothing carries over, and the list stays
        // empty.
        pending.clear();
        if (!store) return;
        for (auto& [uid, list] : store->keptPushes()) {
            for (auto& kp : list) {
                pending[uid].push_back({nextPid++, std::move(kp.text), kp.key});
                nextPushKey = std::max(nextPushKey, kp.key + 1);
            }
        }
    }
    // Identifies this run. It is sent with state 0 at each sign-in and changed by restart().
    uint64_t epoch = newEpoch();
    static uint64_t newEpoch() {
        // One generator per thread, seeded once from random_device, so no two threads share its
        // state.
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        uint64_t e;
        // Shifting out 11 bits leaves at most 53, so the largest value, 2^53 - 1, is still exact
        // as a double. A 0 is drawn again.
        do e = rng() >> 11;  // stays exact as a JSON number anywhere
        while (e == 0);
        return e;
    }
    // Push ids acknowledged, read by ackedPushIds(); restart() clears it.
    RecordRing<uint64_t> acked;
    // How many times each push id has gone out, counting first sends and resends at sign-in alike.
    std::map<uint64_t, size_t> pushSends;

    void sendPush(uint64_t conn, const Push& p) {
        ++pushSends[p.pid];
        send(conn, {{"t", "push"}, {"pid", p.pid}, {"data", p.text}});
    }
    RecordRing<LoginRecord> loginRecords;
    size_t logouts = 0;
    RecordRing<std::string> presence;

    // The base of every file URL handed out, built from the bound port.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

    // wsSend takes any thread, so these helpers are used both with and without `m` held.
    void send(uint64_t conn, const Json& frame) { server->wsSend(conn, dump(frame)); }
    void sendText(uint64_t conn, std::string frameText) { server->wsSend(conn, std::move(frameText)); }

    // ---- link ----
    bool onWsOpen(uint64_t conn, const std::string& path, const std::string& address) {
        // Only /im and /echo are links; returning false has the server refuse the upgrade with
        // 404.
        if (path != "/im" && path != "/echo") return false;
        std::lock_guard<std::mutex> lk(m);
        Conn c;
        c.echo = path == "/echo";
        c.address = address;
        conns[conn] = c;
        // Echo links are left out of `accepted`.
        if (!c.echo) ++accepted;
        return true;
    }

    void onWsClose(uint64_t conn) {
        std::lock_guard<std::mutex> lk(m);
        conns.erase(conn);
        // A closed link's delayed replies are cancelled and forgotten, so their timers send
        // nothing.
        for (auto it = delayed.begin(); it != delayed.end();) {
            if (it->first.first == conn) {
                it->second->cancel();
                it = delayed.erase(it);
            } else ++it;
        }
    }

    void onWsText(uint64_t conn, std::string text) {
        std::unique_lock<std::mutex> lk(m);
        auto cit = conns.find(conn);
        if (cit == conns.end()) return;
        if (cit->second.echo) {
            // An echo link proves nothing: each frame only restarts its quiet time, and the text
            // is sent back unchanged after the lock is released.
            cit->second.unprovenSince = std::chrono::steady_clock::now();
            lk.unlock();
            server->wsSend(conn, std::move(text));
            return;
        }
        Json f = parseOrNull(text);
        // A frame that is not a JSON object is ignored without an answer.
        if (!f.is_object()) return;
        const std::string t = stringOf(f, "t");
        Conn& c = cit->second;
        if (t == "hello" || t == "config") {
            // hello and config both replace the claimed uid (0 when it is missing) and the
            // settings. The sign-in state is left as it is.
            c.uid = readU64(f.value("uid", Json()));
            c.settings = std::make_shared<const LinkSettings>(
                LinkSettings{stringOf(f, "ua"), stringOf(f, "cookie"), stringOf(f, "project"), stringOf(f, "env")});
        } else if (t == "ping") {
            if (answerPings) send(conn, {{"t", "pong"}});
        } else if (t == "presence") {
            std::string state = stringOf(f, "state");
            // Weighed as the string object plus its text, for the ring's byte budget.
            const size_t bytes = sizeof state + state.size();
            presence.push(std::move(state), bytes);
        } else if (t == "login") {
            login(conn, c, stringOf(f, "data"));
        } else if (t == "logout") {
            // Every logout frame is counted, whether it fails or not.
            ++logouts;
            if (logoutFails) {
                send(conn, {{"t", "state"}, {"state", 7}});
            } else {
                c.signedIn = false;
                c.signedInUid = 0;
                send(conn, {{"t", "state"}, {"state", 3}});
            }
        } else if (t == "ack") {
            // Only a signed-in link can acknowledge, and only pushes pending for its signed-in
            // uid; an unknown pid changes nothing. An acked push also leaves the store, so a later
            // run does not offer it again.
            uint64_t pid = readU64(f.value("pid", Json()));
            if (ignoreAcks || !c.signedIn) return;
            auto& list = pending[c.signedInUid];
            auto it = std::find_if(list.begin(), list.end(), [&](const Push& p) { return p.pid == pid; });
            if (it != list.end()) {
                if (store) store->forgetPush(it->key);
                list.erase(it);
                acked.push(pid, sizeof pid);
            }
        } else if (t == "cancel") {
            // The id is recorded even when nothing is delayed for it; a reply still waiting on its
            // timer is stopped.
            uint64_t id = readU64(f.value("id", Json()));
            cancelled.push(id, sizeof id);
            auto it = delayed.find({conn, id});
            if (it != delayed.end()) {
                it->second->cancel();
                delayed.erase(it);
            }
        } else if (t == "req") {
            // The lock goes along, so request() can release it while the handler runs.
            request(conn, c, f, lk);
        }
    }

    // Checks a login frame's data against the user table and answers with a state frame. The uid
    // and token come from the JSON in `data`, not from hello, so a link can sign in as another uid
    // than it claimed; mayAsk() then refuses its requests until the claim matches.
    void login(uint64_t conn, Conn& c, const std::string& data) {
        LoginRecord rec;
        rec.connection = conn;
        rec.record = parseOrNull(data);
        rec.uid = readU64(rec.record.is_object() ? rec.record.value("uid", Json()) : Json());
        rec.userAgent = c.settings->userAgent;
        rec.cookie = c.settings->cookie;
        uint32_t state = 0;
        // A state set through refuseLogins() overrides the check: every login gets it, even one
        // that carries the right session.
        if (refuseState != 0) {
            state = refuseState;
        } else {
            auto u = users.find(rec.uid);
            // The token must equal the user's current session exactly, and an empty token is
            // always refused.
            std::string token = stringOf(rec.record, "token");
            // An unknown account or a session that is not the current one was taken over.
            if (u == users.end() || token.empty() || token != u->second.session) state = 2;
        }
        rec.accepted = state == 0;
        rec.state = state;
        const uint64_t uid = rec.uid;
        // The record's weight counts `data` twice, once as text and once parsed into `record`,
        // plus the texts copied from the settings.
        const size_t bytes = sizeof rec + data.size() * 2 + rec.userAgent.size() + rec.cookie.size();
        loginRecords.push(std::move(rec), bytes);
        // A refused login also ends any earlier sign-in of this link.
        if (state != 0) {
            c.signedIn = false;
            c.signedInUid = 0;
            send(conn, {{"t", "state"}, {"state", state}});
            return;
        }
        c.signedIn = true;
        c.signedInUid = uid;
        // Only the accepting state frame carries the epoch. Every push still pending for the uid
        // then goes out again in order, each send counted in pushSends.
        send(conn, {{"t", "state"}, {"state", 0}, {"epoch", epoch}});
        // Whatever is still unacknowledged goes out again.
        for (auto& p : pending[uid]) sendPush(conn, p);
    }

    // The uid a link has proven: signed in with the uid's session over the link, or
    // presenting that session as its cookie. 0: anonymous or unproven.
    uint64_t provenUid(const Conn& c) const {
        // A sign-in over the link takes precedence over the cookie check.
        if (c.signedIn) return c.signedInUid;
        if (c.uid == 0) return 0;
        auto u = users.find(c.uid);
        if (u == users.end() || u->second.session.empty()) return 0;
        static constexpr std::string_view kPrefix = "session_id=";
        const std::string& cookie = c.settings->cookie;
        const std::string& session = u->second.session;
        // The cookie setting must be exactly "session_id=" followed by the session. With session
        // "ab12", "session_id=ab12" proves the uid, but "a=1; session_id=ab12" does not.
        const bool matches = cookie.size() == kPrefix.size() + session.size() &&
                             cookie.compare(0, kPrefix.size(), kPrefix) == 0 &&
                             cookie.compare(kPrefix.size(), std::string::npos, session) == 0;
        return matches ? c.uid : 0;
    }

    // Anonymous links reach only the sign-in interfaces; a link never acts for a uid it has
    // not proven (its settings claiming another uid than its sign-in counts as unproven).
    bool mayAsk(const Conn& c, const std::string& interface) const {
        // Examples: a link with hello uid 10001 and no matching cookie or sign-in gets proven 0,
        // and is refused even the open interfaces. A link signed in as 10002 whose hello says
        // 10001 is refused. A link with hello uid 0 that signed in as 10002 may ask anything.
        const uint64_t proven = provenUid(c);
        if (c.uid != 0 && c.uid != proven) return false;
        if (proven != 0) return true;
        return openInterfaces.count(interface) > 0;
    }

    // Handles one req frame: it records the request, checks mayAsk(), then answers from a script,
    // a handler or a 404 reply, either now or after the script's delay. It is entered with `lk`
    // held and releases it while the handler runs, so a handler may call LocalService methods that
    // take `m`. The lock is taken again only to arm a delayed reply.
    void request(uint64_t conn, const Conn& c, const Json& f, std::unique_lock<std::mutex>& lk) {
        uint64_t id = readU64(f.value("id", Json()));
        Request req;
        req.connection = conn;
        req.address = c.address;
        req.uid = provenUid(c);
        req.interface = stringOf(f, "cmd");
        const bool refused = !mayAsk(c, req.interface);
        req.data = stringOf(f, "data");
        Json parsed = parseOrNull(req.data);
        req.params = parsed.is_object() ? std::move(parsed) : Json::object();
        req.userAgent = c.settings->userAgent;
        req.cookie = c.settings->cookie;
        // Recorded before the refusal check, so refused and withheld requests show up in
        // requests() too.
        StoredRequest rec{conn, req.uid, req.interface, req.data, c.settings};
        const size_t bytes = recordBytes(rec);
        reqs.push(std::move(rec), bytes);

        if (refused) {
            // A refusal goes out as an ordinary resp frame with kSignInError, not as a state
            // frame.
            sendText(conn, respFrame(id, replyText(Reply::fail(kSignInError, "请先登录"))));
            return;
        }
        std::optional<Script> script;
        // Copied so that its fields stay valid once the lock is released.
        if (auto it = scripts.find(req.interface); it != scripts.end()) script = it->second;
        // A withheld request is recorded and never answered; the client sees no resp for this id.
        if (script && script->withhold) return;
        std::shared_ptr<const LocalService::Handler> handler;
        // The handler is held through a shared pointer, so a later registerHandler() for the same
        // interface cannot destroy it while it runs.
        if (auto it = handlers.find(req.interface); it != handlers.end()) handler = it->second;

        lk.unlock();
        std::string text;
        // Precedence: the script's raw text, then its answer, then the handler, then a 404 reply.
        if (script && script->raw) {
            text = *script->raw;
        } else {
            text = replyText(script && script->answer ? *script->answer
                             : handler && *handler    ? (*handler)(req)
                                                      : Reply::fail(404, "unknown interface"));
        }
        std::string frame = respFrame(id, std::move(text));
        if (!script || script->delay <= 0) {
            sendText(conn, std::move(frame));
            return;
        }
        lk.lock();
        // Keyed by (connection, wire id), so a cancel frame, the link's close or stop() can find
        // and stop this timer.
        auto key = std::make_pair(conn, id);
        delayed[key] = server->after(script->delay, [this, key, frame = std::move(frame)] {
            std::lock_guard<std::mutex> g(m);
            // When cancel, close or stop() has already removed the entry, the reply is dropped.
            if (!delayed.erase(key)) return;
            sendText(key.first, frame);
        });
    }

    // ---- HTTP ----
    void onHttp(const HttpRequestView& req, std::shared_ptr<HttpResponder> res) {
        // Records the request, then decides under the lock which steering applies: a forced
        // status, a delay or a hold for the exact path, or the nth-upload failure. Control paths
        // skip all of them, so the control API always answers.
        double delay = 0;
        int status = 0;
        bool hold = false;
        {
            std::lock_guard<std::mutex> lk(m);
            HttpRecord r{req.method, req.target, req.headers, req.body.size()};
            // The control token never stays in the records that can be read back.
            if (auto a = r.headers.find("authorization"); a != r.headers.end()) a->second = "[redacted]";
            const size_t bytes = recordBytes(r);
            http.push(std::move(r), bytes);
            if (req.path.rfind("/control/", 0) != 0) {
                // uploadsSeen counts only while a failure is armed, since the && stops before the
                // increment otherwise. With nth 2, the first upload counts 1 and passes; the
                // second counts 2, gets 500 and disarms the failure.
                if (isUploadRequest(req) && failUploadAt != 0 && ++uploadsSeen == failUploadAt) {
                    status = 500;
                    failUploadAt = 0;
                }
                // A forced status for the path overrides the upload failure.
                if (auto it = statusFor.find(req.path); it != statusFor.end()) status = it->second;
                if (auto it = delayFor.find(req.path); it != delayFor.end()) delay = it->second;
                hold = held.count(req.path) > 0;
            }
        }
        // Captures copies of the request and the responder, so it can run after this call returns,
        // from a timer or from releasePath().
        auto answer = [this, req, res, status] {
            if (status != 0) {
                res->respond(status, {{"Content-Type", "text/plain"}}, "status " + std::to_string(status) + "\n");
                return;
            }
            route(req, res);
        };
        if (hold) {
            std::lock_guard<std::mutex> lk(m);
            // Checked again under the lock because releasePath() may have run in between; an
            // answer parked after that would never be released.
            if (held.count(req.path)) {
                heldAnswers.emplace_back(req.path, std::move(answer));
                return;
            }
        }
        // The timer is not kept, so nothing here can cancel a delayed answer.
        if (delay > 0)
            server->after(delay, answer);
        else
            answer();
    }

    // Uploads are for signed-in sessions: one that does not present a user's current
    // session as its cookie is refused before a byte of its body is read.
    HttpWsServer::EarlyAnswer onHeader(const HttpRequestView& req) {
        // Requests that are not uploads return status 0, and their body is read.
        if (!isUploadRequest(req)) return {};
        auto cookie = req.headers.find("cookie");
        // No Cookie header, or a cookie without session_id, means no session.
        auto session = cookie == req.headers.end() ? std::nullopt : cookieValue(cookie->second, "session_id");
        std::lock_guard<std::mutex> lk(m);
        // Each user's session is compared with sameSecret, and any user's current session lets the
        // body be read.
        if (session && !session->empty())
            for (const auto& [uid, u] : users)
                if (sameSecret(u.session, *session)) return {};
        // A refused upload is recorded with body size 0, since its body is never read, and with
        // both Authorization and Cookie hidden.
        HttpRecord r{req.method, req.target, req.headers, 0};
        if (auto a = r.headers.find("authorization"); a != r.headers.end()) a->second = "[redacted]";
        if (auto c = r.headers.find("cookie"); c != r.headers.end()) c->second = "[redacted]";
        const size_t bytes = recordBytes(r);
        http.push(std::move(r), bytes);
        // kSignInError serves as the HTTP status too, with the same JSON envelope that interface
        // replies use.
        return {LocalService::kSignInError, "application/json",
                dump(Json{{"code", LocalService::kSignInError}, {"msg", "请先登录"}, {"data", nullptr}})};
    }

    // Links that have not proven a uid within the sign-in time (echo links: that have been
    // quiet that long) are closed, so that links which only say hello cannot hold the
    // connections the control API and the app need. A link whose delayed reply is still
    // due waits for it. Network thread.
    void closeUnprovenLinks() {
        // The sign-in time is clamped to between 10 ms and one day, so a zero, negative or huge
        // setting still gives a usable limit.
        const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::clamp(opt.signInTimeoutSeconds, 0.01, 24.0 * 3600)));
        const auto now = std::chrono::steady_clock::now();
        std::vector<uint64_t> closing;
        {
            std::lock_guard<std::mutex> lk(m);
            // Once stop() clears `running`, the check neither runs nor schedules itself again,
            // which ends the loop.
            if (!running) return;
            for (auto& [id, c] : conns) {
                // A proven /im link restarts its clock on every pass, so its time counts only from
                // when it last became unproven, for example after a logout or a kick.
                if (!c.echo && provenUid(c) != 0) {
                    c.unprovenSince = now;
                    continue;
                }
                if (now - c.unprovenSince < limit) continue;
                // Delayed keys sort by connection first, so lower_bound({id, 0}) lands on this
                // link's first pending reply when it has one.
                auto d = delayed.lower_bound({id, 0});
                if (d != delayed.end() && d->first.first == id) continue;
                closing.push_back(id);
            }
        }
        // Links are dropped after the lock is released.
        for (uint64_t id : closing) server->wsDrop(id);
        // The next pass comes a quarter of the sign-in time later, but never more than 1 s or less
        // than 10 ms later. A 10 s limit is checked every second; a 0.02 s limit every 10 ms.
        server->after(std::clamp(opt.signInTimeoutSeconds / 4, 0.01, 1.0), [this] { closeUnprovenLinks(); });
    }

    static void json(const std::shared_ptr<HttpResponder>& res, int status, const Json& body) {
        res->respond(status, {{"Content-Type", "application/json"}}, dump(body));
    }

    void route(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res) {
        const std::string& p = req.path;
        // Order matters: control paths, web pages, downloads, uploads, registered GET and HEAD
        // routes, and finally 404. Any other method on /files/<name> that is not an upload falls
        // through to 404.
        if (p.rfind("/control/", 0) == 0) return control(req, res);
        if (isWebPagePath(p)) return serveWebPage(req, res);
        const bool isFiles = p.rfind("/files/", 0) == 0 && p.size() > 7;
        if ((req.method == "GET" || req.method == "HEAD") && isFiles) return download(req, res);
        if (isUploadRequest(req)) return upload(req, res);
        if (req.method == "GET" || req.method == "HEAD") {
            std::shared_ptr<const LocalService::HttpRoute> handler;
            {
                std::lock_guard<std::mutex> lk(m);
                if (auto it = httpRoutes.find(p); it != httpRoutes.end()) handler = it->second;
            }
            if (handler) {
                // fetch_add returns the count before this route. With 64 already waiting, the 65th
                // is undone and answered 503 at once, so at most 64 are queued or running.
                if (routesWaiting->fetch_add(1) >= kMaxRoutesWaiting) {
                    routesWaiting->fetch_sub(1);
                    res->respond(503, {{"Content-Type", "text/plain"}, {"Retry-After", "1"}}, "busy\n");
                    return;
                }
                // The task holds its own reference to the counter and copies of the request and
                // responder, so it does not depend on this call's frame.
                routeQueue.async([handler, req, res, waiting = routesWaiting] {
                    auto answer = (*handler)(req);
                    waiting->fetch_sub(1);
                    // A HEAD answer keeps the route's status and headers and drops only the body.
                    res->respond(answer.status, std::move(answer.headers),
                                 req.method == "HEAD" ? std::string() : std::move(answer.body));
                });
                return;
            }
        }
        res->respond(404, {{"Content-Type", "text/plain"}}, "not found\n");
    }

    void download(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res) {
        // The name is the path after "/files/".
        std::string name = req.path.substr(7);
        StoredFile file;
        size_t bps;
        std::shared_ptr<BodyHold> hold;
        bool noRange;
        bool found = false;
        {
            std::lock_guard<std::mutex> lk(m);
            // Hosted files are looked up before thumbnails, so a hosted file wins over a thumbnail
            // of the same name. The throttle, hold and range setting are read in the same lock, so
            // one download uses a consistent set.
            if (auto it = files.find(name); it != files.end()) {
                file = it->second;
                found = true;
            } else if (auto t = thumbnails.find(name); t != thumbnails.end()) {
                file = t->second;
                found = true;
            }
            bps = throttle;
            hold = downloadHold;
            noRange = ignoreRange;
        }
        if (!found) {
            // A smaller copy of a hosted file, made outside the lock and kept: the same
            // thumbnail is asked for again and again.
            auto made = thumbnailForName(name, [this](const std::string& n) -> std::optional<std::string> {
                // The lookup takes the lock only to copy the source bytes out; the thumbnail is
                // made with the lock released.
                std::lock_guard<std::mutex> lk(m);
                auto f = files.find(n);
                if (f == files.end()) return std::nullopt;
                return *f->second.bytes;
            });
            if (!made) {
                res->respond(404, {{"Content-Type", "text/plain"}}, "not found\n");
                return;
            }
            std::lock_guard<std::mutex> lk(m);
            // emplace keeps a thumbnail that another request stored in the meantime, and `file`
            // then takes that one, so every download of a name sees the same bytes and ETag.
            file = thumbnails.emplace(name, stored(std::move(made->bytes))).first->second;
        }
        const std::string& bytes = *file.bytes;
        // The ETag is always sent, so a client can resume with If-Range.
        std::map<std::string, std::string> h{{"Content-Type", "application/octet-stream"}, {"ETag", file.etag}};
        if (!noRange) h["Accept-Ranges"] = "bytes";
        auto rh = req.headers.find("range");
        // A range of another version of the file would splice two versions together:
        // with a validator that no longer matches, the whole file is sent.
        auto ifRange = req.headers.find("if-range");
        // Stale when If-Range is present and differs from the current ETag. A date given there
        // never matches, so it counts as stale too.
        const bool stale = ifRange != req.headers.end() && ifRange->second != file.etag;
        if (!noRange && !stale && rh != req.headers.end()) {
            // Example with 100 bytes and "bytes=90-": 206 with Content-Range "bytes 90-99/100",
            // sending 10 bytes from offset 90. A header that parseRange cannot use falls through
            // to the whole file.
            if (auto r = parseRange(rh->second, bytes.size())) {
                // Unsatisfiable ranges come back as {size, size} and are answered 416, with the
                // size in Content-Range and no body.
                if (r->first >= bytes.size()) {
                    h["Content-Range"] = "bytes */" + std::to_string(bytes.size());
                    res->respond(416, h, "");
                    return;
                }
                h["Content-Range"] = "bytes " + std::to_string(r->first) + "-" + std::to_string(r->second) + "/" +
                                     std::to_string(bytes.size());
                res->respondShared(206, h, file.bytes, r->first, r->second - r->first + 1, bps, std::move(hold));
                return;
            }
        }
        // The whole file goes out from the shared buffer, with the same pacing and hold.
        res->respondShared(200, h, file.bytes, 0, bytes.size(), bps, std::move(hold));
    }

    void upload(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res) {
        // The server sets bodyTooLarge when the body went past the limit and was not read; nothing
        // is stored then.
        if (req.bodyTooLarge) return json(res, 413, {{"code", 413}, {"msg", "file too large"}, {"data", nullptr}});
        std::string name;
        bool fresh = false;
        {
            std::lock_guard<std::mutex> lk(m);
            std::string given;
            // For /upload the name comes from the query's "name", else from the X-File-Name
            // header. For /files/<name> it is the path's name. Only its extension reaches the
            // stored name.
            if (req.path == "/upload") {
                given = queryValue(req.query, "name");
                if (given.empty()) {
                    auto h = req.headers.find("x-file-name");
                    if (h != req.headers.end()) given = h->second;
                }
            } else {
                given = req.path.substr(7);
            }
            // Example: PUT /files/Photo.JPG stores the body as "<64 hex digits>.jpg", whatever
            // name the path gave.
            name = contentName(req.body, given);
            // The same name means the same bytes: an existing file is kept as it is.
            if (!files.count(name)) {
                files.emplace(name, stored(req.body));
                fresh = true;
            }
        }
        // Saved outside the lock; uploading the same bytes again writes nothing.
        if (fresh && store) store->saveFile(name, req.body);
        std::string url = base() + "/files/" + name;
        json(res, 200, {{"code", 0}, {"msg", "success"},
                        {"data", {{"url", url}, {"name", name}, {"size", req.body.size()}}}});
    }

    bool controlAllowed(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res);
    void control(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res);
    LocalService* owner = nullptr;
};

namespace {

// Readers for control bodies: a value of the wrong type is a malformed body, not a zero.
std::optional<uint64_t> positiveId(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<uint64_t>() > 0) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() > 0) return static_cast<uint64_t>(it->get<int64_t>());
    return std::nullopt;
}

// An optional field must have the given type when it is there.
bool optionalIs(const Json& body, const char* key, bool (Json::*is)() const noexcept) {
    // `is` is a Json member predicate such as &Json::is_string. A missing key passes.
    auto it = body.find(key);
    return it == body.end() || ((*it).*is)();
}

}  // namespace

// Whether `req` may use the control API. A web page can make the browser send simple
// requests here (and, by DNS rebinding, under a name of its own): any Origin, a Host that
// is not our own loopback address, or a missing or wrong token ends the call.
bool LocalService::Impl::controlAllowed(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res) {
    // The checks run in a fixed order: Origin, then Host, then the token. Each failure is answered
    // here, and the caller only returns.
    if (req.headers.count("origin")) {
        json(res, 403, {{"ok", false}, {"error", "cross-origin calls are refused"}});
        return false;
    }
    auto host = req.headers.find("host");
    if (host == req.headers.end() || host->second != "127.0.0.1:" + std::to_string(server->port())) {
        json(res, 403, {{"ok", false}, {"error", "Host must be this service's loopback address"}});
        return false;
    }
    auto auth = req.headers.find("authorization");
    // Compared with sameSecret against "Bearer " plus the token; a header of the wrong length
    // fails at once.
    if (auth == req.headers.end() || !sameSecret(auth->second, "Bearer " + controlToken)) {
        res->respond(401, {{"Content-Type", "application/json"}, {"WWW-Authenticate", "Bearer"}},
                     dump(Json{{"ok", false}, {"error", "the control token is missing or wrong"}}));
        return false;
    }
    return true;
}

void LocalService::Impl::control(const HttpRequestView& req, const std::shared_ptr<HttpResponder>& res) {
    if (!controlAllowed(req, res)) return;
    // Nine characters is the length of "/control/", so /control/push gives "push".
    const std::string what = req.path.substr(9);
    LocalService& s = *owner;
    // `ok` adds "ok": true to whatever the command returns, so push answers {"pid":…,"ok":true}.
    auto ok = [&](Json extra = Json::object()) {
        extra["ok"] = true;
        json(res, 200, extra);
    };
    auto bad = [&](const std::string& reason) { json(res, 400, {{"ok", false}, {"error", reason}}); };
    LocalService::ControlHandler part;
    {
        std::lock_guard<std::mutex> lk(m);
        // A registered control is copied out under the lock and runs without it.
        if (auto it = controls.find(what); it != controls.end()) part = it->second;
    }
    if (part) {
        // A registered control gets every method. Its body is {} when empty and null when it is
        // not JSON, and it answers with its own status.
        auto [status, body] = part(req.method, req.body.empty() ? Json::object() : parseOrNull(req.body));
        return json(res, status, body);
    }
    // kick-out takes the body as parsed (null for bad JSON) and only answers POST. A GET on it
    // reaches the lists below and gets 404.
    if (what == "kick-out" && req.method == "POST") { auto [st, out] = kickOutControl(s, parseOrNull(req.body)); return json(res, st, out); }
    if (req.method == "GET") {
        Json out = Json::array();
        // The lists come from the public readers; requests include each link's user agent and
        // cookie.
        if (what == "requests") {
            for (auto& r : s.requests())
                out.push_back({{"uid", r.uid}, {"interface", r.interface}, {"params", r.params}, {"data", r.data},
                               {"userAgent", r.userAgent}, {"cookie", r.cookie}});
        } else if (what == "logins") {
            for (auto& l : s.logins())
                out.push_back({{"uid", l.uid}, {"accepted", l.accepted}, {"state", l.state}, {"userAgent", l.userAgent}});
        } else if (what == "users") {
            for (auto& u : s.users()) out.push_back({{"uid", u.uid}, {"mobile", u.mobile}, {"nickname", u.nickname}});
        } else {
            return json(res, 404, {{"ok", false}, {"error", "unknown control"}});
        }
        return json(res, 200, out);
    }
    // Past here every command is a POST. Names outside `known` get 404 before the body is read.
    if (req.method != "POST") return json(res, 405, {{"ok", false}, {"error", "POST only"}});
    static const std::set<std::string> known{"push", "answer", "raw", "delay", "withhold", "clear",
                                             "drop", "restart", "refuse", "kick", "logout-fails",
                                             "upload-fails"};
    if (!known.count(what)) return json(res, 404, {{"ok", false}, {"error", "unknown control"}});
    // An empty body reads as {}, so commands without fields (clear, drop, restart) need no body.
    Json body = req.body.empty() ? Json::object() : parseOrNull(req.body);
    if (!body.is_object()) return bad("the body is not a JSON object");

    // These four act on one interface, and all of them need a non-empty "interface" text.
    static const std::set<std::string> scripted{"answer", "raw", "delay", "withhold"};
    std::string iface;
    if (scripted.count(what)) {
        auto it = body.find("interface");
        if (it == body.end() || !it->is_string() || it->get<std::string>().empty())
            return bad("\"interface\" must be a non-empty text");
        iface = it->get<std::string>();
    }
    if (what == "push") {
        auto uid = positiveId(body, "uid");
        if (!uid) return bad("\"uid\" must be a positive integer");
        auto data = body.find("data");
        if (data == body.end() || !data->is_string()) return bad("\"data\" must be a text");
        // Answers with the new push id.
        return ok({{"pid", s.pushToUid(*uid, data->get<std::string>())}});
    } else if (what == "answer") {
        auto code = body.find("code");
        // code may be an integer or a text and defaults to 0; data defaults to null.
        if (code != body.end() && !code->is_number_integer() && !code->is_string())
            return bad("\"code\" must be an integer or a text");
        if (!optionalIs(body, "msg", &Json::is_string)) return bad("\"msg\" must be a text");
        Json data = body.contains("data") ? std::move(body["data"]) : Json();
        s.answerInterface(iface, Reply{body.value("code", Json(0)), stringOf(body, "msg"), std::move(data)});
    } else if (what == "raw") {
        auto text = body.find("text");
        if (text == body.end() || !text->is_string()) return bad("\"text\" must be a text");
        s.answerInterfaceRaw(iface, text->get<std::string>());
    } else if (what == "delay") {
        auto seconds = body.find("seconds");
        // Accepts 0 to 3600 seconds. A delay of 0 leaves a script whose delay does nothing.
        if (seconds == body.end() || !seconds->is_number() || seconds->get<double>() < 0 ||
            seconds->get<double>() > 3600)
            return bad("\"seconds\" must be a number from 0 to 3600");
        s.delayInterface(iface, seconds->get<double>());
    } else if (what == "withhold") {
        if (!optionalIs(body, "on", &Json::is_boolean)) return bad("\"on\" must be true or false");
        // "on" defaults to true, and {"on":false} lets the interface answer again.
        s.withholdInterface(iface, boolOf(body, "on", true));
    } else if (what == "clear") {
        s.clearScripts();
    } else if (what == "drop") {
        s.dropConnections();
    } else if (what == "restart") {
        s.restart();
    } else if (what == "refuse") {
        auto state = body.find("state");
        // Only 0 (stop refusing), 2 and 6 are accepted.
        if (state == body.end() || !state->is_number_unsigned() ||
            (state->get<uint64_t>() != 0 && state->get<uint64_t>() != 2 && state->get<uint64_t>() != 6))
            return bad("\"state\" must be 0, 2 or 6");
        s.refuseLogins(static_cast<uint32_t>(state->get<uint64_t>()));
    } else if (what == "kick") {
        auto uid = positiveId(body, "uid");
        if (!uid) return bad("\"uid\" must be a positive integer");
        auto state = body.find("state");
        // state is optional; when present it must be unsigned and at most 7. It defaults to 2.
        if (state != body.end() && !(state->is_number_unsigned() && state->get<uint64_t>() <= 7))
            return bad("\"state\" must be a state number");
        s.kick(*uid, static_cast<uint32_t>(body.value("state", Json(2)).get<uint64_t>()));
    } else if (what == "logout-fails") {
        if (!optionalIs(body, "on", &Json::is_boolean)) return bad("\"on\" must be true or false");
        s.setLogoutFails(boolOf(body, "on", true));
    } else if (what == "upload-fails") {
        auto nth = body.find("nth");
        // nth 0 disarms the failure, and 1 fails the next upload.
        if (nth == body.end() || !nth->is_number_unsigned() || nth->get<uint64_t>() > 1000)
            return bad("\"nth\" must be a number from 0 to 1000");
        s.failUploadNumber(static_cast<size_t>(nth->get<uint64_t>()));
    }
    // Commands that return nothing answer {"ok":true}.
    ok();
}

// ---------------------------------------------------------------------------------------

LocalService::LocalService() : LocalService(Options{}) {}

// Builds the Impl, the server and its callbacks, loads the data folder and registers the handler
// sets. Nothing listens until start().
LocalService::LocalService(Options opt) : impl_(std::make_shared<Impl>()) {
    impl_->opt = opt;
    impl_->owner = this;
    // An empty option draws a new 48-digit token for each construction.
    impl_->controlToken = opt.controlToken.empty() ? newControlToken() : opt.controlToken;
    // The callbacks hold the raw Impl pointer, and the server that calls them is itself a member
    // of that Impl.
    Impl* impl = impl_.get();
    HttpWsServer::Callbacks cb;
    cb.onHttp = [impl](const HttpRequestView& r, std::shared_ptr<HttpResponder> res) { impl->onHttp(r, std::move(res)); };
    cb.onWsOpen = [impl](uint64_t c, const std::string& p, const std::string& a) { return impl->onWsOpen(c, p, a); };
    cb.onWsText = [impl](uint64_t c, std::string t) { impl->onWsText(c, std::move(t)); };
    cb.onWsClose = [impl](uint64_t c) { impl->onWsClose(c); };
    cb.onHeader = [impl](const HttpRequestView& r) { return impl->onHeader(r); };
    // The server's body limit starts at maxUpload; setMaxUploadBytes() changes both together.
    impl_->server = std::make_unique<HttpWsServer>(std::move(cb), impl_->maxUpload);
    impl_->server->setLimits(opt.limits);
    // A folder that already holds users is a later run: what it kept is loaded, and the
    // fixture is not made again (new sessions would sign every interpreter out).
    bool fresh = true;
    if (!opt.dataDir.empty()) {
        // A folder that cannot be opened leaves `store` null and the reason in dataError, and
        // start() then refuses to run.
        impl_->store = ServiceStore::open(opt.dataDir, &impl_->dataError);
        if (impl_->store) {
            for (auto& u : impl_->store->users()) impl_->users[u.uid] = std::move(u);
            for (auto& [name, bytes] : impl_->store->files()) impl_->files[name] = Impl::stored(std::move(bytes));
            impl_->loadKeptPushes();
            // `fresh` stays true when there is no folder, or when the folder holds no users.
            fresh = impl_->users.empty();
        }
    }
    const bool seed = opt.seedUsers && fresh;
    if (seed) {
        // Each seeded user gets a new 64-digit random session.
        addUser({10001, randomHex(32), "13800000001", "林悦", ""});
        addUser({10002, randomHex(32), "13800000002", "Somchai", ""});
        addUser({10003, randomHex(32), "13800000003", "Emma Hart", ""});
    }
    // AccountHandlers is told whether users were seeded in this construction.
    impl_->accounts = std::make_shared<AccountHandlers>(*this, seed);
    registerShellHandlers(*this);
    registerHomeHandlers(*this);
    registerLocationHandlers(*this);
    registerMineHandlers(*this);
    registerRtcHandlers(*this);
}

LocalService::~LocalService() { stop(); }

// Starts listening, first on the port the last run stored. Returns true when already running, and
// false when the data folder failed or no port could be bound.
bool LocalService::start() {
    std::lock_guard<std::mutex> lk(impl_->m);
    if (impl_->running) return true;
    // With a data folder that failed to open, the service does not start at all.
    if (!impl_->opt.dataDir.empty() && !impl_->store) return false;
    static constexpr const char* kPortSetting = "port";
    // Where the last run listened first, so that the file addresses it handed out (kept by
    // the app with its account and conversations) still reach this run.
    if (impl_->opt.port == 0 && impl_->store) {
        if (auto last = impl_->store->setting(kPortSetting)) {
            char* end = nullptr;
            const long p = std::strtol(last->c_str(), &end, 10);
            // The stored text must be all digits and name a port from 1 to 65535; "8080x" and "0"
            // are ignored. If that port cannot be bound, the start below falls back to opt.port.
            if (end && !*end && p > 0 && p <= 65535) impl_->running = impl_->server->start(static_cast<uint16_t>(p));
        }
    }
    if (!impl_->running) impl_->running = impl_->server->start(impl_->opt.port);
    if (impl_->running) {
        Impl* impl = impl_.get();
        // The first unproven-link check runs on the network thread and then schedules itself
        // again.
        impl_->server->post([impl] { impl->closeUnprovenLinks(); });
    }
    // A relay that cannot listen is only reported; start() still succeeds.
    if (impl_->running && !impl_->rtc->start()) std::fprintf(stderr, "vesparin-service: the call relay could not listen\n");
    // The bound port is remembered for the next run.
    if (impl_->running && impl_->store) impl_->store->setSetting(kPortSetting, std::to_string(impl_->server->port()));
    return impl_->running;
}

const std::string& LocalService::dataError() const { return impl_->dataError; }

std::shared_ptr<ServiceStore> LocalService::store() const { return impl_->store; }

// A second call returns at once. Delayed replies are cancelled under the lock, and the server and
// the relay are stopped after it is released.
void LocalService::stop() {
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        if (!impl_->running) return;
        impl_->running = false;
        for (auto& [k, t] : impl_->delayed) t->cancel();
        impl_->delayed.clear();
    }
    impl_->server->stop();
    impl_->rtc->stop();
}

RtcRelay& LocalService::rtcRelay() { return *impl_->rtc; }

uint16_t LocalService::port() const { return impl_->server->port(); }
std::string LocalService::httpBase() const { return impl_->base(); }
std::string LocalService::imUrl() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/im"; }
std::string LocalService::echoUrl() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/echo"; }
const std::string& LocalService::controlToken() const { return impl_->controlToken; }
size_t LocalService::openConnections() const { return impl_->server->openConnections(); }

// ---- file host ----

std::string LocalService::putFile(const std::string& name, std::string bytes) {
    // Hosts the bytes and returns their absolute URL.
    return fileUrl(hostFile(name, std::move(bytes)));
}

// Unlike an upload, the file is stored under the given name made safe, replacing any file of that
// name, and is saved to the store while the lock is held. Example: "../pics/a b.png" is hosted as
// /files/a_b.png.
std::string LocalService::hostFile(const std::string& name, std::string bytes) {
    std::string safe = safeName(name);
    // Built before the lock is taken, so the hashing for the ETag happens outside it.
    Impl::StoredFile file = Impl::stored(std::move(bytes));
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->files[safe] = file;
    if (impl_->store) impl_->store->saveFile(safe, *file.bytes);
    return "/files/" + safe;
}

std::string LocalService::fileUrl(const std::string& text) const {
    // Only text beginning with /files/ gets the base; anything else, such as a full URL, comes
    // back as it is.
    if (text.rfind("/files/", 0) != 0) return text;
    return impl_->base() + text;
}

// Accepts a full URL, a /files/ path or a bare name. The text after the first "/files/" and before
// any '?' is looked up among hosted files only, not thumbnails, and the bytes are returned as a
// copy.
std::optional<std::string> LocalService::fileBytes(const std::string& urlOrName) const {
    std::string name = urlOrName;
    auto pos = name.find("/files/");
    if (pos != std::string::npos) name = name.substr(pos + 7);
    name = name.substr(0, name.find('?'));
    std::lock_guard<std::mutex> lk(impl_->m);
    auto it = impl_->files.find(name);
    if (it == impl_->files.end()) return std::nullopt;
    return *it->second.bytes;
}

void LocalService::setThrottleBytesPerSecond(size_t bps) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Applies to downloads that start after the call.
    impl_->throttle = bps;
}

void LocalService::holdDownloadsAfter(size_t bytes) {
    // Downloads already waiting at an earlier hold stay there until releaseHeldDownloads().
    auto hold = std::make_shared<BodyHold>(bytes);
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->downloadHold = hold;
    impl_->downloadHolds.push_back(std::move(hold));
}

void LocalService::releaseHeldDownloads() {
    std::vector<std::shared_ptr<BodyHold>> holds;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // New downloads are no longer held after this.
        impl_->downloadHold.reset();
        holds.swap(impl_->downloadHolds);
    }
    for (auto& hold : holds) hold->release();  // outside the lock: answers go on through the network thread
}

size_t LocalService::heldDownloads() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    size_t n = 0;
    // Counts answers waiting at every unreleased hold, not only the current one.
    for (const auto& hold : impl_->downloadHolds) n += hold->waiting();
    return n;
}

void LocalService::setIgnoreRange(bool ignore) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ignoreRange = ignore;
}

void LocalService::setStatusForPath(const std::string& path, int status) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // A status of 0 removes the forced status.
    if (status == 0) impl_->statusFor.erase(path);
    else impl_->statusFor[path] = status;
}

void LocalService::failUploadNumber(size_t nth) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Restarts the count: the nth upload after this call fails, and 0 turns the failure off.
    impl_->uploadsSeen = 0;
    impl_->failUploadAt = nth;
}

void LocalService::setDelayForPath(const std::string& path, double seconds) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Zero or less removes the delay.
    if (seconds <= 0) impl_->delayFor.erase(path);
    else impl_->delayFor[path] = seconds;
}

void LocalService::holdPath(const std::string& path) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Answers for the path are parked from now on; requests already being answered are not
    // affected.
    impl_->held.insert(path);
}

void LocalService::releasePath(const std::string& path) {
    std::vector<std::function<void()>> answers;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        impl_->held.erase(path);
        auto& all = impl_->heldAnswers;
        for (auto it = all.begin(); it != all.end();) {
            if (it->first == path) {
                answers.push_back(std::move(it->second));
                it = all.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Parked answers go to the network thread in the order they arrived, after the lock is
    // released, since answering can take it again.
    for (auto& a : answers) impl_->server->post(std::move(a));
}

size_t LocalService::heldRequests(const std::string& path) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    size_t n = 0;
    for (const auto& [p, a] : impl_->heldAnswers) n += p == path;
    return n;
}

void LocalService::setMaxUploadBytes(size_t bytes) {
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        impl_->maxUpload = bytes;
    }
    // The service's copy and the server's limit change together.
    impl_->server->setMaxBodyBytes(bytes);
}

std::vector<HttpRecord> LocalService::httpRequests() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Returned as copies.
    return impl_->http.list();
}

void LocalService::clearHttpRequests() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->http.clear();
}

// ---- users ----

void LocalService::addUser(User user) {
    // Stored under the lock, so the store ends with the change memory ends with.
    std::lock_guard<std::mutex> lk(impl_->m);
    if (impl_->store) impl_->store->saveUser(user);
    impl_->users[user.uid] = std::move(user);
}

std::vector<User> LocalService::users() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    std::vector<User> out;
    // Returned as copies, in uid order.
    for (auto& [id, u] : impl_->users) out.push_back(u);
    return out;
}

std::optional<User> LocalService::user(uint64_t uid) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    auto it = impl_->users.find(uid);
    if (it == impl_->users.end()) return std::nullopt;
    return it->second;
}

// ---- requests ----

void LocalService::registerControl(const std::string& what, ControlHandler handler) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // A name may be registered again, and the later handler replaces the earlier one; an entry
    // under a built-in name takes that name's place.
    impl_->controls[what] = std::move(handler);
}

AccountHandlers& LocalService::accounts() { return *impl_->accounts; }

void LocalService::registerHttpRoute(const std::string& path, HttpRoute route) {
    // Paths under /control/ and /files/ are ignored without an error, since route() would never
    // reach a route registered there.
    if (path.rfind("/control/", 0) == 0 || path.rfind("/files/", 0) == 0) return;
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->httpRoutes[path] = std::make_shared<const HttpRoute>(std::move(route));
}

void LocalService::registerHandler(const std::string& interface, Handler handler) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->handlers[interface] = std::make_shared<const Handler>(std::move(handler));
}

void LocalService::answerInterface(const std::string& interface, Reply reply) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Creates the script when needed; a delay or withhold already set stays as it is.
    auto& s = impl_->scripts[interface];
    s.answer = std::move(reply);
    s.raw.reset();
}

void LocalService::answerInterfaceRaw(const std::string& interface, std::string text) {
    std::lock_guard<std::mutex> lk(impl_->m);
    auto& s = impl_->scripts[interface];
    s.raw = std::move(text);
    s.answer.reset();
}

void LocalService::delayInterface(const std::string& interface, double seconds) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // A script that holds only a delay still lets the handler answer, just later.
    impl_->scripts[interface].delay = seconds;
}

void LocalService::withholdInterface(const std::string& interface, bool withhold) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->scripts[interface].withhold = withhold;
}

void LocalService::clearScripts() {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Removes answers, delays and withholds for every interface at once.
    impl_->scripts.clear();
}

std::vector<RequestRecord> LocalService::requests() const {
    std::vector<StoredRequest> stored;
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // Copied under the lock and turned into records after it, so parsing params does not hold
        // the lock.
        stored = impl_->reqs.list();
    }
    std::vector<RequestRecord> out;
    out.reserve(stored.size());
    for (auto& r : stored) {
        const LinkSettings& ls = *r.settings;
        out.push_back(RequestRecord{r.connection, r.uid, std::move(r.interface), std::move(r.data), Json(), ls.userAgent,
                                    ls.cookie, ls.project, ls.env});
        // params is parsed again from the kept data text; bad JSON gives null.
        out.back().params = parseOrNull(out.back().data);
    }
    return out;
}

size_t LocalService::requestCount(const std::string& interface) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    // An empty interface counts every kept request.
    if (interface.empty()) return impl_->reqs.size();
    return impl_->reqs.countIf([&](const StoredRequest& r) { return r.interface == interface; });
}

std::vector<uint64_t> LocalService::cancelledWireIds() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->cancelled.list();
}

// ---- link ----

void LocalService::refuseLogins(uint32_t state) {
    std::lock_guard<std::mutex> lk(impl_->m);
    // A state of 0 ends refusing.
    impl_->refuseState = state;
}

void LocalService::setLogoutFails(bool fails) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->logoutFails = fails;
}

void LocalService::kick(uint64_t uid, uint32_t state) {
    // Signs out every link of the uid and tells each one with a state frame. The links stay open,
    // and pending pushes wait for the next sign-in.
    std::lock_guard<std::mutex> lk(impl_->m);
    for (auto& [id, c] : impl_->conns) {
        if (!c.signedIn || c.signedInUid != uid) continue;
        c.signedIn = false;
        c.signedInUid = 0;
        impl_->send(id, {{"t", "state"}, {"state", state}});
    }
}

// Only a notice: the links stay signed in.
void LocalService::sendOtherLogin(uint64_t uid) {
    std::lock_guard<std::mutex> lk(impl_->m);
    for (auto& [id, c] : impl_->conns)
        if (c.signedIn && c.signedInUid == uid) impl_->send(id, {{"t", "other_login"}, {"info", "signed in elsewhere"}});
}

// Numbers the push, keeps it in the store, queues it as pending and sends it to every link signed
// in as the uid. With none signed in, it waits for the next sign-in. Returns the pid.
uint64_t LocalService::pushToUid(uint64_t uid, std::string text) {
    std::lock_guard<std::mutex> lk(impl_->m);
    uint64_t pid = impl_->nextPid++;
    const int64_t key = impl_->nextPushKey++;
    // Kept before it goes out: a push the app has not acknowledged outlives this run.
    if (impl_->store) impl_->store->keepPush(uid, key, text);
    impl_->pending[uid].push_back({pid, text, key});
    for (auto& [id, c] : impl_->conns)
        if (c.signedIn && c.signedInUid == uid) impl_->sendPush(id, {pid, text, key});
    return pid;
}

void LocalService::restart() {
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // A new run: push ids start again, and what the old run kept in memory only is
        // gone; what it kept in its data folder comes back.
        impl_->epoch = Impl::newEpoch();
        // Pending pushes are numbered again from 1. Without a store they are all lost.
        impl_->nextPid = 1;
        impl_->loadKeptPushes();
        impl_->pushSends.clear();
        impl_->acked.clear();
    }
    // Links are dropped after the lock is released, so clients reconnect into the new run.
    dropConnections();
}

uint64_t LocalService::epoch() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->epoch;
}

void LocalService::setIgnoreAcks(bool ignore) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ignoreAcks = ignore;
}

size_t LocalService::pendingPushCount(uint64_t uid) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    auto it = impl_->pending.find(uid);
    return it == impl_->pending.end() ? 0 : it->second.size();
}

size_t LocalService::pushSendCount(uint64_t pid) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    auto it = impl_->pushSends.find(pid);
    return it == impl_->pushSends.end() ? 0 : it->second;
}

std::vector<uint64_t> LocalService::ackedPushIds() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->acked.list();
}

void LocalService::dropConnections() {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Echo links are dropped too.
    for (auto& [id, c] : impl_->conns) impl_->server->wsDrop(id);
}

void LocalService::setAnswerPings(bool answer) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->answerPings = answer;
}

size_t LocalService::connectionCount() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Echo links are left out of the count.
    return static_cast<size_t>(std::count_if(impl_->conns.begin(), impl_->conns.end(),
                                             [](auto& kv) { return !kv.second.echo; }));
}

size_t LocalService::connectionsAccepted() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Counts /im links ever opened, closed ones included.
    return impl_->accepted;
}

std::vector<LoginRecord> LocalService::logins() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->loginRecords.list();
}

size_t LocalService::logoutCount() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->logouts;
}

std::vector<std::string> LocalService::presenceReports() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->presence.list();
}

bool LocalService::isSignedIn(uint64_t uid) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    for (auto& [id, c] : impl_->conns)
        if (c.signedIn && c.signedInUid == uid) return true;
    return false;
}

}  // namespace svc
