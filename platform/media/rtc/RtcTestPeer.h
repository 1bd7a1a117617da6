#pragma once
// The other side of a call, scripted: a real engine client (RtcEngineClient) that joins a
// room, turns its sending on and off, sends notify texts and leaves, and records every
// event it hears and the peer's latest picture. Tests play a caller with it; the local
// service can play a customer with it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/rtc/RtcEngineClient.h"

namespace media {

class RtcTestPeer {
public:
    // What the peer heard, in order: "join 0", "chatStart 7", "firstFrame", "netStat 2",
    // "mediaStart video 1", "mediaStop audio 1", "notify <text>", "close 3".
    struct Event {
        std::string text;
        bool onMainThread = false;
    };

    RtcTestPeer(std::string serviceAddress, int64_t uid, int32_t room,
                RtcEngineClient::Options options = RtcEngineClient::Options{});
    ~RtcTestPeer();

    void join();
    void startVideo() { client_->startSendVideo(2); }
    void stopVideo() { client_->stopSendVideo(2); }
    void startAudio() { client_->startSendAudio(2); }
    void stopAudio() { client_->stopSendAudio(2); }
    void notify(const std::string& text) { client_->sendNotify(text); }
    void leave() { client_->close(); }
    // Called (on an engine thread) when the client's part of the call is over: a join that
    // failed, or the call closed under it. Not after leave().
    void setOnEnded(std::function<void()> handler);

    const std::shared_ptr<RtcEngineClient>& client() const { return client_; }
    std::vector<Event> events() const;
    bool heard(const std::string& text) const;
    // The peer's latest picture (null before one) and how many arrived.
    RtcVideoFramePtr lastRemoteFrame() const;
    int64_t remoteFrames() const;

private:
    struct Recorder;
    std::string address_;
    int64_t uid_;
    int32_t room_;
    std::shared_ptr<Recorder> recorder_;
    std::shared_ptr<RtcEngineClient> client_;
};

}  // namespace media
