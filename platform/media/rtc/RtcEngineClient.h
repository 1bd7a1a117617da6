#pragma once
// The real call client (RtcClient.h): a connection to the relay (RtcSocket), the stand-in
// camera (the capture test pattern, 320 × 240 at 15 pictures a second, named "front" or
// "back") and microphone (a generated tone), VP8 and Opus (RtcCodecs), the peer's voice
// into the audio output through its tap.
//
// Threads: the connection's own thread reads and writes; a capture queue makes, smooths,
// shows and encodes the own pictures and voice on timers of the clock (virtual in tests:
// nothing is captured until time is advanced); a decode queue decodes what the peer sends;
// an events queue reports to the delegate. None of them is the main thread. A keyframe is
// sent when sending starts and whenever the relay says a peer arrived. A packet that does
// not decode is dropped and counted.
//
// The service address may carry the room's secret in front of the host, "SECRET@host:port"
// (as the service hands it to the call's two parties): it goes to the relay in the Join and
// is never logged. onFirstFrame comes with the first picture decoded after each time the
// peer starts sending video, so a screen can bind whatever tile shows the peer by then.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Queue.h"
#include "media/AudioSource.h"
#include "media/rtc/RtcAudioTap.h"
#include "media/rtc/RtcClient.h"

namespace media {

class CameraSource;
class RtcSocket;
class RtcVideoEncoder;
class RtcVideoDecoder;
class RtcAudioEncoder;
class RtcAudioDecoder;

class RtcEngineClient : public RtcClient, public std::enable_shared_from_this<RtcEngineClient> {
public:
    struct Options {
        int32_t width = 320;
        int32_t height = 240;
        double fps = 15;
        AudioSourceSpec microphone = AudioSourceSpec::tone(440, 0.3);
        // False for a client whose owner plays nothing (the service's scripted customer):
        // it opens no stream on the process's audio output and does not decode the voice.
        bool playsSound = true;
    };
    static std::shared_ptr<RtcEngineClient> make(Options options);
    static std::shared_ptr<RtcEngineClient> make() { return make(Options{}); }
    ~RtcEngineClient() override;

    void connect(const std::string& serviceAddress) override;
    void setDelegate(std::weak_ptr<RtcClientDelegate> delegate) override;
    void join(int64_t uid, int32_t roomId) override;
    void startCapture(std::shared_ptr<RtcVideoRenderer> preview) override;
    void stopCapture() override;
    void setBeautyLevel(double level) override;
    void useBackCamera(bool back) override;
    void startSendAudio(int32_t mode) override;
    void stopSendAudio(int32_t mode) override;
    void startSendVideo(int32_t mode) override;
    void stopSendVideo(int32_t mode) override;
    bool isSendVideo() const override;
    void setRemoteRenderer(std::shared_ptr<RtcVideoRenderer> renderer) override;
    void sendNotify(const std::string& text) override;
    void close() override;

    // ---- what tests and benchmarks read
    std::shared_ptr<RtcAudioTap> audioTap() const { return tap_; }
    bool isSendAudio() const;
    bool isCapturing() const;
    bool isBackCamera() const;
    double beautyLevel() const;
    // The mode of the last start or stop of audio or video (−1 before any).
    int32_t lastSendMode(bool video) const;
    int64_t sentVideoFrames() const { return sentVideo_.load(); }
    int64_t sentKeyframes() const { return sentKeyframes_.load(); }
    int64_t decodedVideoFrames() const { return decodedVideo_.load(); }
    int64_t droppedVideoFrames() const { return droppedVideo_.load(); }
    int64_t droppedAudioFrames() const { return droppedAudio_.load(); }
    // Smooths a BGRA picture in place by `level` (0..1): a 3 × 3 box blur mixed in.
    static void applyBeauty(std::vector<uint8_t>& bgra, int32_t width, int32_t height, double level);

private:
    explicit RtcEngineClient(Options options);
    enum class Phase { Idle, Joining, Joined, Ended, Closed };

    void fire(std::function<void(RtcClientDelegate&)> event);
    void updateTimersLocked();
    void onOpen(uint64_t generation, bool ok, int64_t uid, int32_t room);
    void onFrame(uint64_t generation, uint8_t type, std::string payload);
    void onLost(uint64_t generation);
    void sendStateLocked(bool video, bool on);
    void tickVideo();
    void tickAudio();
    void decodeVideo(std::string packet, uint32_t sequence);
    void decodeAudio(std::string packet);
    void stopStreamLocked();

    const Options options_;
    mutable std::mutex m_;
    std::string address_;  // host:port, without the secret
    std::string secret_;
    std::weak_ptr<RtcClientDelegate> delegate_;
    std::shared_ptr<RtcSocket> socket_;
    uint64_t generation_ = 0;  // of the connection; a replaced one's handlers are ignored
    Phase phase_ = Phase::Idle;
    bool sendAudio_ = false, sendVideo_ = false, capturing_ = false, back_ = false, forceKeyframe_ = false;
    bool firstFrameSeen_ = false;
    double beauty_ = 0;
    int32_t audioMode_ = -1, videoMode_ = -1;
    std::shared_ptr<RtcVideoRenderer> preview_, remote_;
    std::shared_ptr<fnd::Timer> videoTimer_, audioTimer_;
    uint64_t stream_ = 0;

    fnd::SerialQueue events_{"media.rtc.events"};
    fnd::SerialQueue capture_{"media.rtc.capture"};
    fnd::SerialQueue decode_{"media.rtc.decode"};

    // Capture queue only.
    std::unique_ptr<CameraSource> camera_;
    bool cameraBack_ = false;
    int64_t videoIndex_ = 0;
    uint32_t videoSequence_ = 0, audioSequence_ = 0;
    std::unique_ptr<RtcVideoEncoder> videoEncoder_;
    std::unique_ptr<AudioSource> microphone_;
    std::unique_ptr<RtcAudioEncoder> audioEncoder_;
    // Decode queue only.
    std::unique_ptr<RtcVideoDecoder> videoDecoder_;
    std::unique_ptr<RtcAudioDecoder> audioDecoder_;

    const std::shared_ptr<RtcAudioTap> tap_ = std::make_shared<RtcAudioTap>();
    std::atomic<int64_t> sentVideo_{0}, sentKeyframes_{0}, decodedVideo_{0}, droppedVideo_{0}, droppedAudio_{0};
};

}  // namespace media
