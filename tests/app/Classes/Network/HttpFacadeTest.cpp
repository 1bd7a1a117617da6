// The facade's JSON call, request token, file upload and request to any address.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLAccountSellerItem.h"
#include "KLNetwork.h"
#include "foundation/NotificationCenter.h"
#include "kits/KLStringHelpers.h"
#include "net/Url.h"

namespace {

// Converts through unsigned char, since toupper on a negative char value is undefined.
std::string upper(std::string s) {
    for (auto& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Captures one JSON call's completion: the outcome, the code, the message and the reply's data
// part.
struct Reply {
    bool called = false;
    bool success = false;
    int32_t code = 0;
    std::string msg;
    fnd::Json data;
};

class HttpFacadeTest : public vs::NetworkTestCase {
protected:
    // Each test starts signed in as uid 42 with session "sess", and the API and upload addresses
    // point at this fixture's server. This keeps the common parameters and tokens predictable.
    void SetUp() override {
        NetworkTestCase::SetUp();
        auto account = std::make_shared<KLAccount>();
        account->setUid(42);
        account->setSessionId("sess");
        KLAccountManager::sharedAccountManager().setAccount(account);
        KLNetwork::setApiAddress(server.base() + "/api");
        // The upload address already carries a query, so extra arguments are appended to it
        // verbatim, as the upload test shows.
        KLNetwork::setUploadAddress(server.base() + "/api?c=file&m=upFile&dataType=json");
    }
    void TearDown() override {
        // Clears the account so it does not carry into later tests.
        KLAccountManager::sharedAccountManager().clearAccountInfo();
        NetworkTestCase::TearDown();
    }
    // Runs a JSON call and blocks until its completion has filled r.
    Reply call(const std::string& cmd, const fnd::Json& params, bool isPost) {
        Reply r;
        KLNetwork::reqWithMethodParamerIsPostCompletionHandler(
            cmd, params, isPost, [&r](bool ok, int32_t code, const std::string& msg, const fnd::Json& data) {
                r.called = true;
                r.success = ok;
                r.code = code;
                r.msg = msg;
                r.data = data;
            });
        EXPECT_TRUE(waitFor([&] { return r.called; }));
        return r;
    }

    // Each test scripts its replies by path, and SetUp builds both addresses from its base.
    vs::ScriptedHttpServer server;
};

TEST_F(HttpFacadeTest, TokenDigestsKeysAndValuesInNumericOrderWithinTheSalt) {
    // Keys and values run together without separators, so these pairs digest the same text.
    const std::string token = KLNetwork::secretKeyWithParamer({{"b", "2"}, {"a", "1"}});
    // Pairs are sorted by key and joined as key then value. Both calls therefore digest "a1b2".
    EXPECT_EQ(token, KLNetwork::secretKeyWithParamer({{"a1b2", ""}}));
    EXPECT_EQ(token.size(), 32u);
    // The token is 32 upper-case hex characters.
    EXPECT_EQ(token, upper(token));
    EXPECT_NE(token, upper(kl_hash("a1b2")));  // salted
    // Swapping the values joins to "a2b1", so the token changes.
    EXPECT_NE(token, KLNetwork::secretKeyWithParamer({{"a", "2"}, {"b", "1"}}));
    // "a9" sorts before "a10".
    EXPECT_EQ(KLNetwork::secretKeyWithParamer({{"a10", "y"}, {"a9", "x"}}),
              KLNetwork::secretKeyWithParamer({{"a9xa10y", ""}}));
}

TEST_F(HttpFacadeTest, JsonCallSendsCommonParametersAndToken) {
    auto seller = std::make_shared<KLAccountSellerItem>();
    seller->setSellerId("s-7");
    // The seller id on the current account is sent as seller_id.
    KLAccountManager::currentAccount()->setSellerInfo(seller);
    // The reply's code is the string "0", which the facade still reports as 0.
    server.setReply("/api", {200, "application/json", R"({"code":"0","msg":"ok","data":{"n":1}})"});

    // The caller's uid is replaced by the account's 42, while the caller's page is passed through.
    Reply r = call("user.info", {{"uid", "overridden"}, {"page", "2"}}, true);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.msg, "ok");
    EXPECT_EQ(r.data, fnd::Json({{"n", 1}}));

    auto sent = server.lastRequest();
    EXPECT_EQ(sent.method, "POST");
    // The token is computed over the common parameters plus the caller's before being added. The
    // body must then equal the form encoding of exactly that set.
    fnd::Json expected = {{"cmd", "user.info"}, {"uid", "42"},         {"ctype", "3"},    {"session_token", "sess"},
                          {"platform", "0"},    {"seller_id", "s-7"}, {"page", "2"}};
    std::string token = KLNetwork::secretKeyWithParamer(expected);
    expected["token"] = token;
    EXPECT_EQ(sent.body, net::queryStringFromParameters(expected));
}

TEST_F(HttpFacadeTest, JsonCallOutcomes) {
    struct Case {
        const char* what;
        vs::ScriptedReply reply;
        bool serverDown;
        bool success;
        int32_t code;
        const char* msg;
    };
    // A kick-out code still counts as success and posts a notification after the completion. A
    // non-JSON reply and an unreachable server fail with their own codes and fixed messages.
    const Case cases[] = {
        {"kicked out", {200, "application/json", R"({"code":10002,"msg":"other device"})"}, false, true, 10002,
         "other device"},
        {"not JSON", {200, "text/html", "<html>"}, false, false, -2, "返回内容格式错误"},
        {"no server", {}, true, false, -1, "网络请求失败，请重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply("/api", c.reply);
        // Points the API at loopback port 1 so the connection fails. This is the last case, so no
        // other case sees the changed address.
        if (c.serverDown) KLNetwork::setApiAddress("http://127.0.0.1:1/api");
        std::vector<std::string> events;
        auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            KLUserDidExistForReqErrorNotification, [&](const fnd::Notification&) { events.push_back("kick-out"); });
        Reply r;
        KLNetwork::reqWithMethodParamerIsPostCompletionHandler(
            "x", nullptr, false, [&](bool ok, int32_t code, const std::string& msg, const fnd::Json&) {
                events.push_back("completion");
                r = Reply{true, ok, code, msg, nullptr};
            });
        ASSERT_TRUE(waitFor([&] { return r.called; }));
        // Draining the main run loop delivers a notification posted after the completion before
        // events is checked.
        fnd::RunLoop::main().drain();
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.msg, c.msg);
        // Only the kick-out code brings the notification, and only after the completion.
        if (c.code == 10002) EXPECT_EQ(events, (std::vector<std::string>{"completion", "kick-out"}));
        else EXPECT_EQ(events, std::vector<std::string>{"completion"});
    }
}

TEST_F(HttpFacadeTest, UploadSendsTheFileAndBuildsItsAddress) {
    std::string file = home() + "/tmp/123.log";
    ASSERT_TRUE(vs::writeFile(file, "log lines\n"));
    struct Case {
        const char* what;
        std::string path;
        vs::ScriptedReply reply;
        bool success;
        std::string urlOrMsg;
    };
    // A stored reply yields the server base plus img_path as the URL. A reply without img_path, or
    // one that is not JSON, fails with the upload message. A missing file fails with the network
    // message.
    const Case cases[] = {
        {"stored", file, {200, "application/json", R"({"img_path":"up/123.log"})"}, true, server.base() + "/up/123.log"},
        {"no img_path", file, {200, "application/json", R"({"code":0})"}, false, "文件上传失败，请重试"},
        {"unreadable reply", file, {200, "text/plain", "oops"}, false, "文件上传失败，请重试"},
        {"file missing", home() + "/tmp/none.log", {200, "application/json", R"({"img_path":"x"})"}, false,
         "网络请求失败，请重试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.setReply("/api", c.reply);
        bool called = false, ok = false;
        std::string text;
        // The request count before the call shows whether anything reached the server.
        size_t before = server.requests().size();
        KLNetwork::reqForUploadWithFilepathExtArgumentProgressCompletionHandler(
            c.path, "&kind=log", nullptr,
            [&](bool success, const std::optional<std::string>& url, const std::optional<std::string>& msg) {
                called = true;
                ok = success;
                // text holds the URL on success and the message on failure, so one comparison
                // covers both.
                text = success ? url.value_or("") : msg.value_or("");
            });
        ASSERT_TRUE(waitFor([&] { return called; }));
        EXPECT_EQ(ok, c.success);
        EXPECT_EQ(text, c.urlOrMsg);
        if (c.path == file) {
            auto sent = server.lastRequest();
            // The extra argument "&kind=log" is appended to the upload address as given.
            EXPECT_EQ(sent.target, "/api?c=file&m=upFile&dataType=json&kind=log");
            // The file goes as a multipart part named filename, carrying its base name and a
            // text/plain type.
            EXPECT_NE(sent.body.find("name=\"filename\"; filename=\"123.log\"\r\nContent-Type: text/plain\r\n\r\nlog lines\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(server.requests().size(), before);  // nothing empty is sent
        }
    }

    KLNetwork::setUploadAddress("");
    bool noHost = false;
    // With no upload address, the call returns false and runs the handler before returning, which
    // is why noHost is checked without waiting.
    EXPECT_FALSE(KLNetwork::reqForUploadWithFilepathExtArgumentProgressCompletionHandler(
        file, "", nullptr, [&](bool, const std::optional<std::string>&, const std::optional<std::string>& msg) {
            noHost = msg == std::optional<std::string>("获取文件服务器失败，请稍后重试");
        }));
    EXPECT_TRUE(noHost);
}

TEST_F(HttpFacadeTest, RequestToAnyAddressSendsParametersOnlyWhenPosting) {
    server.setReply("/any", {200, "text/plain", "answer"});
    for (bool isPost : {false, true}) {
        bool called = false;
        std::string body;
        KLNetwork::reqForCustomeWithUrlParamerIsPostCompletionHandler(
            server.base() + "/any", {{"k", "v w"}}, isPost,
            [&](bool ok, const std::optional<std::vector<uint8_t>>& data, const std::optional<net::Error>&) {
                // called is set only on success, so a failure shows up as the wait timing out.
                called = ok;
                if (data) body.assign(data->begin(), data->end());
            });
        ASSERT_TRUE(waitFor([&] { return called; }));
        EXPECT_EQ(body, "answer");
        auto sent = server.lastRequest();
        EXPECT_EQ(sent.method, isPost ? "POST" : "GET");
        EXPECT_EQ(sent.target, "/any");
        // A POST form-encodes the parameters, with the space as %20. A GET sends neither a body
        // nor a query, so the target stays "/any".
        EXPECT_EQ(sent.body, isPost ? "k=v%20w" : "");
    }
}

}  // namespace
