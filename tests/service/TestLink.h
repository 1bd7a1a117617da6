#pragma once
// A bare link to the local service for tests that need several links at once: it sends
// request frames as the IM client library does and keeps every reply by wire id.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "imlink/WsTransport.h"

namespace vs {

class TestLink {
public:
    TestLink(im::detail::Reactor& reactor, const std::string& url) : reactor_(reactor), state_(std::make_shared<State>()) {
        im::detail::WsConnection::Handlers h;
        auto st = state_;
        h.onOpen = [st](bool ok, const std::string&) { (ok ? st->open : st->failed) = true; };
        h.onText = [st](std::string_view text) {
            auto f = nlohmann::json::parse(text, nullptr, false);
            if (!f.is_object() || f.value("t", "") != "resp") return;
            std::lock_guard<std::mutex> lk(st->m);
            st->replies[f.value("id", uint64_t(0))] = nlohmann::json::parse(f.value("data", ""), nullptr, false);
        };
        h.onClose = [st](const std::string&) { st->closed = true; };
        reactor_.post([this, h, url] { conn_ = im::detail::WsConnection::create(reactor_, *im::detail::parseWsUrl(url), 5, "test", h); });
    }
    ~TestLink() { abort(); }

    bool isOpen() const { return state_->open; }
    bool openFailed() const { return state_->failed; }
    bool closedByService() const { return state_->closed; }

    // Sends a request; its reply arrives under the returned wire id.
    uint64_t send(const std::string& cmd, const nlohmann::json& params) {
        const uint64_t id = ++nextId_;
        std::string frame = nlohmann::json{{"t", "req"}, {"id", id}, {"cmd", cmd}, {"data", params.dump()}}.dump();
        reactor_.post([this, frame] {
            if (conn_) conn_->send(frame);
        });
        return id;
    }
    // Any frame as it is (a "config" with a uid and its session cookie proves the uid).
    void sendFrame(const nlohmann::json& frame) {
        reactor_.post([this, text = frame.dump()] {
            if (conn_) conn_->send(text);
        });
    }
    std::optional<nlohmann::json> reply(uint64_t id) const {
        std::lock_guard<std::mutex> lk(state_->m);
        auto it = state_->replies.find(id);
        if (it == state_->replies.end()) return std::nullopt;
        return it->second;
    }
    // A polite close handshake, or a cut.
    void close() {
        reactor_.post([this] {
            if (conn_) conn_->close();
        });
    }
    void abort() {
        std::atomic<bool> done{false};
        reactor_.post([this, &done] {
            if (conn_) conn_->abort();
            conn_.reset();
            done = true;
        });
        while (!done) std::this_thread::yield();
    }

private:
    struct State {
        std::atomic<bool> open{false}, failed{false}, closed{false};
        mutable std::mutex m;
        std::map<uint64_t, nlohmann::json> replies;
    };
    im::detail::Reactor& reactor_;
    std::shared_ptr<State> state_;
    std::shared_ptr<im::detail::WsConnection> conn_;
    uint64_t nextId_ = 0;
};

}  // namespace vs
