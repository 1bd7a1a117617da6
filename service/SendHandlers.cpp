/*
 * Registers two handlers on a LocalService that share one SendState. The send handler checks the
 * sign-in, the client id and the content. Then, under the state's mutex, it looks up (sender uid,
 * client id) first in memory and then in the store. Only when both miss does it draw new ids, call
 * the keeper and record the answer in memory and the store, so a repeat gets the first answer. The
 * send-state handler reads the same two places under the same mutex. With a store, the id counters
 * resume from its saved values.
 */
#include "service/SendHandlers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "foundation/Json.h"
#include "foundation/Clock.h"
#include "service/ServiceStore.h"

namespace svc {

namespace {

constexpr const char* kSendInterface = "customer.visitor.msg.send";
constexpr const char* kMsgidCounter = "send.msgid";
constexpr const char* kRecordidCounter = "send.recordid";

struct Accepted {
    int64_t msgid = 0;
    int64_t recordid = 0;
    int64_t time = 0;
};

// Shared by both handlers and guarded by mutex; the next-id fields start at these values unless
// the store holds saved counters.
struct SendState {
    std::mutex mutex;
    int64_t nextMsgid = 880001;
    int64_t nextRecordid = 52001;
    // (sender uid, client message id) -> the answer given the first time.
    std::map<std::pair<uint64_t, std::string>, Accepted> accepted;
};

// Empty when the key is absent or not a string, which the send handler treats as missing.
std::string textParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// The conversation a send names ("srcid", decimal text or number); 0 when none or malformed.
uint64_t conversationOfSend(const Json& params) {
    auto it = params.find("srcid");
    if (it == params.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    // A negative or zero integer counts as no conversation.
    if (it->is_number_integer()) return it->get<int64_t>() > 0 ? static_cast<uint64_t>(it->get<int64_t>()) : 0;
    if (!it->is_string()) return 0;
    const std::string& s = it->get_ref<const std::string&>();
    // At most 19 digits always fits in uint64_t, so stoull cannot throw out_of_range; any 20-digit
    // id gives 0.
    if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(s);
}

// True only for text that parses as a JSON object with a non-empty string "type"; for example
// {"type":""} fails.
bool isMessageContent(const std::string& text) {
    Json content = fnd::parseJson(text);
    if (content.is_discarded() || !content.is_object()) return false;
    auto type = content.find("type");
    return type != content.end() && type->is_string() && !type->get<std::string>().empty();
}

}  // namespace

void registerSendHandlers(LocalService& service, SentKeeper keeper) {
    auto state = std::make_shared<SendState>();
    // A later run on the same data folder goes on from the ids the last one handed out.
    auto store = service.store();
    if (store) {
        state->nextMsgid = store->counter(kMsgidCounter).value_or(state->nextMsgid);
        state->nextRecordid = store->counter(kRecordidCounter).value_or(state->nextRecordid);
    }
    service.registerHandler(kSendInterface, [state, store, keeper](const Request& req) -> Reply {
        if (req.uid == 0) return Reply::fail(401, "请先登录");
        const std::string proMsgId = textParam(req.params, "pro_msg_id");
        const std::string content = textParam(req.params, "content");
        if (proMsgId.empty() || !isMessageContent(content)) return Reply::fail(400, "参数错误");

        Accepted a;
        {
            // The keeper runs under the lock: a repeat of the client id arriving meanwhile
            // must find the id the first one was given.
            std::lock_guard<std::mutex> lock(state->mutex);
            auto key = std::make_pair(req.uid, proMsgId);
            auto it = state->accepted.find(key);
            // An earlier run of the service may have accepted it: its answer is in the store.
            if (it == state->accepted.end() && store) {
                if (auto kept = store->acceptedSend(req.uid, proMsgId))
                    it = state->accepted.emplace(key, Accepted{kept->msgid, kept->recordid, kept->time}).first;
            }
            if (it == state->accepted.end()) {
                // The record id is always drawn from the handler's counter; the message id comes
                // from the keeper, and only a 0 answer (or no keeper) falls back to nextMsgid.
                a.recordid = state->nextRecordid++;
                a.time = static_cast<int64_t>(fnd::Clock::now());
                if (keeper)
                    a.msgid = keeper(req.uid, conversationOfSend(req.params), fnd::parseJson(content), proMsgId, a.time);
                if (a.msgid == 0) a.msgid = state->nextMsgid++;
                it = state->accepted.emplace(key, a).first;
                // Both counters are saved on every accept, so a later run resumes after the last
                // ids handed out.
                if (store) {
                    store->setCounter(kMsgidCounter, state->nextMsgid);
                    store->setCounter(kRecordidCounter, state->nextRecordid);
                    store->keepAcceptedSend(req.uid, proMsgId, {a.msgid, a.recordid, a.time});
                }
            }
            a = it->second;
        }
        return Reply::ok({{"msgid", a.msgid}, {"recordid", a.recordid}, {"time", a.time}, {"promsgid", proMsgId}});
    });
    service.registerHandler(kSendStateInterface, [state, store](const Request& req) -> Reply {
        if (req.uid == 0) return Reply::fail(401, "请先登录");
        auto ids = req.params.find("pro_msg_ids");
        // The 200-id cap bounds the work done while the mutex is held for the whole loop.
        if (ids == req.params.end() || !ids->is_array() || ids->size() > kMaxSendStateIds) return Reply::fail(400, "参数错误");
        Json sent = Json::array();
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto& id : *ids) {
            // Non-string or empty entries are skipped, not refused.
            if (!id.is_string() || id.get<std::string>().empty()) continue;
            const std::string proMsgId = id.get<std::string>();
            std::optional<Accepted> found;
            if (auto it = state->accepted.find({req.uid, proMsgId}); it != state->accepted.end()) found = it->second;
            else if (store)
                if (auto kept = store->acceptedSend(req.uid, proMsgId)) found = Accepted{kept->msgid, kept->recordid, kept->time};
            if (found)
                sent.push_back({{"promsgid", proMsgId}, {"msgid", found->msgid}, {"recordid", found->recordid},
                                {"time", found->time}});
        }
        return Reply::ok({{"sent", std::move(sent)}});
    });
}

}  // namespace svc
