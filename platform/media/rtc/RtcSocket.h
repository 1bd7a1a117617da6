#pragma once
// The call client's connection to the relay: one TCP connection on a thread of its own,
// frames as in RtcWire.h. Every handler runs on that thread. The only Asio code of the
// call client is in RtcSocket.cpp.
//
// open() connects in the background: `onOpen(true)` once connected, `onOpen(false)` when
// the address cannot be reached within the time-out. After a successful open, frames come
// to `onFrame` and the end of the connection (by the peer, an error or a broken frame)
// once to `onClosed`. close() ends it without calling `onClosed`; it may be called from
// any thread, also from a handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/rtc/RtcWire.h"

namespace media {

class RtcSocket {
public:
    struct Handlers {
        std::function<void(bool connected)> onOpen;
        std::function<void(rtcwire::Type type, std::string payload)> onFrame;
        std::function<void()> onClosed;
    };

    // "host:port" with an IPv4 or IPv6 literal or a name; false for anything else.
    static bool parseAddress(const std::string& address, std::string& host, uint16_t& port);

    static std::shared_ptr<RtcSocket> open(const std::string& host, uint16_t port, Handlers handlers,
                                           double timeoutSeconds = 3.0);
    ~RtcSocket();
    RtcSocket(const RtcSocket&) = delete;
    RtcSocket& operator=(const RtcSocket&) = delete;

    // Queues one frame (dropped once closed).
    void send(rtcwire::Type type, std::string payload);
    // Queues the frame, then ends the connection once it is written.
    void sendAndClose(rtcwire::Type type, std::string payload);
    void close();

private:
    RtcSocket() = default;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace media
