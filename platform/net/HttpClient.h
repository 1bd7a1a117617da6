#pragma once
// HTTP transfers over libcurl: data tasks and resumable file downloads, run by a session
// on its own transfer thread. Progress handlers run on that thread; completions go to
// the session's delegate queue (or run on the transfer thread when there is none).
//
// TLS always verifies the peer certificate and the host name; there is no switch, and a
// transfer that starts on https follows redirects to https only.
//
// What the server sends is not trusted: the status is the one libcurl parsed from the
// status line, header numbers that do not fit are ignored, and a data task's body is capped.
//
// A download writes into its partial file and moves it over the destination only when
// the transfer ends with a 2xx status (206 when resuming), so the destination never
// holds half a file or an error page. Resume data describes how far the partial file
// got; it is only accepted again for the same address and the same partial file. A
// resume the server answers with 416 starts afresh, unless the answer's length
// ("bytes */N") is what the partial file already holds: that file is then the download.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {
class DispatchQueue;
}

namespace net {

struct Progress {
    int64_t completedUnitCount = 0;
    int64_t totalUnitCount = -1;  // -1 when unknown
};
using ProgressHandler = std::function<void(const Progress&)>;

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// Case-insensitive lookup; the first match.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

// The largest body a data task keeps in memory unless the request says otherwise.
inline constexpr int64_t kDefaultMaxBodyBytes = 32LL * 1024 * 1024;

// A URL request as it goes out.
struct HttpRequest {
    std::string url;
    std::string method = "GET";
    HeaderList headers;
    std::string body;
    double timeoutInterval = 60.0;  // seconds without progress before the transfer fails
    bool allowsCellularAccess = true;
    // Data tasks: a longer answer fails with ErrorCode::DataLengthExceedsMaximum (0: no
    // limit). Downloads write to a file and are not limited.
    int64_t maxBodyBytes = kDefaultMaxBodyBytes;

    // Sets a header, replacing any field of the same name (case-insensitive).
    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

struct HttpResponse {
    std::string url;  // the address that answered (after redirects)
    int statusCode = 0;
    HeaderList headers;

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
    // Lower-case "type/subtype" of Content-Type, empty when absent.
    std::string mimeType() const;
    // The charset parameter of Content-Type as sent, empty when absent.
    std::string textEncodingName() const;
    // Content-Length, -1 when absent, unreadable or out of range.
    int64_t expectedContentLength() const;
};

inline constexpr const char* kErrorDomain = "vs.net";

// Error codes of transfers (negative, as the app's callers know them).
namespace ErrorCode {
inline constexpr int Unknown = -1;
inline constexpr int Cancelled = -999;
inline constexpr int BadURL = -1000;
inline constexpr int TimedOut = -1001;
inline constexpr int UnsupportedURL = -1002;
inline constexpr int CannotFindHost = -1003;
inline constexpr int CannotConnectToHost = -1004;
inline constexpr int NetworkConnectionLost = -1005;
inline constexpr int TooManyRedirects = -1007;
inline constexpr int BadServerResponse = -1011;
inline constexpr int CannotDecodeContentData = -1016;
inline constexpr int FileDoesNotExist = -1100;
inline constexpr int DataLengthExceedsMaximum = -1103;
inline constexpr int SecureConnectionFailed = -1200;
inline constexpr int ServerCertificateUntrusted = -1202;
inline constexpr int CannotCreateFile = -3000;
inline constexpr int CannotWriteToFile = -3003;
inline constexpr int CannotMoveFile = -3005;
}  // namespace ErrorCode

struct Error {
    std::string domain = kErrorDomain;
    int code = ErrorCode::Unknown;
    std::string message;
    // Set when a download stopped part-way with bytes worth keeping.
    std::vector<uint8_t> resumeData;
};

// Server-trust settings as the app configures them. Kept for the configuration's sake:
// transfers verify peer and host name whatever these say.
struct SecurityPolicy {
    bool allowInvalidCertificates = false;
    bool validatesDomainName = true;
};

class Task;

struct TaskResult {
    std::shared_ptr<const HttpResponse> response;  // null when no response arrived
    // Data task: the body. Download that failed on its status: the error body (capped).
    std::vector<uint8_t> data;
    // Download: the destination path after a successful move; empty otherwise.
    std::string location;
    std::optional<Error> error;
};
using Completion = std::function<void(const std::shared_ptr<Task>&, TaskResult)>;

// Where a download keeps its bytes while running and where the finished file goes.
struct DownloadFiles {
    std::string partialPath;
    std::string destinationPath;
};

class Session;

class Task : public std::enable_shared_from_this<Task> {
public:
    enum class Kind { Data, Download };
    enum class State { Suspended, Running, Completed };

    ~Task();
    uint64_t taskIdentifier() const { return id_; }
    Kind kind() const { return kind_; }
    const HttpRequest& originalRequest() const { return request_; }
    // The response once its headers arrived; null before.
    std::shared_ptr<const HttpResponse> response() const;
    State state() const { return state_.load(); }

    // 0.0 lowest .. 1.0 highest; 0.5 by default. Recorded for the caller; transfers run
    // side by side whatever their priority.
    float priority() const { return priority_.load(); }
    void setPriority(float p) { priority_.store(p); }

    void resume();
    // Stops the transfer; the completion still comes, with ErrorCode::Cancelled.
    void cancel();
    // Download: stops the transfer and returns resume data for the bytes so far (empty
    // when there is nothing to continue). The partial file is kept when data is returned.
    // Returns once the transfer thread has let go of the partial file.
    std::vector<uint8_t> cancelByProducingResumeData();

private:
    friend class Session;
    friend struct SessionImpl;
    Task(uint64_t id, Kind kind, HttpRequest request);

    const uint64_t id_;
    const Kind kind_;
    const HttpRequest request_;
    std::atomic<float> priority_{0.5f};
    std::atomic<State> state_{State::Suspended};
    mutable std::mutex responseMutex_;
    std::shared_ptr<const HttpResponse> response_;
    std::weak_ptr<struct SessionImpl> session_;
    // Everything below belongs to the transfer thread.
    struct Transfer;
    std::unique_ptr<Transfer> t_;
};

class Session {
public:
    // Completions are queued on `delegateQueue`, or run on the transfer thread when null.
    explicit Session(std::shared_ptr<fnd::DispatchQueue> delegateQueue = nullptr);
    // Stops every transfer; no completion is delivered afterwards.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::shared_ptr<Task> dataTask(HttpRequest request, ProgressHandler uploadProgress,
                                   ProgressHandler downloadProgress, Completion completion);
    // A fresh download: the partial file is started empty.
    std::shared_ptr<Task> downloadTask(HttpRequest request, DownloadFiles files,
                                       ProgressHandler progress, Completion completion);
    // Continues a download from resume data. Null when the data cannot continue this
    // download: unreadable, made for another address, or the partial file is missing or
    // shorter than the data says.
    std::shared_ptr<Task> downloadTaskWithResumeData(HttpRequest request,
                                                     const std::vector<uint8_t>& resumeData,
                                                     DownloadFiles files, ProgressHandler progress,
                                                     Completion completion);

private:
    std::shared_ptr<SessionImpl> impl_;
};

}  // namespace net
