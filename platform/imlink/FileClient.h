#pragma once
// File upload of the IM client library: HTTP to the service's file host (derived from
// ConfigApi::serviceUrl), with the user agent and cookie of ConfigApi.
//
// Progress and finish are called on the upload's own thread (never the main thread).
// Progress: (total bytes, bytes sent, tag = the upload id), never decreasing.
// Exactly one finish per upload, unless it is cancelled first: then none.
#include <cstdint>
#include <functional>
#include <string>

namespace im {

enum FileCode : uint32_t {
    kFileOk = 0,             // url: the uploaded file's address
    kFileConnectFailed = 1,  // no connection to the file host
    kFileUnreadable = 2,     // the path could not be read
    kFileTimeout = 3,        // the transfer stalled or the host did not answer in time
    kFileBadSize = 4,        // empty, or larger than the limit (ours or the host's)
    kFileServerFailed = 5,   // the host answered with an error or an unreadable reply
};

class FileClient {
public:
    using Progress = std::function<void(uint64_t total, uint64_t sent, uint64_t tag)>;
    using Finish = std::function<void(uint32_t code, const std::string& url)>;

    // Starts the upload and returns its id (positive). `options` is a JSON text such as
    // {"cdn":"1","https":"1"}; it is accepted as is: the scheme (and TLS, always with
    // peer and host name verified) follows the service URL (ws → http, wss → https).
    static int64_t uploadFileProgressFinishOptions(const std::string& path, Progress progress,
                                                   Finish finish, const std::string& options);
    // No finish is called after this returns; unknown or finished ids are ignored.
    static void cancel(int64_t uploadId);

    // Uploads still running (their threads not yet ended); lets callers wait for quiet.
    static size_t activeCount();
};

}  // namespace im
