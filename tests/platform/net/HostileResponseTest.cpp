// Responses no honest server sends: header lines that look like status lines, numbers that
// overflow, and bodies far larger than any answer the app expects.
#include <gtest/gtest.h>

#include <future>

#include "RawHttpServer.h"
#include "net/HttpClient.h"
#include "support/TestSupport.h"

namespace {

class HostileResponseTest : public vs::TestCase {
protected:
    // Runs one data task on a session that lives only for this call and blocks for its result. The
    // promise lives on this stack and the completion holds it by reference; get() blocks even
    // after wait_for has timed out, so the function never returns before the completion has run.
    net::TaskResult fetch(const std::string& url, int64_t maxBodyBytes = net::kDefaultMaxBodyBytes) {
        net::Session session;
        net::HttpRequest req;
        req.url = url;
        req.maxBodyBytes = maxBodyBytes;
        std::promise<net::TaskResult> p;
        auto f = p.get_future();
        session.dataTask(req, nullptr, nullptr, [&p](const std::shared_ptr<net::Task>&, net::TaskResult r) {
            p.set_value(std::move(r));
        })->resume();
        EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return f.get();
    }
};

// Only the first line sets the status: later lines shaped like status lines are kept as headers,
// and an out-of-range number in one does not fail the response.
TEST_F(HostileResponseTest, HeaderLinesThatLookLikeStatusLinesChangeNothing) {
    struct Case {
        const char* name;
        std::string head;
        int status;
        int64_t contentLength;
    };
    const Case cases[] = {
        {"a status-like header cannot fake the status",
         "HTTP/1.1 404 Not Found\r\nX-A: 1\r\nHTTP/1.1 200 OK: fake\r\nContent-Length: 2\r\n\r\nno", 404, 2},
        {"an overflowing status-like header is only a header",
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nHTTP/1.1 99999999999: X\r\nContent-Length: 2\r\n\r\nok", 200, 2},
        {"an overflowing Content-Length is ignored",
         "HTTP/1.1 200 OK\r\nX-Len: 1\r\nContent-Length: 99999999999999999999\r\nConnection: close\r\n\r\nok", 200, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vs::RawHttpServer server(c.head);
        net::TaskResult r = fetch(server.url());
        ASSERT_TRUE(r.response);
        EXPECT_EQ(r.response->statusCode, c.status);
        // An overflowing Content-Length gives -1, as for an unknown length; in that case
        // Connection: close lets the two-byte body end when the server closes the socket.
        EXPECT_EQ(r.response->expectedContentLength(), c.contentLength);
        // The headers before the status-like line are still there.
        EXPECT_TRUE(r.response->header("X-A") || r.response->header("X-Len"));
    }
}

TEST_F(HostileResponseTest, ABodyPastTheCapFailsClearlyWithoutBufferingIt) {
    // A 300 MB answer: the transfer stops at the default 32 MB cap.
    const int64_t huge = 300LL * 1024 * 1024;
    // The server streams the 300 MB as filler after the head; fillerSent staying below that total
    // shows the client closed the connection instead of reading the whole body.
    vs::RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) + "\r\n\r\n", huge);
    net::TaskResult r = fetch(server.url());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, net::ErrorCode::DataLengthExceedsMaximum);
    // The message names the cap in bytes: 32 × 1024 × 1024 = 33554432.
    EXPECT_NE(r.error->message.find("33554432-byte limit"), std::string::npos) << r.error->message;
    EXPECT_TRUE(r.data.empty());
    EXPECT_LT(server.fillerSent(), huge);

    // A request's own cap, and a body within it.
    vs::RawHttpServer small("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789");
    // A 9-byte cap refuses the 10-byte body while a 10-byte cap accepts it, so a body exactly at
    // the cap passes.
    EXPECT_EQ(fetch(small.url(), 9).error->code, net::ErrorCode::DataLengthExceedsMaximum);
    net::TaskResult ok = fetch(small.url(), 10);
    ASSERT_FALSE(ok.error);
    EXPECT_EQ(std::string(ok.data.begin(), ok.data.end()), "0123456789");
}

}  // namespace
