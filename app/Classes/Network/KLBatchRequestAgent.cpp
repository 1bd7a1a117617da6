/*
 * Keeps running batches alive in a list guarded by a mutex and owned by a function-local static
 * singleton. Batches add themselves on start and remove themselves when they finish, fail or stop.
 */
#include "KLBatchRequestAgent.h"

#include <algorithm>

#include "KLBatchRequest.h"

KLBatchRequestAgent& KLBatchRequestAgent::sharedAgent() {
    static KLBatchRequestAgent agent;
    return agent;
}

void KLBatchRequestAgent::addBatchRequest(const std::shared_ptr<KLBatchRequest>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestArray_.push_back(request);
}

void KLBatchRequestAgent::removeBatchRequest(const std::shared_ptr<KLBatchRequest>& request) {
    std::shared_ptr<KLBatchRequest> keep = request;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes every copy of the pointer; removing a batch that is not in the list does nothing.
    requestArray_.erase(std::remove(requestArray_.begin(), requestArray_.end(), request), requestArray_.end());
}

std::vector<std::shared_ptr<KLBatchRequest>> KLBatchRequestAgent::requestArray() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers walk a snapshot while batches come and go.
    return requestArray_;
}
