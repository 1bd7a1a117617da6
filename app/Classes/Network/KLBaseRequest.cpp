/*
 * Implements the request's start, stop and lock-guarded members. The constructor copies the two
 * flags from the shared config. Start and stop pass the request to the shared agent through
 * shared_from_this, so the request must already be owned by a shared_ptr. Blocks, delegate and
 * task are read and written only under mutex_, and the getters hand back copies, so a caller can
 * run a block without holding the lock.
 */
#include "KLBaseRequest.h"

#include "KLNetworkAgent.h"
#include "KLNetworkConfig.h"

KLBaseRequest::KLBaseRequest() {
    auto& config = KLNetworkConfig::sharedConfig();
    isSignatureVerification_ = config.isSignatureVerification();
    isUrlArgumentsFilterEnabel_ = config.isUrlArgumentsFilterEnabel();
}

KLBaseRequest::~KLBaseRequest() = default;

void KLBaseRequest::start() { KLNetworkAgent::sharedAgent().addRequest(shared_from_this()); }

void KLBaseRequest::startWithCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure) {
    {
        // The blocks are stored before start, so they are in place before the request reaches the
        // agent.
        std::lock_guard<std::mutex> lock(mutex_);
        successCompletionBlock_ = std::move(success);
        failureCompletionBlock_ = std::move(failure);
    }
    start();
}

void KLBaseRequest::stop() {
    // The delegate is dropped before cancelling, so a failure reported by the cancellation has no
    // delegate to reach.
    setDelegate({});
    KLNetworkAgent::sharedAgent().cancelRequest(shared_from_this());
}

void KLBaseRequest::clearCompletionBlock() {
    CompletionBlock s, f;  // released outside the lock: they may hold the last reference
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s.swap(successCompletionBlock_);
        f.swap(failureCompletionBlock_);
    }
}

KLBaseRequest::CompletionBlock KLBaseRequest::successCompletionBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return successCompletionBlock_;
}

void KLBaseRequest::setSuccessCompletionBlock(CompletionBlock v) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap leaves the old block in v, which is destroyed after the lock is released.
    successCompletionBlock_.swap(v);
}

KLBaseRequest::CompletionBlock KLBaseRequest::failureCompletionBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failureCompletionBlock_;
}

void KLBaseRequest::setFailureCompletionBlock(CompletionBlock v) {
    std::lock_guard<std::mutex> lock(mutex_);
    failureCompletionBlock_.swap(v);
}

std::shared_ptr<KLRequestDelegate> KLBaseRequest::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_.lock();
}

void KLBaseRequest::setDelegate(std::weak_ptr<KLRequestDelegate> v) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = std::move(v);
}

std::shared_ptr<net::Task> KLBaseRequest::requestTask() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTask_;
}

void KLBaseRequest::setRequestTask(std::shared_ptr<net::Task> v) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestTask_ = std::move(v);
}

std::shared_ptr<const net::HttpResponse> KLBaseRequest::response() const {
    // The task is copied under the lock, then asked for its response outside it.
    auto task = requestTask();
    return task ? task->response() : nullptr;
}

int KLBaseRequest::responseStatusCode() const {
    auto r = response();
    return r ? r->statusCode : 0;
}
