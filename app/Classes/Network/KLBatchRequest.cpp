/*
 * Runs a fixed set of requests as one unit. The factory fills requestArray_, and start hands the
 * batch to KLBatchRequestAgent, which keeps it alive, then makes the batch the delegate of every
 * request. Each finish report is counted, and the first failure ends the batch. Either ending
 * tells the weak delegate first, then the matching block, then clears the blocks and leaves the
 * agent.
 */
#include "KLBatchRequest.h"

#include "KLBatchRequestAgent.h"

std::shared_ptr<KLBatchRequest> KLBatchRequest::initWithRequestArray(
    const std::vector<std::shared_ptr<KLBaseRequest>>& requests) {
    // One null element rejects the whole array, so later loops can call every element without
    // checking it.
    for (const auto& r : requests)
        if (!r) return nullptr;
    // Built with new because the constructor is private; a shared_ptr owner is what makes
    // shared_from_this valid in start and in the callbacks.
    auto batch = std::shared_ptr<KLBatchRequest>(new KLBatchRequest());
    batch->requestArray_ = requests;
    return batch;
}

KLBatchRequest::~KLBatchRequest() {
    for (const auto& r : requestArray_) r->stop();
}

void KLBatchRequest::start() {
    // started_ is never cleared, so a batch runs at most once, even after stop.
    if (finishedCount_ > 0 || started_) return;
    started_ = true;
    failedRequest_.reset();
    auto self = shared_from_this();
    // The batch is registered before any request starts, so a report that arrives during start
    // finds it already in the agent.
    KLBatchRequestAgent::sharedAgent().addBatchRequest(self);
    for (const auto& r : requestArray_) {
        r->setDelegate(std::static_pointer_cast<KLRequestDelegate>(self));
        r->clearCompletionBlock();
        r->start();
    }
}

void KLBatchRequest::stop() {
    auto self = shared_from_this();  // the agent may hold the last reference
    // With the delegate and blocks gone, any later report from a stopped request reaches nobody
    // outside the batch.
    delegate_.reset();
    for (const auto& r : requestArray_) r->stop();
    clearCompletionBlock();
    KLBatchRequestAgent::sharedAgent().removeBatchRequest(self);
}

void KLBatchRequest::startWithCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure) {
    setCompletionBlockWithSuccessFailure(std::move(success), std::move(failure));
    start();
}

void KLBatchRequest::setCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure) {
    successCompletionBlock_ = std::move(success);
    failureCompletionBlock_ = std::move(failure);
}

void KLBatchRequest::clearCompletionBlock() {
    successCompletionBlock_ = nullptr;
    failureCompletionBlock_ = nullptr;
}

void KLBatchRequest::requestFinished(const std::shared_ptr<KLBaseRequest>&) {
    ++finishedCount_;
    // Example: with three requests the first two calls only count; the third makes finishedCount_
    // equal 3 and ends the batch.
    if (finishedCount_ != int64_t(requestArray_.size())) return;
    auto self = shared_from_this();
    if (auto d = delegate()) d->batchRequestFinished(self);
    // The block is copied before the call, so it survives clearCompletionBlock or a reset made
    // from inside it.
    if (auto success = successCompletionBlock_) success(self);
    clearCompletionBlock();
    KLBatchRequestAgent::sharedAgent().removeBatchRequest(self);
}

void KLBatchRequest::requestFailed(const std::shared_ptr<KLBaseRequest>& request) {
    auto self = shared_from_this();
    failedRequest_ = request;
    // The first failure stops every request, the failed one included.
    for (const auto& r : requestArray_) r->stop();
    if (auto d = delegate()) d->batchRequestFailed(self);
    if (auto failure = failureCompletionBlock_) failure(self);
    clearCompletionBlock();
    KLBatchRequestAgent::sharedAgent().removeBatchRequest(self);
}
