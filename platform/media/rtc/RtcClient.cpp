/*
 * Keeps the process-wide call settings in one lazily built Settings object guarded by its own
 * mutex. Each setter writes under that lock, and each getter reads under it. Handlers and the
 * factory are copied out under the lock and called after it is released. Handler callbacks and
 * media-check answers are posted to a single class queue rather than run on the caller's thread.
 * resetForTesting restores the defaults and then waits for that queue to go idle.
 */
#include "media/rtc/RtcClient.h"

#include <mutex>

#include "foundation/Queue.h"
#include "media/AudioOutput.h"
#include "media/rtc/RtcEngineClient.h"

namespace media {

namespace {

// These defaults are the same values that resetForTesting writes back; checkType −1 is the answer
// checkMedia gives when no answer has been set.
struct Settings {
    std::mutex m;
    RtcClient::Factory factory;
    bool loudSpeaker = false;
    bool headset = false;
    std::function<void(bool)> headsetHandler;
    std::function<void(const std::string&)> logHandler;
    int64_t checkType = -1;
    int64_t checkPeer = 0;
    std::string checkGuid;
};

// A function-local static is built on first use, so the settings exist before any static setter
// runs.
Settings& settings() {
    static Settings s;
    return s;
}

// Class-level callbacks come on an engine thread, as the real library's do.
fnd::SerialQueue& classQueue() {
    static fnd::SerialQueue q("media.rtc.class");
    return q;
}

}  // namespace

std::shared_ptr<RtcClient> RtcClient::make() {
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(settings().m);
        factory = settings().factory;
    }
    // The factory is called outside the lock, so a factory may itself call the static setters
    // without blocking on the mutex.
    if (factory) return factory();
    return RtcEngineClient::make();
}

void RtcClient::setFactory(Factory factory) {
    std::lock_guard<std::mutex> lock(settings().m);
    settings().factory = std::move(factory);
}

void RtcClient::setLoudSpeaker(bool on) {
    {
        std::lock_guard<std::mutex> lock(settings().m);
        settings().loudSpeaker = on;
    }
    // The audio route is set after the lock is released. The stored flag and the route follow the
    // same `on` value.
    AudioOutput::shared()->setRoute(on ? AudioOutput::Route::Speaker : AudioOutput::Route::Earpiece);
}

bool RtcClient::isLoudSpeaker() {
    std::lock_guard<std::mutex> lock(settings().m);
    return settings().loudSpeaker;
}

bool RtcClient::hasHeadset() {
    std::lock_guard<std::mutex> lock(settings().m);
    return settings().headset;
}

void RtcClient::setHeadsetCallback(std::function<void(bool present)> handler) {
    std::lock_guard<std::mutex> lock(settings().m);
    settings().headsetHandler = std::move(handler);
}

void RtcClient::setHeadsetPlugged(bool plugged) {
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(settings().m);
        // Setting the same state again changes nothing and notifies nobody. Only real changes
        // reach the handler.
        if (settings().headset == plugged) return;
        settings().headset = plugged;
        handler = settings().headsetHandler;
    }
    // The handler copy is posted to the class queue. A handler replaced after this point does not
    // affect the call already queued.
    if (handler) classQueue().async([handler, plugged] { handler(plugged); });
}

void RtcClient::setLogCallback(std::function<void(const std::string& line)> handler) {
    std::lock_guard<std::mutex> lock(settings().m);
    settings().logHandler = std::move(handler);
}

void RtcClient::log(const std::string& line) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(settings().m);
        handler = settings().logHandler;
    }
    if (handler) classQueue().async([handler, line] { handler(line); });
}

void RtcClient::checkMedia(const std::string& service, int64_t uid, CheckMediaCallback callback) {
    // Without a callback the check does nothing, and the log line is not written either.
    if (!callback) return;
    int64_t type, peer;
    std::string guid;
    {
        std::lock_guard<std::mutex> lock(settings().m);
        type = settings().checkType;
        peer = settings().checkPeer;
        guid = settings().checkGuid;
    }
    // The log line is posted to the class queue before the answer is.
    log("rtc: media check at " + service + " for " + std::to_string(uid));
    classQueue().async([callback, type, peer, guid] { callback(type, peer, guid); });
}

// The new answer applies to later checkMedia calls. Answers already posted keep the values they
// copied.
void RtcClient::setCheckMediaAnswer(int64_t type, int64_t peerUid, std::string guid) {
    std::lock_guard<std::mutex> lock(settings().m);
    settings().checkType = type;
    settings().checkPeer = peerUid;
    settings().checkGuid = std::move(guid);
}

void RtcClient::resetForTesting() {
    {
        std::lock_guard<std::mutex> lock(settings().m);
        auto& s = settings();
        s.factory = nullptr;
        s.loudSpeaker = false;
        s.headset = false;
        s.headsetHandler = nullptr;
        s.logHandler = nullptr;
        s.checkType = -1;
        s.checkPeer = 0;
        s.checkGuid.clear();
    }
    // The queue is waited on after the lock is released, so callbacks already posted, which may
    // take the lock themselves, can finish.
    classQueue().waitIdle();
}

}  // namespace media
