/*
 * Exercises the local test service over HTTP: file hosting with ranges and If-Range, test hooks
 * that override status, pace, delay or hold answers, uploads, and the control API. SetUp starts a
 * fresh service for each test and stores a 100-byte file, so every expected body is a slice of
 * that one string. Hooks set on the service change how later answers are sent, and httpRequests
 * records each incoming request for later checks. Where the timing of bytes matters, the tests
 * speak raw HTTP through RawSocket instead of httpFetch.
 */
#include <chrono>

#include <nlohmann/json.hpp>

#include "service/LocalService.h"
#include "service/RawSocket.h"
#include "service/TestHttp.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

using nlohmann::json;

class LocalServiceTest : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
        // Byte i is 'a' + i % 26, so bytes 0 and 26 are both 'a'; the 100-byte length is the
        // "/100" in every Content-Range below.
        for (int i = 0; i < 100; ++i) file.push_back(static_cast<char>('a' + i % 26));
        url = service.putFile("clip.mp4", file);
    }
    svc::LocalService service;
    std::string file;
    std::string url;
};

TEST_F(LocalServiceTest, ListensOnLoopbackAndNamesItsUrls) {
    EXPECT_GT(service.port(), 0);
    EXPECT_EQ(service.httpBase(), "http://127.0.0.1:" + std::to_string(service.port()));
    EXPECT_EQ(service.imUrl(), "ws://127.0.0.1:" + std::to_string(service.port()) + "/im");
    EXPECT_EQ(url, service.httpBase() + "/files/clip.mp4");
    EXPECT_EQ(service.fileBytes(url), file);
    // fileBytes takes either the full URL or the bare stored name, and gives no value for a name
    // that was never stored.
    EXPECT_EQ(service.fileBytes("clip.mp4"), file);
    EXPECT_FALSE(service.fileBytes("other.mp4").has_value());
}

// first and last matter only for 206 rows; an empty contentRange expects nothing under that
// header.
struct RangeCase {
    const char* name;
    const char* range;
    long status;
    size_t first, last;          // expected body bytes (inclusive) for 206
    const char* contentRange;
};

class RangeTest : public LocalServiceTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, AnswersRangesAsHttpSays) {
    const RangeCase& c = GetParam();
    auto r = httpFetch("GET", url, {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.headers["content-range"], c.contentRange);
    if (c.status == 206) {
        // Ranges are inclusive, hence the +1: "bytes=95-500" is clipped to 95..99, which is 5
        // bytes.
        EXPECT_EQ(r.body, file.substr(c.first, c.last - c.first + 1));
    } else if (c.status == 200) {
        EXPECT_EQ(r.body, file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    ::testing::Values(RangeCase{"Closed", "bytes=10-19", 206, 10, 19, "bytes 10-19/100"},
                      RangeCase{"OpenEnded", "bytes=90-", 206, 90, 99, "bytes 90-99/100"},
                      RangeCase{"PastTheEnd", "bytes=95-500", 206, 95, 99, "bytes 95-99/100"},
                      RangeCase{"Suffix", "bytes=-5", 206, 95, 99, "bytes 95-99/100"},
                      RangeCase{"OneByte", "bytes=0-0", 206, 0, 0, "bytes 0-0/100"},
                      RangeCase{"Unsatisfiable", "bytes=100-", 416, 0, 0, "bytes */100"},
                      RangeCase{"Reversed", "bytes=5-2", 200, 0, 0, ""},        // malformed: ignored
                      RangeCase{"Several", "bytes=0-1,5-6", 200, 0, 0, ""},    // several: whole file
                      RangeCase{"OtherUnit", "items=0-5", 200, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalServiceTest, DownloadOverridesForTests) {
    auto head = httpFetch("HEAD", url);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "100");
    EXPECT_EQ(head.headers["accept-ranges"], "bytes");

    // With ranges ignored, a range request gets 200 with the whole file, and Accept-Ranges is no
    // longer sent.
    service.setIgnoreRange(true);
    auto whole = httpFetch("GET", url, {{"Range", "bytes=10-19"}});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, file);
    EXPECT_EQ(whole.headers.count("accept-ranges"), 0u);

    // The status override is keyed by exact path; setting it to 0 removes it.
    service.setStatusForPath("/files/clip.mp4", 503);
    EXPECT_EQ(httpFetch("GET", url).status, 503);
    service.setStatusForPath("/files/clip.mp4", 0);
    EXPECT_EQ(httpFetch("GET", url).status, 200);
    EXPECT_EQ(httpFetch("GET", service.httpBase() + "/files/none").status, 404);

    // recs[0] is the HEAD and recs[1] the first GET, the one carrying the range; header names are
    // recorded in lowercase.
    auto recs = service.httpRequests();
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[1].method, "GET");
    EXPECT_EQ(recs[1].target, "/files/clip.mp4");
    EXPECT_EQ(recs[1].headers["range"], "bytes=10-19");
}

// Only lower bounds: pacing and delays must hold the reply back at least this long.
TEST_F(LocalServiceTest, ThrottleAndDelayHoldTheReplyBack) {
    // 30000 bytes at 100000 bytes/s takes at least 0.3 s; the check asks for only 0.2, leaving
    // some slack.
    std::string big(30000, 'x');
    std::string bigUrl = service.putFile("big.bin", big);
    service.setThrottleBytesPerSecond(100000);
    auto t0 = std::chrono::steady_clock::now();
    auto r = httpFetch("GET", bigUrl);
    EXPECT_EQ(r.body, big);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.2);

    // Turning the throttle off means the 0.3 s delay alone is measured.
    service.setThrottleBytesPerSecond(0);
    service.setDelayForPath("/files/clip.mp4", 0.3);
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(httpFetch("GET", url).body, file);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.3);
}

// A held download sends the bytes before the hold (of what the answer sends), nothing
// more until the release, then the rest; a hold at the body's end holds nothing.
TEST_F(LocalServiceTest, HeldDownloadsWaitAfterTheirBytesUntilReleased) {
    struct Case {
        const char* what;
        std::string rangeHeader;
        size_t holdAfter;
        std::string before, after;
    };
    // holdAfter counts bytes of the body being sent, not of the file: with bytes=10- and a hold at
    // 40, bytes 10..49 come first and 50..99 after the release.
    const std::vector<Case> cases = {
        {"whole file", "", 40, file.substr(0, 40), file.substr(40)},
        {"a range", "Range: bytes=10-\r\n", 40, file.substr(10, 40), file.substr(50)},
        {"before the first byte", "", 0, "", file},
        {"at the end", "", 100, file, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service.holdDownloadsAfter(c.holdAfter);
        RawSocket s(service.port());
        ASSERT_TRUE(s.send("GET /files/clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                           c.rangeHeader + "\r\n"));
        std::string got;
        auto body = [&] {
            const auto end = got.find("\r\n\r\n");
            return end == std::string::npos ? std::string() : got.substr(end + 4);
        };
        // A hold at the body's end leaves nothing to hold back, so no download is waiting; in
        // every other case exactly one is.
        const size_t waiting = c.after.empty() ? 0 : 1;
        // Waits for the headers, at least the pre-hold bytes and the service's own count of the
        // hold, so that the read after it shows the body stops exactly at the hold.
        ASSERT_TRUE(waitFor([&] {
            got += s.readAvailable();
            return got.find("\r\n\r\n") != std::string::npos && body().size() >= c.before.size() &&
                   service.heldDownloads() == waiting;
        }));
        got += s.readAvailable();
        EXPECT_EQ(body(), c.before);

        // The release clears the count at once, as checked next; Connection: close makes the
        // service end the socket after the rest, so closedByPeer marks a complete body.
        service.releaseHeldDownloads();
        EXPECT_EQ(service.heldDownloads(), 0u);
        ASSERT_TRUE(waitFor([&] {
            // closed is sampled before the last read, so bytes that arrived just before the close
            // are still appended in the same pass.
            const bool closed = s.closedByPeer();
            got += s.readAvailable();
            return closed;
        }));
        EXPECT_EQ(body(), c.before + c.after);
    }
    // Released: later answers are whole at once.
    EXPECT_EQ(httpFetch("GET", url).body, file);
}

TEST_F(LocalServiceTest, AHeldDownloadDoesNotHoldUpTheStop) {
    // Holds after 10 bytes; with no Connection: close the answer would otherwise keep the
    // connection open.
    service.holdDownloadsAfter(10);
    RawSocket s(service.port());
    ASSERT_TRUE(s.send("GET /files/clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(waitFor([&] { return service.heldDownloads() == 1; }));
    service.stop();  // returns, and ends the held answer's connection
    EXPECT_TRUE(waitFor([&] { return s.closedByPeer(); }));
    service.releaseHeldDownloads();  // nothing is left to go on
    EXPECT_EQ(service.heldDownloads(), 0u);
}

TEST_F(LocalServiceTest, UploadsByPostAndPutStayInsideTheFileHost) {
    // Uploads need a signed-in session cookie, taken here from the first listed user.
    const std::map<std::string, std::string> signedIn{{"Cookie", "session_id=" + service.users().front().session}};
    // The name is a URL-encoded "../../etc/passwd"; the returned URL must have no "..", must lie
    // under /files/ and must serve the uploaded bytes.
    auto post = httpFetch("POST", service.httpBase() + "/upload?name=..%2F..%2Fetc%2Fpasswd", signedIn, "secret");
    ASSERT_EQ(post.status, 200);
    json reply = json::parse(post.body);
    EXPECT_EQ(reply["code"], 0);
    std::string got = reply["data"]["url"];
    EXPECT_EQ(got.find(".."), std::string::npos);
    EXPECT_EQ(got.rfind(service.httpBase() + "/files/", 0), 0u);
    EXPECT_EQ(httpFetch("GET", got).body, "secret");

    // The service names what it stores: a second upload under the same name is another
    // file, and the first stays as it was.
    auto first = json::parse(httpFetch("PUT", service.httpBase() + "/files/note.txt", signedIn, "hello").body);
    // Stored names come from the service: the same name twice gives two URLs that both end in
    // ".txt", and nothing is stored under the literal "note.txt".
    auto second = json::parse(httpFetch("PUT", service.httpBase() + "/files/note.txt", signedIn, "world").body);
    const std::string firstUrl = first["data"]["url"], secondUrl = second["data"]["url"];
    EXPECT_NE(firstUrl, secondUrl);
    EXPECT_EQ(firstUrl.substr(firstUrl.size() - 4), ".txt");
    EXPECT_EQ(httpFetch("GET", firstUrl).body, "hello");
    EXPECT_EQ(httpFetch("GET", secondUrl).body, "world");
    EXPECT_FALSE(service.fileBytes("note.txt"));
    // Naming someone else's stored file does not reach it either.
    const std::string storedName = firstUrl.substr(firstUrl.rfind('/') + 1);
    // A PUT to an existing stored name does not replace it: the first URL still serves "hello".
    httpFetch("PUT", service.httpBase() + "/files/" + storedName, signedIn, "overwritten?");
    EXPECT_EQ(httpFetch("GET", firstUrl).body, "hello");

    // A 5000-byte body over a 10-byte cap is refused with 413.
    service.setMaxUploadBytes(10);
    auto big = httpFetch("POST", service.httpBase() + "/upload?name=x", signedIn, std::string(5000, 'z'));
    EXPECT_EQ(big.status, 413);
}

TEST_F(LocalServiceTest, ControlApiOverHttp) {
    // controlFetch sends requests under the control path; the users listing must leave out each
    // user's session.
    auto users = json::parse(controlFetch(service, "GET", "users").body);
    ASSERT_EQ(users.size(), 4u);  // three Chinese numbers and one Thai
    EXPECT_FALSE(users[0].contains("session"));  // sessions are never served
    uint64_t uid = users[0]["uid"];

    // A push answers with a positive pid and leaves exactly one pending push for that uid.
    auto push = json::parse(controlFetch(service, "POST", "push", json{{"uid", uid}, {"data", "hi"}}.dump()).body);
    EXPECT_GT(push["pid"].get<uint64_t>(), 0u);
    EXPECT_EQ(service.pendingPushCount(uid), 1u);

    EXPECT_EQ(controlFetch(service, "POST", "refuse", R"({"state":6})").status, 200);
    EXPECT_EQ(controlFetch(service, "POST", "answer", R"({"interface":"a.b","code":5,"msg":"m"})").status, 200);
    // An unknown control action gets 404, and the request log is still empty because no client
    // request has come in.
    EXPECT_EQ(controlFetch(service, "POST", "nonsense", "{}").status, 404);
    EXPECT_EQ(json::parse(controlFetch(service, "GET", "requests").body), json::array());
}

// Malformed bodies are refused with a reason, and change nothing.
TEST_F(LocalServiceTest, MalformedControlBodiesGet400WithAReason) {
    struct Case {
        const char* what;
        const char* body;
    };
    // Each body fails a single check: a uid that is not a positive number, a missing or non-string
    // field, a body that is not an object, an empty interface, a negative delay, a string where a
    // boolean or number is expected, or a refuse state of 4 where 6 was accepted above.
    const Case cases[] = {
        {"push", R"({"uid":"abc","data":"hi"})"},
        {"push", R"({"uid":0,"data":"hi"})"},
        {"push", R"({"uid":-4,"data":"hi"})"},
        {"push", R"({"uid":10001})"},
        {"push", R"({"uid":10001,"data":{"x":1}})"},
        {"push", "not json"},
        {"push", "[1,2]"},
        {"answer", R"({"code":5})"},
        {"answer", R"({"interface":"","code":5})"},
        {"answer", R"({"interface":"a.b","code":[1]})"},
        {"raw", R"({"interface":"a.b","text":7})"},
        {"delay", R"({"interface":"a.b","seconds":"not a number"})"},
        {"delay", R"({"interface":"a.b","seconds":-1})"},
        {"withhold", R"({"interface":"a.b","on":"yes"})"},
        {"refuse", R"({"state":"6"})"},
        {"refuse", R"({"state":4})"},
        {"kick", R"({"uid":"10001"})"},
        {"logout-fails", R"({"on":1})"},
    };
    for (const auto& k : cases) {
        auto r = controlFetch(service, "POST", k.what, k.body);
        EXPECT_EQ(r.status, 400) << k.what << " " << k.body;
        json reply = json::parse(r.body, nullptr, false);
        EXPECT_FALSE(reply.value("error", std::string()).empty()) << k.what << " " << k.body;
    }
    // No rejected body may have queued a push, for any user or for uid 0.
    for (auto& u : service.users()) EXPECT_EQ(service.pendingPushCount(u.uid), 0u);
    EXPECT_EQ(service.pendingPushCount(0), 0u);
}

// A resumed download names the version it has; another version is sent whole.
TEST_F(LocalServiceTest, IfRangeWithAStaleValidatorGetsTheWholeFile) {
    // The ETag that HEAD reports for the current contents is what a resuming client would send
    // back in If-Range.
    const std::string etag = httpFetch("HEAD", url).headers["etag"];
    ASSERT_FALSE(etag.empty());
    auto same = httpFetch("GET", url, {{"Range", "bytes=10-"}, {"If-Range", etag}});
    EXPECT_EQ(same.status, 206);
    EXPECT_EQ(same.body, file.substr(10));

    std::string changed(100, 'Z');
    // Replacing the contents makes the old ETag stale, so the range is dropped and the whole new
    // body comes back with 200; an If-Range date is not honoured either.
    service.putFile("clip.mp4", changed);
    auto stale = httpFetch("GET", url, {{"Range", "bytes=10-"}, {"If-Range", etag}});
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.body, changed);
    auto dated = httpFetch("GET", url, {{"Range", "bytes=10-"}, {"If-Range", "Wed, 21 Oct 2015 07:28:00 GMT"}});
    EXPECT_EQ(dated.status, 200);
    EXPECT_EQ(dated.body, changed);
}

}  // namespace
}  // namespace vs
