/*
 * Starts a ScriptedHttpServer on a loopback port in its constructor and hands each accepted
 * connection to handle, which reads one request, picks its reply and records it. The reply table
 * and the request list share one mutex, so a test can set replies and read back requests while
 * connections are served. NetworkTestCase brackets each test: SetUp resets the shared network
 * configuration and starts the local service, and TearDown cancels the agent's requests and lets
 * every queue and the main run loop finish before it resets the configuration and stops the
 * service.
 */
#pragma once
// Support for the HTTP layer's tests: a scripted plain-HTTP server on loopback that
// records what it receives, and a fixture with the local service, a clean layer
// configuration and a wait for every request to leave the runner.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KLNetworkAgent.h"
#include "KLNetworkConfig.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"

#include "support/AcceptLoop.h"
#include "support/LoopbackListener.h"

namespace vs {

// One received request; body holds every byte that followed the blank line after the headers.
struct ScriptedRequest {
    std::string method, target, body;
    // Values have leading spaces removed, and a repeated header keeps only its last value.
    std::map<std::string, std::string> headers;  // lower-case names
};

// The reply used when no path matches: 200 with an empty JSON object.
struct ScriptedReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body = "{}";
};

// Answers every request with the reply set for its path (or the default), one request
// per connection.
class ScriptedHttpServer {
public:
    // port_ goes to listenOnLoopback with a backlog of 16, and base() builds the address from it;
    // handle runs once for each accepted connection.
    ScriptedHttpServer() {
        loop_.start(listenOnLoopback(port_, 16), [this](int c) { handle(c); });
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Keyed by path without the query; the key "*" is the fallback for unmatched paths, and
    // setting a path again replaces its reply.
    void setReply(const std::string& path, ScriptedReply reply) {
        std::lock_guard<std::mutex> lock(m_);
        replies_[path] = std::move(reply);
    }
    // Returns a copy taken under the lock, so the caller can iterate while handle keeps appending.
    std::vector<ScriptedRequest> requests() const {
        std::lock_guard<std::mutex> lock(m_);
        return requests_;
    }
    ScriptedRequest lastRequest() const {
        std::lock_guard<std::mutex> lock(m_);
        return requests_.empty() ? ScriptedRequest{} : requests_.back();
    }

private:
    // Reads until the headers and the declared body have arrived, the peer closes, or 2 s pass
    // without data.
    void handle(int c) {
        std::string data;
        char buf[8192];
        size_t headerEnd = std::string::npos;
        size_t need = 0;
        for (;;) {
            pollfd p{c, POLLIN, 0};
            // A timeout or an error ends reading with whatever has arrived so far.
            if (::poll(&p, 1, 2000) <= 0) break;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, size_t(n));
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd == std::string::npos) continue;
                // Adds 4 for the CRLFCRLF, e.g. headers ending at index 100 with Content-Length 5
                // give need 109.
                need = headerEnd + 4 + contentLength(data.substr(0, headerEnd));
            }
            // Checked after every append, because the body can arrive in the same read that
            // completed the headers.
            if (data.size() >= need) break;
        }
        // With no complete header block the connection is closed without recording or replying.
        if (headerEnd == std::string::npos) {
            ::close(c);
            return;
        }
        ScriptedRequest r = parse(data.substr(0, headerEnd));
        r.body = data.substr(headerEnd + 4);
        ScriptedReply reply;
        {
            std::lock_guard<std::mutex> lock(m_);
            // The query is dropped, e.g. "/a?b=1" gives "/a"; with no '?' find returns npos and
            // substr keeps the whole target.
            std::string path = r.target.substr(0, r.target.find('?'));
            // An exact path wins over "*"; with neither, the default-constructed reply is sent.
            // The request is recorded under the same lock.
            if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
            else if (auto any = replies_.find("*"); any != replies_.end()) reply = any->second;
            requests_.push_back(r);
        }
        // Content-Length is always the reply body's size, even for HEAD, whose body is left out;
        // "Connection: close" matches the close after this one reply.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + (r.method == "HEAD" ? "" : reply.body);
        size_t sent = 0;
        while (sent < out.size()) {
            // MSG_NOSIGNAL makes a peer that hung up return an error instead of raising SIGPIPE;
            // the loop resends after partial sends.
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(c);
    }

    static std::string lower(std::string s) {
        // Cast to unsigned char because tolower on a negative char is undefined.
        for (auto& ch : s) ch = char(tolower(static_cast<unsigned char>(ch)));
        return s;
    }
    // Parses the head only to find Content-Length; 0 when the header is absent.
    static size_t contentLength(const std::string& head) {
        auto r = parse(head);
        auto it = r.headers.find("content-length");
        return it == r.headers.end() ? 0 : size_t(std::stoul(it->second));
    }
    // Splits the request line at its first two spaces into method and target, then splits each
    // later line at its first colon.
    static ScriptedRequest parse(const std::string& head) {
        ScriptedRequest r;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        auto sp1 = first.find(' ');
        auto sp2 = first.find(' ', sp1 + 1);
        r.method = first.substr(0, sp1);
        r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        // Without a CRLF the head is only the request line and no headers are read.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t end = head.find("\r\n", pos);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(pos, end - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                while (!v.empty() && v.front() == ' ') v.erase(v.begin());
                r.headers[lower(line.substr(0, colon))] = v;
            }
            // Skips the CRLF; on the last line end equals head.size(), so pos passes the end and
            // the loop stops.
            pos = end + 2;
        }
        return r;
    }

    uint16_t port_ = 0;
    // Mutable so the const accessors can lock it.
    mutable std::mutex m_;
    std::map<std::string, ScriptedReply> replies_;
    std::vector<ScriptedRequest> requests_;
    // Declared last, so it is destroyed before the mutex and the tables that handle uses.
    AcceptLoop loop_;
};

class NetworkTestCase : public TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        // Reset before the service starts, so each test begins from the default configuration.
        KLNetworkConfig::sharedConfig().reset();
        ASSERT_TRUE(service.start());
    }
    void TearDown() override {
        // Cancels first, then waits for queues and drains the main loop, so completion callbacks
        // run while the configuration and service still exist.
        KLNetworkAgent::sharedAgent().cancelAllRequests();
        fnd::waitAllQueuesIdle();
        fnd::RunLoop::main().drain();
        KLNetworkConfig::sharedConfig().reset();
        service.stop();
        TestCase::TearDown();
    }
    // Serves the main queue until every request has left the runner.
    bool waitForRunnerIdle(double timeout = 10) {
        // Returns false if requests are still running after timeout seconds.
        return waitFor([] { return KLNetworkAgent::sharedAgent().runningRequestCount() == 0; }, timeout);
    }

    svc::LocalService service;
};

}  // namespace vs
