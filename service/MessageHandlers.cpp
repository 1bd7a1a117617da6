/*
 * Serves the message interfaces of the local service, and builds and pushes the envelopes it sends
 * to users. One shared State guards everything with a single mutex: the envelopes kept per user
 * for sync, in version order; each user's own sends; read, arrive and log reports; and the version
 * and message-id counters. With a store, these counters and lists are written through and reloaded
 * in the constructor. Each registered handler first asks the optional override hook, then runs on
 * State. The push methods build an envelope, keep it for sync where they call keepForSync, and
 * pass its JSON text to pushToUid.
 */
#include "service/MessageHandlers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "service/ServiceStore.h"

namespace svc {

namespace {

// Compact text with no indentation. Strings with invalid UTF-8 get replacement characters instead
// of making dump throw.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Loose number reading, as the app sends numbers as text: nullopt for anything that is
// not a whole decimal number.
std::optional<int64_t> readNumber(const Json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    // Unsigned values above INT64_MAX are clamped rather than wrapped.
    if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    // Accepts at most 19 characters of optional '-' and digits, so "12" gives 12 while "1.5", "-"
    // and "" give nullopt.
    if (s.empty() || s.size() > 19) return std::nullopt;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    }
    return std::strtoll(s.c_str(), nullptr, 10);
}

// Gives nullopt for a non-object, a missing key, or a value that readNumber rejects.
std::optional<int64_t> member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    return it == object.end() ? std::nullopt : readNumber(*it);
}

// Gives an empty string when the key is absent or holds a non-string. A numeric "msgid" in onRead
// therefore reads as empty.
std::string textOf(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The same clock the send handler stamps accepted messages with, so that pushed and sent
// messages of one conversation order by time also under a test's virtual clock.
int64_t nowSeconds() { return static_cast<int64_t>(fnd::Clock::now()); }

// History order: by time, then by id (ids grow with time, so equal seconds keep the order
// they were made in). Files written before the shared sequence hold sends with ids far
// above the pushes; the time still orders them right.
void orderHistory(std::vector<Json>& rows) {
    // A missing time or id counts as 0. For example, (time 10, id 7) comes before (10, 9), which
    // comes before (11, 3).
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
        const auto ta = member(a, "time").value_or(0), tb = member(b, "time").value_or(0);
        if (ta != tb) return ta < tb;
        return member(a, "msgid").value_or(0) < member(b, "msgid").value_or(0);
    });
}

// Keeps, of rows in history order, those before the anchor message (0: all). The anchor is
// found by position, so a page continues where the last one ended even where old files
// hold ids out of time order; an id the conversation does not hold falls back to "ids
// below it".
void keepOlderThan(std::vector<Json>& rows, int64_t anchor) {
    // An anchor of 0 or below keeps every row.
    if (anchor <= 0) return;
    auto at = std::find_if(rows.begin(), rows.end(),
                           [&](const Json& e) { return member(e, "msgid") == std::optional<int64_t>(anchor); });
    if (at != rows.end()) {
        // Drops the anchor and everything after it by position: ids [3, 9, 5, 12] with anchor 5
        // leave [3, 9].
        rows.erase(at, rows.end());
        return;
    }
    // Ids [3, 9, 5, 12] with the unknown anchor 6 leave [3, 5].
    std::erase_if(rows, [&](const Json& e) { return member(e, "msgid").value_or(0) >= anchor; });
}

// The "repull" token of a page: where the next page continues.
std::string repullToken(int64_t version) { return "v" + std::to_string(version); }

// "v1042" gives 1042, while "v", "x1" or "v1.5" give nullopt.
std::optional<int64_t> versionOfToken(const std::string& token) {
    if (token.size() < 2 || token[0] != 'v') return std::nullopt;
    return readNumber(Json(token.substr(1)));
}

}  // namespace

// Names under which the store keeps the last version and the last message id handed out.
constexpr const char* kVersionCounter = "message.version";
constexpr const char* kMsgidCounter = "message.msgid";

struct MessageHandlers::State {
    std::mutex m;
    // With a data folder, the kept envelopes and both counters are written through, so a
    // later run neither loses a message nor hands out an id or a version again.
    std::shared_ptr<ServiceStore> store;
    // Used when the store has no counter: the first version handed out is 1001 and the first id is
    // 5001.
    int64_t nextVersion = 1000;
    int64_t nextMsgid = 5000;
    // Most envelopes one sync page returns; setSyncPageSize keeps it at least 1.
    size_t pageSize = 50;
    // One-shot flag; the next sync without a repull token reports clear = 1 and resets it.
    bool clearNext = false;
    std::map<uint64_t, std::vector<Json>> kept;                       // uid -> envelopes, by version
    std::map<uint64_t, std::vector<Json>> sent;                       // uid -> own chat envelopes, in order
    std::map<uint64_t, std::vector<int64_t>> read;                    // uid -> ids read
    // Keeps the highest max_msgid reported per (uid, code, srcid).
    std::map<std::tuple<uint64_t, int64_t, int64_t>, int64_t> arrived;  // (uid, code, srcid) -> max id
    Override hook;
    std::vector<LogReport> logReports;

    int64_t takeVersion() {
        std::lock_guard<std::mutex> lk(m);
        // Stores the value about to be returned, so after a restart the sequence continues above
        // it: 1000 is stored as 1001 and 1001 is returned.
        if (store) store->setCounter(kVersionCounter, nextVersion + 1);
        return ++nextVersion;
    }
    int64_t takeMsgid() {
        // Takes m itself, so code already holding m must call nextIdOfConversationLocked instead,
        // because std::mutex is not recursive.
        std::lock_guard<std::mutex> lk(m);
        return nextIdOfConversationLocked();
    }
    // The next message id of a chat conversation, for pushes and sends alike: ids grow with
    // time in every conversation, which the app's history anchor relies on. One sequence
    // serves all conversations (and notices), so an id still names one message where an
    // interface names no conversation (read receipts, recalls). Under `m`.
    int64_t nextIdOfConversationLocked() {
        if (store) store->setCounter(kMsgidCounter, nextMsgid + 1);
        return ++nextMsgid;
    }
    // An id given from outside (a scripted push) moves the sequence past it. Under `m`.
    void noteIdLocked(const Json& envelope) {
        // Only code-5 envelopes with an id above the current one move the sequence. With nextMsgid
        // at 5003, a pushed id of 6000 makes the next id 6001.
        if (member(envelope, "code") != std::optional<int64_t>(5)) return;
        const int64_t id = member(envelope, "msgid").value_or(0);
        if (id <= nextMsgid) return;
        nextMsgid = id;
        if (store) store->setCounter(kMsgidCounter, nextMsgid);
    }
    std::optional<Reply> overridden(const Request& r) {
        Override h;
        {
            std::lock_guard<std::mutex> lk(m);
            // Copies the hook under the lock and calls the copy with m released, so a hook may
            // itself call methods that lock m.
            h = hook;
        }
        return h ? h(r) : std::nullopt;
    }

    Reply onRead(const Request& r) {
        const std::string list = textOf(r.params, "msgid");
        std::vector<int64_t> ids;
        size_t start = 0;
        // Every comma-separated entry must be a positive integer, or nothing is recorded. "7,8"
        // records both ids, while "", "7," and "7,,8" fail. Repeated ids are appended again.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            auto id = readNumber(Json(list.substr(start, comma - start)));
            if (!id || *id <= 0) return Reply::fail(400, "参数错误");
            ids.push_back(*id);
            start = comma + 1;
        }
        std::lock_guard<std::mutex> lk(m);
        auto& out = read[r.uid];
        out.insert(out.end(), ids.begin(), ids.end());
        return Reply::ok();
    }

    // One arrive report; false when it is malformed.
    bool recordArrive(uint64_t uid, const Json& report) {
        auto code = member(report, "code");
        auto srcid = member(report, "srcid");
        auto maxId = member(report, "max_msgid");
        // Only codes 2 and 5 with a non-negative max_msgid are accepted; a missing srcid also
        // rejects the report.
        if (!code || !srcid || !maxId || (*code != 2 && *code != 5) || *maxId < 0) return false;
        std::lock_guard<std::mutex> lk(m);
        auto& stored = arrived[{uid, *code, *srcid}];
        // Never moves backward: reports of 40 and then 30 leave 40.
        stored = std::max(stored, *maxId);
        return true;
    }

    Reply onArrive(const Request& r) {
        return recordArrive(r.uid, r.params) ? Reply::ok() : Reply::fail(400, "参数错误");
    }

    Reply onArriveBatch(const Request& r) {
        Json msgs = fnd::parseJson(textOf(r.params, "msgs"));
        if (!msgs.is_array()) return Reply::fail(400, "参数错误");
        Json accepted = Json::array();
        for (const auto& report : msgs) {
            // Malformed entries are skipped silently. Accepted ones are echoed back as numbers, so
            // "srcid":"12" returns 12.
            if (!recordArrive(r.uid, report)) continue;
            accepted.push_back({{"srcid", *member(report, "srcid")},
                                {"code", *member(report, "code")},
                                {"max_msgid", *member(report, "max_msgid")}});
        }
        return Reply::ok(accepted);
    }

    Reply onLogReport(const Request& r) {
        LogReport report{r.uid, textOf(r.params, "pull_id"), textOf(r.params, "file_name"),
                         textOf(r.params, "file_url")};
        // Only pull_id and file_url are required; file_name may be empty.
        if (report.pullId.empty() || report.fileUrl.empty()) return Reply::fail(400, "参数错误");
        std::lock_guard<std::mutex> lk(m);
        logReports.push_back(std::move(report));
        return Reply::ok();
    }

    static std::string sentKey(uint64_t uid) { return "history.sent." + std::to_string(uid); }

    // Files one accepted send under conversation `gid`. Under `m`.
    void keepSentLocked(uint64_t uid, uint64_t gid, const Json& content, const std::string& guid, int64_t msgid,
                        int64_t time) {
        // Sends carry no version and live only in `sent`, so onSync never returns them; only
        // onRecord reads them.
        Json envelope = {
            {"code", 5},          {"gid", gid},   {"guid", uid},         {"promsgid", guid},
            {"msgid", msgid},     {"time", time}, {"state", 1},          {"read_state", 0},
            {"read_time", 0},     {"content", dump(content.is_object() ? content : Json::object())},
        };
        // Moves the id sequence past a msgid supplied by keepSent.
        noteIdLocked(envelope);
        auto& list = sent[uid];
        list.push_back(std::move(envelope));
        // The stand-in's history is for a person trying the app: the newest few thousand do.
        constexpr size_t kKeptSends = 5000;
        // Keeps the newest 5000 sends. The whole remaining list is written back to the store on
        // every send.
        if (list.size() > kKeptSends) list.erase(list.begin(), list.begin() + static_cast<long>(list.size() - kKeptSends));
        if (store) store->setSetting(sentKey(uid), dump(Json(list)));
    }

    // Every kept chat message of a user in conversation `gid`; `any`: whether the user
    // has any message there. Under `m`.
    void collect(uint64_t uid, int64_t gid, std::vector<Json>& out, bool& any) const {
        // Takes code-5 envelopes of this gid from kept, then from sent. onRecord sorts the result
        // afterwards.
        auto add = [&](const std::vector<Json>& list) {
            for (const auto& e : list) {
                if (member(e, "code") != std::optional<int64_t>(5) || member(e, "gid") != std::optional<int64_t>(gid))
                    continue;
                any = true;
                out.push_back(e);
            }
        };
        if (auto it = kept.find(uid); it != kept.end()) add(it->second);
        if (auto it = sent.find(uid); it != sent.end()) add(it->second);
    }

    Reply onRecord(const Request& r) {
        if (r.uid == 0) return Reply::fail(401, "请先登录");
        auto gid = member(r.params, "srcid");
        auto anchor = member(r.params, "msgid");
        auto num = member(r.params, "num");
        // num must be 1..100 and the anchor non-negative. A missing code is taken as 5, and any
        // other code fails.
        if (!gid || !anchor || *anchor < 0 || !num || *num < 1 || *num > 100) return Reply::fail(400, "参数错误");
        if (member(r.params, "code").value_or(5) != 5) return Reply::fail(400, "参数错误");

        std::lock_guard<std::mutex> lk(m);
        std::vector<Json> rows;
        bool mine = false;
        collect(r.uid, *gid, rows, mine);
        // A conversation the caller has no message in is refused when any other user has one. A
        // gid with no messages anywhere returns an empty list.
        if (!mine) {
            for (const auto& [other, unused] : kept) {
                (void)unused;
                if (other == r.uid) continue;
                std::vector<Json> theirs;
                bool named = false;
                collect(other, *gid, theirs, named);
                if (named) return Reply::fail(kForeignConversation, "无权查看该会话");
            }
            for (const auto& [other, unused] : sent) {
                (void)unused;
                if (other == r.uid) continue;
                std::vector<Json> theirs;
                bool named = false;
                collect(other, *gid, theirs, named);
                if (named) return Reply::fail(kForeignConversation, "无权查看该会话");
            }
        }
        orderHistory(rows);
        keepOlderThan(rows, *anchor);
        const size_t take = std::min(rows.size(), static_cast<size_t>(*num));
        Json list = Json::array();
        // Returns the newest `take` rows still left, oldest first. With 7 rows left and num 3,
        // rows 4 to 6 are returned.
        for (size_t i = rows.size() - take; i < rows.size(); ++i) {
            Json row = rows[i];
            // History rows do not expose the sync version.
            row.erase("version");
            list.push_back(std::move(row));
        }
        return Reply::ok(std::move(list));
    }

    // Only the requesting user's own message can be recalled: the one they sent, or a kept
    // chat message whose sender is them. The history and the sync then carry the recall.
    Reply onRecall(const Request& r) {
        if (r.uid == 0) return Reply::fail(401, "请先登录");
        auto msgid = member(r.params, "msgid");
        if (!msgid || *msgid <= 0) return Reply::fail(400, "参数错误");
        // Both the id and the sender must match the caller; the same message in another user's
        // lists is never touched.
        auto isOwn = [&](const Json& e) {
            return member(e, "code") == std::optional<int64_t>(5) && member(e, "msgid") == msgid &&
                   member(e, "guid") == std::optional<int64_t>(static_cast<int64_t>(r.uid));
        };
        const std::string recalledContent = dump(Json{{"type", 120}});
        std::lock_guard<std::mutex> lk(m);
        bool found = false;
        if (auto it = sent.find(r.uid); it != sent.end()) {
            for (auto& e : it->second) {
                if (!isOwn(e)) continue;
                e["content"] = recalledContent;
                found = true;
            }
            // Sends have no version, so they are rewritten in place, and the whole list is saved
            // once.
            if (found && store) store->setSetting(sentKey(r.uid), dump(Json(it->second)));
        }
        if (auto it = kept.find(r.uid); it != kept.end()) {
            auto& list = it->second;
            for (size_t i = 0; i < list.size(); ++i) {
                // An already recalled copy is skipped, so repeating a recall gives it no new
                // version.
                if (!isOwn(list[i]) || textOf(list[i], "content") == recalledContent) continue;
                found = true;
                // A new version, so a sync after the last one brings the recall.
                Json recalled = list[i];
                // The store keys envelopes by version, so the old entry is forgotten before the
                // new version is stored. nextVersion is bumped directly here because m is already
                // held and takeVersion would lock it again.
                if (store) store->forgetEnvelope(r.uid, member(recalled, "version").value_or(0));
                if (store) store->setCounter(kVersionCounter, nextVersion + 1);
                recalled["version"] = ++nextVersion;
                recalled["content"] = recalledContent;
                if (store) store->keepEnvelope(r.uid, member(recalled, "version").value_or(0), recalled);
                // The new version is the largest, so moving the copy to the end keeps the list in
                // version order. The --i revisits the element that slid into slot i; the moved
                // copy is later skipped as already recalled.
                list.erase(list.begin() + static_cast<long>(i));
                list.push_back(std::move(recalled));
                --i;
            }
        }
        if (!found) return Reply::fail(kNotOwnMessage, "只能撤回自己发送的消息");
        return Reply::ok();
    }

    Reply onSync(const Request& r) {
        if (r.uid == 0) return Reply::fail(401, "请先登录");
        std::set<int64_t> codes;
        const std::string codeList = textOf(r.params, "code");
        size_t start = 0;
        while (start <= codeList.size()) {
            size_t comma = codeList.find(',', start);
            if (comma == std::string::npos) comma = codeList.size();
            // Entries that are not numbers are skipped. An empty code list matches nothing, so the
            // page comes back empty.
            if (auto c = readNumber(Json(codeList.substr(start, comma - start)))) codes.insert(*c);
            start = comma + 1;
        }
        const std::string repull = textOf(r.params, "repull");
        int64_t after = 0;
        // A repull token takes precedence over max_ver. With neither, the request fails.
        if (!repull.empty()) {
            auto v = versionOfToken(repull);
            if (!v) return Reply::fail(400, "参数错误");
            after = *v;
        } else if (auto v = member(r.params, "max_ver")) {
            after = *v;
        } else {
            return Reply::fail(400, "参数错误");
        }

        std::lock_guard<std::mutex> lk(m);
        Json list = Json::array();
        bool more = false;
        int64_t last = after;
        // operator[] creates an empty entry for a user with nothing kept.
        for (const auto& envelope : kept[r.uid]) {
            const int64_t version = member(envelope, "version").value_or(0);
            if (version <= after || !codes.count(member(envelope, "code").value_or(0))) continue;
            // The page breaks only when a further matching envelope exists. For example, with page
            // size 2 and versions 1001, 1002 and 1003 after 1000, the first call returns two with
            // end 0 and repull "v1002", and the next call returns 1003 with end 1.
            if (list.size() >= pageSize) {
                more = true;
                break;
            }
            list.push_back(envelope);
            last = version;
        }
        int64_t clear = 0;
        // Only a fresh sync, not a continuation page, consumes the clear flag.
        if (repull.empty() && clearNext) {
            clear = 1;
            clearNext = false;
        }
        Json data = {{"list", std::move(list)}, {"clear", clear}, {"end", more ? 0 : 1}, {"repull", more ? repullToken(last) : ""}};
        return Reply::ok(std::move(data));
    }
};

MessageHandlers::MessageHandlers(LocalService& service) : state_(std::make_shared<State>()), service_(service) {
    auto state = state_;
    // With a store, the kept envelopes, both counters and each known user's saved sends are
    // reloaded. Saved lists that are not arrays, and entries that are not objects, are dropped.
    if ((state->store = service.store())) {
        state->kept = state->store->keptEnvelopes();
        state->nextVersion = state->store->counter(kVersionCounter).value_or(state->nextVersion);
        state->nextMsgid = state->store->counter(kMsgidCounter).value_or(state->nextMsgid);
        for (const auto& user : service.users()) {
            auto saved = state->store->setting(State::sentKey(user.uid));
            if (!saved) continue;
            Json list = fnd::parseJson(*saved);
            if (!list.is_array()) continue;
            for (auto& e : list)
                if (e.is_object()) state->sent[user.uid].push_back(std::move(e));
        }
        // Older files gave sends ids from a sequence of their own, far above the pushes':
        // going on above every stored id keeps ids growing with time from here on.
        for (const auto* lists : {&state->kept, &state->sent})
            for (const auto& [uid, list] : *lists)
                for (const auto& e : list) state->noteIdLocked(e);
    }
    // Each closure holds the shared State, so it keeps State alive for as long as the service
    // holds the handler. A reply from the override replaces the handler entirely.
    auto wrap = [state](Reply (State::*handle)(const Request&)) {
        return [state, handle](const Request& r) {
            if (auto reply = state->overridden(r)) return *reply;
            return ((*state).*handle)(r);
        };
    };
    service.registerHandler(kRead, wrap(&State::onRead));
    service.registerHandler(kArrive, wrap(&State::onArrive));
    service.registerHandler(kArriveBatch, wrap(&State::onArriveBatch));
    service.registerHandler(kSync, wrap(&State::onSync));
    service.registerHandler(kLogReport, wrap(&State::onLogReport));
    service.registerHandler(kRecord, wrap(&State::onRecord));
    service.registerHandler(kRecall, wrap(&State::onRecall));
}

SentKeeper MessageHandlers::sentKeeper(uint64_t gid) {
    // A weak pointer lets the keeper outlive this object without keeping State alive. Once State
    // is gone, the keeper returns 0 and files nothing.
    std::weak_ptr<State> weak = state_;
    return [weak, gid](uint64_t uid, uint64_t named, const Json& content, const std::string& guid, int64_t time) {
        auto state = weak.lock();
        if (!state) return int64_t{0};
        std::lock_guard<std::mutex> lk(state->m);
        const int64_t msgid = state->nextIdOfConversationLocked();
        // A non-zero `named` replaces the gid bound when the keeper was made. The id is taken and
        // filed under one hold of m.
        state->keepSentLocked(uid, named ? named : gid, content, guid, msgid, time);
        return msgid;
    };
}

void MessageHandlers::keepSent(uint64_t uid, uint64_t gid, const std::string& guid, int64_t msgid, int64_t time,
                               Json content) {
    std::lock_guard<std::mutex> lk(state_->m);
    // The caller supplies the msgid, and keepSentLocked moves the sequence past it.
    state_->keepSentLocked(uid, gid, content, guid, msgid, time);
}

Json MessageHandlers::logPullEnvelope(const std::string& pullId, int64_t startTime, int64_t endTime) {
    return {{"data", {{"pull_id", pullId}, {"stime", startTime}, {"etime", endTime}}}};
}

std::vector<LogReport> MessageHandlers::logReports() const {
    std::lock_guard<std::mutex> lk(state_->m);
    return state_->logReports;
}

// Zero msgid or time fall back to a fresh id or the current time, and every call takes a new
// version. takeMsgid and takeVersion each lock m briefly.
Json MessageHandlers::chatEnvelope(ChatMessage message) {
    Json content = message.content.is_object() ? message.content : Json::object();
    content["type"] = message.type;
    return {
        {"code", 5},
        {"gid", message.gid},
        {"guid", message.from},
        {"promsgid", message.guid},
        {"msgid", message.msgid ? message.msgid : state_->takeMsgid()},
        {"time", message.time ? message.time : nowSeconds()},
        {"version", state_->takeVersion()},
        {"state", message.viewed ? 1 : 0},
        {"read_state", message.read ? 1 : 0},
        {"read_time", 0},
        {"content", dump(content)},
    };
}

Json MessageHandlers::noticeEnvelope(Notice notice) {
    // Zero takes a fresh id. A notice time of 0 or below falls back to now in the content.
    const int64_t msgid = notice.msgid ? notice.msgid : state_->takeMsgid();
    Json content = {
        {"tpl_id", notice.tplId},
        {"tpl_data", notice.tplData},
        {"title", notice.title},
        {"msg_type", notice.category},
        {"msg_type_name", notice.categoryName},
        {"msg_type_ico", notice.categoryIcon},
        {"time", notice.time > 0 ? notice.time : static_cast<double>(nowSeconds())},
        {"link_data", Json::object()},
    };
    return {
        {"code", 2},
        {"msgid", msgid},
        {"version", state_->takeVersion()},
        {"read_state", notice.read ? 1 : 0},
        {"content", dump(content)},
    };
}

// Always stamped with a fresh version and the current time.
Json MessageHandlers::recallEnvelope(uint64_t gid, uint64_t from, const std::string& guid, int64_t msgid) {
    return {
        {"code", 1},
        {"gid", gid},
        {"guid", from},
        {"promsgid", guid},
        {"msgid", msgid},
        {"time", nowSeconds()},
        {"version", state_->takeVersion()},
        {"content", dump(Json{{"type", 120}})},
    };
}

Json MessageHandlers::callSignalEnvelope(Json content) {
    if (!content.is_object()) content = Json::object();
    content["type"] = 210;
    // Has no version or msgid, and pushCallSignal pushes it without keeping it, so no sync returns
    // it.
    return {{"code", 1}, {"content", dump(content)}};
}

Json MessageHandlers::refreshEnvelope(int64_t page) {
    return {{"code", 1}, {"content", dump(Json{{"type", 1}, {"command", {{"page", page}}}})}};
}

uint64_t MessageHandlers::pushChat(uint64_t uid, ChatMessage message) {
    Json envelope = chatEnvelope(std::move(message));
    // Kept before the push, so a sync started right after the push already finds it.
    keepForSync(uid, envelope);
    return service_.pushToUid(uid, dump(envelope));
}

uint64_t MessageHandlers::pushNotice(uint64_t uid, Notice notice) {
    Json envelope = noticeEnvelope(std::move(notice));
    keepForSync(uid, envelope);
    return service_.pushToUid(uid, dump(envelope));
}

uint64_t MessageHandlers::pushRecall(uint64_t uid, uint64_t gid, uint64_t from, const std::string& guid,
                                     int64_t msgid) {
    // Takes the version first; the recalled kept copy reuses it, so the pushed recall and the kept
    // copy carry the same version.
    Json envelope = recallEnvelope(gid, from, guid, msgid);
    {
        // The kept message becomes a recall with a new version, so a later sync brings it.
        std::lock_guard<std::mutex> lk(state_->m);
        auto& kept = state_->kept[uid];
        // Matches the first kept code-5 envelope with this guid. The code-1 recall envelope itself
        // is not kept.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const Json& e) {
            return member(e, "code") == std::optional<int64_t>(5) && textOf(e, "promsgid") == guid;
        });
        if (it != kept.end()) {
            Json recalled = *it;
            kept.erase(it);
            if (state_->store) state_->store->forgetEnvelope(uid, member(recalled, "version").value_or(0));
            recalled["content"] = dump(Json{{"type", 120}});
            recalled["version"] = envelope["version"];
            if (state_->store) state_->store->keepEnvelope(uid, member(recalled, "version").value_or(0), recalled);
            kept.push_back(std::move(recalled));
        }
    }
    return service_.pushToUid(uid, dump(envelope));
}

uint64_t MessageHandlers::pushCallSignal(uint64_t uid, Json content) {
    return service_.pushToUid(uid, dump(callSignalEnvelope(std::move(content))));
}

uint64_t MessageHandlers::pushRefresh(uint64_t uid, int64_t page) {
    return service_.pushToUid(uid, dump(refreshEnvelope(page)));
}

uint64_t MessageHandlers::pushText(uint64_t uid, const std::string& text) { return service_.pushToUid(uid, text); }

void MessageHandlers::keepForSync(uint64_t uid, Json envelope) {
    if (!envelope.is_object()) return;
    // takeVersion locks m, so the version is assigned before the lock here. A version supplied by
    // the caller is kept as it is.
    if (!member(envelope, "version")) envelope["version"] = state_->takeVersion();
    std::lock_guard<std::mutex> lk(state_->m);
    state_->noteIdLocked(envelope);
    if (state_->store) state_->store->keepEnvelope(uid, member(envelope, "version").value_or(0), envelope);
    auto& kept = state_->kept[uid];
    kept.push_back(std::move(envelope));
    // Sorting keeps onSync's scan in version order even for lower versions supplied from outside.
    // The sort is stable, so equal versions keep their arrival order.
    std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
        return member(a, "version").value_or(0) < member(b, "version").value_or(0);
    });
}

size_t MessageHandlers::keptCount(uint64_t uid) const {
    std::lock_guard<std::mutex> lk(state_->m);
    auto it = state_->kept.find(uid);
    return it == state_->kept.end() ? 0 : it->second.size();
}

bool MessageHandlers::keepsGuid(uint64_t uid, const std::string& guid) const {
    std::lock_guard<std::mutex> lk(state_->m);
    auto it = state_->kept.find(uid);
    if (it == state_->kept.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Json& e) { return textOf(e, "promsgid") == guid; });
}

void MessageHandlers::setSyncPageSize(size_t size) {
    std::lock_guard<std::mutex> lk(state_->m);
    // A size of 0 becomes 1.
    state_->pageSize = std::max<size_t>(size, 1);
}

void MessageHandlers::clearOnNextSync() {
    std::lock_guard<std::mutex> lk(state_->m);
    state_->clearNext = true;
}

std::vector<int64_t> MessageHandlers::readIds(uint64_t uid) const {
    std::lock_guard<std::mutex> lk(state_->m);
    auto it = state_->read.find(uid);
    // Returns a copy, so callers hold no reference into the guarded map.
    return it == state_->read.end() ? std::vector<int64_t>() : it->second;
}

std::optional<int64_t> MessageHandlers::arrivedUpTo(uint64_t uid, int64_t code, int64_t srcid) const {
    std::lock_guard<std::mutex> lk(state_->m);
    auto it = state_->arrived.find({uid, code, srcid});
    return it == state_->arrived.end() ? std::nullopt : std::optional<int64_t>(it->second);
}

void MessageHandlers::setOverride(Override hook) {
    std::lock_guard<std::mutex> lk(state_->m);
    state_->hook = std::move(hook);
}

}  // namespace svc
