#pragma once
// A call's media client: one per call screen. It connects to the media service's relay,
// joins a room as a user, shows the own camera in a preview, sends the microphone's voice
// and the camera's pictures (VP8 and Opus, RtcCodecs.h) and shows the peer's pictures in
// a remote renderer; the peer's voice goes to the process's audio output.
//
// Use, in this order: connect(address), setDelegate(d), join(uid, room); then the media
// calls in any order; close() last (it leaves the room, stops every device and reports
// nothing more). Every call returns at once and may come from any thread; what it starts
// runs on the engine's threads, and so do the delegate's events (RtcClientDelegate.h).
//
// make() builds the real engine, unless a test installed a factory (setFactory), which
// then builds every client: a scripted stand-in that records calls and fires events.
//
// Class-level settings are the process's: the loudspeaker (sets the audio output's
// route), the headset (a stand-in flag that tests and the window host flip; the handler
// hears every change on an engine thread), the log handler and the media-status check,
// whose answer is scripted (type −1, nothing to do, unless set).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/rtc/RtcClientDelegate.h"
#include "media/rtc/RtcVideoFrame.h"

namespace media {

class RtcClient {
public:
    virtual ~RtcClient() = default;

    virtual void connect(const std::string& serviceAddress) = 0;
    virtual void setDelegate(std::weak_ptr<RtcClientDelegate> delegate) = 0;
    virtual void join(int64_t uid, int32_t roomId) = 0;
    // The camera on, its pictures drawn into `preview`; off.
    virtual void startCapture(std::shared_ptr<RtcVideoRenderer> preview) = 0;
    virtual void stopCapture() = 0;
    // 0 (off) to 1: how much the own picture is smoothed.
    virtual void setBeautyLevel(double level) = 0;
    virtual void useBackCamera(bool back) = 0;
    // `mode` is the caller's reason (0 at connecting, 1 on app-state changes, 2 from a
    // button); it does not change what is sent and is kept for the record.
    virtual void startSendAudio(int32_t mode) = 0;
    virtual void stopSendAudio(int32_t mode) = 0;
    virtual void startSendVideo(int32_t mode) = 0;
    virtual void stopSendVideo(int32_t mode) = 0;
    virtual bool isSendVideo() const = 0;
    // Where the peer's pictures go; null: nowhere.
    virtual void setRemoteRenderer(std::shared_ptr<RtcVideoRenderer> renderer) = 0;
    // Reaches the peer's onNotify unchanged (while both are in the room).
    virtual void sendNotify(const std::string& text) = 0;
    virtual void close() = 0;

    // The real engine, or what the installed factory makes.
    static std::shared_ptr<RtcClient> make();
    using Factory = std::function<std::shared_ptr<RtcClient>()>;
    // Null puts the real engine back.
    static void setFactory(Factory factory);

    // ---- the process's settings
    static void setLoudSpeaker(bool on);
    static bool isLoudSpeaker();
    static bool hasHeadset();
    static void setHeadsetCallback(std::function<void(bool present)> handler);
    // The stand-in's headset jack: records the state and tells the handler (engine thread).
    static void setHeadsetPlugged(bool plugged);
    static void setLogCallback(std::function<void(const std::string& line)> handler);
    // Hands a line to the log handler, if any, on an engine thread (the engine's own lines).
    static void log(const std::string& line);

    // The media-status check: `callback(type, peerUid, guid)` on an engine thread with the
    // scripted answer (−1, 0, "" unless one is set).
    using CheckMediaCallback = std::function<void(int64_t type, int64_t peerUid, const std::string& guid)>;
    static void checkMedia(const std::string& service, int64_t uid, CheckMediaCallback callback);
    static void setCheckMediaAnswer(int64_t type, int64_t peerUid, std::string guid);
    // Back to the start: no factory, earpiece, no headset, no handlers, answer −1.
    static void resetForTesting();
};

}  // namespace media
