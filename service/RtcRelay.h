#pragma once
// The media service's relay: call clients connect over plain TCP on a loopback port of
// its own and speak the frames of media/rtc/RtcWire.h. Rooms are opened by the service
// (by id, optionally for given uids); a room holds two clients. The relay forwards what
// one sends (pictures, voice, sending on/off, notify texts) to the other, unchanged, and
// tells each side when both are there (ChatStart, and a keyframe request to the senders),
// when the other left (PeerLeft) and the network state the tester injects.
//
// Every opening of a room draws a fresh secret (128 random bits, never reused) that the
// service hands to the call's two parties; a Join is admitted only with it, so a room's
// number is a key to nothing. The parties' address is "SECRET@127.0.0.1:<port>".
//
// Join answers: 0 joined; 2 room 0, an unknown room, a missing or wrong secret, a full
// room or a uid the room was not opened for; 3 a room one side has already left (the call
// was cancelled or is over).
// A client whose frames break the format is dropped. Until it has joined, a client may
// send a Join (or a Leave) and nothing else: any other frame, or a header announcing more
// than a Join can hold, drops it, so a connection that has not joined holds no more than a
// Join's bytes. A frame's body is taken as its bytes arrive, never reserved from the
// length its header announces. See Limits for the cap on connections and the time-outs.
// Thread-safe; the relay runs on a thread of its own. Loopback only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svc {

class RtcRelay {
public:
    // What connections may hold of the relay.
    struct Limits {
        // Open client connections; more are closed at once.
        size_t maxSessions = 256;
        // A connection that has not joined a room this long after it came is closed.
        double joinTimeoutSeconds = 10;
        // A client that has sent nothing for this long while it is not in a room with its
        // peer (the peer left or never came) is closed. A call whose two sides are both
        // there is never cut for quiet: both may be muted.
        double idleTimeoutSeconds = 60;
    };

    RtcRelay();
    ~RtcRelay();
    RtcRelay(const RtcRelay&) = delete;
    RtcRelay& operator=(const RtcRelay&) = delete;

    // Before start() (a running relay keeps the limits it started with).
    void setLimits(Limits limits);
    // Listens on 127.0.0.1 (port 0: one the system picks). False when it cannot bind.
    bool start(uint16_t port = 0);
    // Cuts every client (they see the link lost) and stops listening. Rooms are kept.
    void stop();
    bool isRunning() const;
    uint16_t port() const;
    // "127.0.0.1:<port>", what a call's configuration names as its service.
    std::string address() const;

    // The room's new secret; empty for room 0 or when no randomness could be had. Opening
    // an open room again reopens it (emptied, not closed, with a new secret).
    std::string openRoom(int32_t room, std::vector<uint64_t> uids = {});
    // What a party joins with: "SECRET@127.0.0.1:<port>".
    std::string addressWithSecret(const std::string& secret) const;
    bool isRoomOpen(int32_t room) const;
    // Clients in the room now.
    size_t memberCount(int32_t room) const;
    // Sends the network state (0–3) to the uid's clients; how many got it.
    size_t sendNetStat(uint64_t uid, int32_t state);
    // Media frames forwarded so far (benchmarks, tests).
    uint64_t forwardedMedia() const;
    // Client connections open now.
    size_t sessionCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace svc
