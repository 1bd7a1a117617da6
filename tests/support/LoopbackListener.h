#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for the tests' own small
// servers. Returns the socket and sets `port`.
#include <netinet/in.h>
#include <sys/socket.h>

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

}  // namespace vs
