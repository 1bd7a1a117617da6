#pragma once
// The message side of the stand-in service: it keeps each user's chat messages and notices
// (with the versions the offline sync pages through), pushes chat messages, notices,
// recalls, call signals and refresh commands in the envelopes the app parses, and answers
// the receipt and sync interfaces:
//
//   "msg.member.msg.read"        {"msgid":"1201,1202"}                      -> {}
//   "msg.member.msg.arrive"      {"code","srcid","max_msgid"}               -> {}
//   "msg.member.msg.arriveBatch" {"msgs":"[{max_msgid,code,srcid},...]"}     -> the accepted reports
//   "msg.member.msg.sync"        {"max_ver","code":"2,5","repull"?}          -> {"list","clear","end","repull"}
//   "translate.Interpreter.Log.report" {"pull_id","file_name","file_url"}   -> {} (an uploaded log file)
//   "msg.member.msg.record"      {"srcid","code":"5","msgid","num"}          -> [chat envelopes]
//   "msg.member.msg.recall"      {"msgid"}                                   -> {} (own messages only)
//
// The history ("msg.member.msg.record") answers from the chat messages kept for the user:
// those pushed to them and those they sent (see sentKeeper). It gives at most "num" (1 to
// 100) messages of conversation "srcid" older than "msgid" (0: the newest), oldest first,
// each a chat envelope ("content" as JSON text). Both directions share one sequence of
// ids that grows with time, and the history is in time order, so paging back from the
// oldest shown id returns every message once. A conversation that only other users'
// messages name is refused (403).
//
// Thread-safe: the handlers run on the service's network thread, the rest on any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "service/LocalService.h"
#include "service/SendHandlers.h"

namespace svc {

// One chat message as the service sends it. Zero ids and times are filled in by the
// service (next message id, now).
struct ChatMessage {
    uint64_t gid = 0;                 // conversation
    uint64_t from = 0;                // sender uid
    std::string guid;                 // client message id
    int64_t msgid = 0;                // server message id
    int64_t time = 0;                 // Unix seconds
    int64_t type = 0;                 // message type (0 text, 3 image, 5 voice, ...)
    Json content = Json::object();    // further content fields: "content", "url", "duration", ...
    bool viewed = false;              // "state": already seen on another device
    bool read = false;                // "read_state"
};

// One template notice.
struct Notice {
    int64_t msgid = 0;                // notice id (0: next id)
    int64_t category = 1;             // "msg_type"
    std::string title;
    std::string tplId = "1";
    Json tplData = Json::object();
    std::string categoryName;         // "msg_type_name"
    std::string categoryIcon;         // "msg_type_ico"
    double time = 0;                  // Unix seconds (0: now)
    bool read = false;
};

// One uploaded log file the app reported for a log pull.
struct LogReport {
    uint64_t uid = 0;
    std::string pullId, fileName, fileUrl;
};

class MessageHandlers {
public:
    // Registers the interfaces on the service.
    explicit MessageHandlers(LocalService& service);

    // ---- Envelopes (JSON objects, "content" as JSON text). Each takes the next version.
    Json chatEnvelope(ChatMessage message);
    Json noticeEnvelope(Notice notice);
    // Code 1, type 120: the message `guid` of conversation `gid`, sent by `from`, recalled.
    Json recallEnvelope(uint64_t gid, uint64_t from, const std::string& guid, int64_t msgid);
    // Code 1, type 210; `content` holds "handletype", "record_id", ... ("type" is set here).
    Json callSignalEnvelope(Json content);
    // Code 1, type 1 with "command": {"page": page}.
    Json refreshEnvelope(int64_t page);

    // ---- Pushes: kept for the offline sync (chat messages and notices; a recall turns the
    // kept message into a recall) and pushed to the uid. Return the push id.
    uint64_t pushChat(uint64_t uid, ChatMessage message);
    uint64_t pushNotice(uint64_t uid, Notice notice);
    uint64_t pushRecall(uint64_t uid, uint64_t gid, uint64_t from, const std::string& guid, int64_t msgid);
    uint64_t pushCallSignal(uint64_t uid, Json content);
    uint64_t pushRefresh(uint64_t uid, int64_t page);
    // Any text, as it is.
    uint64_t pushText(uint64_t uid, const std::string& text);

    // ---- The offline store the sync pages through.
    // Keeps a chat or notice envelope for the uid without pushing it.
    void keepForSync(uint64_t uid, Json envelope);
    size_t keptCount(uint64_t uid) const;
    // Whether a chat message with this client id is kept for the uid.
    bool keepsGuid(uint64_t uid, const std::string& guid) const;
    void setSyncPageSize(size_t size);           // default 50
    // The next first page (no "repull") answers "clear": 1.
    void clearOnNextSync();

    // ---- The history of what the user sent: a keeper for registerSendHandlers that files
    // every accepted message under the conversation the send names, else under `gid`, and
    // gives it the next id of the shared sequence. Kept with the service's data folder.
    SentKeeper sentKeeper(uint64_t gid);
    void keepSent(uint64_t uid, uint64_t gid, const std::string& guid, int64_t msgid, int64_t time, Json content);

    // ---- What the app reported.
    // Message ids reported read, in order.
    std::vector<int64_t> readIds(uint64_t uid) const;
    // The highest id reported arrived for (code, srcid); nullopt when none.
    std::optional<int64_t> arrivedUpTo(uint64_t uid, int64_t code, int64_t srcid) const;

    // A log pull as the service sends it: {"data":{"pull_id","stime","etime"}}.
    static Json logPullEnvelope(const std::string& pullId, int64_t startTime, int64_t endTime);
    std::vector<LogReport> logReports() const;

    // A test hook that may answer a request in place of the handler (nullopt: handle it).
    using Override = std::function<std::optional<Reply>(const Request&)>;
    void setOverride(Override hook);

    static constexpr const char* kRead = "msg.member.msg.read";
    static constexpr const char* kArrive = "msg.member.msg.arrive";
    static constexpr const char* kArriveBatch = "msg.member.msg.arriveBatch";
    static constexpr const char* kSync = "msg.member.msg.sync";
    static constexpr const char* kLogReport = "translate.Interpreter.Log.report";
    static constexpr const char* kRecord = "msg.member.msg.record";
    static constexpr const char* kRecall = "msg.member.msg.recall";
    static constexpr int64_t kForeignConversation = 403;
    // A recall of a message the user did not send (or that does not exist).
    static constexpr int64_t kNotOwnMessage = 404;

private:
    struct State;
    std::shared_ptr<State> state_;
    LocalService& service_;
};

}  // namespace svc
