// The WebSocket connection under the IM library on its own, against small peers on
// loopback: how an open fails at its deadlines, and that texts arrive whole once it is open.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imlink/WsTransport.h"
#include "platform/net/TlsTestServer.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using im::detail::Reactor;
using im::detail::WsConnection;

// A listening socket whose accept queue is already full: connecting to it hangs (the
// kernel drops the SYN) instead of failing.
class FullListener {
public:
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~FullListener() {
        ::close(filler_);
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    unsigned short port() const { return port_; }

private:
    int fd_ = -1, filler_ = -1;
    unsigned short port_ = 0;
    bool ok_ = false;
};

// One connection, on its own thread: either accepted and never answered, or a
// WebSocket echo that sends each message back, the first only after `echoDelay`.
class Peer {
public:
    enum class Mode { silent, echo };
    explicit Peer(Mode mode, std::chrono::milliseconds echoDelay = {})
        : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, mode, echoDelay] {
            beast::error_code ec;
            tcp::socket socket(ioc_);
            acceptor_.accept(socket, ec);
            if (ec) return;
            if (mode == Mode::silent) {
                // Holds the connection without a word until the client gives up.
                char c;
                socket.read_some(net::buffer(&c, 1), ec);
                while (!ec) socket.read_some(net::buffer(&c, 1), ec);
                return;
            }
            beast::websocket::stream<tcp::socket> ws(std::move(socket));
            ws.accept(ec);
            beast::flat_buffer buffer;
            bool first = true;
            while (!ec) {
                ws.read(buffer, ec);
                if (ec) break;
                if (first) std::this_thread::sleep_for(echoDelay);
                first = false;
                ws.text(true);
                ws.write(buffer.data(), ec);
                buffer.consume(buffer.size());
            }
        });
    }
    // After the client is gone. A peer never reached is woken by a connection that ends at once.
    ~Peer() {
        {
            beast::error_code ec;
            tcp::socket wake(ioc_);
            wake.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), ec);
        }
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;
};

// What a connection reported, from the reactor's thread.
struct Reports {
    std::mutex m;
    std::atomic<int> opened{0};  // 1 open, -1 failed
    std::string error;
    std::vector<std::string> texts;
    std::atomic<bool> closed{false};

    WsConnection::Handlers handlers() {
        WsConnection::Handlers h;
        h.onOpen = [this](bool ok, const std::string& why) {
            std::lock_guard<std::mutex> lk(m);
            error = why;
            opened = ok ? 1 : -1;
        };
        h.onText = [this](std::string_view text) {
            std::lock_guard<std::mutex> lk(m);
            texts.emplace_back(text);
        };
        h.onClose = [this](const std::string&) { closed = true; };
        return h;
    }
    size_t textCount() {
        std::lock_guard<std::mutex> lk(m);
        return texts.size();
    }
};

class WsConnectionTest : public TestCase {
protected:
    void open(const std::string& url, double timeout) {
        reactor.post([this, url, timeout] {
            conn = WsConnection::create(reactor, *im::detail::parseWsUrl(url), timeout, "test", reports.handlers());
        });
    }
    void TearDown() override {
        std::atomic<bool> done{false};
        reactor.post([this, &done] {
            if (conn) conn->abort();
            conn.reset();
            done = true;
        });
        waitFor([&] { return done.load(); });
        TestCase::TearDown();
    }

    Peer& peer(Peer::Mode mode, std::chrono::milliseconds echoDelay = {}) {
        return *peers.emplace_back(std::make_unique<Peer>(mode, echoDelay));
    }

    Reactor reactor{"ws-test"};
    Reports reports;
    std::shared_ptr<WsConnection> conn;
    std::vector<std::unique_ptr<Peer>> peers;  // outlive the connection (TearDown cuts it)
};

TEST_F(WsConnectionTest, OpeningFailsAtTheDeadlineOfTheStageItHangsIn) {
    // A connect that is never answered, then a handshake that is never answered: either
    // would wait far longer than the test without the connection's own deadlines.
    FullListener full;
    ASSERT_TRUE(full.ok());
    Peer& silent = peer(Peer::Mode::silent);
    const struct {
        std::string url, stage;
    } cases[] = {
        {"ws://127.0.0.1:" + std::to_string(full.port()) + "/", "connect: "},
        {silent.url(), "handshake: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        reports.opened = 0;
        open(c.url, 0.2);
        ASSERT_TRUE(waitFor([&] { return reports.opened != 0; }, 5));
        EXPECT_EQ(reports.opened, -1);
        std::lock_guard<std::mutex> lk(reports.m);
        EXPECT_EQ(reports.error.rfind(c.stage, 0), 0u) << reports.error;
        EXPECT_NE(reports.error.find("timeout"), std::string::npos) << reports.error;
    }
    EXPECT_FALSE(reports.closed);
}

// A secure link runs the TLS handshake (OpenSSL, loaded for it) and insists on a
// certificate valid for the host: a self-signed one fails the open as a TLS error.
TEST_F(WsConnectionTest, ASecureLinkHandshakesAndRefusesAnUntrustedCertificate) {
    TlsTestServer tls;
    open("wss://127.0.0.1:" + std::to_string(tls.port()) + "/im", 5);
    ASSERT_TRUE(waitFor([&] { return reports.opened != 0; }, 10));
    EXPECT_EQ(reports.opened, -1);
    EXPECT_GE(tls.handshakesAttempted(), 1);
    std::lock_guard<std::mutex> lk(reports.m);
    EXPECT_EQ(reports.error.rfind("tls: ", 0), 0u) << reports.error;
    EXPECT_NE(reports.error.find("certificate"), std::string::npos) << reports.error;
}

TEST_F(WsConnectionTest, AnOpenLinkOutlivesItsConnectDeadlineAndDeliversEachTextWhole) {
    // The peer answers only after the connect deadline has passed; the deadline is long
    // enough for a loaded machine to connect over loopback.
    Peer& echo = peer(Peer::Mode::echo, std::chrono::milliseconds(2500));
    open(echo.url(), 2.0);
    ASSERT_TRUE(waitFor([&] { return reports.opened != 0; }, 5));
    ASSERT_EQ(reports.opened, 1);
    // Short, empty and large texts in a row: each handed on whole and in order, none
    // carrying bytes of the one before.
    const std::vector<std::string> sent = {"{\"t\":\"resp\",\"id\":1}", "", std::string(200 * 1024, 'x'), "二"};
    reactor.post([&] {
        for (const auto& t : sent) conn->send(t);
    });
    ASSERT_TRUE(waitFor([&] { return reports.textCount() == sent.size() || reports.closed; }, 10));
    EXPECT_FALSE(reports.closed);
    std::lock_guard<std::mutex> lk(reports.m);
    EXPECT_EQ(reports.texts, sent);
}

}  // namespace
}  // namespace vs
