#pragma once
// A raw loopback client of the local service for the fuzz targets: bytes go out exactly
// as given, and whatever comes back is read and dropped.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "service/LocalService.h"

namespace vsfuzz {

inline svc::LocalService& service() {
    static svc::LocalService* s = [] {
        auto* created = new svc::LocalService();
        // A user whose session the corpus knows: uploads and requests of a signed-in
        // session are reached too, not only their refusal.
        created->addUser({19001, "fuzz-session-5f3a9c1e", "13900000001", "fuzz", ""});
        if (!created->start()) std::abort();
        return created;
    }();
    return *s;
}

class RawConnection {
public:
    explicit RawConnection(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t w = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return false;
            off += size_t(w);
        }
        return true;
    }
    // Reads until `marker` arrived (empty: until the peer closes) or `ms` passed quietly.
    std::string readUntil(const std::string& marker, int ms) {
        std::string got;
        char buf[16384];
        for (;;) {
            if (!marker.empty() && got.find(marker) != std::string::npos) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) break;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            if (got.size() < (1u << 20)) got.append(buf, size_t(n));
        }
        return got;
    }
    void finishWriting() { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_ = -1;
};

}  // namespace vsfuzz
