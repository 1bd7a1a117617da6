#pragma once
// The accept loop of the tests' own small servers: a thread that hands each connection on
// a listening socket to `handle`, which answers it and closes it. The socket is polled
// every 50 ms, so stop() (or the destructor) ends the thread soon; it then closes the
// socket. A server declares its loop after what `handle` uses, or stops it first.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vs {

class AcceptLoop {
public:
    AcceptLoop() = default;
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;
    ~AcceptLoop() { stop(); }

    void start(int listenFd, std::function<void(int client)> handle) {
        fd_ = listenFd;
        thread_ = std::thread([this, handle = std::move(handle)] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) handle(c);
            }
        });
    }
    // Whether stop() has been called (for a handler that streams until then).
    bool stopping() const { return stop_; }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vs
