/*
 * Keeps running chains alive in a list guarded by a mutex and owned by a function-local static
 * singleton. Chains add themselves on start and remove themselves when they finish, fail or stop.
 */
#include "KLChainRequestAgent.h"

#include <algorithm>

#include "KLChainRequest.h"

KLChainRequestAgent& KLChainRequestAgent::sharedAgent() {
    static KLChainRequestAgent agent;
    return agent;
}

void KLChainRequestAgent::addChainRequest(const std::shared_ptr<KLChainRequest>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestArray_.push_back(request);
}

void KLChainRequestAgent::removeChainRequest(const std::shared_ptr<KLChainRequest>& request) {
    std::shared_ptr<KLChainRequest> keep = request;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // Removes every copy of the pointer; removing a chain that is not in the list does nothing.
    requestArray_.erase(std::remove(requestArray_.begin(), requestArray_.end(), request), requestArray_.end());
}

std::vector<std::shared_ptr<KLChainRequest>> KLChainRequestAgent::requestArray() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers walk a snapshot while chains come and go.
    return requestArray_;
}
