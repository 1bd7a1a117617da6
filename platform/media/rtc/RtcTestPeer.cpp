/*
 * Wraps one RtcEngineClient for tests. The constructor makes the client, connects it and installs
 * a Recorder as both its delegate and its remote renderer. The Recorder logs each delegate
 * callback as a line of text, with whether it ran on the main thread. It keeps the last remote
 * picture and a count of them, and calls the ended handler when a join fails or the call closes.
 * Every accessor reads under the Recorder's mutex.
 */
#include "media/rtc/RtcTestPeer.h"

#include "foundation/RunLoop.h"

namespace media {

// One object serves as delegate and renderer; recorder_ holds it strongly, since setDelegate keeps
// only a weak reference.
struct RtcTestPeer::Recorder : RtcClientDelegate, RtcVideoRenderer {
    mutable std::mutex m;
    std::vector<Event> events;
    RtcVideoFramePtr last;
    int64_t frames = 0;
    std::function<void()> ended;

    void end() {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> lock(m);
            handler = ended;
        }
        // The handler was copied under m and is called outside it, so it may call events() or
        // setOnEnded without deadlocking.
        if (handler) handler();
    }

    void add(std::string text) {
        std::lock_guard<std::mutex> lock(m);
        // Tests can check the thread an event arrived on; onJoin(0) is stored as "join 0".
        events.push_back({std::move(text), fnd::isMainThread()});
    }
    void onJoin(int32_t r) override {
        add("join " + std::to_string(r));
        // Only a non-zero result ends the peer: onJoin(3) logs "join 3" and calls ended.
        if (r != 0) end();
    }
    void onClose(int32_t r) override {
        add("close " + std::to_string(r));
        end();
    }
    void onChatStart(int64_t peer) override { add("chatStart " + std::to_string(peer)); }
    void onFirstFrame() override { add("firstFrame"); }
    void onNetStat(int32_t s) override { add("netStat " + std::to_string(s)); }
    void notifyMediaStart(bool video, int32_t data) override {
        add(std::string("mediaStart ") + (video ? "video " : "audio ") + std::to_string(data));
    }
    void notifyMediaStop(bool video, int32_t data) override {
        add(std::string("mediaStop ") + (video ? "video " : "audio ") + std::to_string(data));
    }
    void onNotify(const std::string& text) override { add("notify " + text); }
    void renderFrame(RtcVideoFramePtr frame) override {
        // Pictures are not logged as events; only the latest one and the count are kept.
        std::lock_guard<std::mutex> lock(m);
        last = std::move(frame);
        ++frames;
    }
};

RtcTestPeer::RtcTestPeer(std::string address, int64_t uid, int32_t room, RtcEngineClient::Options options)
    : address_(std::move(address)), uid_(uid), room_(room), recorder_(std::make_shared<Recorder>()),
      client_(RtcEngineClient::make(std::move(options))) {
    client_->connect(address_);
    client_->setDelegate(recorder_);
    // The same Recorder receives both the delegate events and the peer's decoded pictures.
    client_->setRemoteRenderer(recorder_);
}

// Closes the client so the connection ends with the peer.
RtcTestPeer::~RtcTestPeer() { client_->close(); }

void RtcTestPeer::join() { client_->join(uid_, room_); }

void RtcTestPeer::setOnEnded(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(recorder_->m);
    // Set under the same mutex that end() reads it with.
    recorder_->ended = std::move(handler);
}

std::vector<RtcTestPeer::Event> RtcTestPeer::events() const {
    std::lock_guard<std::mutex> lock(recorder_->m);
    return recorder_->events;
}

bool RtcTestPeer::heard(const std::string& text) const {
    std::lock_guard<std::mutex> lock(recorder_->m);
    for (const auto& e : recorder_->events)
        if (e.text == text) return true;
    return false;
}

RtcVideoFramePtr RtcTestPeer::lastRemoteFrame() const {
    std::lock_guard<std::mutex> lock(recorder_->m);
    return recorder_->last;
}

int64_t RtcTestPeer::remoteFrames() const {
    std::lock_guard<std::mutex> lock(recorder_->m);
    return recorder_->frames;
}

}  // namespace media
