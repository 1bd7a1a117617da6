#pragma once
// The local stand-in service: the peer of the IM client library (WebSocket link at /im,
// frames as listed in imlink/Link.h) and the file host (HTTP uploads, downloads with Range).
// Listens on 127.0.0.1 only.
//
// File host: GET/HEAD /files/<name> (single "bytes=" ranges -> 206, unsatisfiable -> 416;
// an "If-Range" that does not match the file's ETag -> 200 with the whole file);
// POST /upload?name=<name> with the raw bytes as body (or PUT/POST /files/<name>) answers
// {"code":0,"msg":"success","data":{"url","name","size"}}; too large -> 413; without a
// user's current session as the cookie "session_id" -> 401, the body unread. The service
// names the stored file (SHA-256 of the bytes + the given name's extension): an upload
// never replaces another file.
//
// Link requests: a link proves its uid by signing in with the uid's session (or by
// presenting that session as its cookie). Until then it reaches only the sign-in
// interfaces; a link whose settings claim another uid than it proved gets the sign-in
// error (code kSignInError, "请先登录") for every request.
//
// Everything here is thread-safe; the service runs its own network thread. Handlers run
// on that thread and may call any LocalService method (none waits for the network thread).
//
// HTTP control API (for scripts and other processes; JSON bodies, loopback only; a body
// that is not an object or has a field of the wrong type -> 400 {"ok":false,"error"}).
// It is the tester's alone: every call presents "Authorization: Bearer <controlToken()>"
// (else 401), names Host "127.0.0.1:<port>" and carries no Origin (else 403), so a web
// page in a browser on this machine can neither drive it nor read it.
//   POST /control/push        {"uid":N,"data":"<text>"}            -> {"pid":P}
//   POST /control/answer      {"interface":"a.b","code":C,"msg":"","data":...}
//   POST /control/raw         {"interface":"a.b","text":"<reply text>"}
//   POST /control/delay       {"interface":"a.b","seconds":S}
//   POST /control/withhold    {"interface":"a.b","on":true}
//   POST /control/clear       {}                                    (drops every script)
//   POST /control/drop        {}                                    (cuts every link)
//   POST /control/restart     {}                                    (a new run, see restart())
//   POST /control/refuse      {"state":2|6|0}                       (0 = accept again)
//   POST /control/kick        {"uid":N,"state":2}
//   POST /control/logout-fails {"on":true}
//   POST /control/upload-fails {"nth":N}                            (only the Nth upload from now fails; 0 = none)
//   GET  /control/requests    -> [{"uid","interface","params","data","userAgent","cookie"}]
//   GET  /control/logins      -> [{"uid","accepted","state","userAgent"}]
//   GET  /control/users       -> [{"uid","mobile","nickname"}]
//   GET  /control/sms-codes   -> [{"phone","code","expires"}]  (see AccountHandlers.h)
//   POST /control/user        {"uid":N, profile fields..., "sellerInfo":{...}|null}
//   POST /control/rtc-netstat {"uid":N,"state":0-3}  (network state to the uid's call clients)
//   POST /control/rtc-room    {"room":N,"uids":[...]} (opens a call room on the relay)
//   GET  /control/rtc         -> {"address":"127.0.0.1:<port>"}
//
// Records (HTTP requests, link requests, logins, ...) keep the latest kMaxRecords each,
// at most kMaxRecordBytes of them: the oldest go first.
//
// With a data folder (Options::dataDir) users and their sessions, profiles, hosted files,
// the messages kept for the sync and the pushes not yet acknowledged live in its SQLite
// store (ServiceStore.h) and survive the process: a service started again on the same
// folder knows the sessions it handed out (the fixture users are made only when the folder
// is new), and an ephemeral port is first tried where the last run listened, so file
// addresses handed out before stay good. Without one everything is kept in memory and
// gone with the process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/HttpWsServer.h"

namespace svc {

using Json = nlohmann::json;
class AccountHandlers;
class RtcRelay;
class ServiceStore;

struct HttpRecord {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
    size_t bodySize = 0;
};

// One request received over the link.
struct RequestRecord {
    uint64_t connection = 0;  // which link it came over
    uint64_t uid = 0;         // uid of the link's config (0 before sign-in)
    std::string interface;    // dotted interface name, as sent
    std::string data;         // the JSON text, as sent
    Json params;              // parsed data (null when it is not JSON)
    std::string userAgent, cookie, project, env;
};

// One login attempt of a link.
struct LoginRecord {
    uint64_t connection = 0;
    uint64_t uid = 0;          // "uid" of the login record
    Json record;               // the login record as parsed
    std::string userAgent, cookie;
    bool accepted = false;
    uint32_t state = 0;        // state sent back (0 accepted)
};

struct User {
    uint64_t uid = 0;
    std::string session;       // the session id the link must present as "token"
    std::string mobile, nickname, avatar;
};

// What a request handler sees and answers.
struct Request {
    uint64_t connection = 0;
    std::string address;       // the link's peer IP address
    uint64_t uid = 0;
    std::string interface;
    Json params;               // object (empty object when the data was "" or not JSON)
    std::string data;
    std::string userAgent, cookie;
};

struct Reply {
    Json code = 0;             // number or text, as the service would send it
    std::string msg;
    Json data = nullptr;
    static Reply ok(Json data = Json::object(), std::string msg = "success") {
        return Reply{0, std::move(msg), std::move(data)};
    }
    static Reply fail(int64_t code, std::string msg) { return Reply{code, std::move(msg), nullptr}; }
};

class LocalService {
public:
    static constexpr int64_t kSignInError = 401;
    static constexpr size_t kMaxRecords = 20000;
    static constexpr size_t kMaxRecordBytes = 16u << 20;
    struct Options {
        uint16_t port = 0;           // 0 = ephemeral
        bool seedUsers = true;       // the small fixture of users
        std::string controlToken;    // empty: a random one, made at construction
        HttpWsServer::Limits limits; // connection cap, time-outs
        // A link that has not proven a uid (signed in, or presented its session as its
        // cookie) this long after it opened or lost its proof is closed; the client library
        // opens a new one when it next has something to send.
        double signInTimeoutSeconds = 10;
        std::string dataDir;         // empty: nothing outlives the process
    };
    using Handler = std::function<Reply(const Request&)>;

    LocalService();
    explicit LocalService(Options options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // False when the port cannot be bound or the data folder cannot be used (dataError()).
    bool start();
    void stop();
    // Why the data folder could not be used ("" when it could, or when there is none).
    const std::string& dataError() const;
    // The store of the data folder; nullptr without one.
    std::shared_ptr<ServiceStore> store() const;
    uint16_t port() const;
    std::string httpBase() const;   // "http://127.0.0.1:<port>"
    std::string imUrl() const;      // "ws://127.0.0.1:<port>/im"
    std::string echoUrl() const;    // "ws://127.0.0.1:<port>/echo" (raw echo, benchmarks)
    // The secret the control API asks for (never logged by the service).
    const std::string& controlToken() const;
    size_t openConnections() const;  // HTTP and WebSocket connections open now

    // ---- file host ----
    // Stores a file and returns its download URL (<httpBase>/files/<name>): call it once
    // started, as the address holds the bound port.
    std::string putFile(const std::string& name, std::string bytes);
    // Stores a file and returns its path ("/files/<name>"), for what is kept before the
    // port is known or across runs; fileUrl() makes it an address when handed out.
    std::string hostFile(const std::string& name, std::string bytes);
    // "/files/x" -> "<httpBase>/files/x"; any other text is returned as it is.
    std::string fileUrl(const std::string& text) const;
    // By URL, path ("/files/x") or bare name.
    std::optional<std::string> fileBytes(const std::string& urlOrName) const;
    void setThrottleBytesPerSecond(size_t bps);    // 0 = unthrottled; applies to downloads
    // File downloads answered from now on send `bytes` bytes of their body (of what each
    // answer sends, a range's too), then wait until releaseHeldDownloads(), which lets every
    // one of them go on and ends the hold: for tests that look at a transfer part-way,
    // whatever the load. A held answer does not delay stop().
    void holdDownloadsAfter(size_t bytes);
    void releaseHeldDownloads();
    size_t heldDownloads() const;  // answers waiting at a hold now
    void setIgnoreRange(bool ignore);              // answer 200 with the whole file
    void setStatusForPath(const std::string& path, int status);     // 0 clears
    void setDelayForPath(const std::string& path, double seconds);  // 0 clears
    // Requests for `path` get no answer until releasePath(path), which answers those
    // waiting (for tests that look at what shows while a download runs, whatever the load).
    void holdPath(const std::string& path);
    void releasePath(const std::string& path);
    size_t heldRequests(const std::string& path) const;  // waiting now
    void setMaxUploadBytes(size_t bytes);          // larger uploads get 413
    // Counting from now, only upload number `nth` (1 = the next) answers 500; 0 clears.
    void failUploadNumber(size_t nth);
    std::vector<HttpRecord> httpRequests() const;
    void clearHttpRequests();

    // ---- users ----
    void addUser(User user);
    std::vector<User> users() const;
    std::optional<User> user(uint64_t uid) const;

    // ---- HTTP routes of handler classes ----
    // GET (and HEAD) of `path` answered by `handler` on the network thread (a later
    // registration replaces an earlier one). Paths under /control/ and /files/ stay the
    // service's own.
    struct HttpAnswer {
        int status = 200;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    using HttpRoute = std::function<HttpAnswer(const HttpRequestView& request)>;
    void registerHttpRoute(const std::string& path, HttpRoute route);

    // ---- requests ----
    // Answers `interface` (a later registration replaces an earlier one).
    void registerHandler(const std::string& interface, Handler handler);
    // Scripts that override handlers, per interface, until clearScripts().
    void answerInterface(const std::string& interface, Reply reply);
    void answerInterfaceRaw(const std::string& interface, std::string text);
    void delayInterface(const std::string& interface, double seconds);
    void withholdInterface(const std::string& interface, bool withhold);  // never reply
    void clearScripts();
    // Interfaces without handler or script: code 404 "unknown interface".

    // Control routes of the service's parts: /control/<what> answers (status, body).
    using ControlHandler = std::function<std::pair<int, Json>(const std::string& method, const Json& body)>;
    void registerControl(const std::string& what, ControlHandler handler);
    // The sign-in side: codes, sign-in, profiles.
    AccountHandlers& accounts();
    // The calls' media relay, listening on a loopback port of its own while the service
    // runs (RtcRelay.h); its address() is what call configurations name as their service.
    RtcRelay& rtcRelay();

    std::vector<RequestRecord> requests() const;
    size_t requestCount(const std::string& interface = "") const;
    std::vector<uint64_t> cancelledWireIds() const;

    // ---- link: logins, pushes, connections ----
    // Every login is refused with `state` (2 other login, 6 version too low); 0 accepts.
    void refuseLogins(uint32_t state);
    // Logouts answer 7 (refused) while on.
    void setLogoutFails(bool fails);
    // Sends `state` (2 by default) to the uid's links and signs them out.
    void kick(uint64_t uid, uint32_t state = 2);
    // Tells the uid's links that the account signed in elsewhere (no state change).
    void sendOtherLogin(uint64_t uid);
    // Queues a push for the uid; sent now when signed in, else at its next sign-in.
    // Unacknowledged pushes are sent again at every sign-in; with a data folder they are
    // kept there until acknowledged, and a later run offers them again (under its own
    // push ids). Returns the push id.
    uint64_t pushToUid(uint64_t uid, std::string text);
    // As if the service process restarted: a new epoch, push ids from 1 again, pending
    // pushes forgotten unless the data folder keeps them, every link cut. Users, files
    // and handlers stay.
    void restart();
    // The run's id, sent with every accepted sign-in.
    uint64_t epoch() const;
    // Ignores acknowledgements while on (a lost ack), so pushes stay pending.
    void setIgnoreAcks(bool ignore);
    size_t pendingPushCount(uint64_t uid) const;
    // How many times the push went out (first send and repeats).
    size_t pushSendCount(uint64_t pid) const;
    std::vector<uint64_t> ackedPushIds() const;
    // Cuts every link at once (no close handshake), as a failing network would.
    void dropConnections();
    // Stops answering pings (a half-dead link).
    void setAnswerPings(bool answer);
    size_t connectionCount() const;      // links open now
    size_t connectionsAccepted() const;  // links ever accepted
    std::vector<LoginRecord> logins() const;
    size_t logoutCount() const;
    // "background"/"foreground" reports of the links, in order.
    std::vector<std::string> presenceReports() const;
    bool isSignedIn(uint64_t uid) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace svc
