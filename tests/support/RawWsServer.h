/*
 * Accepts one loopback TCP client at a time on a background thread, answers its WebSocket upgrade,
 * then unmasks the client's frames and queues the text ones for tests to wait on. The constructor
 * opens the listener and starts run(). sendText writes from the test's thread under writeMutex_.
 * waitForText and waitForClient block on cv_, which run signals under m_ when a handshake
 * completes, a text frame arrives or the client goes away. The destructor joins the loop thread
 * before closing the sockets, so run never polls a descriptor that has already been closed.
 */
#pragma once
// A bare WebSocket server on loopback for feeding the IM link frames that the local
// service would never send (hostile, malformed, deeply nested). One client at a time; a
// new connection replaces the old one. Header-only, plain sockets and OpenSSL: no Beast.
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

namespace vs {

class RawWsServer {
public:
    RawWsServer() {
        // The listener is opened before the thread starts, since run polls listenFd_ from its
        // first pass.
        listenFd_ = listenOnLoopback(port_, 8);
        thread_ = std::thread([this] { run(); });
    }
    ~RawWsServer() {
        // run checks stop_ after each poll, which waits at most 20 ms, so join returns soon after
        // this.
        stop_ = true;
        thread_.join();
        closeClient();
        ::close(listenFd_);
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/im"; }

    // Sends one unmasked text frame to the connected client; false when there is none.
    bool sendText(const std::string& payload) {
        std::string f;
        // 0x81 is the FIN bit plus the text opcode: one unfragmented text frame. The length byte
        // carries no mask bit, since server frames go unmasked.
        f.push_back(char(0x81));
        const uint64_t n = payload.size();
        // Length forms: 100 bytes gives the single byte 100; 300 gives 126 then 0x01 0x2C; 70000
        // gives 127 then eight big-endian bytes.
        if (n < 126) {
            f.push_back(char(n));
        } else if (n < 65536) {
            f.push_back(char(126));
            f.push_back(char(n >> 8));
            f.push_back(char(n & 0xff));
        } else {
            f.push_back(char(127));
            for (int i = 7; i >= 0; --i) f.push_back(char((n >> (8 * i)) & 0xff));
        }
        f += payload;
        // The lock is taken only once the frame is built. run and closeClient change clientFd_
        // under this same mutex, so the descriptor cannot be closed or replaced in the middle of a
        // send.
        std::lock_guard<std::mutex> lk(writeMutex_);
        if (clientFd_ < 0) return false;
        size_t off = 0;
        while (off < f.size()) {
            ssize_t w = ::send(clientFd_, f.data() + off, f.size() - off, MSG_NOSIGNAL);
            // A short write just advances off and sends the rest. A zero or negative return stops
            // the send and reports false.
            if (w <= 0) return false;
            off += size_t(w);
        }
        return true;
    }
    // Waits until a text frame from the client satisfies `match` (frames already received
    // count); false after `seconds`, or as soon as the client is gone.
    bool waitForText(const std::function<bool(const std::string&)>& match, double seconds) {
        std::unique_lock<std::mutex> lk(m_);
        bool found = false;
        // Only frames from seen_ onward are scanned. Moving seen_ past a match means each frame
        // satisfies at most one wait, and unmatched frames before it are skipped for good.
        cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
            for (size_t i = seen_; i < received_.size(); ++i) {
                if (match(received_[i])) {
                    seen_ = i + 1;
                    found = true;
                    return true;
                }
            }
            // A missing client ends the wait early with found still false; called before any
            // client has connected, this returns at once.
            return !connected_;
        });
        return found;
    }
    bool waitForClient(double seconds) {
        std::unique_lock<std::mutex> lk(m_);
        return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return connected_; });
    }
    // Counts completed handshakes, not accepted sockets.
    int connections() const { return connections_; }

private:
    static std::string acceptKey(const std::string& key) {
        // The accept value is the base64 of the SHA-1 of the client's key followed by the
        // WebSocket protocol's fixed suffix.
        const std::string in = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(in.data(), in.size(), digest, &len, EVP_sha1(), nullptr);
        // SHA-1 gives 20 bytes, which encode to 28 characters plus a terminator, well within 64.
        unsigned char b64[64];
        int n = EVP_EncodeBlock(b64, digest, int(len));
        return std::string(reinterpret_cast<char*>(b64), size_t(n));
    }
    void closeClient() {
        // Taken so that a sendText running at the same time never writes to a descriptor being
        // closed.
        std::lock_guard<std::mutex> lk(writeMutex_);
        if (clientFd_ >= 0) ::close(clientFd_);
        clientFd_ = -1;
    }
    void run() {
        std::string buf;
        int fd = -1;
        while (!stop_) {
            // The listener is always slot 0 and the client, when there is one, slot 1.
            std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            // A new connection wins over reading; continue skips the old client for this pass.
            if (fds[0].revents & POLLIN) {
                int c = ::accept(listenFd_, nullptr, nullptr);
                if (c >= 0) {
                    // connected_ is cleared without a notify, so waiters keep waiting for the new
                    // client's handshake.
                    closeClient();
                    {
                        std::lock_guard<std::mutex> lk(m_);
                        connected_ = false;
                    }
                    fd = c;
                    buf.clear();
                    // Resetting buf and handshaken_ makes the new client's first bytes parse as an
                    // HTTP request.
                    handshaken_ = false;
                    std::lock_guard<std::mutex> lk(writeMutex_);
                    clientFd_ = c;
                }
                continue;
            }
            // POLLHUP and POLLERR are included so a closed peer still reaches recv, whose 0 or -1
            // leads to the cleanup below.
            if (fds.size() < 2 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char tmp[65536];
            ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
            if (n <= 0) {
                closeClient();
                fd = -1;
                std::lock_guard<std::mutex> lk(m_);
                connected_ = false;
                // The notify lets waitForText return false at once.
                cv_.notify_all();
                continue;
            }
            buf.append(tmp, size_t(n));
            if (!handshaken_) {
                // The request may arrive in pieces, so bytes are buffered until the blank line.
                // Anything after it stays in buf and is parsed as frames below.
                auto end = buf.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                std::string head = buf.substr(0, end);
                buf.erase(0, end + 4);
                std::string key;
                auto k = head.find("Sec-WebSocket-Key:");
                // Only these two spellings are found; any other capitalisation leaves key empty.
                if (k == std::string::npos) k = head.find("sec-websocket-key:");
                if (k != std::string::npos) {
                    // 18 is the length of "Sec-WebSocket-Key:".
                    size_t s = k + 18;
                    while (s < head.size() && head[s] == ' ') ++s;
                    // When the key is the last header there is no CRLF after it, and substr's
                    // clamping takes the rest of head.
                    key = head.substr(s, head.find("\r\n", s) - s);
                }
                std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                     "Connection: Upgrade\r\nSec-WebSocket-Accept: " + acceptKey(key) + "\r\n\r\n";
                ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                handshaken_ = true;
                ++connections_;
                std::lock_guard<std::mutex> lk(m_);
                // Set only after the 101 answer is sent, so waitForClient returns for an upgraded
                // connection.
                connected_ = true;
                cv_.notify_all();
            }
            // Runs after every read once upgraded, including on bytes left over from the request.
            readFrames(buf);
        }
    }
    // Client frames are masked; text frames are kept, the rest dropped.
    void readFrames(std::string& buf) {
        for (;;) {
            // Each early return leaves the partial frame in buf for the next recv to complete.
            if (buf.size() < 2) return;
            const uint8_t b0 = uint8_t(buf[0]), b1 = uint8_t(buf[1]);
            // The 7-bit length is final below 126; 126 means a 16-bit length follows and 127 a
            // 64-bit one.
            uint64_t len = b1 & 0x7f;
            size_t pos = 2;
            if (len == 126) {
                if (buf.size() < 4) return;
                len = (uint64_t(uint8_t(buf[2])) << 8) | uint8_t(buf[3]);
                pos = 4;
            } else if (len == 127) {
                if (buf.size() < 10) return;
                len = 0;
                for (int i = 0; i < 8; ++i) len = (len << 8) | uint8_t(buf[2 + i]);
                pos = 10;
            }
            const bool masked = b1 & 0x80;
            // Example: a masked 5-byte payload needs 2 header bytes, 4 mask bytes and 5 payload
            // bytes, 11 in all.
            const size_t need = pos + (masked ? 4 : 0) + size_t(len);
            if (buf.size() < need) return;
            std::string payload = buf.substr(pos + (masked ? 4 : 0), size_t(len));
            if (masked)
                for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ buf[pos + (i % 4)]);
            buf.erase(0, need);
            // Only opcode 1 is kept. Continuation, binary, close and ping frames are consumed and
            // dropped, and the FIN bit is not checked.
            if ((b0 & 0x0f) == 0x1) {
                std::lock_guard<std::mutex> lk(m_);
                received_.push_back(std::move(payload));
                cv_.notify_all();
            }
        }
    }

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards clientFd_ between run, sendText and closeClient.
    std::mutex writeMutex_;
    // The client socket as sendText sees it; -1 when there is none.
    int clientFd_ = -1;
    // Read and written only on the run thread.
    bool handshaken_ = false;
    // Guards received_, seen_ and connected_, and is the mutex cv_ waits with.
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> received_;
    // Index of the first received frame no waitForText has consumed yet.
    size_t seen_ = 0;
    bool connected_ = false;
    std::atomic<int> connections_{0};
};

}  // namespace vs
