// The service against nesting no honest peer sends: a control body and a WebSocket frame
// 20,000 levels deep once overflowed the network thread's stack when the parsed value was
// copied. Both must read as bad JSON and leave the service serving.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/LocalService.h"
#include "service/TestHttp.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

// A masked client text frame, its length in the shortest form as the protocol requires.
std::string clientFrame(const std::string& payload) {
    std::string f(1, char(0x81));
    const uint64_t n = payload.size();
    if (n < 126) {
        f.push_back(char(0x80 | n));
    } else if (n < 65536) {
        f.push_back(char(0x80 | 126));
        f.push_back(char(n >> 8));
        f.push_back(char(n & 0xff));
    } else {
        f.push_back(char(0x80 | 127));
        for (int i = 7; i >= 0; --i) f.push_back(char((n >> (8 * i)) & 0xff));
    }
    const char mask[4] = {1, 2, 3, 4};
    f.append(mask, 4);
    for (size_t i = 0; i < n; ++i) f.push_back(char(payload[i] ^ mask[i % 4]));
    return f;
}

// Opens a WebSocket at /im with plain sockets, sends `frames` and then a ping; true when
// the service's pong came back (so it read every frame before it).
bool pongAfter(uint16_t port, const std::vector<std::string>& frames) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    std::string out = "GET /im HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    std::string in;
    char buf[4096];
    while (in.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
    }
    const bool upgraded = in.rfind("HTTP/1.1 101", 0) == 0;
    std::vector<std::string> all = frames;
    all.push_back(R"({"t":"ping"})");
    for (const auto& f : all) {
        std::string frame = clientFrame(f);
        for (size_t off = 0; upgraded && off < frame.size();) {
            ssize_t w = ::send(fd, frame.data() + off, frame.size() - off, MSG_NOSIGNAL);
            if (w <= 0) break;
            off += size_t(w);
        }
    }
    in.clear();
    while (upgraded && in.find("pong") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
    }
    ::close(fd);
    return in.find("pong") != std::string::npos;
}

class ServiceHostileInputTest : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
    }
    svc::LocalService service;
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
};

TEST_F(ServiceHostileInputTest, DeepControlBodyReadsAsNoBody) {
    const std::string c = service.httpBase() + "/control/";
    auto r = httpFetch("POST", c + "push", {}, R"({"uid":1,"data":"x","deep":)" + deep + "}");
    EXPECT_NE(r.result, CURLE_GOT_NOTHING);
    EXPECT_EQ(service.pendingPushCount(1), 0u);
    EXPECT_EQ(httpFetch("GET", c + "users").status, 200);
}

TEST_F(ServiceHostileInputTest, DeepWebSocketFrameIsDroppedAndTheServiceGoesOn) {
    EXPECT_TRUE(pongAfter(service.port(), {R"({"t":"hello","v":1,"x":)" + deep + "}", deep}));
    EXPECT_EQ(httpFetch("GET", service.httpBase() + "/control/users").status, 200);
}

}  // namespace
}  // namespace vs
