/*
 * Runs a session's HTTP data and download transfers on one transfer thread that drives a libcurl
 * multi handle. Task calls become closures posted to that thread. There, start() configures an
 * easy handle, and libcurl's header, write and progress callbacks fill the task's Transfer during
 * curl_multi_perform. finish() then turns the outcome into a TaskResult, which deliver() hands to
 * the completion, on the delegate queue when there is one. Downloads stream into a partial file,
 * can resume from it with Range and If-Range, and are moved onto the destination on success.
 * Resume data is a small JSON record of the URL, the offset and the validators.
 */
#include "net/HttpClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <unordered_map>

#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "net/CurlFunctions.h"

namespace net {

namespace {

// Task ids start at 1 and are shared by every session in the process.
std::atomic<uint64_t> gNextTaskId{1};
// An error page is kept for the caller's diagnosis, never stored; big ones are cut.
constexpr size_t kErrorBodyCap = 256 * 1024;

// Only ASCII letters change; other bytes, including UTF-8, pass through unchanged.
char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i])) return false;
    return true;
}

// Strips spaces, tabs, CR and LF from both ends; the header lines libcurl hands over end in CRLF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// libcurl's process-wide setup runs exactly once, before the first multi handle is created.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Error makeError(int code, std::string message) {
    Error e;
    e.code = code;
    e.message = std::move(message);
    return e;
}

// Maps libcurl's codes onto the session's ErrorCode values; every code not listed becomes Unknown.
// The message prefers the detail text libcurl left in the error buffer and falls back to its
// generic text for the code.
Error errorFromCurl(CURLcode rc, const char* detail) {
    int code = ErrorCode::Unknown;
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT: code = ErrorCode::TimedOut; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: code = ErrorCode::CannotFindHost; break;
        case CURLE_COULDNT_CONNECT: code = ErrorCode::CannotConnectToHost; break;
        case CURLE_URL_MALFORMAT: code = ErrorCode::BadURL; break;
        case CURLE_UNSUPPORTED_PROTOCOL: code = ErrorCode::UnsupportedURL; break;
        case CURLE_TOO_MANY_REDIRECTS: code = ErrorCode::TooManyRedirects; break;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: code = ErrorCode::NetworkConnectionLost; break;
        case CURLE_BAD_CONTENT_ENCODING: code = ErrorCode::CannotDecodeContentData; break;
        case CURLE_WRITE_ERROR: code = ErrorCode::CannotWriteToFile; break;
        case CURLE_PEER_FAILED_VERIFICATION: code = ErrorCode::ServerCertificateUntrusted; break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: code = ErrorCode::SecureConnectionFailed; break;
        default: break;
    }
    std::string message = (detail && *detail) ? detail : curl_easy_strerror(rc);
    return makeError(code, message);
}

// lstat does not follow links, so a symlink, even one pointing at a regular file, counts as not
// regular.
bool isRegularFile(const std::string& path, int64_t* size = nullptr) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = int64_t(st.st_size);
    return true;
}

// Only a regular file is unlinked; a directory or link at the path is left alone.
void removeRegularFile(const std::string& path) {
    if (!path.empty() && isRegularFile(path)) ::unlink(path.c_str());
}

// Used for a move across file systems. It returns false on any failure to open, read, write or
// close, and the destination may then hold part of the data.
bool copyFile(const std::string& from, const std::string& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buf[64 * 1024];
    bool ok = true;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        if (std::fwrite(buf, 1, n, out) != n) {
            ok = false;
            break;
        }
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// The leading decimal digits of `v` (at least one); nullopt when there are none or the
// number does not fit in 64 bits. `end` receives the index after the digits.
std::optional<int64_t> parseDecimal(std::string_view v, size_t* end = nullptr) {
    size_t i = 0;
    int64_t out = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        const int digit = v[i] - '0';
        // Checks for overflow before multiplying: out may be at most (INT64_MAX - digit) / 10. A
        // 20-digit number therefore gives nullopt instead of wrapping.
        if (out > (INT64_MAX - digit) / 10) return std::nullopt;
        out = out * 10 + digit;
        ++i;
    }
    if (i == 0) return std::nullopt;
    if (end) *end = i;
    return out;
}

// "bytes A-B/C" → A; -1 when unreadable.
int64_t contentRangeStart(const std::string& value) {
    std::string_view v = trim(value);
    // At least six characters are needed: the unit, compared without case, plus something after
    // it.
    if (v.size() < 6 || !iequals(v.substr(0, 5), "bytes")) return -1;
    v.remove_prefix(5);
    v = trim(v);
    size_t end = 0;
    auto start = parseDecimal(v, &end);
    // "bytes 100-199/500" gives 100. "bytes 100/500", with no '-' after the digits, gives -1.
    return (start && end < v.size() && v[end] == '-') ? *start : -1;
}

// "bytes */C" (the answer to a range that cannot be satisfied) → C; -1 when unreadable.
int64_t unsatisfiedRangeLength(const std::string& value) {
    std::string_view v = trim(value);
    if (v.size() < 6 || !iequals(v.substr(0, 5), "bytes")) return -1;
    v = trim(v.substr(5));
    if (v.size() < 2 || v[0] != '*' || v[1] != '/') return -1;
    v.remove_prefix(2);
    size_t end = 0;
    auto length = parseDecimal(v, &end);
    return (length && end == v.size()) ? *length : -1;
}

}  // namespace

// Names compare without case, and the first match wins when a header is repeated.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

// Every earlier header of that name, in any case, is removed before the append, so the new value
// is the only one and comes last.
void HttpRequest::setHeader(const std::string& name, const std::string& value) {
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [&](const auto& h) { return iequals(h.first, name); }),
                  headers.end());
    headers.emplace_back(name, value);
}

// "Text/HTML; charset=UTF-8" gives "text/html"; a missing header gives "".
std::string HttpResponse::mimeType() const {
    auto ct = header("Content-Type");
    if (!ct) return "";
    std::string_view v = *ct;
    v = trim(v.substr(0, v.find(';')));
    std::string out(v);
    for (auto& c : out) c = lowerChar(c);
    return out;
}

// Walks each ';'-separated parameter and skips those without '='. The first charset wins, with one
// pair of surrounding quotes removed, so `text/html; charset="utf-8"` gives utf-8 with its case
// kept.
std::string HttpResponse::textEncodingName() const {
    auto ct = header("Content-Type");
    if (!ct) return "";
    std::string_view v = *ct;
    size_t pos = 0;
    while ((pos = v.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view param = v.substr(pos);
        param = param.substr(0, param.find(';'));
        param = trim(param);
        auto eq = param.find('=');
        if (eq == std::string_view::npos) continue;
        if (!iequals(trim(param.substr(0, eq)), "charset")) continue;
        std::string_view value = trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return "";
}

// Returns -1 when the header is missing or is not all digits once trimmed: "12 34" and "-5" both
// give -1.
int64_t HttpResponse::expectedContentLength() const {
    auto cl = header("Content-Length");
    if (!cl) return -1;
    std::string_view v = trim(*cl);
    size_t end = 0;
    auto n = parseDecimal(v, &end);
    return (n && end == v.size()) ? *n : -1;
}

// ---------------------------------------------------------------------------------------

struct Task::Transfer {
    // deliver() and the loop's teardown clear these handlers and the completion, so none of them
    // runs after the task has completed.
    ProgressHandler uploadProgress;
    ProgressHandler downloadProgress;
    Completion completion;
    DownloadFiles files;

    // easy and headerList are owned here. releaseEasy() frees them after a transfer, and ~Task
    // frees whatever is still left.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // libcurl writes its detail text here through CURLOPT_ERRORBUFFER; finish() reads it when the
    // transfer fails.
    char errbuf[CURL_ERROR_SIZE] = {0};
    // Set once start() or cancel() has handled the task, so that a second resume() does nothing.
    // restartFresh() clears it.
    bool started = false;

    // Cleared at each status line, so by the time the body arrives it holds the final response
    // after redirects and interim responses.
    HttpResponse building;
    // The next header line starts a response (the first line, and the line after the
    // blank line that ends an interim or redirect response).
    bool atStatusLine = true;
    // Whether building has been copied to the task's shared response.
    bool published = false;
    // Holds a data task's body, or a download's error page capped at kErrorBodyCap.
    std::vector<uint8_t> body;

    // Download state.
    enum class Body { Undecided, File, ErrorBody };
    // Chosen by decideDownload() at the first body bytes, or by finish() when no body came.
    Body mode = Body::Undecided;
    FILE* file = nullptr;
    int64_t resumeOffset = 0;  // bytes of the partial file the transfer continues from
    int64_t fileBytes = 0;     // valid bytes in the partial file
    // Download progress is offset by this value, so it counts bytes of the whole file rather than
    // of this attempt.
    int64_t bodyBase = 0;      // fileBytes when the body began
    // These validators of the file being downloaded go into resume data and come back as If-Range.
    std::string etag;
    std::string lastModified;
    // Set when cancel() handed out resume data, so that finish() keeps the partial file.
    bool keepPartial = false;  // resume data was handed out for the partial file

    // Set by a callback that aborts the transfer. finish() reports it in place of the generic
    // abort code libcurl gives.
    std::optional<Error> pendingError;
    bool cancelled = false;
    // The last counts reported, so a progress handler fires only when a count changes. The -1
    // start lets the first real count through.
    int64_t lastUp = -1;
    int64_t lastDown = -1;
    // Compared on each progress call. Only a change in these counts moves lastActivity, which the
    // idle timeout measures from.
    int64_t seenUp = 0;  // byte counts at the last sign of life
    int64_t seenDown = 0;
    std::chrono::steady_clock::time_point lastActivity;
};

// A task is created Suspended, with its Transfer in place; it does nothing until resume() posts
// start().
Task::Task(uint64_t id, Kind kind, HttpRequest request)
    : id_(id), kind_(kind), request_(std::move(request)), t_(std::make_unique<Transfer>()) {}

// Frees what the transfer thread did not release, such as the easy handle the loop's teardown only
// detached from the multi handle.
Task::~Task() {
    if (t_) {
        if (t_->file) std::fclose(t_->file);
        if (t_->headerList) curl_slist_free_all(t_->headerList);
        if (t_->easy) curl_easy_cleanup(t_->easy);
    }
}

// response_ is written on the transfer thread under this mutex. Callers get a shared snapshot,
// which is null until the first status line has been published.
std::shared_ptr<const HttpResponse> Task::response() const {
    std::lock_guard<std::mutex> lock(responseMutex_);
    return response_;
}

// ---------------------------------------------------------------------------------------

struct SessionImpl : std::enable_shared_from_this<SessionImpl> {
    // Null when libcurl did not load or curl_multi_init failed; start() then fails each task.
    CURLM* multi = nullptr;
    std::thread thread;
    // runSync() compares against this to recognise calls made on the transfer thread itself.
    std::thread::id threadId;
    // The delegate queue. When it is null, completions run on the transfer thread.
    std::shared_ptr<fnd::DispatchQueue> queue;

    std::mutex mu;
    // Without libcurl the transfer thread waits here for its commands (with it, in
    // curl_multi_poll).
    std::condition_variable woken;
    // Closures posted from any thread; the loop drains them in order at the top of each pass.
    std::vector<std::function<void()>> commands;
    // stopping ends the loop. exited is set after teardown and makes post() run closures on the
    // caller's thread.
    bool stopping = false;
    bool exited = false;

    // Transfer thread only.
    std::unordered_map<CURL*, std::shared_ptr<Task>> running;
    // While true, callbacks are running inside curl_multi_perform, so cancel() must not detach the
    // easy handle there.
    bool insidePerform = false;

    // When libcurl does not load, multi stays null and the global setup is skipped.
    explicit SessionImpl(std::shared_ptr<fnd::DispatchQueue> q) : queue(std::move(q)) {
        if (!curllib::load()) return;
        globalInit();
        multi = curl_multi_init();
    }

    ~SessionImpl() {
        if (multi) curl_multi_cleanup(multi);
    }

    // Called once, by the Session constructor.
    void launch() {
        thread = std::thread([this] { loop(); });
        threadId = thread.get_id();
    }

    // Sets stopping, wakes the thread out of its poll or wait, and joins it. The teardown at the
    // end of loop() has finished when this returns.
    void shutdown() {
        {
            std::lock_guard<std::mutex> lock(mu);
            stopping = true;
        }
        wake();
        if (thread.joinable()) thread.join();
    }

    // Queues f for the transfer thread and wakes the thread. Once the loop has exited, f runs at
    // once on the calling thread instead.
    void post(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (!exited) {
                commands.push_back(std::move(f));
                // A moved-from std::function has an unspecified state; setting it to null makes
                // the `if (f)` test below reliable.
                f = nullptr;
            }
        }
        if (f) {
            f();  // the thread is gone: nothing runs any more, the command only tidies up
            return;
        }
        wake();
    }

    // curl_multi_wakeup breaks curl_multi_poll out early. Without a multi handle, the condition
    // variable is signalled while mu is held, which orders the signal against the waiter's
    // predicate check.
    void wake() {
        if (multi) {
            curl_multi_wakeup(multi);
        } else {
            std::lock_guard<std::mutex> lock(mu);
            woken.notify_all();
        }
    }

    // On the transfer thread f runs directly, because waiting for its own queue would never end;
    // this covers cancel() from a handler or from a completion run without a queue. Anywhere else
    // the caller blocks until the thread has run f. After exit, post() runs f inline, so the wait
    // returns.
    void runSync(const std::function<void()>& f) {
        if (std::this_thread::get_id() == threadId) {
            f();
            return;
        }
        std::promise<void> done;
        auto fut = done.get_future();
        post([&] {
            f();
            done.set_value();
        });
        fut.wait();
    }

    // Each pass runs the posted commands, lets libcurl advance, finishes the transfers that are
    // done, and polls for up to 200 ms. So curl_multi_perform runs at least that often even when
    // no socket is ready.
    void loop() {
        for (;;) {
            std::vector<std::function<void()>> cmds;
            bool stop;
            {
                std::lock_guard<std::mutex> lock(mu);
                cmds.swap(commands);
                stop = stopping;
            }
            for (auto& c : cmds) c();
            // stopping is checked after the commands have run, so commands posted before
            // shutdown() still run.
            if (stop) break;
            if (!multi) {
                // No transfers can run (start() fails each task): only commands to wait for.
                std::unique_lock<std::mutex> lock(mu);
                // The predicate guards against spurious wakeups.
                woken.wait(lock, [&] { return stopping || !commands.empty(); });
                continue;
            }

            int stillRunning = 0;
            insidePerform = true;
            curl_multi_perform(multi, &stillRunning);
            insidePerform = false;

            int queued = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
                if (m->msg != CURLMSG_DONE) continue;
                CURL* easy = m->easy_handle;
                CURLcode rc = m->data.result;
                finish(easy, rc);
            }
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
        }
        // Teardown: nothing is delivered any more.
        for (auto& [easy, task] : running) {
            curl_multi_remove_handle(multi, easy);
            auto& t = *task->t_;
            if (t.file) {
                std::fclose(t.file);
                t.file = nullptr;
            }
            t.completion = nullptr;
            t.uploadProgress = nullptr;
            t.downloadProgress = nullptr;
            task->state_ = Task::State::Completed;
        }
        running.clear();
        std::vector<std::function<void()>> rest;
        {
            std::lock_guard<std::mutex> lock(mu);
            // exited is set under the same lock post() checks, so each command either lands in
            // rest or runs inline in post(); none is lost.
            exited = true;
            rest.swap(commands);
        }
        for (auto& c : rest) c();
    }

    // --- starting -----------------------------------------------------------------------

    void start(const std::shared_ptr<Task>& task) {
        auto& t = *task->t_;
        // Only a suspended task that has not started proceeds, so repeated resume() calls start it
        // once. restartFresh() resets both conditions to start it again.
        if (task->state_ != Task::State::Suspended || t.started) return;
        t.started = true;
        const HttpRequest& req = task->request_;
        if (!multi) {
            const std::string& why = curllib::loadError();
            completeEarly(task, makeError(ErrorCode::Unknown, why.empty() ? "cannot start the transfer" : why));
            return;
        }

        // The partial file is opened before an easy handle exists, so a failure to create it ends
        // the task without touching libcurl.
        if (task->kind_ == Task::Kind::Download && !openPartial(t)) {
            completeEarly(task, makeError(ErrorCode::CannotCreateFile,
                                          "cannot open the partial download file"));
            return;
        }
        CURL* e = curl_easy_init();
        if (!e) {
            completeEarly(task, makeError(ErrorCode::Unknown, "cannot start the transfer"));
            return;
        }
        t.easy = e;
        curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
        // Keeps libcurl from using signals for its timeouts, since this program runs several
        // threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Once on https, a redirect may not drop to plain http.
        const bool secure = req.url.size() >= 8 && iequals(std::string_view(req.url).substr(0, 8), "https://");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
        // The interval is in seconds, and zero or less means 60: 2.5 becomes a 2500 ms connect
        // timeout. The same value is the idle limit in onProgress; no overall transfer limit is
        // set.
        double timeout = req.timeoutInterval > 0 ? req.timeoutInterval : 60.0;
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &SessionImpl::onHeader);
        // The raw Task pointer given to the callbacks stays valid because running holds the task
        // for as long as the handle is attached.
        curl_easy_setopt(e, CURLOPT_HEADERDATA, task.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &SessionImpl::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, task.get());
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &SessionImpl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, task.get());
        // Turns on the transfer-info callback that carries cancellation and the idle timeout.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        // An empty string makes libcurl offer every encoding it supports and decode the body.
        // Downloads get the raw bytes instead, so file offsets match Range positions.
        if (task->kind_ == Task::Kind::Data) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

        const std::string& m = req.method;
        // An empty method means GET.
        if (m == "GET" || m.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (m == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (m != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
            // POST always gets a body, even an empty one, and any other method gets one when the
            // request has one. COPYPOSTFIELDS copies the bytes, so the request's buffer does not
            // need to outlive the transfer.
            if (m == "POST" || !req.body.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
                curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
            }
        }

        for (const auto& [name, value] : req.headers) {
            // A download's own Range and If-Range are dropped; the range comes only from the
            // resume offset.
            if (task->kind_ == Task::Kind::Download && (iequals(name, "Range") || iequals(name, "If-Range")))
                continue;
            std::string line = name + ": " + value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for
        // the server's go-ahead before a body.
        t.headerList = curl_slist_append(t.headerList, "Expect:");
        if (task->kind_ == Task::Kind::Download && t.resumeOffset > 0) {
            std::string range = "Range: bytes=" + std::to_string(t.resumeOffset) + "-";
            t.headerList = curl_slist_append(t.headerList, range.c_str());
            std::string validator;
            // A weak ETag (W/...) cannot be used in If-Range, so Last-Modified takes its place.
            // With neither, "Range: bytes=1000-" for offset 1000 goes out alone.
            if (!t.etag.empty() && t.etag.rfind("W/", 0) != 0) validator = t.etag;
            else if (!t.lastModified.empty()) validator = t.lastModified;
            if (!validator.empty()) {
                std::string ifRange = "If-Range: " + validator;
                t.headerList = curl_slist_append(t.headerList, ifRange.c_str());
            }
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

        // The idle timeout counts from here.
        t.lastActivity = std::chrono::steady_clock::now();
        // The task is registered in running before the handle joins the multi handle, so every
        // callback and finish() can find it.
        running[e] = task;
        task->state_ = Task::State::Running;
        curl_multi_add_handle(multi, e);
    }

    // For a resume, opens the existing file without following a link, cuts it back to resumeOffset
    // and positions there. Otherwise it creates or empties the file, refusing to replace anything
    // at the path that is not a regular file. fileBytes starts at resumeOffset in both cases.
    static bool openPartial(Task::Transfer& t) {
        const std::string& path = t.files.partialPath;
        if (path.empty()) return false;
        if (t.resumeOffset > 0) {
            int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return false;
            // Bytes past the offset are discarded: resume data says only the first resumeOffset
            // bytes are valid.
            if (::ftruncate(fd, off_t(t.resumeOffset)) != 0) {
                ::close(fd);
                return false;
            }
            t.file = ::fdopen(fd, "r+b");
            if (!t.file) {
                ::close(fd);
                return false;
            }
            // t.file stays set on this failure, and completeEarly() closes it.
            if (fseeko(t.file, off_t(t.resumeOffset), SEEK_SET) != 0) return false;
        } else {
            if (!isRegularFile(path)) {
                struct stat st {};
                if (lstat(path.c_str(), &st) == 0) return false;  // something else lies there
            }
            t.file = std::fopen(path.c_str(), "wb");
            if (!t.file) return false;
        }
        t.fileBytes = t.resumeOffset;
        return true;
    }

    // --- callbacks (transfer thread, inside curl_multi_perform) ---------------------------

    static size_t onHeader(char* buf, size_t size, size_t n, void* ud) {
        auto* task = static_cast<Task*>(ud);
        auto& t = *task->t_;
        size_t len = size * n;
        // Trimming removes the CRLF, so the blank line that ends a header block becomes empty.
        std::string_view line = trim(std::string_view(buf, len));
        t.lastActivity = std::chrono::steady_clock::now();
        if (t.atStatusLine) {
            // libcurl has parsed this status line before handing it over: its code is the
            // status. A later line that merely starts with "HTTP/" is an ordinary header
            // and can neither reset the headers nor fake the status.
            t.atStatusLine = false;
            t.building.headers.clear();
            long code = 0;
            if (t.easy) curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            // A code outside 100–999 is stored as 0, which publish() and finish() treat as no
            // status.
            t.building.statusCode = (code >= 100 && code <= 999) ? int(code) : 0;
        } else if (line.empty()) {
            // After a redirect or an interim response, the next line is a new status line, which
            // clears the headers collected so far.
            t.atStatusLine = true;  // end of this response's headers
        } else {
            auto colon = line.find(':');
            // Lines without a colon are ignored.
            if (colon != std::string_view::npos)
                t.building.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1))));
        }
        // Returning anything other than len would make libcurl abort the transfer.
        return len;
    }

    static void publish(Task* task) {
        auto& t = *task->t_;
        // Publishing happens once per attempt; restartFresh() clears published, so the new
        // attempt's response replaces the old one.
        if (t.published && task->response()) return;
        auto resp = std::make_shared<HttpResponse>(t.building);
        char* effective = nullptr;
        // The effective URL is the one after redirects; the requested URL stands in when libcurl
        // has none.
        if (t.easy && curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            resp->url = effective;
        else
            resp->url = task->request_.url;
        if (resp->statusCode == 0 && t.easy) {
            long code = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            resp->statusCode = int(code);
        }
        std::lock_guard<std::mutex> lock(task->responseMutex_);
        task->response_ = std::move(resp);
        t.published = true;
    }

    // Decides where a download's body goes once its final response is known.
    static void decideDownload(Task* task) {
        auto& t = *task->t_;
        int status = t.building.statusCode;
        // A status outside 2xx sends the body to memory as an error page and leaves the partial
        // file alone.
        if (status < 200 || status > 299) {
            t.mode = Task::Transfer::Body::ErrorBody;
            return;
        }
        if (status == 206) {
            auto range = t.building.header("Content-Range");
            // A 206 must start exactly at the offset asked for. For a request of bytes=1000-,
            // "bytes 0-499/500" is refused, while a fresh download accepts a 206 that starts at 0.
            if (!range || contentRangeStart(*range) != t.resumeOffset) {
                t.pendingError = makeError(ErrorCode::BadServerResponse,
                                           "the server sent another part than the one asked for");
                return;
            }
        } else if (t.resumeOffset > 0) {
            // The server ignored the range: the whole file comes again.
            std::fflush(t.file);
            if (::ftruncate(fileno(t.file), 0) != 0 || fseeko(t.file, 0, SEEK_SET) != 0) {
                t.pendingError = makeError(ErrorCode::CannotWriteToFile, "cannot restart the partial file");
                return;
            }
            t.resumeOffset = 0;
            t.fileBytes = 0;
            t.etag.clear();
            t.lastModified.clear();
        }
        // The validators of this response replace the older ones for any later resume data.
        if (auto v = t.building.header("ETag")) t.etag = *v;
        if (auto v = t.building.header("Last-Modified")) t.lastModified = *v;
        // When resuming at 1000, a dlnow of 500 is reported as 1500 bytes done.
        t.bodyBase = t.fileBytes;
        t.mode = Task::Transfer::Body::File;
    }

    static size_t onWrite(char* buf, size_t size, size_t n, void* ud) {
        auto* task = static_cast<Task*>(ud);
        auto& t = *task->t_;
        size_t len = size * n;
        // Returning 0 makes libcurl abort the transfer with a write error; finish() then reports
        // the cancellation or pendingError instead.
        if (t.cancelled || t.pendingError) return 0;
        t.lastActivity = std::chrono::steady_clock::now();
        // The response is published before the first body bytes are handled, so response() is
        // available while the body arrives.
        if (!t.published) publish(task);
        if (task->kind_ == Task::Kind::Data) {
            const int64_t cap = task->request_.maxBodyBytes;
            // A cap of 1000 with 800 bytes held and 300 arriving fails the task and frees the
            // body. A cap of zero or less means no limit.
            if (cap > 0 && int64_t(t.body.size()) + int64_t(len) > cap) {
                t.pendingError = makeError(ErrorCode::DataLengthExceedsMaximum,
                                           "the answer is larger than the " + std::to_string(cap) +
                                               "-byte limit of this request");
                t.body.clear();
                t.body.shrink_to_fit();
                return 0;
            }
            t.body.insert(t.body.end(), buf, buf + len);
            return len;
        }
        if (t.mode == Task::Transfer::Body::Undecided) {
            decideDownload(task);
            if (t.pendingError) return 0;
        }
        if (t.mode == Task::Transfer::Body::ErrorBody) {
            // Bytes of the error page beyond the cap are dropped, but len is still returned, so
            // the transfer runs to its normal end and the status is reported.
            size_t room = kErrorBodyCap > t.body.size() ? kErrorBodyCap - t.body.size() : 0;
            t.body.insert(t.body.end(), buf, buf + std::min(room, len));
            return len;
        }
        // Once the mode is File, t.file is open: openPartial() succeeded before the handle
        // existed.
        if (std::fwrite(buf, 1, len, t.file) != len) {
            t.pendingError = makeError(ErrorCode::CannotWriteToFile, "cannot write the partial download file");
            return 0;
        }
        t.fileBytes += int64_t(len);
        return len;
    }

    static int onProgress(void* ud, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
        auto* task = static_cast<Task*>(ud);
        auto& t = *task->t_;
        // A nonzero return makes libcurl abort the transfer.
        if (t.cancelled || t.pendingError) return 1;
        auto now = std::chrono::steady_clock::now();
        // libcurl calls this even on an idle transfer, so only changing byte counts count as
        // activity.
        if (dlnow != t.seenDown || ulnow != t.seenUp) {
            t.seenDown = dlnow;
            t.seenUp = ulnow;
            t.lastActivity = now;
        }

        if (task->kind_ == Task::Kind::Download) {
            if (t.mode == Task::Transfer::Body::File && dlnow != t.lastDown) {
                t.lastDown = dlnow;
                if (t.downloadProgress) {
                    // The total is unknown (-1) when libcurl has no expected size (dltotal 0).
                    Progress p{t.bodyBase + int64_t(dlnow), dltotal > 0 ? t.bodyBase + int64_t(dltotal) : -1};
                    t.downloadProgress(p);
                }
            }
        } else {
            // Upload progress is reported only when the upload size is known.
            if (ultotal > 0 && ulnow != t.lastUp) {
                t.lastUp = ulnow;
                if (t.uploadProgress) t.uploadProgress(Progress{int64_t(ulnow), int64_t(ultotal)});
            }
            if (dlnow > 0 && dlnow != t.lastDown) {
                t.lastDown = dlnow;
                if (t.downloadProgress)
                    t.downloadProgress(Progress{int64_t(dlnow), dltotal > 0 ? int64_t(dltotal) : -1});
            }
        }
        // A progress handler may itself have called cancel(), which runs inline on this thread.
        if (t.cancelled) return 1;
        double timeout = task->request_.timeoutInterval > 0 ? task->request_.timeoutInterval : 60.0;
        // With the default 60 s, a transfer whose counts have not moved for more than 60 s ends as
        // TimedOut.
        if (std::chrono::duration<double>(now - t.lastActivity).count() > timeout) {
            t.pendingError = makeError(ErrorCode::TimedOut, "the request timed out");
            return 1;
        }
        return 0;
    }

    // --- ending ---------------------------------------------------------------------------

    static std::vector<uint8_t> makeResumeData(const Task& task) {
        const auto& t = *task.t_;
        // downloadTaskWithResumeData() checks each of these fields. The offset is fileBytes, the
        // number of valid bytes on disk.
        fnd::Json j = {{"vsResume", 1},
                       {"url", task.request_.url},
                       {"offset", t.fileBytes},
                       {"etag", t.etag},
                       {"lastModified", t.lastModified}};
        std::string s = fnd::dumpJson(j);
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    // Resumable means a download with at least one byte of the file on disk whose body is not an
    // error page.
    static bool resumable(const Task& task) {
        const auto& t = *task.t_;
        return task.kind_ == Task::Kind::Download && t.mode != Task::Transfer::Body::ErrorBody &&
               t.fileBytes > 0;
    }

    // fclose's result matters: a failed final flush means the file is not complete.
    static bool closeFile(Task::Transfer& t) {
        if (!t.file) return true;
        bool ok = std::fclose(t.file) == 0;
        t.file = nullptr;
        return ok;
    }

    // The handle is detached from the multi handle before cleanup. Erasing it from running drops
    // the session's reference to the task.
    void releaseEasy(Task::Transfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            running.erase(t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
    }

    // Ends a task that never got an easy handle, or failed before getting one.
    void completeEarly(const std::shared_ptr<Task>& task, Error error) {
        auto& t = *task->t_;
        closeFile(t);
        TaskResult r;
        r.error = std::move(error);
        deliver(task, std::move(r));
    }

    // Moves the finished partial file over the destination; an error when it cannot.
    static std::optional<Error> moveIntoPlace(const Task::Transfer& t) {
        const std::string& from = t.files.partialPath;
        const std::string& to = t.files.destinationPath;
        struct stat st {};
        if (lstat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return makeError(ErrorCode::CannotMoveFile, "the destination is not a regular file");
        if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
        if (errno == EXDEV) {
            std::string tmp = to + ".vsmove";
            if (copyFile(from, tmp) && ::rename(tmp.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                return std::nullopt;
            }
            ::unlink(tmp.c_str());
        }
        return makeError(ErrorCode::CannotMoveFile, std::string("cannot move the download: ") + std::strerror(errno));
    }

    void finish(CURL* easy, CURLcode rc) {
        auto it = running.find(easy);
        // A handle cancel() already released is no longer in running and is ignored.
        if (it == running.end()) return;
        std::shared_ptr<Task> task = it->second;
        auto& t = *task->t_;
        if (task->kind_ == Task::Kind::Download && !t.cancelled && t.resumeOffset > 0 &&
            t.building.statusCode == 416) {
            auto range = t.building.header("Content-Range");
            if (!range || unsatisfiedRangeLength(*range) != t.resumeOffset) {
                // The partial file no longer matches what the server has: start afresh.
                restartFresh(task);
                // The same task is restarted, and its completion is not delivered yet.
                return;
            }
            // Nothing is left to send: the partial file already holds the whole file (its
            // transfer was stopped after the last byte, before it could end). It is the
            // download, not a reason to fetch it all again.
            t.mode = Task::Transfer::Body::File;
            t.body.clear();
        }
        // The response is published only when a status line arrived; a failed connection leaves
        // response() null.
        if (t.building.statusCode != 0) publish(task.get());
        // The file is closed before the outcome is judged, so a failed close counts as a write
        // error.
        bool closed = closeFile(t);

        TaskResult r;
        const bool download = task->kind_ == Task::Kind::Download;
        // Cancellation wins, then a cause set by a callback, then libcurl's own error, then
        // success.
        if (t.cancelled) {
            r.error = makeError(ErrorCode::Cancelled, "cancelled");
            // The partial file is kept when cancel() handed out resume data from inside a handler.
            if (download && !t.keepPartial) removeRegularFile(t.files.partialPath);
        } else if (t.pendingError) {
            r.error = t.pendingError;
            if (download) removeRegularFile(t.files.partialPath);
        } else if (rc != CURLE_OK) {
            r.error = errorFromCurl(rc, t.errbuf);
            if (download) {
                // A transfer broken off after some of the file was written keeps the partial file
                // and carries resume data in its error.
                if (resumable(*task) && closed) r.error->resumeData = makeResumeData(*task);
                else removeRegularFile(t.files.partialPath);
            }
        } else if (download) {
            if (t.mode == Task::Transfer::Body::Undecided) {
                // No body at all (an empty file, or an error without a page).
                if (t.building.statusCode >= 200 && t.building.statusCode <= 299 && t.resumeOffset > 0) {
                    t.pendingError = makeError(ErrorCode::BadServerResponse, "empty answer to a range request");
                } else if (t.building.statusCode >= 200 && t.building.statusCode <= 299) {
                    t.mode = Task::Transfer::Body::File;
                } else {
                    t.mode = Task::Transfer::Body::ErrorBody;
                }
            }
            if (t.pendingError) {
                r.error = t.pendingError;
                removeRegularFile(t.files.partialPath);
            } else if (t.mode == Task::Transfer::Body::File) {
                if (!closed) {
                    r.error = makeError(ErrorCode::CannotWriteToFile, "cannot write the partial download file");
                    removeRegularFile(t.files.partialPath);
                } else if (auto err = moveIntoPlace(t)) {
                    r.error = std::move(err);
                    removeRegularFile(t.files.partialPath);
                } else {
                    r.location = t.files.destinationPath;
                }
            } else {
                // A non-2xx download fails with its status and hands the error page over as data.
                r.error = makeError(ErrorCode::BadServerResponse,
                                    "HTTP status " + std::to_string(t.building.statusCode));
                r.data = std::move(t.body);
                // A partial file from earlier attempts stays for the next try.
                if (t.resumeOffset == 0) removeRegularFile(t.files.partialPath);
            }
        } else {
            // A data task succeeds whatever its HTTP status; the caller reads the status from the
            // response.
            r.data = std::move(t.body);
        }
        // The response is read before releaseEasy(), and deliver() comes last, after every
        // resource has been freed.
        r.response = task->response();
        releaseEasy(t);
        deliver(task, std::move(r));
    }

    // Resets every per-attempt field and starts the same task again. With resumeOffset at 0 no
    // Range is sent, and openPartial() empties the file. The completion and handlers stay in
    // place.
    void restartFresh(const std::shared_ptr<Task>& task) {
        auto& t = *task->t_;
        closeFile(t);
        releaseEasy(t);
        t.resumeOffset = 0;
        t.fileBytes = 0;
        t.bodyBase = 0;
        t.etag.clear();
        t.lastModified.clear();
        t.mode = Task::Transfer::Body::Undecided;
        t.body.clear();
        t.building = HttpResponse{};
        t.atStatusLine = true;
        t.published = false;
        t.pendingError.reset();
        t.lastUp = t.lastDown = -1;
        t.seenUp = t.seenDown = 0;
        t.errbuf[0] = 0;
        t.started = false;
        task->state_ = Task::State::Suspended;
        start(task);
    }

    std::vector<uint8_t> cancel(const std::shared_ptr<Task>& task, bool wantResume) {
        auto& t = *task->t_;
        // A completed task gives no resume data, and nothing happens.
        if (task->state_ == Task::State::Completed) return {};
        std::vector<uint8_t> out;
        t.cancelled = true;
        // A task with no easy handle completes as cancelled at once. Setting started keeps a later
        // resume() from starting it.
        if (!t.started || !t.easy) {
            t.started = true;
            closeFile(t);
            TaskResult r;
            r.error = makeError(ErrorCode::Cancelled, "cancelled");
            deliver(task, std::move(r));
            return {};
        }
        if (insidePerform) {
            // Called from one of this transfer's handlers: the transfer aborts when the
            // handler returns, and finish() completes it.
            if (wantResume && resumable(*task) && t.file && std::fflush(t.file) == 0) {
                out = makeResumeData(*task);
                t.keepPartial = true;
            }
            return out;
        }
        // Outside a handler, the transfer is ended here and finish() never sees it.
        if (t.building.statusCode != 0) publish(task.get());
        bool closed = closeFile(t);
        if (task->kind_ == Task::Kind::Download) {
            if (wantResume && resumable(*task) && closed) {
                out = makeResumeData(*task);
                t.keepPartial = true;
            } else {
                removeRegularFile(t.files.partialPath);
            }
        }
        TaskResult r;
        r.response = task->response();
        r.error = makeError(ErrorCode::Cancelled, "cancelled");
        r.error->resumeData = out;
        releaseEasy(t);
        deliver(task, std::move(r));
        return out;
    }

    // Marks the task completed and drops its handlers before the completion runs, so the
    // completion runs at most once and no progress follows it. Without a queue, the completion
    // runs on the transfer thread, where a cancel() it makes runs inline.
    void deliver(const std::shared_ptr<Task>& task, TaskResult r) {
        auto& t = *task->t_;
        task->state_ = Task::State::Completed;
        Completion c = std::move(t.completion);
        t.completion = nullptr;
        t.uploadProgress = nullptr;
        t.downloadProgress = nullptr;
        if (!c) return;
        if (queue) {
            auto shared = std::make_shared<TaskResult>(std::move(r));
            // The closure holds the task, so it outlives the session's references until the
            // completion has run.
            queue->async([c = std::move(c), task, shared]() mutable { c(task, std::move(*shared)); });
        } else {
            c(task, std::move(r));
        }
    }
};

// ---------------------------------------------------------------------------------------

void Task::resume() {
    auto s = session_.lock();
    // A task whose session is gone, or that is no longer Suspended, is left as it is. start()
    // checks the state again on the transfer thread.
    if (!s || state_ != State::Suspended) return;
    auto self = shared_from_this();
    s->post([s, self] { s->start(self); });
}

void Task::cancel() {
    auto s = session_.lock();
    if (!s) return;
    auto self = shared_from_this();
    // Blocks until the transfer thread has handled the cancel. Called from a handler, the
    // completion follows once the handler returns.
    s->runSync([&] { s->cancel(self, false); });
}

std::vector<uint8_t> Task::cancelByProducingResumeData() {
    auto s = session_.lock();
    if (!s) return {};
    auto self = shared_from_this();
    std::vector<uint8_t> out;
    // Empty unless the task is a resumable download.
    s->runSync([&] { out = s->cancel(self, true); });
    return out;
}

Session::Session(std::shared_ptr<fnd::DispatchQueue> delegateQueue)
    : impl_(std::make_shared<SessionImpl>(std::move(delegateQueue))) {
    // The transfer thread runs from construction until the destructor's shutdown().
    impl_->launch();
}

Session::~Session() { impl_->shutdown(); }

std::shared_ptr<Task> Session::dataTask(HttpRequest request, ProgressHandler uploadProgress,
                                        ProgressHandler downloadProgress, Completion completion) {
    // Tasks start Suspended; resume() starts them.
    auto task = std::shared_ptr<Task>(new Task(gNextTaskId++, Task::Kind::Data, std::move(request)));
    task->session_ = impl_;
    task->t_->uploadProgress = std::move(uploadProgress);
    task->t_->downloadProgress = std::move(downloadProgress);
    task->t_->completion = std::move(completion);
    return task;
}

std::shared_ptr<Task> Session::downloadTask(HttpRequest request, DownloadFiles files,
                                            ProgressHandler progress, Completion completion) {
    auto task = std::shared_ptr<Task>(new Task(gNextTaskId++, Task::Kind::Download, std::move(request)));
    task->session_ = impl_;
    task->t_->files = std::move(files);
    task->t_->downloadProgress = std::move(progress);
    task->t_->completion = std::move(completion);
    return task;
}

std::shared_ptr<Task> Session::downloadTaskWithResumeData(HttpRequest request,
                                                          const std::vector<uint8_t>& resumeData,
                                                          DownloadFiles files, ProgressHandler progress,
                                                          Completion completion) {
    // Each failed check returns nullptr: data that is not a JSON object, the wrong marker, a URL
    // other than the request's, an offset that is missing, not an integer or not positive, or a
    // partial file that is missing or shorter than the offset. For offset 1000, an 800-byte file
    // is refused, while a 1200-byte file is accepted and openPartial() cuts it back to 1000.
    auto parsed = fnd::tryParseJson(std::string_view(reinterpret_cast<const char*>(resumeData.data()),
                                                     resumeData.size()));
    if (!parsed || !parsed->is_object()) return nullptr;
    const fnd::Json& j = *parsed;
    if (fnd::jsonInt64(j.value("vsResume", fnd::Json()), 0) != 1) return nullptr;
    auto url = j.find("url");
    if (url == j.end() || !url->is_string() || url->get<std::string>() != request.url) return nullptr;
    auto offsetIt = j.find("offset");
    if (offsetIt == j.end() || !offsetIt->is_number_integer()) return nullptr;
    int64_t offset = offsetIt->get<int64_t>();
    int64_t size = 0;
    if (offset <= 0 || !isRegularFile(files.partialPath, &size) || size < offset) return nullptr;

    auto task = downloadTask(std::move(request), std::move(files), std::move(progress), std::move(completion));
    task->t_->resumeOffset = offset;
    // The validators are copied back so that start() can send If-Range with the Range.
    task->t_->etag = fnd::jsonString(j.value("etag", fnd::Json()));
    task->t_->lastModified = fnd::jsonString(j.value("lastModified", fnd::Json()));
    return task;
}

}  // namespace net
