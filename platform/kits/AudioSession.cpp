/*
 * Keeps one process-wide audio session state behind a single mutex: category and options,
 * activation, the other-audio flag, the record permission, queued permission responses, one-shot
 * injected failures and the call log. Each setter builds its log entry first, then consumes any
 * injected failure for its call name and leaves the state untouched if there is one; otherwise it
 * stores the value, and setting the category also picks the output route. Permission requests are
 * answered at once unless the permission is undetermined; then they wait for
 * answerRecordPermissionForTesting, which runs them outside the lock. Interruptions are posted as
 * notifications whose sender is notificationObject().
 */
#include "kits/AudioSession.h"

#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/AudioPlayer.h"

namespace kits {

namespace {
// Builds the log suffix for a category option set, with unknown bits shown as one number: options
// 3 gives "+mixWithOthers+duckOthers", options 6 gives "+duckOthers+4" (6 & ~3 = 4), and options 0
// gives an empty string.
std::string optionText(uint64_t options) {
    std::string text;
    if (options & AudioSession::kOptionMixWithOthers) text += "+mixWithOthers";
    if (options & AudioSession::kOptionDuckOthers) text += "+duckOthers";
    uint64_t rest = options & ~(AudioSession::kOptionMixWithOthers | AudioSession::kOptionDuckOthers);
    if (rest) text += "+" + std::to_string(rest);
    return text;
}
}  // namespace

AudioSession& AudioSession::sharedInstance() {
    static AudioSession s;
    return s;
}

std::shared_ptr<void> AudioSession::notificationObject() {
    // Never owns the session: it lives for the whole process.
    static std::shared_ptr<void> object(static_cast<void*>(&sharedInstance()), [](void*) {});
    // Every call returns a copy of the same static pointer, so observers that filter on the sender
    // match every interruption post. The no-op deleter means no owner ever frees the singleton.
    return object;
}

// The caller must hold mutex_. A failure is one-shot: it is erased once it is used, so only the
// next call with that name fails. The error is written only when the caller passed a pointer.
bool AudioSession::injectedFailure(const std::string& call, media::Error* error) {
    auto it = failures_.find(call);
    if (it == failures_.end()) return false;
    if (error) *error = it->second;
    failures_.erase(it);
    return true;
}

bool AudioSession::setCategory(const std::string& category, media::Error* error) {
    return setCategoryWithOptions(category, 0, error);
}

bool AudioSession::setCategoryWithOptions(const std::string& category, uint64_t options, media::Error* error) {
    std::lock_guard lock(mutex_);
    std::string entry = "category:" + category + optionText(options);
    // The entry is built before the check so that a failed call logs the same text plus " failed".
    // On failure, category, options and route all stay as they were.
    if (injectedFailure("setCategory", error)) {
        log_.push_back(entry + " failed");
        return false;
    }
    category_ = category;
    options_ = options;
    log_.push_back(entry);
    // Play-and-record sends sound to the earpiece, every other category to the loudspeaker.
    media::AudioOutput::shared()->setRoute(category == kCategoryPlayAndRecord ? media::AudioOutput::Route::Earpiece
                                                                              : media::AudioOutput::Route::Speaker);
    return true;
}

bool AudioSession::setActive(bool active, bool notifyOthersOnDeactivation) {
    // The error pointer is nullptr here, so an injected failure is still consumed and logged, but
    // its error is discarded.
    return setActiveWithOptions(active, notifyOthersOnDeactivation ? kOptionNotifyOthersOnDeactivation : 0, nullptr);
}

bool AudioSession::setActiveWithOptions(bool active, uint64_t options, media::Error* error) {
    std::lock_guard lock(mutex_);
    // The notify flag counts only on deactivation, so activating with the bit set still logs plain
    // "activate".
    bool notify = !active && (options & kOptionNotifyOthersOnDeactivation);
    std::string entry = std::string(active ? "activate" : "deactivate") + (notify ? ":notify" : "");
    if (injectedFailure("setActive", error)) {
        log_.push_back(entry + " failed");
        return false;
    }
    active_ = active;
    log_.push_back(entry);
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

uint64_t AudioSession::categoryOptions() const {
    std::lock_guard lock(mutex_);
    return options_;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

bool AudioSession::isOtherAudioPlaying() const {
    std::lock_guard lock(mutex_);
    return otherAudioPlaying_;
}

AudioSession::RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

// The response is stored or called only after the lock is released. Because std::mutex is not
// recursive, a response that calls back into the session cannot deadlock. An empty response is not
// queued, but the question is still logged.
void AudioSession::requestRecordPermission(std::function<void(bool granted)> response) {
    RecordPermission now;
    {
        std::lock_guard lock(mutex_);
        now = permission_;
        if (now == RecordPermission::Undetermined) {
            log_.push_back("recordPermission:asked");
            if (response) pendingResponses_.push_back(std::move(response));
            return;
        }
    }
    // A known permission is answered on the calling thread: Denied gives false.
    if (response) response(now == RecordPermission::Granted);
}

std::vector<std::string> AudioSession::calls() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void AudioSession::setOtherAudioPlayingForTesting(bool playing) {
    std::lock_guard lock(mutex_);
    otherAudioPlaying_ = playing;
}

void AudioSession::setRecordPermissionForTesting(RecordPermission permission) {
    std::lock_guard lock(mutex_);
    permission_ = permission;
}

bool AudioSession::hasPendingPermissionQuestion() const {
    std::lock_guard lock(mutex_);
    return !pendingResponses_.empty();
}

// The permission is set and the queue is emptied under the lock, and the responses run afterwards
// on this thread. A request made from inside a response therefore finds the permission settled and
// is answered at once.
void AudioSession::answerRecordPermissionForTesting(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard lock(mutex_);
        permission_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
        waiting.swap(pendingResponses_);
    }
    for (auto& response : waiting) response(granted);
}

void AudioSession::failNextCallForTesting(const std::string& call, media::Error error) {
    std::lock_guard lock(mutex_);
    // A second injection for the same name replaces the first instead of stacking.
    failures_[call] = std::move(error);
}

// Only "began" reaches the players, and it does so asynchronously on the main run loop. The
// notification itself is posted synchronously on this thread for either type, without holding the
// mutex.
void AudioSession::postInterruptionForTesting(uint64_t type) {
    // Players hear of an interruption through their delegates, as the phone tells them.
    if (type == kInterruptionTypeBegan) fnd::RunLoop::main().dispatch([] { media::AudioPlayer::beginInterruptionOfAllPlayers(); });
    fnd::NotificationCenter::defaultCenter().post(kInterruptionNotification, notificationObject(),
                                                  fnd::Json{{kInterruptionTypeKey, type}});
}

// Restores the member defaults and the Speaker route that matches SoloAmbient. Queued permission
// responses are dropped without being called.
void AudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    category_ = kCategorySoloAmbient;
    options_ = 0;
    active_ = false;
    otherAudioPlaying_ = false;
    permission_ = RecordPermission::Granted;
    pendingResponses_.clear();
    failures_.clear();
    log_.clear();
    media::AudioOutput::shared()->setRoute(media::AudioOutput::Route::Speaker);
}

}  // namespace kits
