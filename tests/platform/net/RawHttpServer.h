#pragma once
// A loopback HTTP server that answers every request with the same bytes, exactly as
// given: for responses no well-behaved server would send. After the fixed head it can
// stream filler bytes until the client hangs up or `fillerBytes` were sent.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "support/AcceptLoop.h"
#include "support/LoopbackListener.h"

namespace vs {

class RawHttpServer {
public:
    explicit RawHttpServer(std::string response, int64_t fillerBytes = 0)
        : response_(std::move(response)), filler_(fillerBytes) {
        loop_.start(listenOnLoopback(port_, 8), [this](int c) { answer(c); });
    }
    std::string url(const std::string& path = "/x") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int64_t fillerSent() const { return sent_; }

private:
    void answer(int c) {
        std::string req;
        char buf[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, size_t(n));
        }
        sendAll(c, response_.data(), response_.size());
        std::string chunk(64 * 1024, 'z');
        for (int64_t left = filler_; left > 0 && !loop_.stopping();) {
            size_t n = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
            if (!sendAll(c, chunk.data(), n)) break;
            sent_ += int64_t(n);
            left -= int64_t(n);
        }
        ::close(c);
    }
    bool sendAll(int c, const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }

    std::string response_;
    int64_t filler_ = 0;
    uint16_t port_ = 0;
    std::atomic<int64_t> sent_{0};
    AcceptLoop loop_;
};

}  // namespace vs
