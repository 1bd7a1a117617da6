#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for the tests' own small
// servers. Returns the socket and sets `port`.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vs {

inline int listenOnLoopback(uint16_t& port, int backlog = 8) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// A TCP listener and a UDP socket on one loopback port, both non-blocking: what a decoder
// that must not connect anywhere would reach, counted.
class LoopbackCounter {
public:
    LoopbackCounter() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        tcp_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::bind(tcp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(tcp_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(tcp_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        ::bind(udp_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~LoopbackCounter() {
        ::close(tcp_);
        ::close(udp_);
    }
    LoopbackCounter(const LoopbackCounter&) = delete;
    LoopbackCounter& operator=(const LoopbackCounter&) = delete;
    int port() const { return port_; }
    // Connections accepted and datagrams received since the last call.
    int arrivals() {
        int n = 0;
        for (int fd; (fd = ::accept(tcp_, nullptr, nullptr)) >= 0; ++n) ::close(fd);
        char buf[2048];
        while (::recv(udp_, buf, sizeof buf, 0) >= 0) ++n;
        return n;
    }

private:
    int tcp_ = -1, udp_ = -1, port_ = 0;
};

}  // namespace vs
