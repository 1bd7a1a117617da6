/*
 * Keeps the library's process-wide settings in one Settings record that is never freed and is
 * guarded by a single mutex. Setters go through assign, which bumps the generation counter only
 * when a value really changes, and getters copy the value under the same lock. The service address
 * is resolved on first read: a reader blocks on a condition variable while an address is announced
 * as pending, and the first reader that finds none set fixes the environment variable's value or
 * the built-in default. setTuning mirrors the request time-out into an atomic so that it can be
 * read without the lock.
 */
#include "imlink/ConfigApi.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace im {

namespace {

// Every field except the two atomics is read and written only under m; serviceUrlCame wakes
// readers blocked while serviceUrlPending is true.
struct Settings {
    std::mutex m;
    std::string project, env, userAgent, cookie;
    uint64_t uid = 0;
    std::string serviceUrl;
    bool serviceUrlSet = false;
    bool serviceUrlPending = false;
    std::condition_variable serviceUrlCame;
    ConfigApi::Tuning tuning;
    // Read for every request: kept apart so that it is read without the lock.
    std::atomic<double> requestTimeout{ConfigApi::Tuning{}.requestTimeout};
    // Only grows: assign adds one per real change, so two equal readings mean none of the assigned
    // fields changed in between.
    std::atomic<uint64_t> generation{1};
};

Settings& settings() {
    static Settings* s = new Settings;  // used by library threads until the process ends
    return *s;
}

template <class T>
void assign(T& field, const T& value) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lk(s.m);
    // Storing an equal value does nothing: the generation stays the same, so the link does not
    // resend the settings.
    if (field == value) return;
    field = value;
    s.generation.fetch_add(1);
}

template <class T>
T read(const T& field) {
    // Returns a copy taken under the lock, never a reference into the shared record.
    std::lock_guard<std::mutex> lk(settings().m);
    return field;
}

}  // namespace

void ConfigApi::setProject(const std::string& v) { assign(settings().project, v); }
void ConfigApi::setEnv(const std::string& v) { assign(settings().env, v); }
void ConfigApi::setUserAgent(const std::string& v) { assign(settings().userAgent, v); }
void ConfigApi::setUid(uint64_t v) { assign(settings().uid, v); }
void ConfigApi::setCookie(const std::string& v) { assign(settings().cookie, v); }

std::string ConfigApi::project() { return read(settings().project); }
std::string ConfigApi::env() { return read(settings().env); }
std::string ConfigApi::userAgent() { return read(settings().userAgent); }
uint64_t ConfigApi::uid() { return read(settings().uid); }
std::string ConfigApi::cookie() { return read(settings().cookie); }

void ConfigApi::setServiceUrl(const std::string& url) {
    Settings& s = settings();
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.serviceUrl = url;
        s.serviceUrlSet = true;
        // Clearing pending here is what ends every wait in serviceUrlLocked; a later
        // setServiceUrlPending makes readers wait again.
        s.serviceUrlPending = false;
    }
    // Notified after the lock is released, so the woken readers can take it at once.
    s.serviceUrlCame.notify_all();
}

void ConfigApi::setServiceUrlPending() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lk(s.m);
    s.serviceUrlPending = true;
}

namespace {
// With the settings' lock held (released while the address is awaited).
const std::string& serviceUrlLocked(Settings& s, std::unique_lock<std::mutex>& lk) {
    // Returns at once when nothing is pending; otherwise the lock is released while blocked and
    // held again on return.
    s.serviceUrlCame.wait(lk, [&s] { return !s.serviceUrlPending; });
    // The first read with no address set fixes it for good: an empty variable counts as unset, and
    // later changes to the environment are not seen.
    if (!s.serviceUrlSet) {
        const char* env = std::getenv("VESPARIN_SERVICE_URL");
        s.serviceUrl = env && *env ? env : "ws://127.0.0.1:8686/im";
        s.serviceUrlSet = true;
    }
    return s.serviceUrl;
}
}  // namespace

std::string ConfigApi::serviceUrl() {
    Settings& s = settings();
    std::unique_lock<std::mutex> lk(s.m);
    return serviceUrlLocked(s, lk);
}

bool ConfigApi::serviceUrlIs(const std::string& url) {
    Settings& s = settings();
    std::unique_lock<std::mutex> lk(s.m);
    return serviceUrlLocked(s, lk) == url;
}

std::string ConfigApi::fileHostBase() {
    std::string url = serviceUrl();
    std::string scheme = "http://";
    std::string rest;
    if (url.rfind("wss://", 0) == 0) {
        scheme = "https://";
        rest = url.substr(6);
    } else if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else {
        return {};
    }
    return scheme + rest.substr(0, rest.find('/'));
}

void ConfigApi::setTuning(const Tuning& t) {
    std::lock_guard<std::mutex> lk(settings().m);
    settings().tuning = t;
    // Updated under the same lock as the full tuning, so setTuning calls that race leave the
    // atomic matching the tuning of the last one to run.
    settings().requestTimeout.store(t.requestTimeout);
}

ConfigApi::Tuning ConfigApi::tuning() { return read(settings().tuning); }

double ConfigApi::requestTimeout() { return settings().requestTimeout.load(std::memory_order_relaxed); }

uint64_t ConfigApi::generation() { return settings().generation.load(); }

}  // namespace im
