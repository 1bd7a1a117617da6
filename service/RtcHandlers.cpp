/*
 * Registers three control routes that drive the call media relay the service owns. One pushes a
 * network-state frame to a uid's relay connections, one opens or reopens a room and returns its
 * secret-bearing address, and one reports the relay's plain address. Each route checks the method
 * and the body's shape before it touches the relay, answering 405 or 400 otherwise.
 */
#include "service/RtcHandlers.h"

#include "service/RtcRelay.h"

namespace svc {

namespace {

std::pair<int, Json> bad(const std::string& reason) { return {400, {{"ok", false}, {"error", reason}}}; }

// True only for a JSON integer within lo..hi inclusive; a float such as 1.0, a string "1" or a
// missing key fails.
bool isInt(const Json& body, const char* key, int64_t lo, int64_t hi) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return false;
    const int64_t v = it->get<int64_t>();
    return v >= lo && v <= hi;
}

}  // namespace

void registerRtcHandlers(LocalService& service) {
    LocalService* s = &service;
    service.registerControl("rtc-netstat", [s](const std::string& method, const Json& body) -> std::pair<int, Json> {
        if (method != "POST") return {405, {{"ok", false}, {"error", "POST only"}}};
        if (!body.is_object() || !isInt(body, "uid", 1, INT64_MAX)) return bad("\"uid\" must be a positive integer");
        if (!isInt(body, "state", 0, 3)) return bad("\"state\" must be 0, 1, 2 or 3");
        // The range checks above make both narrowing reads exact. delivered counts the frames
        // handed to the relay thread, not frames the clients received.
        size_t n = s->rtcRelay().sendNetStat(body["uid"].get<uint64_t>(), body["state"].get<int32_t>());
        return {200, {{"ok", true}, {"delivered", n}}};
    });
    service.registerControl("rtc-room", [s](const std::string& method, const Json& body) -> std::pair<int, Json> {
        if (method != "POST") return {405, {{"ok", false}, {"error", "POST only"}}};
        // The id must fit in 32 bits and not be 0, which the relay uses for a connection that has
        // not joined.
        if (!body.is_object() || !isInt(body, "room", INT32_MIN, INT32_MAX) || body["room"].get<int64_t>() == 0)
            return bad("\"room\" must be a non-zero 32-bit integer");
        std::vector<uint64_t> uids;
        if (auto it = body.find("uids"); it != body.end()) {
            if (!it->is_array()) return bad("\"uids\" must be an array of positive integers");
            for (const auto& u : *it) {
                // Only unsigned JSON integers pass, so -1 and 0 are both refused. Leaving out
                // "uids" gives an empty list, which lets any uid join.
                if (!u.is_number_unsigned() || u.get<uint64_t>() == 0) return bad("\"uids\" must be an array of positive integers");
                uids.push_back(u.get<uint64_t>());
            }
        }
        const std::string secret = s->rtcRelay().openRoom(body["room"].get<int32_t>(), std::move(uids));
        // An empty secret means the secret source gave none, reported as 503 with no room opened.
        if (secret.empty()) return {503, {{"ok", false}, {"error", "no secret could be drawn"}}};
        return {200, {{"ok", true}, {"address", s->rtcRelay().addressWithSecret(secret)}}};
    });
    service.registerControl("rtc", [s](const std::string& method, const Json&) -> std::pair<int, Json> {
        if (method != "GET") return {405, {{"ok", false}, {"error", "GET only"}}};
        return {200, {{"address", s->rtcRelay().address()}}};
    });
}

}  // namespace svc
