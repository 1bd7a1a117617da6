#pragma once
// The one entry through which the app uses the HTTP request layer: a resumable file
// download, a JSON API call with the app's common parameters and a request token, a
// file upload to the file service, and a request to any address. Completions run on the
// main thread, once per request, never after the request was stopped; progress blocks
// run on the transfer thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLBaseRequest.h"
#include "foundation/Json.h"

using KLDownloadCompletionHandler = std::function<void(bool success, const std::optional<std::vector<uint8_t>>& data,
                                                       const std::optional<net::Error>& error)>;
using KLNetworkCompletionHandler =
    std::function<void(bool success, int32_t code, const std::string& msg, const fnd::Json& data)>;
using KLUploadCompletionHandler = std::function<void(bool success, const std::optional<std::string>& url,
                                                     const std::optional<std::string>& msg)>;
using KLProgressBlock = std::function<void(const net::Progress&)>;

// The session ended by the service (kicked out, signed out elsewhere); posted by the request
// layer and by the IM client manager on the main thread. Object: none, or the alert title as
// a std::shared_ptr<std::string>.
inline constexpr const char* KLUserDidExistForReqErrorNotification = "KLUserDidExistForReqErrorNotification";

class KLNetwork {
public:
    // The file lands at the save path; on success the completion gets no data (callers
    // read the file), on failure the request's error. A non-2xx answer is a failure and
    // leaves the save path as it was.
    static std::shared_ptr<KLBaseRequest> reqForDownloadWithUrlSavePathProgressCompletionHandler(
        const std::string& url, const std::string& savePath, KLProgressBlock progress,
        KLDownloadCompletionHandler completionHandler);
    static std::shared_ptr<KLBaseRequest> reqWithMethodParamerIsPostCompletionHandler(
        const std::string& method, const fnd::Json& paramer, bool isPost, KLNetworkCompletionHandler completionHandler);
    // Null when no upload address is known (the completion has then been called).
    static std::shared_ptr<KLBaseRequest> reqForUploadWithFilepathExtArgumentProgressCompletionHandler(
        const std::string& filepath, const std::string& extArgument, KLProgressBlock progress,
        KLUploadCompletionHandler completionHandler);
    static std::shared_ptr<KLBaseRequest> reqForCustomeWithUrlParamerIsPostCompletionHandler(
        const std::string& url, const fnd::Json& paramer, bool isPost, KLDownloadCompletionHandler completionHandler);

    // The request token over text keys and values.
    static std::string secretKeyWithParamer(const fnd::Json& paramer);
    static std::shared_ptr<KLBaseRequest> factoryIMRequest();
    static std::string backUsableHost();

    // The compiled addresses, which the stand-in service's set-up can point at itself.
    static std::string apiAddress();
    static void setApiAddress(const std::string& address);
    static void setUploadAddress(const std::string& address);
};
