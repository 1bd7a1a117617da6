/*
 * Serves sign-in by text-message code and profile reads for a local service, plus two control
 * endpoints that list the codes handed out and edit a user's profile. A code request checks the
 * phone, asks the limiter, draws digits and stores them under the phone's compared form in codes_,
 * printing them only to stderr; a login request counts the check, matches and consumes that code,
 * draws a session, finds the user by the same compared form and answers with the profile. Profiles
 * live in profiles_, written through to the service's store when one exists, and are turned into
 * replies by profileLocked. m_ guards codes_, limiter_, secrets_ and profiles_; every method
 * ending in Locked expects its caller to hold it.
 */
#include "service/AccountHandlers.h"

#include <cstdio>

#include "foundation/Clock.h"
#include "service/ServiceStore.h"

namespace svc {
namespace {

// Codes are this many decimal digits drawn from secrets_, and sessions this many bytes drawn as
// hex.
constexpr size_t kCodeDigits = 4;
constexpr size_t kSessionBytes = 16;

// Keeps ASCII 0-9 and drops everything else: "+66 81-234" gives "6681234".
std::string digitsOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The number as compared, nil when it is not a number of the country ("" = either).
std::optional<std::string> comparedPhone(const std::string& text, const std::string& country) {
    // Any character other than a digit makes digitsOnly(text) differ from text, so "081 234" is
    // refused here rather than cleaned.
    if (text.empty() || digitsOnly(text) != text) return std::nullopt;
    // Three shapes are accepted: 11 digits starting with 1, 10 digits starting with 0, or 9 digits
    // not starting with 0.
    const bool cn = text.size() == 11 && text[0] == '1';
    const bool thLong = text.size() == 10 && text[0] == '0';
    const bool thShort = text.size() == 9 && text[0] != '0';
    if (country == "CN" && !cn) return std::nullopt;
    if (country == "TH" && !thLong && !thShort) return std::nullopt;
    // With country "" any of the three shapes passes; a country other than CN or TH is not refused
    // here, which is why onSmsCode checks it first.
    if (!cn && !thLong && !thShort) return std::nullopt;
    // The leading 0 of a 10-digit number is dropped, so "0123456789" and "123456789" both compare
    // as "123456789" and find the same code and user.
    return thLong ? text.substr(1) : text;
}

// Absent keys and values that are neither text nor integer give "". An integer becomes its decimal
// text, so a phone sent as the JSON number 123456789 still matches the key of "0123456789".
std::string textParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return "";
}

// ---- a small solid-colour PNG (stored deflate blocks), the fixture avatars ----
uint32_t crc32(const std::string& data) {
    // CRC-32 with the reflected polynomial 0xEDB88320, starting and ending with all bits inverted,
    // as PNG chunks require.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& s, uint32_t v) {
    // PNG stores every multi-byte number big-endian, most significant byte first.
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length field counts only the body, while the CRC covers the four type letters plus the body,
// hence the combined string.
void chunk(std::string& png, const char* type, const std::string& body) {
    put32(png, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type) + body;
    png += typed;
    put32(png, crc32(typed));
}

// Each row is a filter byte 0 followed by size RGB triples: 64 gives 64 × 193 = 12352 bytes and 96
// gives 96 × 289 = 27744, both small enough for one stored block.
std::string solidPng(int size, uint8_t r, uint8_t g, uint8_t b) {
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw += '\0';
        for (int x = 0; x < size; ++x) raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    }
    // The zlib stream header (deflate, no preset dictionary), followed by the stored blocks and
    // the Adler-32 of the uncompressed rows.
    std::string z = "\x78\x01";
    uint32_t a = 1, bsum = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        bsum = (bsum + a) % 65521;
    }
    // A stored block holds at most 65535 bytes; the off == 0 test makes an empty image still emit
    // one final, empty block.
    for (size_t off = 0; off < raw.size() || off == 0; off += 65535) {
        size_t len = std::min<size_t>(65535, raw.size() - off);
        bool last = off + len >= raw.size();
        // The header byte sets BFINAL only on the last block with block type 0 (stored); LEN
        // follows little-endian, then NLEN, its ones' complement.
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(len & 0xFF);
        z += static_cast<char>(len >> 8);
        z += static_cast<char>(~len & 0xFF);
        z += static_cast<char>((~len >> 8) & 0xFF);
        z += raw.substr(off, len);
        if (last) break;
    }
    put32(z, (bsum << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, static_cast<uint32_t>(size));
    put32(ihdr, static_cast<uint32_t>(size));
    // Bit depth 8, colour type 2 (RGB), then the standard compression, filter and no-interlace
    // values.
    ihdr += {8, 2, 0, 0, 0};
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

// service_img holds the hosted-file path; profileLocked turns it into an address when a profile is
// handed out.
Json sellerInfo(const std::string& logo) {
    return {{"seller_id", "1"}, {"seller_name", "Vesparin"}, {"service_id", AccountHandlers::kServiceUid},
            {"service_gid", AccountHandlers::kServiceGid}, {"service_name", "Vesparin客服"},
            {"service_phone", "4008001234"}, {"service_img", logo}};
}

// editUser requires these keys to hold text or integers respectively; sellerInfo is checked on its
// own and any other key is refused.
const char* const kTextFields[] = {"nickname", "phone", "profile_photo", "balance", "service_duration",
                                   "service_income"};
const char* const kIntegerFields[] = {"sex", "service_number", "order_state"};

}  // namespace

// Stored profiles are loaded first; with seedUsers each user then gets a seeded profile that
// overwrites the loaded one, in memory and in the store. Handlers are registered only after
// seeding, so none of them can run while saveProfileLocked is called without m_.
AccountHandlers::AccountHandlers(LocalService& service, bool seedUsers) : service_(service) {
    if (auto store = service_.store()) profiles_ = store->profiles();
    if (seedUsers) {
        // Nobody can present an empty session: without randomness the user just cannot sign in.
        service_.addUser({kThaiUid, secrets_.hex(kSessionBytes).value_or(""), "0812345678", "Nok", ""});
        // Files are kept by path: the address is made when a profile is handed out, from
        // the port the service is bound to then.
        const std::string serviceLogo = service_.hostFile("avatar-service.png", solidPng(64, 0x66, 0xdc, 0x79));
        const uint8_t shades[][3] = {{0xe8, 0x9a, 0x5b}, {0x5b, 0x8d, 0xe8}, {0xc2, 0x5b, 0xe8}, {0xe8, 0x5b, 0x7a}};
        size_t i = 0;
        for (const auto& u : service_.users()) {
            // i is incremented while picking the shade, so sex reads the new value: the first user
            // (i = 1) gets 2, the second 1, and shades repeat every four users.
            const uint8_t* c = shades[i++ % 4];
            Json p = {{"sex", i % 2 ? 2 : 1},
                      {"profile_photo", service_.hostFile("avatar-" + std::to_string(u.uid) + ".png",
                                                          solidPng(96, c[0], c[1], c[2]))},
                      {"balance", "1280.50"},
                      {"service_number", 36},
                      {"service_duration", "1520"},
                      {"service_income", "3260.00"},
                      {"order_state", 1},
                      {"sellerInfo", sellerInfo(serviceLogo)}};
            saveProfileLocked(u.uid, std::move(p));
        }
    }
    // The translate route needs country CN or TH; the wop route passes "" and accepts any of the
    // three phone shapes.
    service_.registerHandler("translate.User.Login.smsCode", [this](const Request& r) { return onSmsCode(r, true); });
    service_.registerHandler("wop.login.smsCode", [this](const Request& r) { return onSmsCode(r, false); });
    service_.registerHandler("translate.User.Login.mobileLogin", [this](const Request& r) { return onMobileLogin(r); });
    service_.registerHandler("translate.Interpreter.User.getUserInfo",
                             [this](const Request& r) { return onGetUserInfo(r); });
    // Lists codes_ as it is, so an expired code stays listed until the next code request sweeps it
    // or a login attempt for that phone erases it.
    service_.registerControl("sms-codes", [this](const std::string& method, const Json&) -> std::pair<int, Json> {
        if (method != "GET") return {405, {{"ok", false}, {"error", "GET only"}}};
        Json out = Json::array();
        for (const auto& c : sentCodes()) out.push_back({{"phone", c.phone}, {"code", c.code}, {"expires", c.expires}});
        return {200, out};
    });
    service_.registerControl("user", [this](const std::string& method, const Json& body) -> std::pair<int, Json> {
        if (method != "POST") return {405, {{"ok", false}, {"error", "POST only"}}};
        std::string error = editUser(body);
        if (!error.empty()) return {400, {{"ok", false}, {"error", error}}};
        return {200, {{"ok", true}}};
    });
}

// The limiter is charged only after a code has been drawn, so running out of randomness costs the
// caller no wait.
Reply AccountHandlers::onSmsCode(const Request& r, bool needCountry) {
    const std::string country = needCountry ? textParam(r.params, "country") : "";
    if (needCountry && country != "CN" && country != "TH") return Reply::fail(kBadPhone, "国家代码错误");
    auto phone = comparedPhone(textParam(r.params, "phone"), country);
    if (!phone) return Reply::fail(kBadPhone, "手机号格式错误");
    // One time value serves the limiter check, the record of the send, the sweep and the new
    // expiry.
    const double now = fnd::Clock::now();
    std::string code;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (limiter_.codeWait(*phone, now) > 0) return Reply::fail(kTooFrequent, "请求过于频繁，请稍后再试");
        auto drawn = secrets_.digits(kCodeDigits);
        if (!drawn) return Reply::fail(kNoSecret, "服务繁忙，请稍后再试");
        code = *drawn;
        limiter_.codeSent(*phone, now);
        // Every send drops expired codes of all phones; a new code for a phone replaces its old
        // one and resets wrongTries to 0.
        std::erase_if(codes_, [now](const auto& entry) { return now >= entry.second.expires; });
        codes_[*phone] = Code{code, now, now + kCodeLifetime, 0};
    }
    // Out of band only: the console of the service, never a reply.
    std::fprintf(stderr, "vesparin-service: code %s for %s\n", code.c_str(), phone->c_str());
    return Reply::ok();
}

Reply AccountHandlers::onMobileLogin(const Request& r) {
    // Country "" accepts every shape, so a code requested for "0123456789" is found by a login
    // with "123456789".
    auto phone = comparedPhone(textParam(r.params, "phone"), "");
    const std::string entered = textParam(r.params, "verification_code");
    if (!phone) return Reply::fail(kBadPhone, "手机号格式错误");
    std::string session;
    {
        std::lock_guard<std::mutex> lk(m_);
        // Counted before the code is looked at, so the refusal says nothing about it.
        if (!limiter_.takeCheck(r.connection, r.address, *phone, fnd::Clock::now()))
            return Reply::fail(kTooManyChecks, "验证次数过多，请稍后再试");
        // An unknown phone gets the same reply as a wrong code.
        auto it = codes_.find(*phone);
        if (it == codes_.end()) return Reply::fail(kWrongCode, "验证码错误");
        if (fnd::Clock::now() >= it->second.expires) {
            codes_.erase(it);
            return Reply::fail(kExpiredCode, "验证码已过期");
        }
        if (entered != it->second.code) {
            // After kMaxWrongTries wrong entries the code is dropped, so later tries get the
            // wrong-code reply until a new code is requested.
            if (++it->second.wrongTries >= kMaxWrongTries) codes_.erase(it);
            return Reply::fail(kWrongCode, "验证码错误");
        }
        // The code is consumed before the session is drawn and before the user is looked up, so a
        // failed draw or an unregistered number also uses it up.
        codes_.erase(it);
        auto drawn = secrets_.hex(kSessionBytes);
        if (!drawn) return Reply::fail(kNoSecret, "服务繁忙，请稍后再试");
        session = *drawn;
    }
    // Searched without m_; when several users share a compared number the last one wins, and users
    // whose mobile fits no shape give nullopt, never equal to phone.
    std::optional<User> found;
    for (const auto& u : service_.users())
        if (comparedPhone(u.mobile, "") == phone) found = u;
    if (!found) return Reply::fail(kUnregistered, "该手机号未注册");
    // The new session is stored back through addUser before the profile is read under m_ again.
    found->session = session;
    service_.addUser(*found);
    std::lock_guard<std::mutex> lk(m_);
    Json data = profileLocked(found->uid);
    data["session_id"] = found->session;
    return Reply::ok(std::move(data));
}

Reply AccountHandlers::onGetUserInfo(const Request& r) {
    // uid 0 marks a request that carries no signed-in session.
    if (r.uid == 0) return Reply::fail(LocalService::kSignInError, "请先登录");
    auto data = profile(r.uid);
    if (!data) return Reply::fail(404, "用户不存在");
    return Reply::ok(std::move(*data));
}

// Callers hold m_; the store is written before the in-memory copy.
void AccountHandlers::saveProfileLocked(uint64_t uid, Json profile) {
    if (auto store = service_.store()) store->saveProfile(uid, profile);
    profiles_[uid] = std::move(profile);
}

// Works on a copy, so turning paths into addresses never alters profiles_. user_id is always set;
// nickname and phone come from the User record only when the profile lacks them.
Json AccountHandlers::profileLocked(uint64_t uid) const {
    auto user = service_.user(uid);
    Json data = Json::object();
    if (auto it = profiles_.find(uid); it != profiles_.end()) data = it->second;
    // Hosted files are kept as paths; the address carries the port bound now.
    if (auto photo = data.find("profile_photo"); photo != data.end() && photo->is_string())
        *photo = service_.fileUrl(photo->get<std::string>());
    if (auto seller = data.find("sellerInfo"); seller != data.end() && seller->is_object()) {
        if (auto img = seller->find("service_img"); img != seller->end() && img->is_string())
            *img = service_.fileUrl(img->get<std::string>());
    }
    data["user_id"] = uid;
    if (user) {
        if (!data.contains("nickname")) data["nickname"] = user->nickname;
        if (!data.contains("phone")) data["phone"] = user->mobile;
    }
    return data;
}

std::optional<Json> AccountHandlers::profile(uint64_t uid) const {
    if (!service_.user(uid)) return std::nullopt;
    std::lock_guard<std::mutex> lk(m_);
    return profileLocked(uid);
}

std::vector<AccountHandlers::SentCode> AccountHandlers::sentCodes() const {
    std::lock_guard<std::mutex> lk(m_);
    std::vector<SentCode> out;
    for (const auto& [phone, c] : codes_) out.push_back({phone, c.code, c.expires});
    return out;
}

// Accepts formatted input: "012-345-6789" becomes "0123456789", then the key "123456789". An
// expired code reads as absent but is left in codes_.
std::optional<std::string> AccountHandlers::codeForPhone(const std::string& phone) const {
    auto key = comparedPhone(digitsOnly(phone), "");
    if (!key) return std::nullopt;
    std::lock_guard<std::mutex> lk(m_);
    auto it = codes_.find(*key);
    if (it == codes_.end() || fnd::Clock::now() >= it->second.expires) return std::nullopt;
    return it->second.code;
}

// Draws happen under m_, so the source is swapped under it too.
void AccountHandlers::setSecretSource(SecretSource source) {
    std::lock_guard<std::mutex> lk(m_);
    secrets_ = std::move(source);
}

// Every field is validated before anything is applied, so one bad field leaves the profile
// unchanged; the empty string means success.
std::string AccountHandlers::editUser(const Json& body) {
    if (!body.is_object()) return "the body is not a JSON object";
    auto uidIt = body.find("uid");
    // Only a non-negative JSON integer counts as unsigned here, so -1, 5.0 or "5" are all refused,
    // as is 0.
    if (uidIt == body.end() || !uidIt->is_number_unsigned() || uidIt->get<uint64_t>() == 0)
        return "\"uid\" must be a positive integer";
    const uint64_t uid = uidIt->get<uint64_t>();
    auto user = service_.user(uid);
    if (!user) return "no such user";
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& key = it.key();
        if (key == "uid") continue;
        bool text = false, integer = false;
        for (const char* f : kTextFields) text = text || key == f;
        for (const char* f : kIntegerFields) integer = integer || key == f;
        if (text && !it->is_string()) return "\"" + key + "\" must be a text";
        if (integer && !it->is_number_integer()) return "\"" + key + "\" must be an integer";
        // null removes the whole seller block; an object replaces it whole and must hold only
        // texts.
        if (key == "sellerInfo") {
            if (!it->is_null() && !it->is_object()) return "\"sellerInfo\" must be an object or null";
            if (it->is_object())
                for (auto f = it->begin(); f != it->end(); ++f)
                    if (!f->is_string()) return "\"sellerInfo\" fields must be texts";
        } else if (!text && !integer) {
            return "unknown field \"" + key + "\"";
        }
    }
    std::lock_guard<std::mutex> lk(m_);
    // operator[] inserts a null entry for a user without a profile, which is then replaced by an
    // empty object.
    Json p = profiles_[uid];
    if (!p.is_object()) p = Json::object();
    // Keys absent from the body keep their old values; only the given keys are written.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() == "uid") continue;
        if (it.key() == "sellerInfo" && it->is_null())
            p.erase("sellerInfo");
        else
            p[it.key()] = *it;
    }
    saveProfileLocked(uid, std::move(p));
    // A changed phone or nickname is also copied to the User record, so the next login looks the
    // user up by the new number; both are known to be texts from the checks above.
    if (body.contains("phone") || body.contains("nickname")) {
        User u = *user;
        if (body.contains("phone")) u.mobile = body["phone"].get<std::string>();
        if (body.contains("nickname")) u.nickname = body["nickname"].get<std::string>();
        service_.addUser(u);
    }
    return "";
}

}  // namespace svc
