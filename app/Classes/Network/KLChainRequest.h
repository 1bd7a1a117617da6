/*
 * Declares the chain, its optional delegate and its callback type. Chains are made only by init
 * and are held by shared_ptr, because shared_from_this is used whenever a chain makes itself the
 * delegate of a request.
 */
#pragma once
// Runs requests one after another, calling a callback after each. Driven on the main
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KLBaseRequest.h"

class KLChainRequest;

class KLChainRequestDelegate {
public:
    virtual ~KLChainRequestDelegate() = default;
    // Optional: the default reports that it is not implemented.
    virtual bool chainRequestFinished(const std::shared_ptr<KLChainRequest>&) { return false; }
    virtual bool chainRequestFailedFailedBaseRequest(const std::shared_ptr<KLChainRequest>&,
                                                     const std::shared_ptr<KLBaseRequest>&) {
        return false;
    }
};

class KLChainRequest : public KLRequestDelegate, public std::enable_shared_from_this<KLChainRequest> {
public:
    using KLChainCallback = std::function<void(const std::shared_ptr<KLChainRequest>&, const std::shared_ptr<KLBaseRequest>&)>;

    static std::shared_ptr<KLChainRequest> init();

    // A request without a callback runs with the empty callback.
    void addRequestCallback(const std::shared_ptr<KLBaseRequest>& request, KLChainCallback callback);
    void start();
    void stop();

    const std::vector<std::shared_ptr<KLBaseRequest>>& requestArray() const { return requestArray_; }
    // The number of requests started so far; zero means start has not run.
    size_t nextRequestIndex() const { return nextRequestIndex_; }
    std::shared_ptr<KLChainRequestDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KLChainRequestDelegate> d) { delegate_ = std::move(d); }

    // KLRequestDelegate
    void requestFinished(const std::shared_ptr<KLBaseRequest>& request) override;
    void requestFailed(const std::shared_ptr<KLBaseRequest>& request) override;

private:
    KLChainRequest() = default;
    bool startNextRequest();

    std::vector<std::shared_ptr<KLBaseRequest>> requestArray_;
    // Parallel to requestArray_: element i is called after request i finishes.
    std::vector<KLChainCallback> requestCallbackArray_;
    size_t nextRequestIndex_ = 0;
    // A no-op stored in place of a missing callback, so every slot can be called.
    KLChainCallback emptyCallback_ = [](const std::shared_ptr<KLChainRequest>&, const std::shared_ptr<KLBaseRequest>&) {};
    // Weak: the chain never keeps its delegate alive.
    std::weak_ptr<KLChainRequestDelegate> delegate_;
};
