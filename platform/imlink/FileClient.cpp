/*
 * Uploads a file by HTTP POST to the file host derived from the service address, each upload on
 * its own detached thread. The start call registers an Upload record under a fresh id, starts the
 * thread and returns the id; the thread runs runUpload, which checks and opens the file, drives a
 * curl easy handle through a multi handle in a loop of 50 ms polls, and maps the curl result and
 * the JSON reply to a FileCode. Progress and finish calls both pass through callUnlessCancelled,
 * which together with cancel's wait on the record's condition variable ensures that no call begins
 * after cancel returns. The thread removes its record when it ends, and activeCount counts the
 * records left.
 */
#include "imlink/FileClient.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "imlink/ConfigApi.h"
#include "imlink/Link.h"
#include "foundation/Json.h"
#include "net/CurlFunctions.h"

namespace im {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Shared by the registry, the upload thread and cancel; m guards cancelled, calling and thread.
struct Upload {
    int64_t id = 0;
    std::thread::id thread;
    std::mutex m;
    std::condition_variable cv;
    bool cancelled = false;
    bool calling = false;  // a progress or finish call runs now
};

// Uploads whose threads have not yet ended, by id; only an upload's own thread removes its entry.
struct Registry {
    std::mutex m;
    std::map<int64_t, std::shared_ptr<Upload>> uploads;
};

Registry& registry() {
    static Registry* r = new Registry;  // upload threads may outlive static destruction
    return *r;
}

// Upload ids: unsigned 32-bit counter, so the wrap from 2^32-1 to 0 is defined; 0 is skipped.
std::atomic<uint32_t> gNextUploadId{0};

// fetch_add returns the old value, so v is the new one. Example: counter at 4294967295 gives v =
// 0, which is skipped, and the next turn gives 1; ids therefore stay in 1..2^32-1 and are always
// positive as int64_t.
int64_t nextUploadId() {
    uint32_t v;
    do {
        v = gNextUploadId.fetch_add(1) + 1;
    } while (v == 0);
    return static_cast<int64_t>(v);
}

// Runs `f` unless the upload was cancelled; cancel() waits for a call in progress.
template <class F>
bool callUnlessCancelled(Upload& up, F f) {
    {
        std::lock_guard<std::mutex> lk(up.m);
        if (up.cancelled) return false;
        up.calling = true;
    }
    f();
    {
        std::lock_guard<std::mutex> lk(up.m);
        up.calling = false;
    }
    up.cv.notify_all();
    return true;
}

bool isCancelled(Upload& up) {
    std::lock_guard<std::mutex> lk(up.m);
    return up.cancelled;
}

// Example: "a/b/c.txt" gives "c.txt"; a path with no slash is returned whole; a path ending in '/'
// gives an empty name.
std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Per-transfer state handed to each curl callback as its user pointer; it lives on runUpload's
// stack for as long as the handles do.
struct Transfer {
    FILE* file = nullptr;
    bool readFailed = false;
    std::string reply;
    uint64_t total = 0;
    uint64_t lastSent = 0;
    uint64_t lastRecv = 0;
    Clock::time_point lastActivity = Clock::now();
    Upload* up = nullptr;
    FileClient::Progress progress;
};

// Zero bytes without an error ends the body. A read error sets readFailed and aborts the transfer,
// which runUpload then reports as unreadable rather than through the curl result.
size_t readBody(char* buf, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t got = fread(buf, 1, size * n, t->file);
    if (got == 0 && ferror(t->file)) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return got;
}

size_t writeReply(char* buf, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    // Returning fewer bytes than offered makes curl fail the transfer, which ends in the default
    // case below as a server failure.
    if (t->reply.size() + len > 1024 * 1024) return 0;  // a reply this large is not ours
    t->reply.append(buf, len);
    return len;
}

// A nonzero return aborts the transfer once the upload is cancelled. A change in either counter
// resets the stall clock that runUpload checks; negative counts are clamped to zero.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (isCancelled(*t->up)) return 1;
    uint64_t sent = static_cast<uint64_t>(std::max<curl_off_t>(0, ulnow));
    uint64_t recv = static_cast<uint64_t>(std::max<curl_off_t>(0, dlnow));
    if (sent != t->lastSent || recv != t->lastRecv) t->lastActivity = Clock::now();
    if (recv > t->lastRecv) t->lastRecv = recv;
    // Only forward growth, so callers see a sent count that never goes back.
    if (sent > t->lastSent) {
        t->lastSent = sent;
        if (t->progress) {
            uint64_t total = t->total, tag = static_cast<uint64_t>(t->up->id);
            callUnlessCancelled(*t->up, [&] { t->progress(total, sent, tag); });
        }
    }
    return 0;
}

struct Outcome {
    uint32_t code = kFileServerFailed;
    std::string url;
};

// Example: status 413 gives kFileBadSize; a 2xx reply whose code is 0 (number) or "0" (string) and
// whose data object holds a non-empty string url gives kFileOk with that url; any other status, a
// non-object reply or a missing piece gives kFileServerFailed.
Outcome interpretReply(long status, const std::string& reply) {
    if (status == 413) return {kFileBadSize, {}};
    if (status < 200 || status >= 300) return {kFileServerFailed, {}};
    Json j = fnd::parseJson(reply);
    if (!j.is_object()) return {kFileServerFailed, {}};
    auto code = j.find("code");
    bool ok = code != j.end() && ((code->is_number() && code->get<double>() == 0) ||
                                  (code->is_string() && code->get<std::string>() == "0"));
    auto data = j.find("data");
    if (!ok || data == j.end() || !data->is_object()) return {kFileServerFailed, {}};
    auto url = data->find("url");
    if (url == data->end() || !url->is_string() || url->get<std::string>().empty()) return {kFileServerFailed, {}};
    return {kFileOk, url->get<std::string>()};
}

Outcome runUpload(Upload& up, const std::string& path, const FileClient::Progress& progress) {
    const auto tuning = ConfigApi::tuning();
    Transfer t;
    t.up = &up;
    t.progress = progress;

    struct stat st {};
    // Anything but a regular file (a directory, a device) is refused as unreadable before it is
    // opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {kFileUnreadable, {}};
    t.file = fopen(path.c_str(), "rb");
    if (!t.file) return {kFileUnreadable, {}};
    // Closes the file on every return below, the early ones included.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(t.file, fclose);
    t.total = static_cast<uint64_t>(st.st_size);
    // Size limits are checked before any network work: 0 bytes, or one byte over uploadMaxBytes,
    // gives kFileBadSize.
    if (t.total == 0 || t.total > tuning.uploadMaxBytes) return {kFileBadSize, {}};

    const std::string base = ConfigApi::fileHostBase();
    if (base.empty()) return {kFileConnectFailed, {}};

    // If this returns false, the upload ends as a connection failure.
    if (!net::curllib::load()) return {kFileConnectFailed, {}};
    static std::once_flag curlInit;
    // Global curl initialisation runs once per process, however many upload threads reach here
    // together.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        return {kFileConnectFailed, {}};
    }
    // Length 0 makes curl take the string's own length; if escaping fails the name "file" is sent
    // instead.
    char* escaped = curl_easy_escape(easy, baseName(path).c_str(), 0);
    std::string url = base + "/upload?name=" + (escaped ? escaped : "file");
    curl_free(escaped);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // An empty Expect header stops curl from sending "Expect: 100-continue" and waiting for the
    // host's go-ahead before the body.
    headers = curl_slist_append(headers, "Expect:");
    const std::string ua = ConfigApi::userAgent();
    const std::string cookie = ConfigApi::cookie();

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time-outs, which it needs when several threads run
    // transfers.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // The body size comes from stat, so curl sends a Content-Length rather than a chunked body.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.total));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max(1.0, tuning.uploadConnectTimeout * 1000)));
    if (!ua.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, ua.c_str());
    if (!cookie.empty()) curl_easy_setopt(easy, CURLOPT_COOKIE, cookie.c_str());
    curl_multi_add_handle(multi, easy);

    // Our own loop, so that a stall or a cancel is noticed within ~50 ms.
    bool stalled = false;
    bool cancelled = false;
    CURLcode result = CURLE_OK;
    bool done = false;
    const auto stallLimit = std::chrono::duration<double>(tuning.uploadStallTimeout);
    // Each turn advances the transfer, collects its end, then checks cancel and stall before
    // waiting up to 50 ms for socket activity.
    while (!done) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (isCancelled(up)) {
            cancelled = true;
            break;
        }
        // The stall clock starts when the Transfer is built, so time spent connecting counts too:
        // with the default 30 s, 30 s without any byte moving in either direction ends the upload.
        if (Clock::now() - t.lastActivity > stallLimit) {
            stalled = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }

    long status = 0;
    double connectTime = 0;
    // Read before the handles are freed; after a cancel or stall the status may still be 0.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME, &connectTime);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);

    if (cancelled) return {kFileServerFailed, {}};  // not reported
    if (stalled) return {kFileTimeout, {}};
    // Checked before the curl result, since a read abort ends the transfer as aborted by callback,
    // which the switch would treat as a server failure.
    if (t.readFailed) return {kFileUnreadable, {}};
    switch (result) {
    case CURLE_OK:
        return interpretReply(status, t.reply);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {kFileConnectFailed, {}};
    case CURLE_OPERATION_TIMEDOUT:
        // A time-out before any connection was made counts as a connection failure, one after it
        // as a time-out.
        return {connectTime <= 0 ? kFileConnectFailed : kFileTimeout, {}};
    case CURLE_READ_ERROR:
        return {kFileUnreadable, {}};
    default:
        return {kFileServerFailed, {}};
    }
}

}  // namespace

// The record is registered before the thread starts, so cancel and activeCount see the upload as
// soon as its id is returned. The options text is not read.
int64_t FileClient::uploadFileProgressFinishOptions(const std::string& path, Progress progress, Finish finish,
                                                     const std::string& /*options: see the header*/) {
    auto up = std::make_shared<Upload>();
    up->id = nextUploadId();
    {
        std::lock_guard<std::mutex> lk(registry().m);
        registry().uploads[up->id] = up;
    }
    std::thread([up, path, progress = std::move(progress), finish = std::move(finish)] {
        pthread_setname_np(pthread_self(), "imlink.upload");
        {
            std::lock_guard<std::mutex> lk(up->m);
            // Recorded so that a cancel issued from inside this upload's own callback does not
            // wait for itself.
            up->thread = std::this_thread::get_id();
        }
        detail::emitLog(4, "upload " + std::to_string(up->id) + " started");
        Outcome out = runUpload(*up, path, progress);
        // False when the upload was cancelled first: then finish is never called and the log says
        // so.
        bool reported = callUnlessCancelled(*up, [&] {
            if (finish) finish(out.code, out.url);
        });
        detail::emitLog(out.code == kFileOk ? 4 : 2,
                        "upload " + std::to_string(up->id) +
                            (reported ? " finished with code " + std::to_string(out.code) : " cancelled"));
        std::lock_guard<std::mutex> lk(registry().m);
        // Removed last, after finish has returned; the thread's own shared_ptr keeps the record
        // alive for a cancel still holding it.
        registry().uploads.erase(up->id);
    }).detach();
    return up->id;
}

// Unknown or already removed ids return at once. Once it returns, no progress or finish call runs
// (unless made on this very thread) and none starts later.
void FileClient::cancel(int64_t uploadId) {
    std::shared_ptr<Upload> up;
    {
        std::lock_guard<std::mutex> lk(registry().m);
        auto it = registry().uploads.find(uploadId);
        if (it == registry().uploads.end()) return;
        up = it->second;
    }
    std::unique_lock<std::mutex> lk(up->m);
    up->cancelled = true;
    // A progress or finish call already under way ends before we return (unless it is
    // the caller itself, cancelling from inside its own callback).
    if (up->thread != std::this_thread::get_id()) up->cv.wait(lk, [&] { return !up->calling; });
}

// Counts threads that have not yet removed their record, including ones whose finish has already
// run.
size_t FileClient::activeCount() {
    std::lock_guard<std::mutex> lk(registry().m);
    return registry().uploads.size();
}

}  // namespace im
