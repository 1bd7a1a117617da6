#include "service/HomeHandlers.h"

#include "service/AccountHandlers.h"

#include <map>
#include <memory>
#include <mutex>

namespace svc {

namespace {

struct OrderStates {
    std::mutex m;
    std::map<uint64_t, int> byUid;
};

// One table per service; a service registers at construction, so an address used again
// by a later service starts from an empty table.
std::mutex registryMutex;
std::map<const LocalService*, std::shared_ptr<OrderStates>>& registry() {
    static std::map<const LocalService*, std::shared_ptr<OrderStates>> r;
    return r;
}

std::optional<int> orderStateParam(const Json& params) {
    auto it = params.find("order_state");
    if (it == params.end()) return std::nullopt;
    if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        if (v == 1 || v == 2) return static_cast<int>(v);
        return std::nullopt;
    }
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s == "1") return 1;
        if (s == "2") return 2;
    }
    return std::nullopt;
}

}  // namespace

void registerHomeHandlers(LocalService& service) {
    auto states = std::make_shared<OrderStates>();
    {
        std::lock_guard<std::mutex> lk(registryMutex);
        registry()[&service] = states;
    }
    service.registerHandler(kSetInterpreterOrderInterface, [states, &service](const Request& req) -> Reply {
        if (req.uid == 0) return Reply::fail(LocalService::kSignInError, "请先登录");
        auto state = orderStateParam(req.params);
        if (!state) return Reply::fail(kBadOrderState, "order_state must be 1 or 2");
        {
            std::lock_guard<std::mutex> lk(states->m);
            states->byUid[req.uid] = *state;
        }
        // The profile that getUserInfo answers carries the state too (users the service
        // has no profile for keep it in the table only).
        service.accounts().editUser(Json{{"uid", req.uid}, {"order_state", *state}});
        return Reply::ok();
    });
}

std::optional<int> storedOrderState(const LocalService& service, uint64_t uid) {
    std::shared_ptr<OrderStates> states;
    {
        std::lock_guard<std::mutex> lk(registryMutex);
        auto it = registry().find(&service);
        if (it == registry().end()) return std::nullopt;
        states = it->second;
    }
    std::lock_guard<std::mutex> lk(states->m);
    auto it = states->byUid.find(uid);
    if (it == states->byUid.end()) return std::nullopt;
    return it->second;
}

}  // namespace svc
