// Chains: one request after another with a callback after each; a failure ends them.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "KLChainRequest.h"
#include "KLChainRequestAgent.h"

namespace {

// Records the finished and failed callbacks in order and keeps the request that failed, so tests
// can compare it with the one they expect.
class Listener : public KLChainRequestDelegate {
public:
    std::vector<std::string> events;
    std::shared_ptr<KLBaseRequest> failed;
    bool chainRequestFinished(const std::shared_ptr<KLChainRequest>&) override {
        events.push_back("finished");
        return true;
    }
    bool chainRequestFailedFailedBaseRequest(const std::shared_ptr<KLChainRequest>&,
                                             const std::shared_ptr<KLBaseRequest>& r) override {
        events.push_back("failed");
        failed = r;
        return true;
    }
};

class ChainRequestTest : public vs::NetworkTestCase {
protected:
    std::shared_ptr<KLBaseRequest> get(const std::string& url) {
        auto r = std::make_shared<KLBaseRequest>();
        r->setMethodName(url);
        return r;
    }
    // Counts the chains the shared chain agent holds; it is 1 while a chain runs and 0 once it
    // ends or is stopped.
    static size_t agentCount() { return KLChainRequestAgent::sharedAgent().requestArray().size(); }
};

TEST_F(ChainRequestTest, RunsRequestsOneAfterAnother) {
    auto chain = KLChainRequest::init();
    auto listener = std::make_shared<Listener>();
    chain->setDelegate(listener);
    std::vector<std::shared_ptr<KLBaseRequest>> requests;
    for (const char* n : {"a", "b", "c"}) requests.push_back(get(service.putFile(n, n)));
    for (size_t i = 0; i < requests.size(); ++i) {
        if (i == 1) {
            chain->addRequestCallback(requests[i], nullptr);  // runs with the empty callback
            continue;
        }
        // i is captured by value so each callback knows its own index; requests is captured by
        // reference and outlives the chain within this test.
        chain->addRequestCallback(requests[i], [&, i](auto&, const std::shared_ptr<KLBaseRequest>& done) {
            EXPECT_EQ(done, requests[i]);
            listener->events.push_back("callback " + std::to_string(i));
            // The next request has not started yet.
            if (i + 1 < requests.size()) {
                // requestTask is empty until a request starts, so this shows the chain starts the
                // next request only after this callback returns.
                EXPECT_FALSE(requests[i + 1]->requestTask());
            }
        });
    }
    chain->start();
    // The second start is ignored: the agent holds the chain once, and each file is fetched once.
    chain->start();
    EXPECT_EQ(agentCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return listener->events.size() == 3; }));
    // Request 1 has no callback, so only callbacks 0 and 2 appear before finished.
    EXPECT_EQ(listener->events, (std::vector<std::string>{"callback 0", "callback 2", "finished"}));
    std::vector<std::string> order;
    for (const auto& r : service.httpRequests()) order.push_back(r.target);
    // The service saw the files in the order they were added, which shows the requests ran one
    // after another.
    EXPECT_EQ(order, (std::vector<std::string>{"/files/a", "/files/b", "/files/c"}));
    EXPECT_EQ(agentCount(), 0u);
}

TEST_F(ChainRequestTest, FailureEndsTheChain) {
    auto chain = KLChainRequest::init();
    auto listener = std::make_shared<Listener>();
    chain->setDelegate(listener);
    auto ok = get(service.putFile("ok", "ok"));
    auto failing = get("http://127.0.0.1:1/refused");
    auto never = get(service.putFile("never", "n"));
    // Every request is added with no callback, so the listener's failed event is the only sign the
    // chain broke.
    for (const auto& r : {ok, failing, never}) chain->addRequestCallback(r, nullptr);
    chain->start();
    ASSERT_TRUE(waitFor([&] { return !listener->events.empty(); }));
    EXPECT_EQ(listener->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(listener->failed, failing);
    // The request after the failing one never started, so its requestTask is still empty.
    EXPECT_FALSE(never->requestTask());
    EXPECT_EQ(agentCount(), 0u);
}

TEST_F(ChainRequestTest, EmptyChainDoesNothingAndStopEndsARunningOne) {
    auto empty = KLChainRequest::init();
    // Starting with no requests leaves nextRequestIndex at 0 and never hands the chain to the
    // agent.
    empty->start();
    EXPECT_EQ(empty->nextRequestIndex(), 0u);
    EXPECT_EQ(agentCount(), 0u);

    service.setDelayForPath("/files/slow", 2.0);
    auto chain = KLChainRequest::init();
    bool called = false;
    auto slow = get(service.putFile("slow", "s"));
    chain->addRequestCallback(slow, [&](auto&, auto&) { called = true; });
    chain->start();
    // Stopping right after start empties the request list, releases the chain from the agent and
    // leaves no request running; the callback must never run.
    chain->stop();
    EXPECT_TRUE(chain->requestArray().empty());
    EXPECT_EQ(agentCount(), 0u);
    EXPECT_EQ(KLNetworkAgent::sharedAgent().runningRequestCount(), 0u);
    fnd::waitAllQueuesIdle();
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(called);
    // Clears the delay so later tests are not slowed.
    service.setDelayForPath("/files/slow", 0);
}

}  // namespace
