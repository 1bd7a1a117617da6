/*
 * Turns a KLBaseRequest into a session task and follows it to completion. addRequest builds one of
 * three transfers: a custom request, a plain data task, or, for a GET with a resumable download
 * path, a download task that may resume from a saved record. It then stores the request in
 * requestsRecord_ under the task identifier and resumes the task. Results arrive on the processing
 * queue in handleRequestResult, which fills the request's response fields and posts success or
 * failure to the main run loop, where callbacks run only if the request is still recorded.
 * cancelRequest and requestDidFail save download resume data beside the partial bytes,
 * downloadSlots_ admits one download per path, and lock_ guards both tables.
 */
#include "KLNetworkAgent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "KLNetworkConfig.h"
#include "KLNetworkUtils.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "net/Url.h"

namespace {

// Fills a net::Error; only the JSON parse failure passes a domain of its own.
net::Error makeError(int code, std::string message, std::string domain = net::kErrorDomain) {
    net::Error e;
    e.domain = std::move(domain);
    e.code = code;
    e.message = std::move(message);
    return e;
}

// Maps the request type to its HTTP verb; a value outside the six cases yields nullptr, which
// buildHttpRequest reports as an unsupported request type.
const char* methodText(KLRequestMethod type) {
    switch (type) {
        case KLRequestMethodGET: return "GET";
        case KLRequestMethodPOST: return "POST";
        case KLRequestMethodHEAD: return "HEAD";
        case KLRequestMethodPUT: return "PUT";
        case KLRequestMethodDELETE: return "DELETE";
        case KLRequestMethodPATCH: return "PATCH";
    }
    return nullptr;
}

// GET, HEAD and DELETE carry their arguments as a query string on the URL; the other verbs put
// them in the body.
bool argumentsGoInQuery(KLRequestMethod type) {
    return type == KLRequestMethodGET || type == KLRequestMethodHEAD || type == KLRequestMethodDELETE;
}

// Yields nullopt when the path is missing, is not a regular file or cannot be opened; lstat does
// not follow symbolic links, so a link at the path also yields nullopt.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it, so a reader sees the old or the new
// record, never half of one.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& data) {
    // The temporary file sits in the target's own folder, so the rename stays on one file system.
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose is checked as well as fwrite, because buffered bytes can fail to reach the file only
    // when the stream is flushed at close.
    ok = (std::fclose(f) == 0) && ok;
    // Renames only when every byte was written and the file closed; otherwise it falls through to
    // remove the temporary file, and the target keeps its old content.
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

// Deletes only a regular file, so a folder or symbolic link at the path is left in place.
void removeRegularFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

// True for empty data or data made only of spaces, tabs, CR and LF; handleRequestResult turns such
// a JSON reply into no object rather than a parse error.
bool isBlank(const std::vector<uint8_t>& data) {
    for (uint8_t c : data)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

}  // namespace

// Function-local static: built on the first call, with initialization made thread-safe by the
// language, and destroyed at process exit.
KLNetworkAgent& KLNetworkAgent::sharedAgent() {
    static KLNetworkAgent agent;
    return agent;
}

// Members initialize in declaration order, so the queue exists before the session that is handed
// it.
KLNetworkAgent::KLNetworkAgent()
    : config_(KLNetworkConfig::sharedConfig()),
      processingQueue_(std::make_shared<fnd::ConcurrentQueue>("com.kelvor.networkagent.processing")),
      session_(std::make_unique<net::Session>(processingQueue_)) {}

KLNetworkAgent::~KLNetworkAgent() {
    // The agent goes with the process's statics while the shared workers live on: results
    // the stopped session already handed to the processing queue read and erase the tables,
    // so they must have run before the tables go.
    session_.reset();
    processingQueue_->waitIdle();
}

// ---- building -----------------------------------------------------------------------

std::string KLNetworkAgent::buildRequestUrl(const KLBaseRequest& request) const {
    // methodName holds either a path or a full address; a full address is returned untouched and
    // both base URLs are ignored.
    const std::string& detail = request.methodName();
    if (net::hasSchemeAndHost(detail)) return detail;
    // The request's own base URL wins over the config's; with neither, the detail is returned as
    // it is, possibly relative.
    std::string base = request.baseUrl().empty() ? config_.baseUrl() : request.baseUrl();
    if (base.empty()) return detail;
    net::UrlParts parts = net::parseUrl(base);
    if (parts.path.empty() || parts.path.back() != '/') parts.path += "/";
    return net::resolveUrl(parts.str(), detail);
}

fnd::Json KLNetworkAgent::buildRequestArgument(const KLBaseRequest& request) const {
    // Arguments that are not a JSON object (arrays, scalars) are dropped to null here.
    fnd::Json arguments = request.requestArgument().is_object() ? request.requestArgument() : fnd::Json();
    fnd::Json filter = config_.urlArgumentsFilter();
    if (filter.is_object() && request.isUrlArgumentsFilterEnabel()) {
        if (arguments.is_object()) {
            // Filter values overwrite request arguments with the same key: {page:1} with filter
            // {page:2,v:3} gives {page:2,v:3}.
            for (auto it = filter.begin(); it != filter.end(); ++it) arguments[it.key()] = it.value();
        } else {
            arguments = filter;
        }
    }
    // Null when neither the request nor the filter supplied arguments; signing is then skipped
    // too.
    if (arguments.is_null()) return nullptr;
    // Only GET arguments go through the delegate's signing, and only when the request asks for it;
    // without a delegate the arguments pass through unchanged.
    if (request.requestType() == KLRequestMethodGET && request.isSignatureVerification())
        arguments = config_.signatureVerificationWithOriginalArgument(arguments);
    return arguments;
}

std::optional<net::HttpRequest> KLNetworkAgent::buildHttpRequest(const KLBaseRequest& request,
                                                                 std::optional<net::Error>& error) const {
    // Both checks fail before any work is done: a type methodText cannot name, and any serializer
    // other than HTTP or JSON.
    const char* method = methodText(request.requestType());
    if (!method) {
        error = makeError(net::ErrorCode::Unknown, "unsupported request type");
        return std::nullopt;
    }
    int64_t serializer = request.requestSerializerType();
    if (serializer != KLRequestSerializerTypeHTTP && serializer != KLRequestSerializerTypeJSON) {
        error = makeError(net::ErrorCode::Unknown, "unsupported request serializer");
        return std::nullopt;
    }
    net::HttpRequest r;
    r.method = method;
    r.url = buildRequestUrl(request);
    r.timeoutInterval = request.requestTimeoutInterval();
    r.allowsCellularAccess = request.allowsCellularAccess();
    // Config header fields are set first; the JSON and form branches below add Content-Type only
    // when the delegate gave none, while the multipart branch sets its own unconditionally.
    fnd::Json headers = config_.requestHeaderFieldValueDictionary();
    if (headers.is_object())
        for (auto it = headers.begin(); it != headers.end(); ++it) r.setHeader(it.key(), fnd::jsonString(it.value()));
    // An empty URL returns the request without arguments; sessionTaskForRequest treats that as no
    // task, and addRequest reports a missing address.
    if (r.url.empty()) return r;

    fnd::Json arguments = buildRequestArgument(request);
    if (argumentsGoInQuery(request.requestType())) {
        r.url = net::appendQuery(r.url, net::queryStringFromParameters(arguments));
    } else if (request.requestType() == KLRequestMethodPOST && request.constructingBodyBlock()) {
        // A POST with a body block becomes multipart: each argument turns into a text part first,
        // then the block appends its own parts.
        net::MultipartFormData form;
        if (arguments.is_object())
            for (auto it = arguments.begin(); it != arguments.end(); ++it)
                form.appendPartWithFormData(fnd::jsonString(it.value()), it.key());
        request.constructingBodyBlock()(form);
        // An error the form recorded while the block ran aborts the request with that message.
        if (form.error()) {
            error = makeError(net::ErrorCode::Unknown, *form.error());
            return std::nullopt;
        }
        r.body = form.body();
        r.setHeader("Content-Type", form.contentType());
    } else if (!arguments.is_null()) {
        // POST without a body block, PUT and PATCH encode the arguments according to the
        // serializer; null arguments leave the body unset.
        if (serializer == KLRequestSerializerTypeJSON) {
            r.body = fnd::dumpJson(arguments);
            if (!r.header("Content-Type")) r.setHeader("Content-Type", "application/json");
        } else {
            r.body = net::queryStringFromParameters(arguments);
            if (!r.header("Content-Type"))
                r.setHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        }
    }
    return r;
}

// Partial downloads live under the app's tmp folder.
std::string KLNetworkAgent::incompleteDirectory() { return fnd::AppHome::tmp() + "/Incomplete"; }

std::string KLNetworkAgent::partialRecordPath(const std::string& downloadPath) {
    // Named by the MD5 of the download path, so each download path maps to one fixed record file,
    // and its bytes file adds ".download".
    return incompleteDirectory() + "/" + KLNetworkUtils::md5StringFromString(downloadPath);
}

std::string KLNetworkAgent::partialBytesPath(const std::string& downloadPath) {
    return partialRecordPath(downloadPath) + ".download";
}

std::string KLNetworkAgent::downloadTargetPath(const std::string& downloadPath, const std::string& url) const {
    std::error_code ec;
    // A path that is not an existing folder, including a missing path or a failed check, is used
    // as the target file itself.
    if (!std::filesystem::is_directory(downloadPath, ec)) return downloadPath;
    std::string target = downloadPath + "/" + net::safeFileNameForUrl(url);
    // A name that would land outside the folder gives an empty string, which sessionTaskForRequest
    // reports as CannotCreateFile.
    return net::isPathInsideFolder(downloadPath, target) ? target : std::string();
}

std::shared_ptr<net::Task> KLNetworkAgent::sessionTaskForRequest(const std::shared_ptr<KLBaseRequest>& request,
                                                                 std::optional<net::Error>& error) {
    // A build failure (error set) and an empty URL (error unset) both return nullptr.
    auto http = buildHttpRequest(*request, error);
    if (!http || http->url.empty()) return nullptr;
    // Captures this as a raw pointer; the session runs it on the processing queue, which the
    // destructor drains before the tables are destroyed.
    auto completion = [this](const std::shared_ptr<net::Task>& task, net::TaskResult result) {
        handleRequestResult(task, std::move(result));
    };

    const std::string& downloadPath = request->resumableDownloadPath();
    // Only a GET with a resumable download path becomes a download task; everything else is a data
    // task carrying both progress blocks.
    if (request->requestType() != KLRequestMethodGET || downloadPath.empty())
        return session_->dataTask(std::move(*http), request->uploadProgressBlock(), request->downloadProgressBlock(),
                                  completion);

    std::string target = downloadTargetPath(downloadPath, http->url);
    if (target.empty()) {
        error = makeError(net::ErrorCode::CannotCreateFile, "no safe file name for the download");
        return nullptr;
    }
    if (!fnd::AppHome::ensureDirectory(incompleteDirectory())) {
        error = makeError(net::ErrorCode::CannotCreateFile, "cannot create the partial download folder");
        return nullptr;
    }
    // The session writes the partial bytes file and delivers the finished file to the target.
    net::DownloadFiles files{partialBytesPath(downloadPath), target};
    std::shared_ptr<net::Task> task;
    // A saved record is tried first when it parses as a JSON object; if the session cannot build a
    // task from it, a fresh download starts.
    if (auto record = readWholeFile(partialRecordPath(downloadPath)); record && KLNetworkUtils::validateResumeData(*record))
        task = session_->downloadTaskWithResumeData(*http, *record, files, request->downloadProgressBlock(), completion);
    if (!task) task = session_->downloadTask(std::move(*http), files, request->downloadProgressBlock(), completion);

    // The path is checked and claimed under a single hold of lock_, so two concurrent adds for one
    // path cannot both pass.
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& [id, path] : downloadSlots_) {
        if (path == downloadPath) {
            // Two transfers writing one partial file would corrupt it.
            error = makeError(net::ErrorCode::CannotCreateFile, "a download to this path is already running");
            return nullptr;
        }
    }
    // The slot is released in handleRequestResult or cancelRequest.
    downloadSlots_[task->taskIdentifier()] = downloadPath;
    return task;
}

// ---- running ------------------------------------------------------------------------

void KLNetworkAgent::addRequest(const std::shared_ptr<KLBaseRequest>& request) {
    if (!request) return;
    std::optional<net::Error> error;
    std::shared_ptr<net::Task> task;
    // A custom request skips URL building, arguments, config headers and download handling, and
    // gets no progress blocks.
    if (auto custom = request->customRequest()) {
        task = session_->dataTask(*custom, nullptr, nullptr,
                                  [this](const std::shared_ptr<net::Task>& t, net::TaskResult r) {
                                      handleRequestResult(t, std::move(r));
                                  });
    } else {
        task = sessionTaskForRequest(request, error);
    }
    if (!task) {
        // A null task with no error comes from an empty URL.
        if (!error) error = makeError(net::ErrorCode::BadURL, "the request has no address");
        // The request was never recorded, so requestDidFail runs its main-thread callbacks
        // unconditionally.
        requestDidFail(request, *error);
        return;
    }
    // High maps to 1.0 and low to 0.0; any other priority keeps the session's default.
    if (request->requestPriority() == KLRequestPriorityHigh) task->setPriority(1.0f);
    else if (request->requestPriority() == KLRequestPriorityLow) task->setPriority(0.0f);
    request->setRequestTask(task);
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Recorded before resume, so a result that arrives at once on the processing queue finds
        // its request.
        requestsRecord_[task->taskIdentifier()] = request;
    }
    task->resume();
}

void KLNetworkAgent::cancelRequest(const std::shared_ptr<KLBaseRequest>& request) {
    if (!request) return;
    // With no task (never added, or failed before a task existed), only the completion blocks are
    // cleared.
    if (auto task = request->requestTask()) {
        const std::string& downloadPath = request->resumableDownloadPath();
        if (!downloadPath.empty() && task->kind() == net::Task::Kind::Download) {
            // A resumable download is cancelled in a way that yields resume data, which is written
            // to the record file for a later add of the same path to resume from.
            auto resumeData = task->cancelByProducingResumeData();
            if (!resumeData.empty() && fnd::AppHome::ensureDirectory(incompleteDirectory()))
                writeAtomically(partialRecordPath(downloadPath), resumeData);
        } else {
            task->cancel();
        }
        std::lock_guard<std::mutex> lock(lock_);
        auto it = requestsRecord_.find(task->taskIdentifier());
        // Erased only while the entry maps to this very request; once it is gone, a main-thread
        // callback already posted for it sees it unrecorded and returns.
        if (it != requestsRecord_.end() && it->second == request) requestsRecord_.erase(it);
        // Freeing the slot lets the path be downloaded again at once; the late result then finds
        // neither slot nor request and reports nothing.
        downloadSlots_.erase(task->taskIdentifier());
    }
    request->clearCompletionBlock();
}

void KLNetworkAgent::cancelAllRequests() {
    // Ids are copied under the lock and each request is looked up again, so lock_ is not held
    // while stop() runs and entries removed in the meantime are skipped.
    std::vector<uint64_t> keys;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& [id, r] : requestsRecord_) keys.push_back(id);
    }
    for (uint64_t id : keys) {
        std::shared_ptr<KLBaseRequest> request;
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = requestsRecord_.find(id);
            if (it != requestsRecord_.end()) request = it->second;
        }
        if (request) request->stop();
    }
}

size_t KLNetworkAgent::runningRequestCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return requestsRecord_.size();
}

// Recorded means the entry for the request's current task maps to this same request object.
bool KLNetworkAgent::isRecorded(const std::shared_ptr<KLBaseRequest>& request) {
    auto task = request->requestTask();
    if (!task) return false;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = requestsRecord_.find(task->taskIdentifier());
    return it != requestsRecord_.end() && it->second == request;
}

void KLNetworkAgent::removeFromRecord(const std::shared_ptr<KLBaseRequest>& request) {
    auto task = request->requestTask();
    if (!task) return;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = requestsRecord_.find(task->taskIdentifier());
    if (it != requestsRecord_.end() && it->second == request) requestsRecord_.erase(it);
}

// ---- results (processing queue) -------------------------------------------------------

void KLNetworkAgent::handleRequestResult(const std::shared_ptr<net::Task>& task, net::TaskResult result) {
    // Taking the slot and looking up the request happen under one lock, consistent with
    // cancelRequest, which erases both under the same lock.
    std::shared_ptr<KLBaseRequest> request;
    std::string downloadPath;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto slot = downloadSlots_.find(task->taskIdentifier());
        if (slot != downloadSlots_.end()) {
            downloadPath = slot->second;
            downloadSlots_.erase(slot);
        }
        auto it = requestsRecord_.find(task->taskIdentifier());
        if (it != requestsRecord_.end()) request = it->second;
    }
    // A finished download leaves no partial state behind, whoever still waits for it.
    if (!downloadPath.empty() && !result.location.empty()) removeRegularFile(partialRecordPath(downloadPath));
    if (!request) return;  // stopped: nothing is reported

    std::optional<net::Error> error = result.error;
    // A download reports its file location as the response object; any body data is kept as data
    // and decoded text.
    if (task->kind() == net::Task::Kind::Download) {
        if (!result.location.empty()) request->setResponseObject(KLFileURL{result.location});
        if (!result.data.empty()) {
            request->setResponseData(result.data);
            request->setResponseString(
                KLNetworkUtils::decodeString(result.data, KLNetworkUtils::stringEncodingWithRequest(*request)));
        }
    } else {
        // The raw bytes and their text decoded by the response's charset come first; the JSON or
        // XML branches below may replace the response object.
        request->setResponseObject(result.data);
        request->setResponseString(
            KLNetworkUtils::decodeString(result.data, KLNetworkUtils::stringEncodingWithRequest(*request)));
        // Moved only after the text was decoded from it; data below refers to the request's own
        // copy.
        request->setResponseData(std::move(result.data));
        const auto& data = *request->responseData();
        // Parsing runs only for a transfer without error; a whitespace-only body becomes no object
        // rather than a failure.
        if (!error && request->responseSerializerType() == KLResponseSerializerTypeJSON) {
            if (isBlank(data)) {
                request->setResponseObject(std::monostate{});
            } else if (auto json = fnd::tryParseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
                request->setResponseObject(*json);
                request->setResponseJSONObject(std::move(*json));
            } else {
                // A body that does not parse turns a successful transfer into a failure.
                error = makeError(3840, "the reply is not valid JSON", "vs.json");
            }
        } else if (!error && request->responseSerializerType() == KLResponseSerializerTypeXMLParser) {
            request->setResponseObject(KLXMLParser{data});
        }
    }
    if (error) requestDidFail(request, *error);
    else requestDidSucceed(request);
}

void KLNetworkAgent::requestDidSucceed(const std::shared_ptr<KLBaseRequest>& request) {
    // The request is captured by shared_ptr, so it outlives the post even if it is stopped
    // meanwhile.
    fnd::RunLoop::main().post([this, request] {
        if (!isRecorded(request)) return;  // stopped after its result arrived
        if (auto delegate = request->delegate()) delegate->requestFinished(request);
        if (auto success = request->successCompletionBlock()) success(request);
        // Removed after the callbacks, so the request still counts as running while they run.
        removeFromRecord(request);
        request->clearCompletionBlock();
    });
}

void KLNetworkAgent::requestDidFail(const std::shared_ptr<KLBaseRequest>& request, const net::Error& error) {
    // The error and any resume data are stored on the calling thread before the post, so a later
    // add of the same path can resume from the record.
    request->setError(error);
    const std::string& downloadPath = request->resumableDownloadPath();
    if (!error.resumeData.empty() && !downloadPath.empty() && fnd::AppHome::ensureDirectory(incompleteDirectory()))
        writeAtomically(partialRecordPath(downloadPath), error.resumeData);
    request->setResponseObject(std::monostate{});
    // Sampled now: a request that was never recorded, such as one failing inside addRequest, still
    // gets its callbacks, while one recorded now but stopped before the post runs gets none.
    bool recorded = isRecorded(request);
    fnd::RunLoop::main().post([this, request, recorded] {
        if (recorded && !isRecorded(request)) return;  // stopped after its result arrived
        if (auto delegate = request->delegate()) delegate->requestFailed(request);
        if (auto failure = request->failureCompletionBlock()) failure(request);
        removeFromRecord(request);
        request->clearCompletionBlock();
    });
}
