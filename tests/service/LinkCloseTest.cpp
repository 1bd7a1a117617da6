// Links that end in every way a peer ends them, in mixed order, while the service still
// has replies for them: the service answers each close frame with its own and keeps no
// socket open afterwards, even for a peer that never ends its side of the connection.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/LocalService.h"
#include "service/TestLink.h"
#include "support/TestSupport.h"

namespace vs {
namespace {

// Builds one final client frame: the first byte sets FIN and the opcode, and the second sets the
// mask bit and the length. Lengths under 126 fit in that byte, and longer ones use the 16-bit
// form, so a 200-byte payload gives 0xFE, 0x00, 0xC8.
std::string maskedFrame(uint8_t opcode, const std::string& payload) {
    std::string f;
    f.push_back(static_cast<char>(0x80 | opcode));
    const size_t n = payload.size();
    if (n < 126) {
        f.push_back(static_cast<char>(0x80 | n));
    } else {
        f.push_back(static_cast<char>(0x80 | 126));
        f.push_back(static_cast<char>(n >> 8));
        f.push_back(static_cast<char>(n & 0xff));
    }
    const char mask[4] = {0x21, 0x43, 0x65, 0x07};
    f.append(mask, 4);
    // Payload byte i is XORed with mask[i % 4], so byte 5 uses mask[1]; the service has to undo
    // this to read the frame.
    for (size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return f;
}

// A WebSocket peer written by hand, so it can end the link in ways the client library
// never does.
class RawLink {
public:
    // Connects over loopback and does the upgrade handshake before returning; if connect fails,
    // upgraded_ stays false and the socket is left unconnected.
    explicit RawLink(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
        send("GET /im HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // readSome does the work; each wait for more header bytes is capped at 5 s.
        while (in_.find("\r\n\r\n") == std::string::npos && readSome(5000)) {
        }
        const auto end = in_.find("\r\n\r\n");
        // Needs both a 101 status line and the header end; erasing only the headers keeps any
        // frame bytes from the same read, so sawCloseFrame starts on a frame boundary.
        upgraded_ = in_.rfind("HTTP/1.1 101", 0) == 0 && end != std::string::npos;
        if (upgraded_) in_.erase(0, end + 4);
    }
    ~RawLink() { closeSocket(); }
    bool upgraded() const { return upgraded_; }
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void request(uint64_t id) {
        // The login parameters go in as a JSON string nested inside the outer request object, and
        // id pairs the request with its reply.
        const std::string data = nlohmann::json{{"phone", "1"}, {"country", "CN"}}.dump();
        send(maskedFrame(0x1, nlohmann::json{{"t", "req"}, {"id", id}, {"cmd", "translate.User.Login.smsCode"},
                                             {"data", data}}
                                  .dump()));
    }
    // A masked close frame with a two-byte status payload, like any client frame.
    void sendClose() { send(maskedFrame(0x8, std::string("\x03\xe8", 2))); }
    // Half-closes: the service sees the end of input, but this side can still read its close frame
    // and its end.
    void endWriting() { ::shutdown(fd_, SHUT_WR); }
    void closeSocket() {
        // fd_ is reset to -1 so that a later call or the destructor does not close the descriptor
        // again.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Reads what has come without waiting; true once the service ended the connection.
    bool endedByService() {
        // A timeout of 0 stops the loop as soon as nothing is waiting; ended_ is set only by
        // readSome when recv returns 0 or an error, and stays set.
        while (!ended_ && readSome(0)) {
        }
        return ended_;
    }
    // The service's close frame (opcode 8, unmasked) came before the end.
    bool sawCloseFrame() const {
        // Steps frame by frame from the start of in_, reading the opcode from the low nibble and
        // the length from the low 7 bits, with 126 meaning two more length bytes; no mask key is
        // counted. For example, 0x81 0x05 plus 5 bytes moves i by 7, and a header cut off at the
        // tail gives false.
        for (size_t i = 0; i + 1 < in_.size();) {
            const auto op = static_cast<uint8_t>(in_[i]) & 0x0f;
            size_t len = static_cast<uint8_t>(in_[i + 1]) & 0x7f, head = 2;
            if (len == 126) {
                if (i + 4 > in_.size()) return false;
                len = (static_cast<uint8_t>(in_[i + 2]) << 8) | static_cast<uint8_t>(in_[i + 3]);
                head = 4;
            }
            if (op == 0x8) return true;
            i += head + len;
        }
        return false;
    }

private:
    bool readSome(int ms) {
        pollfd p{fd_, POLLIN, 0};
        // A poll timeout returns false but leaves ended_ unset, so only a real end of the
        // connection counts as one.
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        in_.append(buf, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool upgraded_ = false, ended_ = false;
    std::string in_;
};

class LinkCloseTest : public TestCase {};

TEST_F(LinkCloseTest, ManyClientsEndingTheirLinksInMixedOrderLeaveNoOpenSocket) {
    svc::LocalService::Options opt;
    // A short grace, so that peers that send a close frame but keep their socket open can be
    // dropped well inside the 20-second wait below.
    opt.limits.wsCloseGraceSeconds = 0.3;
    svc::LocalService service(opt);
    ASSERT_TRUE(service.start());
    im::detail::Reactor reactor("test.close");

    enum Way { Polite, Cut, CloseFrameAndStayOpen, CloseFrameAndEnd, SocketOnly, CloseAfterRequests, kWays };
    constexpr int kPerWay = 5;
    std::vector<std::unique_ptr<TestLink>> links;
    std::vector<std::unique_ptr<RawLink>> raws;
    struct Peer {
        Way way;
        size_t index;
    };
    std::vector<Peer> peers;
    // i % kWays interleaves the ways (peer 0 Polite, 1 Cut, 2 CloseFrameAndStayOpen, ..., 6 Polite
    // again), 30 peers in all; index points into links or raws depending on the way.
    for (int i = 0; i < kPerWay * kWays; ++i) {
        const Way way = static_cast<Way>(i % kWays);
        if (way == Polite || way == Cut) {
            links.push_back(std::make_unique<TestLink>(reactor, service.imUrl()));
            peers.push_back({way, links.size() - 1});
        } else {
            raws.push_back(std::make_unique<RawLink>(service.port()));
            ASSERT_TRUE(raws.back()->upgraded());
            peers.push_back({way, raws.size() - 1});
        }
    }
    // Every link must be registered before any of them ends, so each end hits an established link.
    ASSERT_TRUE(waitFor([&] { return service.connectionCount() == peers.size(); }, 10));

    // Every link has replies under way when it ends; the order of ends is mixed.
    for (size_t k = 0; k < peers.size(); ++k) {
        // 7 and 30 share no factor, so (k * 7) % 30 visits each peer exactly once, in the order 0,
        // 7, 14, 21, 28, 5, ...
        const Peer& p = peers[(k * 7) % peers.size()];
        switch (p.way) {
        case Polite:
        case Cut:
            links[p.index]->send("translate.User.Login.smsCode", {{"phone", "1"}, {"country", "CN"}});
            if (p.way == Polite) links[p.index]->close();
            else links[p.index]->abort();
            break;
        case CloseFrameAndStayOpen:
            for (uint64_t id = 1; id <= 20; ++id) raws[p.index]->request(id);
            raws[p.index]->sendClose();
            break;
        case CloseFrameAndEnd:
            raws[p.index]->request(1);
            raws[p.index]->sendClose();
            raws[p.index]->endWriting();
            break;
        case SocketOnly:
            raws[p.index]->request(1);
            raws[p.index]->closeSocket();
            break;
        case CloseAfterRequests:
            for (uint64_t id = 1; id <= 3; ++id) raws[p.index]->request(id);
            raws[p.index]->sendClose();
            // Reads only what has already arrived; the result is checked later, after the wait.
            raws[p.index]->endedByService();
            break;
        case kWays: break;
        }
    }

    // Both counts must reach zero: a link the service forgot but whose socket is still open fails
    // the first one.
    EXPECT_TRUE(waitFor([&] { return service.openConnections() == 0 && service.connectionCount() == 0; }, 20))
        << service.openConnections() << " sockets, " << service.connectionCount() << " links still open";
    for (const auto& p : peers) {
        // Only peers that sent a close frame and kept their descriptor can read the service's
        // reply; SocketOnly and the library links are skipped.
        if (p.way != CloseFrameAndStayOpen && p.way != CloseFrameAndEnd && p.way != CloseAfterRequests) continue;
        SCOPED_TRACE(p.way);
        EXPECT_TRUE(raws[p.index]->endedByService());
        EXPECT_TRUE(raws[p.index]->sawCloseFrame());
    }
    for (auto& l : links) l->abort();
}

}  // namespace
}  // namespace vs
