// The request channel against the local service: replies to (state, code, msg, data),
// withheld codes, transport failures, ids, threads and the edition-2 signature.
#include <atomic>
#include <functional>
#include <random>
#include <climits>
#include <set>
#include <thread>

#include "KLUdpConfig.h"
#include "KLUdpNetwork.h"
#include "UdpTestSupport.h"
#include "support/ChannelReplies.h"

namespace {

using vstest::EventLog;
using vstest::threadTag;

// The delegate writes each call into the shared EventLog. The error callback tags the calling
// thread, so tests can check it ran on main. pre is merged into every request and carries app_type
// "2".
class RecordingChannelDelegate : public KLUdpNetworkCallbackDelegate {
public:
    explicit RecordingChannelDelegate(EventLog& log) : log_(log) {}
    fnd::Json pre = {{"app_type", "2"}};
    const fnd::Json& udpNetworkPreParamer() override { return pre; }
    bool udpNetworkOutputLog(const std::string& line) override {
        log_.add("log:" + line);
        return true;
    }
    bool udpNetworkCommonReqErrorCallback(const std::string& code) override {
        log_.add("error:" + code + "@" + threadTag());
        return true;
    }

private:
    EventLog& log_;
};

// The handler fills in Result. state and code start at 99, so a handler that never ran cannot look
// like success.
struct Result {
    bool called = false;
    bool onMain = false;
    uint64_t state = 99;
    int32_t code = 99;
    std::string msg;
    fnd::Json data;
};

class UdpNetworkTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        // The session is presented before the channel is created. The fixture keeps its own
        // shared_ptr to the delegate it installs.
        vstest::ServiceTest::SetUp();
        presentSession();
        channel = KLUdpNetwork::create();
        delegate = std::make_shared<RecordingChannelDelegate>(log);
        channel->setCallbackDelegate(delegate);
    }
    void TearDown() override {
        // The channel is released before the base fixture's own teardown runs.
        channel.reset();
        vstest::ServiceTest::TearDown();
    }

    // Sends from the main thread; the result fills in when the handler runs.
    std::shared_ptr<Result> send(const std::string& interface, const fnd::Json& params = fnd::Json::object()) {
        // The result is shared with the handler, which also logs "handler:<interface>" so tests
        // can order it against delegate events.
        auto r = std::make_shared<Result>();
        channel->reqWithInterfaceParamerCompletionHandler(
            interface, params,
            [r, this, interface](uint64_t state, int32_t code, const std::string& msg, const fnd::Json& data) {
                log.add("handler:" + interface);
                *r = Result{true, fnd::isMainThread(), state, code, msg, data};
            });
        return r;
    }

    EventLog log;
    std::shared_ptr<KLUdpNetwork> channel;
    std::shared_ptr<RecordingChannelDelegate> delegate;
};

struct ReplyCase {
    const char* reply;
    uint64_t state;
    int32_t code;
    const char* msg;
    const char* data;  // JSON text of the expected data
};

TEST_F(UdpNetworkTest, RepliesMapToStateCodeMessageAndData) {
    // Code 0 as a number or as text "0" gives state 0. Any other code, including text "40001" and
    // negative -3, gives state 3 with the parsed code. A missing code gives state 3 with code 0,
    // so no code is not success. Missing data becomes null. Non-JSON and a top-level array give
    // -2, and an empty reply gives -1.
    const ReplyCase cases[] = {
        {R"({"code":0,"msg":"ok","data":{"a":1}})", 0, 0, "ok", R"({"a":1})"},
        {R"({"code":"0","msg":"ok","data":[1,"2"]})", 0, 0, "ok", R"([1,"2"])"},
        {R"({"code":1234,"msg":"bad","data":{"x":"y"}})", 3, 1234, "bad", R"({"x":"y"})"},
        {R"({"code":"40001","msg":"text code"})", 3, 40001, "text code", "null"},
        {R"({"code":-3,"msg":"neg","data":"d"})", 3, -3, "neg", R"("d")"},
        {R"({"msg":"no code","data":{"k":true}})", 3, 0, "no code", R"({"k":true})"},
        {"not json", 3, -2, "Json解析错误", "null"},
        {"[1,2,3]", 3, -2, "Json解析错误", "null"},
        {"", 3, -1, "请求失败，请稍后重试", "null"},
    };
    std::vector<std::shared_ptr<Result>> results;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own interface name so the service's canned replies cannot cross. All
        // are sent before the single wait.
        const std::string name = "t.reply" + std::to_string(i);
        service->answerInterfaceRaw(name, cases[i].reply);
        results.push_back(send(name));
    }
    ASSERT_TRUE(waitFor([&] {
        for (auto& r : results) if (!r->called) return false;
        return true;
    }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].reply);
        const Result& r = *results[i];
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.state, cases[i].state);
        EXPECT_EQ(r.code, cases[i].code);
        EXPECT_EQ(r.msg, cases[i].msg);
        EXPECT_EQ(r.data, fnd::parseJson(cases[i].data));
    }
    // Every finished request, successful or not, must leave the task table.
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
}

TEST_F(UdpNetworkTest, ReplyNestedPastTheLimitIsBadJsonNotACrash) {
    // 20,000 levels in a reply once overflowed the stack when the data was copied out.
    service->answerInterfaceRaw("t.deep", R"({"code":0,"msg":"ok","data":)" + std::string(20000, '[') +
                                              std::string(20000, ']') + "}");
    // The 20,000 nested arrays must end as a bad-JSON result (state 3, code -2), not some other
    // outcome.
    auto r = send("t.deep");
    ASSERT_TRUE(waitFor([&] { return r->called; }));
    EXPECT_EQ(r->state, 3u);
    EXPECT_EQ(r->code, -2);
    EXPECT_EQ(r->msg, "Json解析错误");
}

// Replies in the service's own compact shape are read straight; the same reply laid out
// any other way goes through the full parser. Both roads must give the same four values.
TEST_F(UdpNetworkTest, ServiceShapedRepliesReadAsTheFullParserReadsThem) {
    // parseReply yields the four values the channel would report for a reply text. The fixed seed
    // 2101 makes every round reproducible.
    auto parse = [&](const std::string& text) { return vstest::parseReply(*channel, text); };
    std::mt19937 rng(2101);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const char* const codes[] = {"0", "1234", "-3", "110111", "\"0\"", "\"40001\"", "\"x\\\"y\"", "\"\\u0030\"",
                                 "1.5", "-0", "007", "true", "null", "12345678901234567890", "-9223372036854775808",
                                 "\"\xe4\xb8\xad\"", "\"\xff\""};
    // Some data values imitate a "msg" member inside a string or object. Others are unterminated,
    // empty, padded with spaces, or cut by NULs, to trip a reader that scans text instead of
    // parsing it.
    const std::string datas[] = {"null", "{}", "[]", R"({"a":1,"b":[true,null,"x"]})", R"("d")", "-2.5e3",
                                 R"({"k":"v,\"msg\":\"z"})", R"(",\"msg\":\"")", R"("\\")", R"({"a":1)", "",
                                 R"({"deep":[[[{"x":"\u00e9"}]]]})", "1 ", " 2",
                                 std::string("{}\n\0\0", 5)};  // the library ends its input at a NUL
    const char* const msgs[] = {R"("success")", R"("")", R"("a\"b")", R"("a\\")", R"("\\\"")", R"("\u0001")",
                                "\"\xe4\xb8\xad\xe6\x96\x87\"", R"("tab\there")", "\"bad\xc0\xaf\"", R"("x\")",
                                R"(1)"};
    int straightShaped = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = std::string(R"({"code":)") + codes[pick(std::size(codes))] + R"(,"data":)" +
                           datas[pick(std::size(datas))] + R"(,"msg":)" + msgs[pick(std::size(msgs))] + "}";
        // One round in four changes one byte: it erases it, inserts a structural character, or
        // replaces it with any byte.
        if (pick(4) == 0) {  // now and then a byte less, more or changed
            const size_t at = pick(text.size());
            switch (pick(3)) {
            case 0: text.erase(at, 1); break;
            case 1: text.insert(at, 1, "\",\\ }{:0"[pick(8)]); break;
            default: text[at] = static_cast<char>(pick(256));
            }
        }
        SCOPED_TRACE(text);
        const vstest::ParsedReply straight = parse(text);
        fnd::Json library;
        try {
            library = fnd::Json::parse(text);
        } catch (...) {
            // Whatever the library rejects must come out of the straight reader as the bad-JSON
            // reply.
            EXPECT_EQ(straight, vstest::badJsonReply());
            continue;
        }
        // Texts that parse but are not objects are skipped. Only object replies are compared
        // through the re-laid text.
        if (!library.is_object()) continue;
        ++straightShaped;
        // The same members, laid out with line breaks: never the service's compact shape.
        EXPECT_EQ(straight, parse(library.dump(1)));
    }
    // At least 1,000 of the 3,000 rounds must reach the comparison, so mutations and broken pieces
    // cannot leave it mostly unexercised.
    EXPECT_GT(straightShaped, 1000);
}

// NUL bytes after the object: the library ends its input at the first one, so the members
// after it are not the reply's. The straight reader must not find them either.
TEST_F(UdpNetworkTest, MembersAfterANulAreReadByNeitherReader) {
    const std::string nuls("\0\0\0", 3);
    // Each case puts the three NULs at a different point: before "msg" without a comma, before it
    // with a comma, inside the object before its closing brace, after a string data value, and
    // after a complete object.
    const std::string cases[] = {
        R"({"code":0,"data":{}})" + nuls + R"("msg":"success"})",
        R"({"code":0,"data":{}})" + nuls + R"(,"msg":"success"})",
        R"({"code":0,"data":{})" + nuls + R"(,"msg":"success"})",
        R"({"code":0,"data":"x")" + nuls + R"(,"msg":"success"})",
        R"({"code":0,"data":{},"msg":"success"})" + nuls,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const vstest::ParsedReply straight = vstest::parseReply(*channel, text);
        fnd::Json library;
        try {
            library = fnd::Json::parse(text);
        } catch (...) {
            EXPECT_EQ(straight, vstest::badJsonReply());
            continue;
        }
        // Any text the library accepts here must be an object, because cut input is either
        // rejected or already closed.
        ASSERT_TRUE(library.is_object());
        EXPECT_EQ(straight, vstest::parseReply(*channel, library.dump(1)));
    }
}

TEST_F(UdpNetworkTest, ServiceErrorCodeReachesDelegateOnMainBeforeHandler) {
    service->answerInterface("t.fail", svc::Reply::fail(1234, "bad"));
    service->answerInterfaceRaw("t.nocode", R"({"msg":"x"})");
    auto failed = send("t.fail");
    auto noCode = send("t.nocode");
    ASSERT_TRUE(waitFor([&] { return failed->called && noCode->called; }));
    auto events = log.all();
    // A missing event indexes to the end of the log, so a delegate call that never came fails the
    // ordering check instead of passing.
    auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    // Code 1234 reaches the delegate on main, and does so before the handler runs.
    EXPECT_LT(at("error:1234@main"), at("handler:t.fail"));
    // The missing code reaches the delegate as a text that is not "0".
    EXPECT_LT(at("error:@main"), at("handler:t.nocode"));
    // No request here may report code "0" to the delegate.
    EXPECT_EQ(log.count("error:0@main"), 0u);
}

TEST_F(UdpNetworkTest, WithheldCodesTellDelegateRemoveTaskAndSkipHandler) {
    // These four codes, the last given as text, are withheld. Each logs one line and reports its
    // code to the delegate, but the handler never runs.
    const char* replies[] = {
        R"({"code":10002,"msg":"x"})", R"({"code":100010,"msg":"x"})",
        R"({"code":110105,"msg":"x"})", R"({"code":"110111","msg":"x"})",
    };
    std::vector<std::shared_ptr<Result>> results;
    for (size_t i = 0; i < std::size(replies); ++i) {
        const std::string name = "t.withheld" + std::to_string(i);
        service->answerInterfaceRaw(name, replies[i]);
        results.push_back(send(name));
    }
    // The delegate call and the removal happen in one main-thread task: once all four
    // are seen and the table is empty, every handler decision has been made.
    ASSERT_TRUE(waitFor([&] {
        // The log count and the empty table together mark the point at which every withheld reply
        // has been dealt with.
        return log.count("log:UDP_CommonReq_接口请求异地登录") == 4 && channel->pendingTaskCount() == 0;
    }));
    // Draining the main loop runs any handler that might still be queued, so the check that none
    // ran is not early.
    fnd::RunLoop::main().drain();
    for (auto& r : results) EXPECT_FALSE(r->called);
    for (const char* code : {"10002", "100010", "110105", "110111"}) {
        EXPECT_EQ(log.count(std::string("error:") + code + "@main"), 1u) << code;
    }
    EXPECT_EQ(log.count("log:UDP_CommonReq_接口请求异地登录"), 4u);
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
}

TEST_F(UdpNetworkTest, LostLinkReportsTransportFailureText) {
    // The interface is held so the request stays pending. The wait makes sure the service has it
    // before the drop, so the drop hits a request in flight.
    service->withholdInterface("t.lost", true);
    auto lost = send("t.lost");
    ASSERT_TRUE(waitFor([&] { return service->requestCount("t.lost") == 1; }));
    service->dropConnections();
    ASSERT_TRUE(waitFor([&] { return lost->called; }));
    EXPECT_TRUE(lost->onMain);
    EXPECT_EQ(lost->state, 3u);
    EXPECT_EQ(lost->code, -1);
    // A dropped link gives state 3, code -1 and this text, with null data.
    EXPECT_EQ(lost->msg, "参数错误");
    EXPECT_TRUE(lost->data.is_null());
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
}

TEST_F(UdpNetworkTest, TimeoutReportsRequestTimeoutText) {
    // The held request is never answered, so it ends at the fixture's short time-out. The wait
    // allows up to 10 s.
    service->withholdInterface("t.timeout", true);
    auto r = send("t.timeout");
    ASSERT_TRUE(waitFor([&] { return r->called; }, 10.0));
    EXPECT_EQ(r->state, 3u);
    EXPECT_EQ(r->code, -1);
    EXPECT_EQ(r->msg, "请求超时，请稍后重试");
    EXPECT_TRUE(r->data.is_null());
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
}

TEST_F(UdpNetworkTest, DelegateParametersWinAndAreSentPretty) {
    service->answerInterface("t.params", svc::Reply::ok());
    // The caller's app_type "9" loses to the delegate's "2", and the caller's own "k" is kept.
    auto r = send("t.params", {{"app_type", "9"}, {"k", "v"}});
    ASSERT_TRUE(waitFor([&] { return r->called; }));
    auto reqs = service->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].interface, "t.params");
    EXPECT_EQ(reqs[0].params, fnd::Json({{"app_type", "2"}, {"k", "v"}}));
    // A newline in the sent text shows it was pretty-printed, not written compactly.
    EXPECT_NE(reqs[0].data.find('\n'), std::string::npos);  // pretty-printed
}

TEST_F(UdpNetworkTest, WithoutParametersTheDataIsEmptyText) {
    // Clearing the delegate removes pre, and with no caller parameters the sent data is empty
    // text.
    channel->setCallbackDelegate({});
    service->answerInterface("t.empty", svc::Reply::ok());
    auto r = send("t.empty");
    ASSERT_TRUE(waitFor([&] { return r->called; }));
    ASSERT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(service->requests()[0].data, "");
}

TEST_F(UdpNetworkTest, StringWithDictionary) {
    // Null, an empty object and invalid UTF-8 all give "". Valid Chinese text round-trips.
    EXPECT_EQ(KLUdpNetwork::stringWithDictionary(nullptr), "");
    EXPECT_EQ(KLUdpNetwork::stringWithDictionary(fnd::Json::object()), "");
    EXPECT_EQ(KLUdpNetwork::stringWithDictionary(fnd::Json{{"bad", std::string("\xff\xfe")}}), "");
    EXPECT_EQ(fnd::parseJson(KLUdpNetwork::stringWithDictionary({{"a", "中文"}})), fnd::Json({{"a", "中文"}}));
}

// The request text is written straight; it must be the JSON library's pretty text of the
// merged dictionary, byte for byte, or "" where the library refuses to write it.
TEST_F(UdpNetworkTest, RequestTextIsTheLibrarysTextOfTheMergedDictionary) {
    // In the reference, a non-object own starts the merge from empty. pre members overwrite own,
    // and a token then overwrites both. An empty merge gives "". The strict dump with indent 2
    // throws on invalid UTF-8, which also gives "".
    auto reference = [](const fnd::Json& own, const fnd::Json& pre, const fnd::Json* token) -> std::string {
        fnd::Json merged = own.is_object() ? own : fnd::Json::object();
        if (pre.is_object())
            for (auto it = pre.begin(); it != pre.end(); ++it) merged[it.key()] = it.value();
        if (token) merged["token"] = *token;
        if (merged.empty()) return "";
        try {
            return merged.dump(2, ' ', false, fnd::Json::error_handler_t::strict);
        } catch (...) {
            return "";
        }
    };
    std::mt19937 rng(34);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* const keys[] = {"a", "app_type", "token", "tokens", "k", "", "Z", "a10", "\xe4\xb8\xad", "q\"\n"};
    const std::string texts[] = {"v", "", "\x01\x1f\x7f", "\"\\/\b\f\n\r\t", "\xe4\xb8\xad\xe6\x96\x87", "bad\xff", "\xc0\xaf"};
    // Above depth 2 only cases 0 to 5 are picked, which are all scalars, so nesting stops after
    // three levels.
    std::function<fnd::Json(int)> make = [&](int depth) -> fnd::Json {
        switch (depth > 2 ? pick(6) : pick(8)) {
        case 0: return pick(2) == 1;
        case 1: return nullptr;
        case 2: return static_cast<int64_t>(rng()) - (1ll << 31);
        case 3: return pick(2) ? fnd::Json(static_cast<uint64_t>(rng()) * rng()) : fnd::Json(pick(1000) / 7.0);
        case 4:
        case 5: return texts[pick(7)];
        case 6: {
            fnd::Json o = fnd::Json::object();
            for (int i = pick(4); i > 0; --i) o[keys[pick(10)]] = make(depth + 1);
            return o;
        }
        default: {
            fnd::Json a = fnd::Json::array();
            for (int i = pick(4); i > 0; --i) a.push_back(make(depth + 1));
            return a;
        }
        }
    };
    // The same string is reused each round, so any text left over from the previous round would
    // fail the comparison.
    std::string text;
    for (int round = 0; round < 2000; ++round) {
        // One round in eight passes a scalar own, which must be ignored. A third of the rounds
        // pass a null pre.
        const fnd::Json own = pick(8) == 0 ? make(3) : make(0);
        const fnd::Json pre = pick(3) == 0 ? fnd::Json(nullptr) : make(2);
        const fnd::Json token = texts[pick(7)];
        const fnd::Json* tokenOrNull = pick(2) ? &token : nullptr;
        KLUdpNetwork::writeRequestText(text, own, pre, tokenOrNull);
        ASSERT_EQ(text, reference(own, pre, tokenOrNull)) << own.dump() << " + " << pre.dump();
    }
}

TEST_F(UdpNetworkTest, EmptyInterfaceReturnsMinusOneAndLogs) {
    // The id counter is set first so the check can show an empty interface does not consume an id.
    channel->setReqGuid(500);
    bool called = false;
    EXPECT_EQ(channel->reqWithInterfaceParamerCompletionHandler("", {{"a", "1"}}, [&](auto...) { called = true; }), -1);
    EXPECT_EQ(channel->reqGuid(), 500);
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
    EXPECT_EQ(log.count("log:UDP_CommonReq_Interface = nil!!!"), 1u);
    // Draining the main loop shows the handler is not called later either.
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(called);
}

TEST_F(UdpNetworkTest, IdsCountUpWrapAndSkipMinusOne) {
    // backReqGuid advances the counter and returns the new value: 41 gives 42, then 43. INT32_MAX
    // wraps to INT32_MIN. From -2 the next value would be -1, which is skipped, so it gives 0.
    channel->setReqGuid(41);
    EXPECT_EQ(channel->backReqGuid(), 42);
    EXPECT_EQ(channel->backReqGuid(), 43);
    channel->setReqGuid(INT32_MAX);
    EXPECT_EQ(channel->backReqGuid(), INT32_MIN);
    channel->setReqGuid(-2);
    EXPECT_EQ(channel->backReqGuid(), 0);

    auto fresh = KLUdpNetwork::create();
    // A fresh channel starts somewhere in [0, 100000000).
    EXPECT_GE(fresh->reqGuid(), 0);
    EXPECT_LT(fresh->reqGuid(), 100000000);
}

TEST_F(UdpNetworkTest, NegativeIdsFindTheirHandler) {
    service->answerInterface("t.neg", svc::Reply::ok({{"n", 1}}));
    // The first request gets INT32_MIN after the wrap and the second gets -99. Replies come back
    // with unsigned ids, so both must still find their handler.
    channel->setReqGuid(INT32_MAX);
    auto wrapped = send("t.neg");
    channel->setReqGuid(-100);
    auto negative = send("t.neg");
    ASSERT_TRUE(waitFor([&] { return wrapped->called && negative->called; }));
    EXPECT_EQ(wrapped->state, 0u);
    EXPECT_EQ(negative->data, fnd::Json({{"n", 1}}));
}

TEST_F(UdpNetworkTest, TenThousandRequestsFromTwoThreads) {
    service->registerHandler("t.echo", [](const svc::Request&) { return svc::Reply::ok(); });
    // 10,000 requests out at once take longer than the fixture's short time-out.
    auto tuning = im::ConfigApi::tuning();
    tuning.requestTimeout = 60.0;
    im::ConfigApi::setTuning(tuning);
    const int perThread = 5000;
    std::atomic<int> handled{0};
    std::atomic<int> offMain{0};
    std::atomic<int> failedReqs{0};
    // Each thread fills only its own vector, so no lock is needed.
    std::vector<int32_t> ids[2];
    auto worker = [&](std::vector<int32_t>& out) {
        for (int i = 0; i < perThread; ++i) {
            out.push_back(channel->reqWithInterfaceParamerCompletionHandler(
                "t.echo", {{"i", std::to_string(i)}}, [&](uint64_t state, int32_t, const std::string&, const fnd::Json&) {
                    if (!fnd::isMainThread()) offMain++;
                    if (state == 0) handled++; else failedReqs++;
                }));
        }
    };
    std::thread a(worker, std::ref(ids[0]));
    std::thread b(worker, std::ref(ids[1]));
    a.join();
    b.join();
    std::set<int32_t> distinct(ids[0].begin(), ids[0].end());
    distinct.insert(ids[1].begin(), ids[1].end());
    // Ids taken from two threads at once must all differ, and none may be -1.
    EXPECT_EQ(distinct.size(), 2u * perThread);
    EXPECT_EQ(distinct.count(-1), 0u);

    ASSERT_TRUE(waitFor([&] { return handled.load() + failedReqs.load() == 2 * perThread; }, 60.0))
        << handled.load() << " " << failedReqs.load();
    EXPECT_EQ(failedReqs.load(), 0);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
    auto reqs = service->requests();
    ASSERT_EQ(reqs.size(), 2u * perThread);
    // Every one of the 10,000 requests must carry the delegate's app_type "2".
    for (const auto& r : reqs) ASSERT_EQ(r.params.value("app_type", ""), "2");
}

TEST_F(UdpNetworkTest, CancelledOrUnknownReplyCallsNothing) {
    service->withholdInterface("t.cancel", true);
    bool called = false;
    int32_t id = channel->reqWithInterfaceParamerCompletionHandler("t.cancel", {}, [&](auto...) { called = true; });
    ASSERT_TRUE(waitFor([&] { return service->requestCount("t.cancel") == 1; }));
    // Cancelling removes the task at once, so neither the late reply for that id nor a reply for
    // the unknown id 12345 reaches a handler or the delegate.
    channel->reqCancel(id);
    EXPECT_EQ(channel->pendingTaskCount(), 0u);
    channel->onResponceCodeData(static_cast<uint32_t>(id), 0, R"({"code":0})");
    channel->onResponceCodeData(12345u, 0, R"({"code":0})");
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(called);
    EXPECT_EQ(log.count("error:0@main"), 0u);
}

TEST_F(UdpNetworkTest, ReplyOnMainIsHandledInlineOtherwiseLater) {
    service->withholdInterface("t.held", true);
    auto inlineResult = send("t.held");
    auto laterResult = send("t.held");
    ASSERT_TRUE(waitFor([&] { return service->requestCount("t.held") == 2; }));
    // The two sends take consecutive ids, so the first request is last - 1.
    const int32_t last = channel->reqGuid();

    // A reply delivered on the main thread runs its handler before the call returns.
    channel->onResponceCodeData(static_cast<uint32_t>(last - 1), 0, R"({"code":0,"msg":"m"})");
    EXPECT_TRUE(inlineResult->called);
    EXPECT_EQ(inlineResult->msg, "m");

    // Delivered from another thread, the reply is queued to main. After the join the handler has
    // not run yet; it runs later on main.
    std::thread t([&] { channel->onResponceCodeData(static_cast<uint32_t>(last), 0, R"({"code":0,"msg":"n"})"); });
    t.join();
    EXPECT_FALSE(laterResult->called);
    ASSERT_TRUE(waitFor([&] { return laterResult->called; }));
    EXPECT_TRUE(laterResult->onMain);
}

TEST_F(UdpNetworkTest, EditionTwoSignsCallerParametersOnly) {
    // The edition is put back to 10 right after the waits and before any assertion. This fixture
    // does not restore it itself, and a failed assertion would otherwise leave edition 2 set.
    KLUdpConfig::configAppEnvironmentType(2, 0);
    service->answerInterface("t.sign", svc::Reply::ok());
    auto plain = send("t.sign", {{"b", "2"}, {"a10", "x"}, {"a2", "y"}});
    auto ownToken = send("t.sign", {{"a", "1"}, {"token", "mine"}});
    ASSERT_TRUE(waitFor([&] { return plain->called && ownToken->called; }));
    KLUdpConfig::configAppEnvironmentType(10, 0);
    auto reqs = service->requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Requests may reach the service in either order.
    std::set<std::string> tokens{reqs[0].params.value("token", ""), reqs[1].params.value("token", "")};
    // The tokens are compared as a set. The first expected token equals the signature the vector
    // test gives for the caller's three parameters alone, so the delegate's app_type is not
    // signed. The second request's own "mine" token is replaced.
    EXPECT_EQ(tokens, (std::set<std::string>{"D8846323C25ADB7AF9BC810B077EBE0C", "89BB036231AE9B495CACF6F07CC373FB"}));
    for (const auto& r : reqs) EXPECT_EQ(r.params.value("app_type", ""), "2");
}

TEST_F(UdpNetworkTest, EditionTenSendsNoToken) {
    // Under the default edition 10 no token member is added.
    service->answerInterface("t.nosign", svc::Reply::ok());
    auto r = send("t.nosign", {{"a", "1"}});
    ASSERT_TRUE(waitFor([&] { return r->called; }));
    EXPECT_FALSE(service->requests().at(0).params.contains("token"));
}

TEST(UdpNetworkSignature, Vectors) {
    // Salt "vesparin" written twice around the keys and values in natural key order.
    EXPECT_EQ(KLUdpNetwork::secretKeyWithParamer(fnd::Json::object()), "C3EB3678FBDFE220DAEDA8BEA2B093EC");
    // Even an empty parameter set yields a signature. The second vector uses the same parameters
    // as the edition-2 request.
    EXPECT_EQ(KLUdpNetwork::secretKeyWithParamer({{"b", "2"}, {"a10", "x"}, {"a2", "y"}}),
              "D8846323C25ADB7AF9BC810B077EBE0C");
    EXPECT_EQ(KLUdpNetwork::secretKeyWithParamer({{"pro_msg_id", "0123"}, {"content", "你好"}}),
              "194AEE6AE170E9653013AB7DF8B895D5");
}

TEST(UdpNetworkSignature, NaturalKeyOrder) {
    // Digit runs compare by value: "a2" comes before "a10", "9" before "10", and "x9y" before
    // "x10a". Letters still decide first, so "b" comes after "a10". A shorter prefix ranks first,
    // equal keys are not less, and at equal value "a01" comes before "a1".
    struct Case { const char* a; const char* b; bool less; } cases[] = {
        {"a2", "a10", true}, {"a10", "a2", false}, {"a", "a1", true}, {"b", "a10", false},
        {"x9y", "x10a", true}, {"k", "k", false}, {"9", "10", true}, {"a01", "a1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(KLUdpNetwork::numericKeyLess(c.a, c.b), c.less) << c.a << " " << c.b;
}

}  // namespace
