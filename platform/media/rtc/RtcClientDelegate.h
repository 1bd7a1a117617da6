#pragma once
// What a call client reports. Every event comes on one of the engine's own threads, never
// on the main thread, one at a time and in the order it happened; a receiver that touches
// screens moves to the main queue itself. A closed client reports nothing more.
#include <cstdint>
#include <string>

namespace media {

class RtcClientDelegate {
public:
    virtual ~RtcClientDelegate() = default;
    // 0 joined; 1 the service cannot be reached (empty or bad address, refused, lost while
    // joining); 2 no such room (room 0 included) or the room is full; 3 the peer cancelled.
    virtual void onJoin(int32_t result) = 0;
    // 1 the link to the service is lost; 3 the peer left.
    virtual void onClose(int32_t reason) = 0;
    // Both sides are in the room (the peer's uid).
    virtual void onChatStart(int64_t peerUid) = 0;
    // The peer's first picture was decoded.
    virtual void onFirstFrame() = 0;
    // 1 own network poor, 2 the peer's, 3 both; anything else: good again.
    virtual void onNetStat(int32_t state) = 0;
    // The peer started or stopped sending (video or audio); `data` is 1.
    virtual void notifyMediaStart(bool video, int32_t data) = 0;
    virtual void notifyMediaStop(bool video, int32_t data) = 0;
    // The text the peer sent with sendNotify, unchanged.
    virtual void onNotify(const std::string& text) = 0;
};

}  // namespace media
