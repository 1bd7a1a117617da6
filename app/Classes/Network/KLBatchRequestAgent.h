/*
 * Declares the process-wide owner of running batches; the private constructor leaves sharedAgent
 * as the only instance.
 */
#pragma once
// Holds the running batches alive until they end.
#include <memory>
#include <mutex>
#include <vector>

class KLBatchRequest;

class KLBatchRequestAgent {
public:
    static KLBatchRequestAgent& sharedAgent();
    void addBatchRequest(const std::shared_ptr<KLBatchRequest>& request);
    void removeBatchRequest(const std::shared_ptr<KLBatchRequest>& request);
    std::vector<std::shared_ptr<KLBatchRequest>> requestArray() const;

private:
    KLBatchRequestAgent() = default;
    // mutable so that the const requestArray can lock it.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<KLBatchRequest>> requestArray_;
};
