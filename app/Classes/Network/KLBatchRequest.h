/*
 * Declares the batch, its optional delegate and its completion blocks. A batch is reached only
 * through the shared_ptr made by initWithRequestArray, because it calls shared_from_this. The
 * batch is itself the KLRequestDelegate of each of its requests. It reports outward first to the
 * delegate, then to the success or failure block.
 */
#pragma once
// Runs several requests at once and reports when all have finished or the first has
// failed. Driven on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KLBaseRequest.h"

class KLBatchRequest;

class KLBatchRequestDelegate {
public:
    virtual ~KLBatchRequestDelegate() = default;
    // Optional: the default reports that it is not implemented.
    virtual bool batchRequestFinished(const std::shared_ptr<KLBatchRequest>&) { return false; }
    virtual bool batchRequestFailed(const std::shared_ptr<KLBatchRequest>&) { return false; }
};

class KLBatchRequest : public KLRequestDelegate, public std::enable_shared_from_this<KLBatchRequest> {
public:
    using CompletionBlock = std::function<void(const std::shared_ptr<KLBatchRequest>&)>;

    // Null when an element is null.
    static std::shared_ptr<KLBatchRequest> initWithRequestArray(const std::vector<std::shared_ptr<KLBaseRequest>>& requests);
    ~KLBatchRequest() override;

    void start();
    void stop();
    void startWithCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure);
    void setCompletionBlockWithSuccessFailure(CompletionBlock success, CompletionBlock failure);
    void clearCompletionBlock();

    const std::vector<std::shared_ptr<KLBaseRequest>>& requestArray() const { return requestArray_; }
    // The delegate is held weakly: the batch never keeps it alive, and a delegate already
    // destroyed is simply not told.
    std::shared_ptr<KLBatchRequestDelegate> delegate() const { return delegate_.lock(); }
    // Cleared by stop, so a delegate must be set again before a new run would reach it.
    void setDelegate(std::weak_ptr<KLBatchRequestDelegate> d) { delegate_ = std::move(d); }
    const CompletionBlock& successCompletionBlock() const { return successCompletionBlock_; }
    void setSuccessCompletionBlock(CompletionBlock b) { successCompletionBlock_ = std::move(b); }
    const CompletionBlock& failureCompletionBlock() const { return failureCompletionBlock_; }
    void setFailureCompletionBlock(CompletionBlock b) { failureCompletionBlock_ = std::move(b); }
    int64_t tag() const { return tag_; }
    void setTag(int64_t t) { tag_ = t; }
    // Null until a request fails; start resets it.
    std::shared_ptr<KLBaseRequest> failedRequest() const { return failedRequest_; }
    // Counts finish reports; any value above zero also makes start return at once.
    int64_t finishedCount() const { return finishedCount_; }

    // KLRequestDelegate
    void requestFinished(const std::shared_ptr<KLBaseRequest>& request) override;
    void requestFailed(const std::shared_ptr<KLBaseRequest>& request) override;

private:
    KLBatchRequest() = default;
    // Set once by the factory and holds no nulls.
    std::vector<std::shared_ptr<KLBaseRequest>> requestArray_;
    std::weak_ptr<KLBatchRequestDelegate> delegate_;
    CompletionBlock successCompletionBlock_;
    CompletionBlock failureCompletionBlock_;
    int64_t tag_ = 0;
    std::shared_ptr<KLBaseRequest> failedRequest_;
    // Compared with requestArray_.size() to detect the last finish.
    int64_t finishedCount_ = 0;
    // Set by the first start and never cleared.
    bool started_ = false;
};
