/*
 * Declares the process-wide owner of running chains; the private constructor leaves sharedAgent as
 * the only instance.
 */
#pragma once
// Holds the running chains alive until they end.
#include <memory>
#include <mutex>
#include <vector>

class KLChainRequest;

class KLChainRequestAgent {
public:
    static KLChainRequestAgent& sharedAgent();
    void addChainRequest(const std::shared_ptr<KLChainRequest>& request);
    void removeChainRequest(const std::shared_ptr<KLChainRequest>& request);
    std::vector<std::shared_ptr<KLChainRequest>> requestArray() const;

private:
    KLChainRequestAgent() = default;
    // mutable so that the const requestArray can lock it.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<KLChainRequest>> requestArray_;
};
