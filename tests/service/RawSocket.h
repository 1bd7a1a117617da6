#pragma once
// A plain loopback TCP connection for tests that send what no client would (closed with
// the object). What arrives is kept until readAvailable() takes it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace vs {

struct RawSocket {
    explicit RawSocket(uint16_t port, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawSocket() { ::close(fd); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    // All of `s`; false when the connection would not take it.
    bool send(const std::string& s) {
        size_t off = 0;
        while (connected && off < s.size()) {
            ssize_t w = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return false;
            off += size_t(w);
        }
        return connected;
    }
    // What has arrived so far, without waiting.
    std::string readAvailable() {
        closedByPeer();
        std::string out;
        out.swap(kept);
        return out;
    }
    // True when the service ended the connection (nothing more to read); what arrived
    // before is kept for readAvailable().
    bool closedByPeer() {
        char buf[65536];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
            kept.append(buf, size_t(n));
        }
    }
    int fd = -1;
    bool connected = false;
    std::string kept;
};

}  // namespace vs
