/*
 * Registers the shell's two request handlers on a LocalService. One is a version answer fixed when
 * it is registered; setVersionAnswer registers it again with new values. The other derives a
 * virtual number from the caller and the contact.
 */
#include "service/ShellHandlers.h"

#include <cstdint>
#include <cstdio>

namespace svc {

namespace {

// Reads "connect_uid" as a JSON integer or as a string of 1 to 18 digits; a missing key or any
// other form gives 0, which the caller refuses. Eighteen digits always fit in int64_t, so
// std::stoll cannot throw here.
int64_t contactParam(const Json& params) {
    auto it = params.find("connect_uid");
    if (it == params.end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
        return std::stoll(s);
    }
    return 0;
}

}  // namespace

void setVersionAnswer(LocalService& service, VersionUpdate update, const std::string& version,
                      const std::string& content, const std::string& url) {
    // Empty content or url fall back to fixed texts; the handler captures its own copy of data.
    Json data = {
        {"is_renewal", static_cast<int>(update)},
        {"version", version},
        {"content", content.empty() ? "修复了一些问题，提升了稳定性。" : content},
        {"url", url.empty() ? "https://m.vesparin.com/download" : url},
    };
    service.registerHandler(kGetVersionInterface, [data](const Request&) { return Reply::ok(data); });
}

void registerShellHandlers(LocalService& service) {
    setVersionAnswer(service, VersionUpdate::None);
    service.registerHandler(kCallPhoneInterface, [](const Request& req) -> Reply {
        if (req.uid == 0) return Reply::fail(401, "请先登录");
        const int64_t contact = contactParam(req.params);
        if (contact <= 0) return Reply::fail(400, "参数错误");
        // A stable number per caller and contact, like a pooled middle number would be.
        const uint64_t n = (req.uid * 7919u + static_cast<uint64_t>(contact) * 104729u) % 100000000u;
        char digits[16];
        std::snprintf(digits, sizeof digits, "170%08llu", static_cast<unsigned long long>(n));
        return Reply::ok(Json{{"middleNumber", std::string(digits)}});
    });
}

}  // namespace svc
