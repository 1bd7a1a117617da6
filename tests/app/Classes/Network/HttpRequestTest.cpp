// The HTTP request layer: building addresses and arguments, what goes on the wire, where
// and in which order results are delivered, and that a stopped request stays silent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HttpTestSupport.h"
#include "KLBaseRequest.h"
#include "KLNetworkAgent.h"
#include "KLNetworkConfig.h"
#include "KLNetworkUtils.h"
#include "foundation/Queue.h"

namespace {

// Config delegate whose signing ignores its input and returns answer, and whose header dictionary
// is headers. Both start default-constructed.
class SigningDelegate : public KLNetworkConfigDelegate {
public:
    fnd::Json answer;           // what signing hands back
    fnd::Json headers;
    fnd::Json signatureVerificationWithOriginalArgument(const fnd::Json&) override { return answer; }
    fnd::Json requestHeaderFieldValueDictionary() override { return headers; }
};

// Request delegate that appends to a log owned by the test, so its calls can be ordered against
// the completion blocks. The log must outlive every request using the delegate.
class OrderDelegate : public KLRequestDelegate {
public:
    std::vector<std::string>* log;
    explicit OrderDelegate(std::vector<std::string>* l) : log(l) {}
    void requestFinished(const std::shared_ptr<KLBaseRequest>&) override { log->push_back("delegate finished"); }
    void requestFailed(const std::shared_ptr<KLBaseRequest>&) override { log->push_back("delegate failed"); }
};

// Bare request with only the base and method name set. Everything else keeps its defaults.
std::shared_ptr<KLBaseRequest> makeRequest(const std::string& base, const std::string& method) {
    auto r = std::make_shared<KLBaseRequest>();
    r->setBaseUrl(base);
    r->setMethodName(method);
    return r;
}

// Tests share the process-wide agent and config, so each test sets the config fields it depends
// on.
class HttpRequestTest : public vs::NetworkTestCase {
protected:
    KLNetworkAgent& agent = KLNetworkAgent::sharedAgent();
    KLNetworkConfig& config = KLNetworkConfig::sharedConfig();
};

TEST_F(HttpRequestTest, BuildsTheAddressFromBaseAndMethodName) {
    struct Case {
        const char* configBase;
        const char* base;
        const char* method;
        const char* expected;
    };
    // A method name that is a full URL wins. Otherwise the request's base is used, or the config's
    // base when the request's is empty, joined to the method name with a single slash. Any query
    // on the base is dropped. With no base at all the method name comes back unchanged, even when
    // empty.
    const Case cases[] = {
        {"http://c/", "http://b/api", "https://whole.example/x?y=1", "https://whole.example/x?y=1"},
        {"", "http://h/api", "x", "http://h/api/x"},
        {"", "http://h/api/", "x", "http://h/api/x"},
        {"http://c/root", "", "x", "http://c/root/x"},
        {"", "http://h/api?k=v", "x", "http://h/api/x"},
        {"", "", "relative", "relative"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // The config base is set on every iteration, so no case inherits the previous one's.
        config.setBaseUrl(c.configBase);
        EXPECT_EQ(agent.buildRequestUrl(*makeRequest(c.base, c.method)), c.expected) << c.base << " " << c.method;
    }
}

TEST_F(HttpRequestTest, BuildsArgumentsWithFilterAndSigning) {
    auto signer = std::make_shared<SigningDelegate>();  // answers no dictionary
    struct Case {
        const char* what;
        fnd::Json args;
        fnd::Json filter;
        KLRequestMethod type;
        bool withDelegate;
        fnd::Json expected;
    };
    // Filter entries override the request's own and apply even with no arguments. Only GET is
    // signed: a delegate answering no dictionary gives null, while POST, and GET without a
    // delegate, keep the arguments.
    const std::vector<Case> cases = {
        {"nothing to sign", nullptr, nullptr, KLRequestMethodGET, true, nullptr},
        {"filter wins", {{"a", "1"}, {"f", "mine"}}, {{"f", "filter"}}, KLRequestMethodPOST, false,
         {{"a", "1"}, {"f", "filter"}}},
        {"filter alone", nullptr, {{"f", "filter"}}, KLRequestMethodPOST, false, {{"f", "filter"}}},
        {"GET signed by a delegate that answers none", {{"a", "1"}}, nullptr, KLRequestMethodGET, true, nullptr},
        {"POST never signed", {{"a", "1"}}, nullptr, KLRequestMethodPOST, true, {{"a", "1"}}},
        {"GET without delegate", {{"a", "1"}}, nullptr, KLRequestMethodGET, false, {{"a", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The filter, delegate and both flags are reset in each case, so the order of the cases
        // does not matter.
        config.setUrlArgumentsFilter(c.filter);
        config.setDelegate(c.withDelegate ? std::weak_ptr<KLNetworkConfigDelegate>(signer)
                                          : std::weak_ptr<KLNetworkConfigDelegate>());
        config.setIsSignatureVerification(true);
        config.setIsUrlArgumentsFilterEnabel(true);
        auto r = makeRequest("http://h", "x");
        r->setRequestArgument(c.args);
        r->setRequestType(c.type);
        EXPECT_EQ(agent.buildRequestArgument(*r), c.expected);
    }
    // The flags are taken from the config when the request is made.
    config.setIsSignatureVerification(false);
    EXPECT_FALSE(std::make_shared<KLBaseRequest>()->isSignatureVerification());
}

TEST_F(HttpRequestTest, SendsArgumentsHeadersAndBodiesAsConfigured) {
    vs::ScriptedHttpServer server;
    // "*" answers every path with the same reply.
    server.setReply("*", {200, "text/plain", "ok"});
    auto signer = std::make_shared<SigningDelegate>();
    signer->answer = {{"signed", "yes"}};
    signer->headers = {{"X-App", "vs"}};
    // Every request gets the X-App header, and a signed GET sends only the delegate's answer.
    config.setDelegate(signer);

    struct Case {
        const char* what;
        KLRequestMethod type;
        int64_t serializer;
        bool multipart;
        const char* method;
        const char* target;
        const char* contentType;  // prefix
        const char* body;
    };
    // A signed GET's query is the signing answer alone. DELETE sends both arguments in the query.
    // POST sends a form body, and serializer 1 sends JSON for PUT. A constructing block makes a
    // POST multipart, with the arguments and the file as parts.
    const Case cases[] = {
        {"GET query, signed", KLRequestMethodGET, 0, false, "GET", "/p/x?signed=yes", "", ""},
        {"DELETE query", KLRequestMethodDELETE, 0, false, "DELETE", "/p/x?a=1&b=two%20words", "", ""},
        {"POST form", KLRequestMethodPOST, 0, false, "POST", "/p/x", "application/x-www-form-urlencoded",
         "a=1&b=two%20words"},
        {"PUT JSON", KLRequestMethodPUT, 1, false, "PUT", "/p/x", "application/json", R"({"a":1,"b":"two words"})"},
        {"POST multipart", KLRequestMethodPOST, 0, true, "POST", "/p/x", "multipart/form-data; boundary=", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Signing is re-enabled in each case because the config is shared.
        config.setIsSignatureVerification(true);
        auto r = makeRequest(server.base() + "/p", "x");
        r->setRequestType(c.type);
        r->setRequestSerializerType(c.serializer);
        r->setRequestArgument({{"a", 1}, {"b", "two words"}});
        if (c.multipart)
            r->setConstructingBodyBlock([](net::MultipartFormData& form) {
                form.appendPartWithFileData("file bytes", "filename", "log.txt", "text/plain");
            });
        bool done = false;
        // Either block sets done, since only what was sent is checked.
        r->startWithCompletionBlockWithSuccessFailure([&](auto&) { done = true; }, [&](auto&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        auto got = server.lastRequest();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.target, c.target);
        EXPECT_EQ(got.headers["x-app"], "vs");
        // rfind(prefix, 0) == 0 is a starts-with test, and the empty prefix always matches.
        EXPECT_EQ(got.headers["content-type"].rfind(c.contentType, 0), 0u) << got.headers["content-type"];
        if (c.body) {
            EXPECT_EQ(got.body, c.body);
        } else {
            // In multipart, argument a is sent as its own part whose value is 1.
            EXPECT_NE(got.body.find("name=\"a\"\r\n\r\n1\r\n"), std::string::npos);
            EXPECT_NE(got.body.find("name=\"filename\"; filename=\"log.txt\"\r\nContent-Type: text/plain\r\n\r\nfile bytes"),
                      std::string::npos);
        }
    }
}

TEST_F(HttpRequestTest, ResultsArriveOnTheMainThreadDelegateFirstThenTheRunnerLetsGo) {
    vs::ScriptedHttpServer server;
    server.setReply("/ok", {404, "text/plain; charset=GBK", "\xC4\xE3\xBA\xC3"});  // 你好 in GBK
    server.setReply("/json", {200, "application/json", R"({"code":0,"list":[1,2]})"});
    server.setReply("/bad", {200, "application/json", "<html>"});

    std::vector<std::string> log;
    auto delegate = std::make_shared<OrderDelegate>(&log);
    // Starts a request with the logging delegate and waits for the runner to go idle. It then
    // checks that both completion blocks were released after delivery.
    auto run = [&](const std::string& path, int64_t responseType) {
        log.clear();
        auto r = makeRequest(server.base(), path);
        r->setResponseSerializerType(responseType);
        r->setDelegate(delegate);
        r->startWithCompletionBlockWithSuccessFailure(
            [&](auto& req) {
                log.push_back(fnd::isMainThread() ? "success on main" : "success elsewhere");
                // While the success block runs, the request is still counted as running. It is
                // removed only afterwards.
                log.push_back(agent.runningRequestCount() == 1 ? "still recorded" : "not recorded");
                EXPECT_EQ(req->successCompletionBlock() != nullptr, true);
            },
            [&](auto&) { log.push_back(fnd::isMainThread() ? "failure on main" : "failure elsewhere"); });
        EXPECT_TRUE(waitForRunnerIdle());
        EXPECT_FALSE(r->successCompletionBlock());
        EXPECT_FALSE(r->failureCompletionBlock());
        return r;
    };

    // An HTTP error status is a completed transfer at this layer.
    auto plain = run("/ok", KLResponseSerializerTypeHTTP);
    EXPECT_EQ(log, (std::vector<std::string>{"delegate finished", "success on main", "still recorded"}));
    EXPECT_EQ(plain->responseStatusCode(), 404);
    // The charset in Content-Type decides how responseString decodes the body.
    EXPECT_EQ(KLNetworkUtils::stringEncodingWithRequest(*plain), "GBK");
    EXPECT_EQ(plain->responseString(), std::optional<std::string>("你好"));
    // With the HTTP serializer, the response object stays raw bytes.
    ASSERT_TRUE(std::holds_alternative<std::vector<uint8_t>>(plain->responseObject()));

    auto json = run("/json", KLResponseSerializerTypeJSON);
    // With the JSON serializer the delegate is still told first.
    EXPECT_EQ(log.front(), "delegate finished");
    EXPECT_EQ(json->responseJSONObject(), fnd::Json({{"code", 0}, {"list", {1, 2}}}));

    auto bad = run("/bad", KLResponseSerializerTypeJSON);
    // A body that fails to parse as JSON turns the transfer into a failure, reported to the
    // delegate before the block. responseString still holds the raw text.
    EXPECT_EQ(log, (std::vector<std::string>{"delegate failed", "failure on main"}));
    ASSERT_TRUE(bad->error());
    EXPECT_EQ(bad->error()->code, 3840);
    EXPECT_EQ(bad->responseString(), std::optional<std::string>("<html>"));
}

TEST_F(HttpRequestTest, JsonBodyNestedPastTheLimitFailsAsBadJson) {
    // Copying the parsed body into the request once recursed 20,000 levels deep.
    vs::ScriptedHttpServer server;
    // 20000 nested arrays, which by the test's name is past the parser's nesting limit.
    server.setReply("/deep", {200, "application/json", std::string(20000, '[') + std::string(20000, ']')});
    auto r = makeRequest(server.base(), "/deep");
    r->setResponseSerializerType(KLResponseSerializerTypeJSON);
    bool failed = false;
    // No success block, since only failure is expected.
    r->startWithCompletionBlockWithSuccessFailure(nullptr, [&](auto&) { failed = true; });
    ASSERT_TRUE(waitFor([&] { return failed; }));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, 3840);
}

TEST_F(HttpRequestTest, RequestWithoutAddressFailsOnTheMainThread) {
    auto r = makeRequest("", "");
    bool failedOnMain = false;
    r->startWithCompletionBlockWithSuccessFailure(nullptr, [&](auto&) { failedOnMain = fnd::isMainThread(); });
    EXPECT_FALSE(failedOnMain);  // never inline
    ASSERT_TRUE(waitFor([&] { return failedOnMain; }));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code, net::ErrorCode::BadURL);
    // A request that failed before sending is left in no running count.
    EXPECT_EQ(agent.runningRequestCount(), 0u);
}

TEST_F(HttpRequestTest, StoppedRequestNeverCallsBack) {
    std::string url = service.putFile("s.txt", "some text");
    std::vector<std::string> log;
    auto delegate = std::make_shared<OrderDelegate>(&log);
    // Stops either right after start, or once the result is already queued for the main thread. In
    // both cases neither the delegate nor either block may be called.
    for (bool resultAlreadyQueued : {false, true}) {
        SCOPED_TRACE(resultAlreadyQueued ? "result already on its way to the main thread" : "stopped at once");
        // An empty base with a full URL as the method name.
        auto r = makeRequest("", url);
        r->setDelegate(delegate);
        r->startWithCompletionBlockWithSuccessFailure([&](auto&) { log.push_back("success"); },
                                                      [&](auto&) { log.push_back("failure"); });
        if (resultAlreadyQueued) {
            // Let the transfer end and its result reach the main queue, without serving it.
            auto task = r->requestTask();
            while (task->state() != net::Task::State::Completed) std::this_thread::yield();
            fnd::waitAllQueuesIdle();
        }
        r->stop();
        // stop removes the request from the running count at once.
        EXPECT_EQ(agent.runningRequestCount(), 0u);
        fnd::waitAllQueuesIdle();
        // Idle queues plus a drained main loop run anything already queued, so an empty log shows
        // that stop suppressed the delivery.
        fnd::RunLoop::main().drain();
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(HttpRequestTest, PriorityReachesTheTask) {
    std::string url = service.putFile("p.txt", "x");
    // 4 maps to 1.0 and -4 to 0.0, while 0 and 2 both map to 0.5.
    for (auto [priority, expected] : {std::pair{int64_t(4), 1.0f}, {-4, 0.0f}, {0, 0.5f}, {2, 0.5f}}) {
        auto r = makeRequest("", url);
        r->setRequestPriority(priority);
        r->start();
        // The task exists as soon as start returns, so its priority can be read immediately.
        EXPECT_FLOAT_EQ(r->requestTask()->priority(), expected) << priority;
    }
    // Waits for every started request to finish before the test ends.
    EXPECT_TRUE(waitForRunnerIdle());
}

TEST_F(HttpRequestTest, UtilsDigestAndResumeDataCheck) {
    EXPECT_EQ(KLNetworkUtils::md5StringFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // Resume data is accepted here only for the JSON object shown. Empty input, non-JSON and a
    // JSON array are all rejected.
    EXPECT_TRUE(KLNetworkUtils::validateResumeData(bytes(R"({"vsResume":1})")));
    EXPECT_FALSE(KLNetworkUtils::validateResumeData(bytes("")));
    EXPECT_FALSE(KLNetworkUtils::validateResumeData(bytes("garbage")));
    EXPECT_FALSE(KLNetworkUtils::validateResumeData(bytes("[1]")));
    // Bytes that are not valid UTF-8 give nullopt instead of a lossy string.
    EXPECT_EQ(KLNetworkUtils::decodeString(bytes("\xff\xfe"), "UTF-8"), std::nullopt);
}

}  // namespace
