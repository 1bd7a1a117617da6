/*
 * Serves the profile-edit and feedback interfaces and keeps the feedback in memory.
 * registerMineHandlers creates one Kept table per service and files it in a process-wide registry
 * keyed by the service's address. The same table goes to the feedback handler and the GET control
 * route, and feedbacks() later finds it there and copies its list. A profile edit is checked here
 * and passed to the account store as a one-field edit. Photo and picture addresses are accepted
 * only when they name a file this service already holds.
 */
#include "service/MineHandlers.h"

#include <map>
#include <memory>
#include <mutex>

#include "service/AccountHandlers.h"

namespace svc {

namespace {

// The feedback kept for one service; m guards list, which the network thread appends to and
// feedbacks() or the control route copy from other threads.
struct Kept {
    std::mutex m;
    std::vector<Feedback> list;
};

// One table per service, as for the order states.
std::mutex registryMutex;
// A function-local static, so the map exists from its first use; callers take registryMutex around
// every access. A second registration for the same service replaces the entry, and feedbacks()
// then reads only the newer table.
std::map<const LocalService*, std::shared_ptr<Kept>>& registry() {
    static std::map<const LocalService*, std::shared_ptr<Kept>> r;
    return r;
}

// True, with the text in out, only when key is present and is a JSON string; a number such as 1
// for "sex" is refused, not converted.
bool textParam(const Json& params, const char* key, std::string& out) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The stored path ("/files/<name>") of an address of this service's file host, or "" when
// the address is not one of its files.
std::string hostedPath(const LocalService& service, const std::string& url) {
    // The address must start with this prefix at position 0 and have a name after it. Example:
    // "<base>/files/a.png" gives "/files/a.png", while "<base>/files/" alone gives "". A name with
    // a further slash or a query part is refused, and the name must match bytes the service holds.
    const std::string prefix = service.httpBase() + "/files/";
    if (url.rfind(prefix, 0) != 0 || url.size() == prefix.size()) return "";
    const std::string name = url.substr(prefix.size());
    if (name.find('/') != std::string::npos || name.find('?') != std::string::npos) return "";
    if (!service.fileBytes(name)) return "";
    return "/files/" + name;
}

Reply onSetUserInfo(LocalService& service, const Request& r) {
    if (r.uid == 0) return Reply::fail(LocalService::kSignInError, "请先登录");
    int given = 0;
    // Counts which of the three keys are present, whatever their value types. None, or more than
    // one, is refused before any value is read, so {"sex":"1","nickname":"x"} fails.
    for (const char* key : {"profile_photo", "sex", "nickname"}) given += r.params.contains(key) ? 1 : 0;
    if (given != 1) return Reply::fail(kBadUserInfo, "请只修改一项资料");
    std::string value;
    Json edit{{"uid", r.uid}};
    if (r.params.contains("profile_photo")) {
        if (!textParam(r.params, "profile_photo", value)) return Reply::fail(kBadUserInfo, "头像地址无效");
        // The stored value is the path, not the full address the app sent.
        const std::string path = hostedPath(service, value);
        if (path.empty()) return Reply::fail(kBadUserInfo, "头像地址无效");
        edit["profile_photo"] = path;
    } else if (r.params.contains("sex")) {
        if (!textParam(r.params, "sex", value) || (value != "1" && value != "2"))
            return Reply::fail(kBadUserInfo, "性别无效");
        // Stored as the integer 1 or 2, though the request carries text.
        edit["sex"] = value == "1" ? 1 : 2;
    } else {
        if (!textParam(r.params, "nickname", value)) return Reply::fail(kBadUserInfo, "名称无效");
        // Measured in UTF-16 units, so 20 three-byte CJK characters fit (20 units), but 11
        // four-byte characters do not (22 units).
        const size_t units = utf16Units(value);
        if (units == 0) return Reply::fail(kBadUserInfo, "名称不能为空");
        if (units > kMaxNicknameUnits) return Reply::fail(kBadUserInfo, "名称过长");
        edit["nickname"] = value;
    }
    // editUser returns an empty string on success; any error text it returns is replaced by one
    // fixed reason.
    const std::string error = service.accounts().editUser(edit);
    if (!error.empty()) return Reply::fail(kBadUserInfo, "用户不存在");
    return Reply::ok();
}

Reply onAddFeedback(LocalService& service, Kept& kept, const Request& r) {
    if (r.uid == 0) return Reply::fail(LocalService::kSignInError, "请先登录");
    Feedback f;
    f.uid = r.uid;
    // type must be a one-character string from "0" to "4"; "5", "10", "" or a JSON number fail.
    if (!textParam(r.params, "type", f.type) || f.type.size() != 1 || f.type[0] < '0' || f.type[0] > '4')
        return Reply::fail(kBadFeedback, "反馈类型无效");
    if (!textParam(r.params, "note", f.note)) return Reply::fail(kBadFeedback, "请输入您的意见或建议");
    const size_t units = utf16Units(f.note);
    if (units == 0) return Reply::fail(kBadFeedback, "请输入您的意见或建议");
    if (units > kMaxFeedbackNoteUnits) return Reply::fail(kBadFeedback, "内容过长");
    if (r.params.contains("pic")) {
        std::string pic;
        if (!textParam(r.params, "pic", pic) || pic.empty()) return Reply::fail(kBadFeedback, "图片地址无效");
        // Splits pic on commas. Every piece must pass hostedPath, including an empty piece from
        // ",," or a trailing comma, and pictures keep each address as sent, not its path.
        size_t start = 0;
        while (start <= pic.size()) {
            const size_t comma = pic.find(',', start);
            const std::string one = pic.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (hostedPath(service, one).empty()) return Reply::fail(kBadFeedback, "图片地址无效");
            f.pictures.push_back(one);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // The count is checked after every piece has passed, so 11 valid addresses fail here with
        // the count reason.
        if (f.pictures.size() > kMaxFeedbackPictures) return Reply::fail(kBadFeedback, "图片过多");
    }
    // The lock covers only the append; all checks above run without it.
    std::lock_guard<std::mutex> lk(kept.m);
    kept.list.push_back(std::move(f));
    return Reply::ok();
}

}  // namespace

size_t utf16Units(const std::string& utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes (10xxxxxx) add nothing; each ASCII or lead byte adds one, and a lead
        // byte of 0xF0 or above adds two. Example: bytes 61, C3 A9, F0 9F 98 80 give 1 + 1 + 2 =
        // 4.
        if ((c & 0xC0) == 0x80) continue;      // continuation byte
        units += (c >= 0xF0) ? 2 : 1;          // four-byte sequences are surrogate pairs
    }
    return units;
}

void registerMineHandlers(LocalService& service) {
    auto kept = std::make_shared<Kept>();
    {
        std::lock_guard<std::mutex> lk(registryMutex);
        // Registered under registryMutex so feedbacks() on another thread sees either the old or
        // the new table.
        registry()[&service] = kept;
    }
    service.registerHandler(kSetUserInfoInterface, [&service](const Request& r) { return onSetUserInfo(service, r); });
    service.registerHandler(kAddFeedbackInterface,
                            [&service, kept](const Request& r) { return onAddFeedback(service, *kept, r); });
    // Answers GET with every kept feedback as an array, oldest first; any other method gets 405.
    service.registerControl("feedback", [kept](const std::string& method, const Json&) -> std::pair<int, Json> {
        if (method != "GET") return {405, {{"ok", false}, {"error", "GET only"}}};
        Json out = Json::array();
        std::lock_guard<std::mutex> lk(kept->m);
        for (const auto& f : kept->list)
            out.push_back({{"uid", f.uid}, {"type", f.type}, {"note", f.note}, {"pic", f.pictures}});
        return {200, out};
    });
}

// Returns a copy taken under the table's lock, or an empty list for a service never registered.
// The registry lock is released before the table's lock is taken.
std::vector<Feedback> feedbacks(const LocalService& service) {
    std::shared_ptr<Kept> kept;
    {
        std::lock_guard<std::mutex> lk(registryMutex);
        auto it = registry().find(&service);
        if (it == registry().end()) return {};
        kept = it->second;
    }
    std::lock_guard<std::mutex> lk(kept->m);
    return kept->list;
}

}  // namespace svc
