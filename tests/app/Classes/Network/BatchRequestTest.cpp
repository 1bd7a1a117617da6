// Batches: all finish or the first failure ends them, once; the agent holds them while
// they run.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "KLBatchRequest.h"
#include "KLBatchRequestAgent.h"

namespace {

// Records each delegate callback in the order it arrives, so a test can check that exactly one of
// finished or failed fired.
class Listener : public KLBatchRequestDelegate {
public:
    std::vector<std::string> events;
    bool batchRequestFinished(const std::shared_ptr<KLBatchRequest>&) override {
        events.push_back("finished");
        return true;
    }
    bool batchRequestFailed(const std::shared_ptr<KLBatchRequest>&) override {
        events.push_back("failed");
        return true;
    }
};

class BatchRequestTest : public vs::NetworkTestCase {
protected:
    // Builds a plain request whose method name is a full URL, for example one returned by
    // service.putFile.
    std::shared_ptr<KLBaseRequest> get(const std::string& url) {
        auto r = std::make_shared<KLBaseRequest>();
        r->setMethodName(url);
        return r;
    }
    // Counts the batches the shared batch agent is currently holding; it must be 1 while a batch
    // runs and 0 after it ends.
    static size_t agentCount() { return KLBatchRequestAgent::sharedAgent().requestArray().size(); }
    // Counts the GET requests the local service has received, so a test can check that a batch
    // started twice still fetched each file once.
    int gets() {
        int n = 0;
        for (const auto& r : service.httpRequests()) n += r.method == "GET";
        return n;
    }
};

TEST_F(BatchRequestTest, FinishesOnceWhenAllRequestsFinishEvenIfStartedTwice) {
    std::vector<std::shared_ptr<KLBaseRequest>> requests;
    for (const char* n : {"a", "b", "c"}) requests.push_back(get(service.putFile(n, n)));
    auto batch = KLBatchRequest::initWithRequestArray(requests);
    ASSERT_TRUE(batch);
    auto listener = std::make_shared<Listener>();
    batch->setDelegate(listener);
    int successes = 0, failures = 0;
    batch->startWithCompletionBlockWithSuccessFailure([&](auto&) { ++successes; }, [&](auto&) { ++failures; });
    // A second start on a running batch must be ignored: the agent still holds one batch and three
    // GETs are made, not six.
    batch->start();
    EXPECT_EQ(agentCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return successes == 1; }));
    EXPECT_TRUE(waitForRunnerIdle());
    // Waiting for the runner and draining the main loop lets any late second completion show up
    // before the counts are checked.
    fnd::RunLoop::main().drain();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(listener->events, std::vector<std::string>{"finished"});
    EXPECT_EQ(batch->finishedCount(), 3);
    EXPECT_EQ(gets(), 3);
    // Once the batch finishes, the agent releases it and the success block is cleared.
    EXPECT_EQ(agentCount(), 0u);
    EXPECT_FALSE(batch->successCompletionBlock());
}

TEST_F(BatchRequestTest, FirstFailureStopsTheOthersAndReportsOnce) {
    std::string slow = service.putFile("slow", "s");
    // The two slow requests are delayed by 2 seconds, so they are still running when the refused
    // request to port 1 fails.
    service.setDelayForPath("/files/slow", 2.0);
    auto failing = get("http://127.0.0.1:1/refused");
    auto batch = KLBatchRequest::initWithRequestArray({get(slow), failing, get(slow)});
    auto listener = std::make_shared<Listener>();
    batch->setDelegate(listener);
    int successes = 0, failures = 0;
    std::shared_ptr<KLBaseRequest> reported;
    batch->startWithCompletionBlockWithSuccessFailure([&](auto&) { ++successes; }, [&](auto& b) {
        ++failures;
        reported = b->failedRequest();
    });
    ASSERT_TRUE(waitFor([&] { return failures == 1; }));
    // failedRequest is the request that failed, not one of the slow ones that were stopped.
    EXPECT_EQ(reported, failing);
    EXPECT_EQ(listener->events, std::vector<std::string>{"failed"});
    EXPECT_EQ(KLNetworkAgent::sharedAgent().runningRequestCount(), 0u);  // the others were stopped
    EXPECT_EQ(agentCount(), 0u);
    fnd::waitAllQueuesIdle();
    fnd::RunLoop::main().drain();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 1);
    // Clears the delay so later tests are not slowed.
    service.setDelayForPath("/files/slow", 0);
}

TEST_F(BatchRequestTest, StoppedBatchReportsNothingAndNullElementsAreRefused) {
    // Any null element makes construction fail, so no batch exists to start.
    EXPECT_FALSE(KLBatchRequest::initWithRequestArray({get("http://h/x"), nullptr}));

    auto batch = KLBatchRequest::initWithRequestArray({get(service.putFile("x", "x"))});
    bool called = false;
    batch->startWithCompletionBlockWithSuccessFailure([&](auto&) { called = true; }, [&](auto&) { called = true; });
    // Stopping before the response arrives releases the batch and cancels its request, and neither
    // completion block runs afterwards.
    batch->stop();
    EXPECT_EQ(agentCount(), 0u);
    fnd::waitAllQueuesIdle();
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(KLNetworkAgent::sharedAgent().runningRequestCount(), 0u);
}

}  // namespace
