/*
 * Stores key-value pairs as one JSON object per app home, in Library/Preferences/defaults.json
 * under that home. Impl holds the values read from that file plus registered defaults that are
 * never written; reads look in the values first, then in the defaults. Each change is written
 * atomically at once, so synchronize only writes after a failed write or when the file is gone.
 * One mutex guards everything. Calls that read or change values first check whether the app home
 * moved, and load the new home's file if so.
 */
#include "foundation/UserDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/AppHome.h"

namespace fnd {

namespace {

constexpr const char* kDataKey = "$data";  // a data value is stored as {"$data": base64}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Padded base64: each three bytes make four characters, and a tail of one or two bytes makes two
// or three characters plus '=' padding. E.g. 5 bytes give 8 characters.
std::string base64Encode(const std::vector<uint8_t>& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i + 1 == in.size()) {
        uint32_t v = in[i] << 16;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Reads six bits per character and emits a byte each time eight are gathered. It stops at the
// first '=', refuses any other character outside the alphabet, and drops leftover bits, so 3
// characters give 2 bytes.
std::optional<std::vector<uint8_t>> base64Decode(const std::string& in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        int v = val(c);
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}


}  // namespace

struct UserDefaults::Impl {
    // Mutable so the const getters can lock it.
    mutable std::mutex m;
    Json values = Json::object();
    Json registered = Json::object();
    std::string root;  // the home whose file `values` came from
    std::string path;
    // `values` differ from the file: a write failed since the last change. Until then a
    // synchronize has nothing to write, unless the file was taken away.
    bool unsaved = false;

    // Caller holds m. Follows the app home: a new root reads its own file.
    void ensureLoaded() {
        const std::string& r = AppHome::root();
        // The path is set once a file is loaded, so an empty path means nothing has been read yet.
        if (r == root && !path.empty()) return;
        loadLocked(r);
    }

    void loadLocked(const std::string& r) {
        root = r;
        std::string dir = r + "/Library/Preferences";
        AppHome::ensureDirectory(dir);
        path = dir + "/defaults.json";
        // Values are cleared before reading: a missing, unreadable or non-object file leaves the
        // new home with no values.
        values = Json::object();
        unsaved = false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        std::stringstream ss;
        ss << in.rdbuf();
        auto parsed = tryParseJson(ss.str());
        if (parsed && parsed->is_object()) values = std::move(*parsed);
    }

    bool saveLocked() {
        // Asks for mode 0600. A failed write marks the values unsaved and returns false.
        unsaved = !AppHome::writeFileAtomically(path, dumpJson(values), 0600);
        return !unsaved;
    }

    // The pointer points into the JSON and stays valid only while m is held and nothing changes
    // the values.
    const Json* lookupLocked(const std::string& key) {
        ensureLoaded();
        auto it = values.find(key);
        if (it != values.end()) return &*it;
        auto rit = registered.find(key);
        if (rit != registered.end()) return &*rit;
        return nullptr;
    }

    void set(const std::string& key, Json v) {
        std::lock_guard<std::mutex> lk(m);
        ensureLoaded();
        // Setting what is already there rewrites nothing (screens store their state as
        // they close, mostly unchanged).
        auto it = values.find(key);
        // Types are compared too, so a number of another JSON type (1 against 1.0) is written
        // anew. While unsaved, every set writes, retrying the failed save.
        if (it != values.end() && it->type() == v.type() && *it == v && !unsaved) return;
        values[key] = std::move(v);
        saveLocked();
    }
};

UserDefaults::UserDefaults() : impl_(new Impl) {}

UserDefaults& UserDefaults::standard() {
    static UserDefaults* d = new UserDefaults;
    return *d;
}

void UserDefaults::registerDefaults(const Json& values) {
    if (!values.is_object()) return;
    std::lock_guard<std::mutex> lk(impl_->m);
    for (auto it = values.begin(); it != values.end(); ++it) impl_->registered[it.key()] = it.value();
}

void UserDefaults::clearRegisteredDefaults() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->registered = Json::object();
}

void UserDefaults::setBool(const std::string& key, bool v) { impl_->set(key, v); }
void UserDefaults::setInteger(const std::string& key, int64_t v) { impl_->set(key, v); }
void UserDefaults::setDouble(const std::string& key, double v) { impl_->set(key, v); }
void UserDefaults::setString(const std::string& key, const std::string& v) { impl_->set(key, v); }
void UserDefaults::setData(const std::string& key, const std::vector<uint8_t>& v) {
    // Bytes are wrapped as a one-key object so dataForKey can tell them apart from a plain string.
    impl_->set(key, Json{{kDataKey, base64Encode(v)}});
}
void UserDefaults::setObject(const std::string& key, const Json& v) {
    // Null or discarded JSON removes the key rather than storing a null.
    if (v.is_null() || v.is_discarded()) {
        remove(key);
        return;
    }
    impl_->set(key, v);
}

void UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ensureLoaded();
    // Removing an absent key writes nothing; after a removal, any registered default for the key
    // shows through.
    if (impl_->values.erase(key) > 0) impl_->saveLocked();
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    // A missing key, or nothing read by readBool, gives false.
    return v ? readBool(*v).value_or(false) : false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    return v ? readInt64(*v).value_or(0) : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    return v ? readDouble(*v).value_or(0.0) : 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    if (!v) return std::nullopt;
    return readString(*v);
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    if (!v || !v->is_object()) return std::nullopt;
    auto it = v->find(kDataKey);
    // Only an object holding the one string key counts as data; any other object, or bad base64,
    // gives nullopt.
    if (it == v->end() || !it->is_string() || v->size() != 1) return std::nullopt;
    return base64Decode(it->get<std::string>());
}

std::optional<Json> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    const Json* v = impl_->lookupLocked(key);
    if (!v) return std::nullopt;
    return *v;
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ensureLoaded();
    // Registered defaults come first, then stored values over them, matching lookup order.
    Json all = impl_->registered;
    for (auto it = impl_->values.begin(); it != impl_->values.end(); ++it) all[it.key()] = it.value();
    return all;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ensureLoaded();
    // Every change was written as it was made: only a failed write, or a file taken away
    // while the values are held here, is left to write.
    if (!impl_->unsaved && ::access(impl_->path.c_str(), F_OK) == 0) return true;
    return impl_->saveLocked();
}

void UserDefaults::reload() {
    std::lock_guard<std::mutex> lk(impl_->m);
    // Rereads the file even when the home has not changed, dropping unsaved values and the unsaved
    // mark.
    impl_->loadLocked(AppHome::root());
}

std::string UserDefaults::filePath() const {
    std::lock_guard<std::mutex> lk(impl_->m);
    impl_->ensureLoaded();
    return impl_->path;
}

}  // namespace fnd
