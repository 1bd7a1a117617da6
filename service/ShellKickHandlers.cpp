/*
 * Checks a kick-out control body, optionally scripts one interface to fail with a chosen code,
 * then sends the other-device notice and kicks the user with state 2. Every field is checked
 * before anything changes, so any 400 leaves the service as it was.
 */
#include "service/ShellKickHandlers.h"

#include <string>

#include "service/LocalService.h"

namespace svc {

std::pair<int, nlohmann::json> kickOutControl(LocalService& service, const nlohmann::json& body) {
    auto bad = [](const std::string& reason) {
        return std::pair<int, nlohmann::json>{400, {{"ok", false}, {"error", reason}}};
    };
    if (!body.is_object()) return bad("the body is not a JSON object");
    auto uid = body.find("uid");
    // Only an unsigned JSON number passes, so negative, fractional and string uids are refused, as
    // is 0.
    if (uid == body.end() || !uid->is_number_unsigned() || uid->get<uint64_t>() == 0)
        return bad("\"uid\" must be a positive integer");
    if (!service.user(uid->get<uint64_t>())) return bad("no such user");
    std::string interface = "translate.UserPublic.getVersion";
    if (auto it = body.find("interface"); it != body.end()) {
        if (!it->is_string() || it->get<std::string>().empty()) return bad("\"interface\" must be a non-empty text");
        interface = it->get<std::string>();
    }
    // Without "code" nothing is scripted, so an "interface" given alone only gets checked.
    if (auto code = body.find("code"); code != body.end()) {
        if (!code->is_number_integer() || (code->get<int64_t>() != 100010 && code->get<int64_t>() != 110111))
            return bad("\"code\" must be 100010 or 110111");
        service.answerInterface(interface, Reply::fail(code->get<int64_t>(), "您的账号已在其他设备登录"));
    }
    service.sendOtherLogin(uid->get<uint64_t>());
    service.kick(uid->get<uint64_t>(), 2);
    return {200, {{"ok", true}}};
}

}  // namespace svc
