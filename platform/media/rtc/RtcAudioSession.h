#pragma once
// The process's audio session as a call sees it: delegates (held weakly: one that is gone
// is skipped and forgotten) hear interruptions, route changes and the media services
// going away and coming back. The stand-in's drivers (tests, the window host) fire them;
// every event reaches the delegates on the session's own thread, never the main thread.
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Queue.h"

namespace media {

class RtcAudioSessionDelegate {
public:
    virtual ~RtcAudioSessionDelegate() = default;
    virtual void audioSessionDidBeginInterruption() {}
    virtual void audioSessionDidEndInterruption(bool shouldResume) { (void)shouldResume; }
    virtual void audioSessionDidChangeRoute() {}
    virtual void audioSessionMediaServicesWereLost() {}
    virtual void audioSessionMediaServicesWereReset() {}
};

class RtcAudioSession {
public:
    static RtcAudioSession& sharedInstance();

    void addDelegate(const std::shared_ptr<RtcAudioSessionDelegate>& delegate);
    void removeDelegate(const std::shared_ptr<RtcAudioSessionDelegate>& delegate);
    size_t delegateCount() const;  // live ones

    // Drivers.
    void fireInterruptionBegan();
    void fireInterruptionEnded(bool shouldResume);
    void fireRouteChange();
    void fireMediaServicesLost();
    void fireMediaServicesReset();
    // Waits until every fired event has been delivered (tests).
    void waitDelivered();
    void resetForTesting();

private:
    RtcAudioSession() = default;
    void each(std::function<void(RtcAudioSessionDelegate&)> event);
    mutable std::mutex m_;
    std::vector<std::weak_ptr<RtcAudioSessionDelegate>> delegates_;
    fnd::SerialQueue queue_{"media.rtc.audiosession"};
};

}  // namespace media
