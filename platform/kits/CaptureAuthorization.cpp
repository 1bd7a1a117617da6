/*
 * Camera authorisation lives in local state behind a mutex. Microphone authorisation is read from
 * AudioSession's record permission, and only the "restricted" flag is kept here. Every answer to a
 * request goes through deliver onto one serial queue, and the audio response is wrapped so the
 * same holds for it. A video request made while the status is not determined waits in pendingVideo
 * until answerForTesting settles the status. waitDelivered and resetForTesting drain that queue.
 */
#include "kits/CaptureAuthorization.h"

#include "foundation/Queue.h"
#include "kits/AudioSession.h"

namespace kits {

namespace {

struct State {
    std::mutex m;
    CaptureAuthorizationStatus video = CaptureAuthorizationStatus::Authorized;
    bool audioRestricted = false;
    std::vector<std::function<void(bool)>> pendingVideo;
};

State& state() {
    // Allocated and never freed, so its destructor never runs at exit and late answers still find
    // a valid object. The queue below is kept alive the same way.
    static auto* s = new State();
    return *s;
}

fnd::SerialQueue& answers() {
    static auto* q = new fnd::SerialQueue("kits.capture.authorization");
    return *q;
}

// Null responses are dropped. Answers run one at a time, in the order they were handed over.
void deliver(std::function<void(bool)> response, bool granted) {
    if (!response) return;
    answers().async([response = std::move(response), granted] { response(granted); });
}

}  // namespace

// The local lock is released before AudioSession is read, so the two mutexes are never held
// together. The restricted flag takes priority over the session's permission.
CaptureAuthorizationStatus CaptureAuthorization::status(CaptureKind kind) {
    auto& s = state();
    {
        std::lock_guard<std::mutex> lock(s.m);
        if (kind == CaptureKind::Video) return s.video;
        if (s.audioRestricted) return CaptureAuthorizationStatus::Restricted;
    }
    switch (AudioSession::sharedInstance().recordPermission()) {
        case AudioSession::RecordPermission::Undetermined: return CaptureAuthorizationStatus::NotDetermined;
        case AudioSession::RecordPermission::Denied: return CaptureAuthorizationStatus::Denied;
        case AudioSession::RecordPermission::Granted: break;
    }
    return CaptureAuthorizationStatus::Authorized;
}

void CaptureAuthorization::requestAccess(CaptureKind kind, std::function<void(bool)> response) {
    if (kind == CaptureKind::Audio) {
        AudioSession::sharedInstance().requestRecordPermission(
            [response = std::move(response)](bool granted) { deliver(response, granted); });
        return;
    }
    auto& s = state();
    // This is a unique_lock so that it can be released before deliver.
    std::unique_lock<std::mutex> lock(s.m);
    if (s.video == CaptureAuthorizationStatus::NotDetermined) {
        s.pendingVideo.push_back(std::move(response));
        return;
    }
    // Both Restricted and Denied answer false.
    const bool granted = s.video == CaptureAuthorizationStatus::Authorized;
    lock.unlock();
    deliver(std::move(response), granted);
}

void CaptureAuthorization::setStatusForTesting(CaptureKind kind, CaptureAuthorizationStatus status) {
    auto& s = state();
    if (kind == CaptureKind::Video) {
        std::lock_guard<std::mutex> lock(s.m);
        s.video = status;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.audioRestricted = status == CaptureAuthorizationStatus::Restricted;
    }
    using P = AudioSession::RecordPermission;
    // Restricted and Authorized both become Granted in the session. A Restricted status still
    // reads back as Restricted, because status() checks the local flag first.
    const P p = status == CaptureAuthorizationStatus::NotDetermined ? P::Undetermined
                : status == CaptureAuthorizationStatus::Denied      ? P::Denied
                                                                    : P::Granted;
    AudioSession::sharedInstance().setRecordPermissionForTesting(p);
}

bool CaptureAuthorization::hasPendingQuestion(CaptureKind kind) {
    if (kind == CaptureKind::Audio) return AudioSession::sharedInstance().hasPendingPermissionQuestion();
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    return !s.pendingVideo.empty();
}

void CaptureAuthorization::answerForTesting(CaptureKind kind, bool granted) {
    if (kind == CaptureKind::Audio) {
        AudioSession::sharedInstance().answerRecordPermissionForTesting(granted);
        return;
    }
    auto& s = state();
    std::vector<std::function<void(bool)>> pending;
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.video = granted ? CaptureAuthorizationStatus::Authorized : CaptureAuthorizationStatus::Denied;
        pending.swap(s.pendingVideo);
    }
    // Delivered after the lock is released, in the order the questions were asked.
    for (auto& r : pending) deliver(std::move(r), granted);
}

void CaptureAuthorization::waitDelivered() { answers().waitIdle(); }

// Drains the answer queue first, so answers already handed over run before the state changes.
// Pending video questions are dropped unanswered, and AudioSession is left untouched.
void CaptureAuthorization::resetForTesting() {
    answers().waitIdle();
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.m);
    s.video = CaptureAuthorizationStatus::Authorized;
    s.audioRestricted = false;
    s.pendingVideo.clear();
}

}  // namespace kits
