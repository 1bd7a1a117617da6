/*
 * Records each RtcClient call as one line of text in calls_, under the mutex m_, so a test can
 * read the order back with calls() and reset it with clearCalls(). A few calls also keep state:
 * the delegate, the preview and remote renderers, and the video send flag that isSendVideo answers
 * from. fire() copies the delegate under the lock and posts the event to the serial worker_ queue.
 * There the event runs only if the delegate still exists.
 */
#include "media/rtc/RtcScriptedClient.h"

#include <sstream>

namespace media {

// Every plain call goes through here, so calls made from different threads still land in one
// order.
void RtcScriptedClient::record(std::string call) {
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(std::move(call));
}

void RtcScriptedClient::connect(const std::string& a) { record("connect " + a); }

void RtcScriptedClient::setDelegate(std::weak_ptr<RtcClientDelegate> delegate) {
    std::lock_guard<std::mutex> lock(m_);
    delegate_ = std::move(delegate);
    // Appends directly because m_ is already held here; calling record() would lock the same
    // std::mutex again.
    calls_.push_back("setDelegate");
}

void RtcScriptedClient::join(int64_t uid, int32_t roomId) {
    record("join " + std::to_string(uid) + " " + std::to_string(roomId));
}

void RtcScriptedClient::startCapture(std::shared_ptr<RtcVideoRenderer> preview) {
    std::lock_guard<std::mutex> lock(m_);
    preview_ = std::move(preview);
    // A null renderer is logged as "startCapture null", so a test can tell clearing the preview
    // from binding one.
    calls_.push_back(preview_ ? "startCapture" : "startCapture null");
}

void RtcScriptedClient::stopCapture() {
    std::lock_guard<std::mutex> lock(m_);
    preview_.reset();
    calls_.push_back("stopCapture");
}

void RtcScriptedClient::setBeautyLevel(double level) {
    std::ostringstream s;
    // The stream's default formatting gives "setBeautyLevel 0.5" for 0.5, where std::to_string
    // would give "0.500000".
    s << "setBeautyLevel " << level;
    record(s.str());
}

void RtcScriptedClient::useBackCamera(bool back) { record(std::string("useBackCamera ") + (back ? "1" : "0")); }
// Audio start and stop are only logged: no audio send state is kept, unlike video.
void RtcScriptedClient::startSendAudio(int32_t mode) { record("startSendAudio " + std::to_string(mode)); }
void RtcScriptedClient::stopSendAudio(int32_t mode) { record("stopSendAudio " + std::to_string(mode)); }

void RtcScriptedClient::startSendVideo(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    // The flag and its log line change under one lock, so calls() and isSendVideo() never
    // disagree.
    sendVideo_ = true;
    calls_.push_back("startSendVideo " + std::to_string(mode));
}

void RtcScriptedClient::stopSendVideo(int32_t mode) {
    std::lock_guard<std::mutex> lock(m_);
    sendVideo_ = false;
    calls_.push_back("stopSendVideo " + std::to_string(mode));
}

bool RtcScriptedClient::isSendVideo() const {
    std::lock_guard<std::mutex> lock(m_);
    return sendVideo_;
}

void RtcScriptedClient::setRemoteRenderer(std::shared_ptr<RtcVideoRenderer> renderer) {
    std::lock_guard<std::mutex> lock(m_);
    remote_ = std::move(renderer);
    calls_.push_back(remote_ ? "setRemoteRenderer" : "setRemoteRenderer null");
}

void RtcScriptedClient::sendNotify(const std::string& text) { record("sendNotify " + text); }
void RtcScriptedClient::close() { record("close"); }

std::vector<std::string> RtcScriptedClient::calls() const {
    std::lock_guard<std::mutex> lock(m_);
    // Returns a copy, so the caller can walk it while other threads keep recording.
    return calls_;
}

void RtcScriptedClient::clearCalls() {
    std::lock_guard<std::mutex> lock(m_);
    calls_.clear();
}

std::shared_ptr<RtcVideoRenderer> RtcScriptedClient::preview() const {
    std::lock_guard<std::mutex> lock(m_);
    return preview_;
}

std::shared_ptr<RtcVideoRenderer> RtcScriptedClient::remoteRenderer() const {
    std::lock_guard<std::mutex> lock(m_);
    return remote_;
}

void RtcScriptedClient::fire(std::function<void(RtcClientDelegate&)> event) {
    std::weak_ptr<RtcClientDelegate> delegate;
    {
        std::lock_guard<std::mutex> lock(m_);
        // The delegate is read at fire time, so a later setDelegate does not redirect an event
        // that was already fired.
        delegate = delegate_;
    }
    worker_.async([delegate, event = std::move(event)] {
        // The event runs on worker_ without m_ held, so a delegate may call back into this client.
        // If the delegate is gone, the event is dropped.
        if (auto d = delegate.lock()) event(*d);
    });
}

// An event whose delegate was gone also counts as delivered here.
void RtcScriptedClient::waitDelivered() { worker_.waitIdle(); }

}  // namespace media
