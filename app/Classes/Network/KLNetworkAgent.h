#pragma once
// The process-wide runner of HTTP requests: turns a KLBaseRequest into a transfer,
// keeps every running request in its table until it completes or is stopped, handles
// results on the queue "com.kelvor.networkagent.processing" and delivers success and
// failure on the main thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "KLBaseRequest.h"
#include "foundation/Queue.h"
#include "net/HttpClient.h"

class KLNetworkConfig;

class KLNetworkAgent {
public:
    static KLNetworkAgent& sharedAgent();
    ~KLNetworkAgent();

    // Any thread.
    void addRequest(const std::shared_ptr<KLBaseRequest>& request);
    // Synchronous on the calling thread: the request leaves the table, its blocks are
    // cleared, and a download's resume data is in its partial file when this returns.
    void cancelRequest(const std::shared_ptr<KLBaseRequest>& request);
    void cancelAllRequests();

    // ---- building (public for tests)
    std::string buildRequestUrl(const KLBaseRequest& request) const;
    // Null when there are no arguments.
    fnd::Json buildRequestArgument(const KLBaseRequest& request) const;
    // The file a download to `downloadPath` lands in: the path itself, or inside it when
    // it names a folder (under a safe name taken from the address). Empty when no safe
    // target exists.
    std::string downloadTargetPath(const std::string& downloadPath, const std::string& url) const;
    // The resume record and the partial bytes of a download path.
    static std::string incompleteDirectory();
    static std::string partialRecordPath(const std::string& downloadPath);
    static std::string partialBytesPath(const std::string& downloadPath);

    // Requests in the table (tests).
    size_t runningRequestCount() const;

private:
    KLNetworkAgent();
    std::shared_ptr<net::Task> sessionTaskForRequest(const std::shared_ptr<KLBaseRequest>& request,
                                                     std::optional<net::Error>& error);
    std::optional<net::HttpRequest> buildHttpRequest(const KLBaseRequest& request, std::optional<net::Error>& error) const;
    void handleRequestResult(const std::shared_ptr<net::Task>& task, net::TaskResult result);
    void requestDidSucceed(const std::shared_ptr<KLBaseRequest>& request);
    void requestDidFail(const std::shared_ptr<KLBaseRequest>& request, const net::Error& error);
    bool isRecorded(const std::shared_ptr<KLBaseRequest>& request);
    void removeFromRecord(const std::shared_ptr<KLBaseRequest>& request);
    void releaseDownloadSlot(uint64_t taskId);

    KLNetworkConfig& config_;
    std::shared_ptr<fnd::ConcurrentQueue> processingQueue_;
    std::unique_ptr<net::Session> session_;

    mutable std::mutex lock_;  // _lock: guards the two tables below
    std::unordered_map<uint64_t, std::shared_ptr<KLBaseRequest>> requestsRecord_;
    // Task → the download path it writes: one download at a time per path.
    std::unordered_map<uint64_t, std::string> downloadSlots_;
};
