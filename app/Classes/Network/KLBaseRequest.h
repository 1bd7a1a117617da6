/*
 * Declares the request class together with the delegate interface, the enums and the result types
 * it uses. A caller owns the request through a shared_ptr, sets the configuration members, then
 * starts it; the transfer's results are stored into the result members and read back by the blocks
 * and the delegate. The configuration and result accessors are plain inline members without
 * locking, while blocks, delegate and task go through mutex-guarded methods. The response object
 * is a variant that is empty until set and can hold raw bytes, JSON, XML bytes or a downloaded
 * file's location.
 */
#pragma once
// One HTTP request, configured through its properties and started through the
// process-wide runner (KLNetworkAgent). Results are filled by the runner; the success
// and failure blocks run on the main thread, progress blocks on the transfer thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/Json.h"
#include "net/HttpClient.h"
#include "net/Multipart.h"

// Declared ahead so the delegate operations can take it.
class KLBaseRequest;

// Told before the blocks. Both operations are called without asking, so a delegate
// answers both.
class KLRequestDelegate {
public:
    virtual ~KLRequestDelegate() = default;
    // Receives the request itself, so one delegate can serve several requests and tell them apart.
    virtual void requestFinished(const std::shared_ptr<KLBaseRequest>& request) = 0;
    virtual void requestFailed(const std::shared_ptr<KLBaseRequest>& request) = 0;
};

// The request stores one of these in requestType, GET by default.
enum KLRequestMethod : uint64_t {
    KLRequestMethodGET = 0,
    KLRequestMethodPOST = 1,
    KLRequestMethodHEAD = 2,
    KLRequestMethodPUT = 3,
    KLRequestMethodDELETE = 4,
    KLRequestMethodPATCH = 5,
};

// The request stores these in a plain int64_t field, so its setter accepts any integer, not only
// these values.
enum KLRequestSerializerType : int64_t {
    KLRequestSerializerTypeHTTP = 0,  // form-encoded query or body
    KLRequestSerializerTypeJSON = 1,
};

enum KLResponseSerializerType : int64_t {
    KLResponseSerializerTypeHTTP = 0,  // raw bytes and text
    KLResponseSerializerTypeJSON = 1,
    KLResponseSerializerTypeXMLParser = 2,
};

// Symmetric around the default 0; requestPriority is a plain int64_t as well.
enum KLRequestPriority : int64_t {
    KLRequestPriorityLow = -4,
    KLRequestPriorityDefault = 0,
    KLRequestPriorityHigh = 4,
};

// A finished download: the file's location.
struct KLFileURL {
    // The downloaded file's location as a path string.
    std::string path;
};
// Bytes handed to an XML reader; the caller parses them.
struct KLXMLParser {
    std::vector<uint8_t> data;
};
using KLResponseObject = std::variant<std::monostate, std::vector<uint8_t>, fnd::Json, KLXMLParser, KLFileURL>;

// enable_shared_from_this lets start and stop hand the agent a shared_ptr to the same owned
// object.
class KLBaseRequest : public std::enable_shared_from_this<KLBaseRequest> {
public:
    using CompletionBlock = std::function<void(const std::shared_ptr<KLBaseRequest>&)>;
    using ProgressBlock = std::function<void(const net::Progress&)>;
    using ConstructingBodyBlock = std::function<void(net::MultipartFormData&)>;

    // The defaults; the two flags come from KLNetworkConfig at creation.
    KLBaseRequest();
    virtual ~KLBaseRequest();
    // Not copyable: it holds a mutex, and a copy would not share the original's ownership.
    KLBaseRequest(const KLBaseRequest&) = delete;
    KLBaseRequest& operator=(const KLBaseRequest&) = delete;

    // Requires shared ownership, since it calls shared_from_this.
    void start();
    void startWithCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure);
    // After stop neither block nor delegate is called.
    void stop();
    // Drops both blocks, so whatever they capture is released.
    void clearCompletionBlock();

    // ---- configuration
    const std::shared_ptr<net::HttpRequest>& customRequest() const { return customRequest_; }
    // Unlike the lock-guarded accessors below, these configuration accessors take no lock.
    void setCustomRequest(std::shared_ptr<net::HttpRequest> v) { customRequest_ = std::move(v); }
    const std::string& baseUrl() const { return baseUrl_; }
    void setBaseUrl(const std::string& v) { baseUrl_ = v; }
    KLRequestMethod requestType() const { return requestType_; }
    void setRequestType(KLRequestMethod v) { requestType_ = v; }
    const std::string& methodName() const { return methodName_; }
    void setMethodName(const std::string& v) { methodName_ = v; }
    const fnd::Json& requestArgument() const { return requestArgument_; }
    void setRequestArgument(const fnd::Json& v) { requestArgument_ = v; }
    double requestTimeoutInterval() const { return requestTimeoutInterval_; }
    void setRequestTimeoutInterval(double v) { requestTimeoutInterval_ = v; }
    int64_t requestPriority() const { return requestPriority_; }
    void setRequestPriority(int64_t v) { requestPriority_ = v; }
    bool isSignatureVerification() const { return isSignatureVerification_; }
    // Starts from the config value copied by the constructor and can be overridden per request.
    void setIsSignatureVerification(bool v) { isSignatureVerification_ = v; }
    bool isUrlArgumentsFilterEnabel() const { return isUrlArgumentsFilterEnabel_; }
    void setIsUrlArgumentsFilterEnabel(bool v) { isUrlArgumentsFilterEnabel_ = v; }
    bool allowsCellularAccess() const { return allowsCellularAccess_; }
    // True by default.
    void setAllowsCellularAccess(bool v) { allowsCellularAccess_ = v; }
    int64_t requestSerializerType() const { return requestSerializerType_; }
    // Defaults to KLRequestSerializerTypeHTTP, and the response type to
    // KLResponseSerializerTypeHTTP.
    void setRequestSerializerType(int64_t v) { requestSerializerType_ = v; }
    int64_t responseSerializerType() const { return responseSerializerType_; }
    void setResponseSerializerType(int64_t v) { responseSerializerType_ = v; }
    const ConstructingBodyBlock& constructingBodyBlock() const { return constructingBodyBlock_; }
    // Receives the multipart form to fill for an upload body.
    void setConstructingBodyBlock(ConstructingBodyBlock v) { constructingBodyBlock_ = std::move(v); }
    const std::string& resumableDownloadPath() const { return resumableDownloadPath_; }
    // Empty by default.
    void setResumableDownloadPath(const std::string& v) { resumableDownloadPath_ = v; }
    const ProgressBlock& downloadProgressBlock() const { return downloadProgressBlock_; }
    void setDownloadProgressBlock(ProgressBlock v) { downloadProgressBlock_ = std::move(v); }
    const ProgressBlock& uploadProgressBlock() const { return uploadProgressBlock_; }
    void setUploadProgressBlock(ProgressBlock v) { uploadProgressBlock_ = std::move(v); }

    // Returns a copy taken under the lock, so the caller can run it without holding the lock.
    CompletionBlock successCompletionBlock() const;
    void setSuccessCompletionBlock(CompletionBlock v);
    CompletionBlock failureCompletionBlock() const;
    void setFailureCompletionBlock(CompletionBlock v);
    std::shared_ptr<KLRequestDelegate> delegate() const;
    // Held as a weak_ptr, so the request never keeps its delegate alive; delegate() returns null
    // once the delegate is gone.
    void setDelegate(std::weak_ptr<KLRequestDelegate> v);

    // ---- the transfer and its results
    std::shared_ptr<net::Task> requestTask() const;
    // The task is shared with other holders and guarded by the same mutex as the blocks.
    void setRequestTask(std::shared_ptr<net::Task> v);
    // The response of the task; null before one arrived.
    std::shared_ptr<const net::HttpResponse> response() const;
    // 0 when no response has arrived yet.
    int responseStatusCode() const;

    // nullopt until set, which is distinct from an empty body.
    const std::optional<std::vector<uint8_t>>& responseData() const { return responseData_; }
    void setResponseData(std::optional<std::vector<uint8_t>> v) { responseData_ = std::move(v); }
    const std::optional<std::string>& responseString() const { return responseString_; }
    void setResponseString(std::optional<std::string> v) { responseString_ = std::move(v); }
    // Holds std::monostate until a result is set.
    const KLResponseObject& responseObject() const { return responseObject_; }
    void setResponseObject(KLResponseObject v) { responseObject_ = std::move(v); }
    const fnd::Json& responseJSONObject() const { return responseJSONObject_; }
    void setResponseJSONObject(fnd::Json v) { responseJSONObject_ = std::move(v); }
    // nullopt means no error was recorded.
    const std::optional<net::Error>& error() const { return error_; }
    void setError(std::optional<net::Error> v) { error_ = std::move(v); }

private:
    std::shared_ptr<net::HttpRequest> customRequest_;
    std::string baseUrl_;
    KLRequestMethod requestType_ = KLRequestMethodGET;
    std::string methodName_;
    fnd::Json requestArgument_;
    // These defaults apply to every request; the constructor overrides only the two flags.
    double requestTimeoutInterval_ = 20.0;
    int64_t requestPriority_ = KLRequestPriorityDefault;
    bool isSignatureVerification_ = false;
    bool isUrlArgumentsFilterEnabel_ = false;
    bool allowsCellularAccess_ = true;
    int64_t requestSerializerType_ = KLRequestSerializerTypeHTTP;
    int64_t responseSerializerType_ = KLResponseSerializerTypeHTTP;
    ConstructingBodyBlock constructingBodyBlock_;
    std::string resumableDownloadPath_;
    ProgressBlock downloadProgressBlock_;
    ProgressBlock uploadProgressBlock_;

    // Blocks, delegate and task are touched by the caller, the runner's queue and the
    // main thread.
    mutable std::mutex mutex_;
    CompletionBlock successCompletionBlock_;
    CompletionBlock failureCompletionBlock_;
    // Weak, as setDelegate takes it.
    std::weak_ptr<KLRequestDelegate> delegate_;
    std::shared_ptr<net::Task> requestTask_;

    std::optional<std::vector<uint8_t>> responseData_;
    std::optional<std::string> responseString_;
    KLResponseObject responseObject_;
    fnd::Json responseJSONObject_;
    std::optional<net::Error> error_;
};
