/*
 * Runs its requests one after another. start launches the first and registers the chain with
 * KLChainRequestAgent. Each finish report runs that request's callback before startNextRequest
 * launches the next. requestArray_ and requestCallbackArray_ are filled in step, so the same index
 * pairs a request with its callback. The chain leaves the agent when the last request finishes,
 * when any request fails, or on stop.
 */
#include "KLChainRequest.h"

#include "KLChainRequestAgent.h"

std::shared_ptr<KLChainRequest> KLChainRequest::init() { return std::shared_ptr<KLChainRequest>(new KLChainRequest()); }

void KLChainRequest::addRequestCallback(const std::shared_ptr<KLBaseRequest>& request, KLChainCallback callback) {
    // A null request is dropped without a slot, so the two arrays stay the same length.
    if (!request) return;
    requestArray_.push_back(request);
    requestCallbackArray_.push_back(callback ? std::move(callback) : emptyCallback_);
}

void KLChainRequest::start() {
    // A chain starts only once, and an empty chain never starts.
    if (nextRequestIndex_ > 0 || requestArray_.empty()) return;
    startNextRequest();
    KLChainRequestAgent::sharedAgent().addChainRequest(shared_from_this());
}

bool KLChainRequest::startNextRequest() {
    if (nextRequestIndex_ >= requestArray_.size()) return false;
    auto request = requestArray_[nextRequestIndex_];
    // Incremented before the start, so the running request always sits at nextRequestIndex_ - 1.
    ++nextRequestIndex_;
    request->setDelegate(std::static_pointer_cast<KLRequestDelegate>(shared_from_this()));
    request->clearCompletionBlock();
    request->start();
    return true;
}

void KLChainRequest::requestFinished(const std::shared_ptr<KLBaseRequest>& request) {
    auto self = shared_from_this();
    // Example: while the second request runs nextRequestIndex_ is 2, so index 1 picks its
    // callback.
    size_t index = nextRequestIndex_ - 1;
    if (index < requestCallbackArray_.size()) {
        // The callback is copied out before the call: it may add requests, which can reallocate
        // the vector, or stop the chain, which clears it.
        KLChainCallback callback = requestCallbackArray_[index];
        callback(self, request);
    }
    // Requests added by a callback are picked up here, because startNextRequest checks the current
    // size.
    if (!startNextRequest()) {
        if (auto d = delegate()) d->chainRequestFinished(self);
        // An ended chain leaves the agent whether or not a delegate listened.
        KLChainRequestAgent::sharedAgent().removeChainRequest(self);
    }
}

void KLChainRequest::requestFailed(const std::shared_ptr<KLBaseRequest>& request) {
    auto self = shared_from_this();
    // A failure ends the chain without starting the rest and without running the failed request's
    // callback.
    if (auto d = delegate()) d->chainRequestFailedFailedBaseRequest(self, request);
    KLChainRequestAgent::sharedAgent().removeChainRequest(self);
}

void KLChainRequest::stop() {
    auto self = shared_from_this();  // the agent may hold the last reference
    // Only the running request is stopped; the later ones were never started.
    if (nextRequestIndex_ > 0 && nextRequestIndex_ - 1 < requestArray_.size())
        requestArray_[nextRequestIndex_ - 1]->stop();
    // With the arrays cleared, a later finish report finds no callback and no next request.
    requestArray_.clear();
    requestCallbackArray_.clear();
    KLChainRequestAgent::sharedAgent().removeChainRequest(self);
}
