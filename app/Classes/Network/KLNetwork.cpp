/*
 * Holds the API and upload addresses and builds the app's HTTP requests on KLBaseRequest. API
 * calls start from factoryIMRequest, add the account's common parameters and a token from
 * secretKeyWithParamer, and split the reply's JSON into code, msg and data. Uploads post a file as
 * a multipart form to the upload address and build the file's address from the reply. Downloads
 * and custom requests pass the raw response data or error through. Both addresses live in globals
 * behind one mutex, so setters may run on any thread while requests read them.
 */
#include "KLNetwork.h"
#include "KLUdpNetwork.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLLocalizedString.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "kits/KLStringHelpers.h"
#include "net/Url.h"

namespace {

constexpr const char* kDefaultApiAddress = "http://api.test.vesparin.local/api";
constexpr const char* kDefaultUploadAddress = "https://file.vesparin.local/api?c=file&m=upFile&dataType=json";
// Shared with the service, which computes the same token.

std::mutex gAddressMutex;
// Start at the compiled defaults until setApiAddress or setUploadAddress replace them; every
// reader copies the value under gAddressMutex.
std::string gApiAddress = kDefaultApiAddress;
std::string gUploadAddress = kDefaultUploadAddress;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text order in which runs of digits compare by their value ("a9" before "a10").
bool numericLess(const std::string& a, const std::string& b) {
    // Compares as text, but runs of digits met at the same place compare by value: "a9" comes
    // before "a10" because the run "9" is shorter than "10". Leading zeros are dropped, keeping
    // one digit, so "a01" and "a1" compare equal and neither is less.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t si = i, sj = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            std::string_view na(a.data() + si, i - si), nb(b.data() + sj, j - sj);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            continue;
        }
        // Other characters compare as unsigned bytes, so non-ASCII bytes sort after ASCII.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one string runs out, the one with less left is smaller: "ab" comes before "abc".
    return (a.size() - i) < (b.size() - j);
}

std::optional<fnd::Json> readJson(const std::shared_ptr<KLBaseRequest>& request) {
    const auto& data = request->responseData();
    // No response data gives an empty optional; otherwise the bytes are parsed as text, and
    // callers treat an empty result as a format error.
    if (!data) return std::nullopt;
    return fnd::tryParseJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

}  // namespace

std::string KLNetwork::apiAddress() {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    return gApiAddress;
}

void KLNetwork::setApiAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    gApiAddress = address;
}

void KLNetwork::setUploadAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    gUploadAddress = address;
}

std::string KLNetwork::backUsableHost() {
    std::lock_guard<std::mutex> lock(gAddressMutex);
    // Returns the upload address; the upload request treats an empty one as unknown.
    return gUploadAddress;
}

std::shared_ptr<KLBaseRequest> KLNetwork::factoryIMRequest() {
    auto request = std::make_shared<KLBaseRequest>();
    // The base URL is the API address at creation, so a later setApiAddress does not change
    // requests already made.
    request->setBaseUrl(apiAddress());
    return request;
}

std::shared_ptr<KLBaseRequest> KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
    const std::string& url, const std::string& savePath, KLProgressBlock progress,
    KLDownloadCompletionHandler completionHandler) {
    auto request = std::make_shared<KLBaseRequest>();
    // The URL goes in as the method name and the file goes to savePath. Success passes
    // responseData to the completion; failure passes the request's error.
    request->setMethodName(url);
    request->setResumableDownloadPath(savePath);
    request->setDownloadProgressBlock(std::move(progress));
    request->startWithCompletionBlockWithSuccessFailure(
        [completionHandler](const std::shared_ptr<KLBaseRequest>& r) {
            if (completionHandler) completionHandler(true, r->responseData(), std::nullopt);
        },
        [completionHandler](const std::shared_ptr<KLBaseRequest>& r) {
            if (completionHandler) completionHandler(false, std::nullopt, r->error());
        });
    return request;
}

std::string KLNetwork::secretKeyWithParamer(const fnd::Json& paramer) {
    std::vector<std::string> keys;
    // Only object keys are signed; any other value has no keys, so the hash covers just salt +
    // salt.
    if (paramer.is_object())
        for (auto it = paramer.begin(); it != paramer.end(); ++it) keys.push_back(it.key());
    // Keys sort with numericLess and each is followed by its value as text: {"uid":"7","cmd":"x"}
    // joins as "cmd", the text of "x", "uid", then the text of "7".
    std::sort(keys.begin(), keys.end(), numericLess);
    std::string joined;
    for (const auto& key : keys) joined += key + fnd::jsonString(paramer[key]);
    // The salt is shared with the service and lives in the bundle settings, not in code.
    const std::string salt = KLUdpNetwork::signatureSalt();
    std::string hash = kl_hash(salt + joined + salt);
    // The salt wraps the joined text on both sides, and the hash is uppercased character by
    // character.
    std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return hash;
}

std::shared_ptr<KLBaseRequest> KLNetwork::reqWithMethodParamerIsPostCompletionHandler(
    const std::string& method, const fnd::Json& paramer, bool isPost, KLNetworkCompletionHandler completionHandler) {
    auto request = factoryIMRequest();
    // The API address serves as both base URL and method name; the call's method travels in the
    // cmd argument instead.
    request->setMethodName(request->baseUrl());

    // A non-object paramer is dropped for an empty object, so the common arguments can be added.
    fnd::Json arguments = paramer.is_object() ? paramer : fnd::Json::object();
    auto account = KLAccountManager::currentAccount();
    arguments["cmd"] = method;
    // Without an account, uid is "0" and session_token is empty. Caller keys with these names are
    // overwritten.
    arguments["uid"] = std::to_string(account ? account->uid() : 0);
    arguments["ctype"] = "3";
    arguments["session_token"] = account ? account->sessionId().value_or("") : "";
    arguments["platform"] = "0";
    if (auto seller = KLAccountManager::currentAccountSeller(); seller && seller->sellerId() && !seller->sellerId()->empty())
        arguments["seller_id"] = *seller->sellerId();
    // The token is computed last, over every other argument including the common ones, and is not
    // part of its own input; an argument added after this line would be left out of the token.
    arguments["token"] = secretKeyWithParamer(arguments);

    request->setRequestArgument(arguments);
    request->setRequestType(isPost ? KLRequestMethodPOST : KLRequestMethodGET);
    request->startWithCompletionBlockWithSuccessFailure(
        [completionHandler](const std::shared_ptr<KLBaseRequest>& r) {
            auto json = readJson(r);
            if (!json) {
                // Missing or unparseable JSON reports failure with code -2; a transport failure
                // below reports code -1.
                if (completionHandler) completionHandler(false, -2, KLLocalizedString("返回内容格式错误"), nullptr);
                return;
            }
            // A reply that parses but is not an object still counts as success, with code 0, empty
            // msg and null data. Success here only means the JSON arrived; judging the service
            // code is left to the caller.
            int32_t code = json->is_object() ? fnd::jsonInt32(json->value("code", fnd::Json())) : 0;
            std::string msg = json->is_object() ? fnd::jsonString(json->value("msg", fnd::Json())) : "";
            fnd::Json data = json->is_object() ? json->value("data", fnd::Json()) : fnd::Json();
            if (completionHandler) completionHandler(true, code, msg, data);
            // With code 10002 the session-ended notification is posted to the main run loop, after
            // the caller's completion has already run.
            if (code == 10002)
                fnd::RunLoop::main().post(
                    [] { fnd::NotificationCenter::defaultCenter().post(KLUserDidExistForReqErrorNotification); });
        },
        [completionHandler](const std::shared_ptr<KLBaseRequest>&) {
            if (completionHandler) completionHandler(false, -1, KLLocalizedString("网络请求失败，请重试"), nullptr);
        });
    return request;
}

std::shared_ptr<KLBaseRequest> KLNetwork::reqForUploadWithFilepathExtArgumentProgressCompletionHandler(
    const std::string& filepath, const std::string& extArgument, KLProgressBlock progress,
    KLUploadCompletionHandler completionHandler) {
    std::string host = backUsableHost();
    // An empty upload address fails at once through the completion and returns null without
    // starting a request.
    if (host.empty()) {
        if (completionHandler) completionHandler(false, std::nullopt, KLLocalizedString("获取文件服务器失败，请稍后重试"));
        return nullptr;
    }
    // extArgument is appended as is to the upload address.
    std::string address = extArgument.empty() ? host : host + extArgument;
    auto request = std::make_shared<KLBaseRequest>();
    request->setMethodName(address);
    request->setRequestType(KLRequestMethodPOST);
    request->setUploadProgressBlock(std::move(progress));
    request->setIsSignatureVerification(false);
    request->setIsUrlArgumentsFilterEnabel(false);
    request->setConstructingBodyBlock([filepath](net::MultipartFormData& form) {
        // The part is named "filename" and carries the last path component as file name, with MIME
        // type text/plain whatever the file holds; a path without a slash is used whole.
        auto slash = filepath.rfind('/');
        std::string name = slash == std::string::npos ? filepath : filepath.substr(slash + 1);
        form.appendPartWithFilePath(filepath, "filename", name, "text/plain");
    });
    request->startWithCompletionBlockWithSuccessFailure(
        [completionHandler, host](const std::shared_ptr<KLBaseRequest>& r) {
            if (!completionHandler) return;
            auto json = readJson(r);
            if (!json) {
                completionHandler(false, std::nullopt, KLLocalizedString("文件上传失败，请重试"));
                return;
            }
            std::string imgPath = json->is_object() ? fnd::jsonString(json->value("img_path", fnd::Json())) : "";
            // A reply without img_path, or a non-object reply, is an upload failure even though
            // the transfer succeeded.
            if (imgPath.empty()) {
                completionHandler(false, std::nullopt, KLLocalizedString("文件上传失败，请重试"));
                return;
            }
            std::string root = host.substr(0, host.find("/api?"));
            completionHandler(true, root + "/" + imgPath, std::nullopt);
        },
        [completionHandler](const std::shared_ptr<KLBaseRequest>&) {
            if (completionHandler) completionHandler(false, std::nullopt, KLLocalizedString("网络请求失败，请重试"));
        });
    return request;
}

std::shared_ptr<KLBaseRequest> KLNetwork::reqForCustomeWithUrlParamerIsPostCompletionHandler(
    const std::string& url, const fnd::Json& paramer, bool isPost, KLDownloadCompletionHandler completionHandler) {
    auto http = std::make_shared<net::HttpRequest>();
    http->url = url;
    // Parameters are only sent for POST, as a form-encoded body, so a GET goes to the URL alone
    // and ignores paramer.
    http->timeoutInterval = 20.0;
    if (isPost) {
        http->method = "POST";
        http->body = net::queryStringFromParameters(paramer);
        http->setHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    auto request = std::make_shared<KLBaseRequest>();
    request->setCustomRequest(http);
    request->startWithCompletionBlockWithSuccessFailure(
        [completionHandler](const std::shared_ptr<KLBaseRequest>& r) {
            if (completionHandler) completionHandler(true, r->responseData(), std::nullopt);
        },
        [completionHandler](const std::shared_ptr<KLBaseRequest>& r) {
            if (completionHandler) completionHandler(false, std::nullopt, r->error());
        });
    return request;
}
