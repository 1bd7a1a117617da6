/*
 * Holds weak references to delegates behind a mutex and delivers each fired event as a task on a
 * private queue. Each task snapshots the live delegates under the lock, then calls them with the
 * lock released. A delegate may therefore add or remove delegates from inside a callback without
 * deadlocking.
 */
#include "media/rtc/RtcAudioSession.h"

#include <algorithm>

namespace media {

RtcAudioSession& RtcAudioSession::sharedInstance() {
    // The instance is allocated and never deleted, so no destructor runs for it at static
    // destruction.
    static RtcAudioSession* session = new RtcAudioSession;  // lives as long as the process's threads
    return *session;
}

void RtcAudioSession::addDelegate(const std::shared_ptr<RtcAudioSessionDelegate>& delegate) {
    if (!delegate) return;
    std::lock_guard<std::mutex> lock(m_);
    // Expired entries are pruned on each add so the list does not grow with delegates that are
    // gone. The check below keeps at most one entry per delegate.
    std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
    for (const auto& w : delegates_)
        if (w.lock() == delegate) return;
    delegates_.push_back(delegate);
}

void RtcAudioSession::removeDelegate(const std::shared_ptr<RtcAudioSessionDelegate>& delegate) {
    std::lock_guard<std::mutex> lock(m_);
    // A null delegate matches no live entry, so it only prunes expired ones.
    std::erase_if(delegates_, [&](const auto& w) { return w.expired() || w.lock() == delegate; });
}

size_t RtcAudioSession::delegateCount() const {
    std::lock_guard<std::mutex> lock(m_);
    // This counts without pruning, because the method is const.
    return size_t(std::count_if(delegates_.begin(), delegates_.end(), [](const auto& w) { return !w.expired(); }));
}

void RtcAudioSession::each(std::function<void(RtcAudioSessionDelegate&)> event) {
    // The list is read when the task runs, not when the event is fired. A delegate added in
    // between therefore also hears it.
    queue_.async([this, event = std::move(event)] {
        std::vector<std::shared_ptr<RtcAudioSessionDelegate>> live;
        {
            std::lock_guard<std::mutex> lock(m_);
            std::erase_if(delegates_, [](const auto& w) { return w.expired(); });
            for (const auto& w : delegates_)
                if (auto d = w.lock()) live.push_back(std::move(d));
        }
        for (const auto& d : live) event(*d);
    });
}

void RtcAudioSession::fireInterruptionBegan() { each([](RtcAudioSessionDelegate& d) { d.audioSessionDidBeginInterruption(); }); }
void RtcAudioSession::fireInterruptionEnded(bool resume) {
    each([resume](RtcAudioSessionDelegate& d) { d.audioSessionDidEndInterruption(resume); });
}
void RtcAudioSession::fireRouteChange() { each([](RtcAudioSessionDelegate& d) { d.audioSessionDidChangeRoute(); }); }
void RtcAudioSession::fireMediaServicesLost() { each([](RtcAudioSessionDelegate& d) { d.audioSessionMediaServicesWereLost(); }); }
void RtcAudioSession::fireMediaServicesReset() { each([](RtcAudioSessionDelegate& d) { d.audioSessionMediaServicesWereReset(); }); }

void RtcAudioSession::waitDelivered() { queue_.waitIdle(); }

void RtcAudioSession::resetForTesting() {
    // Waiting first lets already queued deliveries finish before the list is cleared.
    queue_.waitIdle();
    std::lock_guard<std::mutex> lock(m_);
    delegates_.clear();
}

}  // namespace media
