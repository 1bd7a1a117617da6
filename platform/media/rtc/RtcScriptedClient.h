#pragma once
// A stand-in call client for tests of the screens that drive one (install it with
// RtcClient::setFactory): it records every call it receives, keeps the send state that
// isSendVideo answers from, and fires the events a test asks for from a worker thread,
// as the real engine would.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Queue.h"
#include "media/rtc/RtcClient.h"

namespace media {

class RtcScriptedClient : public RtcClient {
public:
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

    // Calls in order, as "name" or "name argument…" ("join 7 1234", "startSendVideo 2",
    // "setRemoteRenderer null").
    std::vector<std::string> calls() const;
    void clearCalls();
    std::shared_ptr<RtcVideoRenderer> preview() const;
    std::shared_ptr<RtcVideoRenderer> remoteRenderer() const;

    // Fires `event` at the delegate from the client's worker thread.
    void fire(std::function<void(RtcClientDelegate&)> event);
    // Blocks until every fired event was delivered.
    void waitDelivered();

private:
    void record(std::string call);
    mutable std::mutex m_;
    std::vector<std::string> calls_;
    std::weak_ptr<RtcClientDelegate> delegate_;
    std::shared_ptr<RtcVideoRenderer> preview_, remote_;
    bool sendVideo_ = false;
    fnd::SerialQueue worker_{"media.rtc.scripted"};
};

}  // namespace media
