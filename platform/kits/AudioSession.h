#pragma once
// The shared audio session: the app's category (with options), activation, whether another
// app's audio plays, the microphone permission and the interruption notification.
//
// Thread-safe: every call may come from any thread (the recorder configures the session on
// a queue of its own). Each call is written to a log that tests read (`calls()`), e.g.
// "category:AVAudioSessionCategoryPlayAndRecord+duckOthers", "activate", "deactivate:notify";
// a call that fails gets " failed" appended.
//
// Microphone permission: granted on this machine unless a test or setting says otherwise.
// While it is undetermined, a request asks "the system question" and returns at once; the
// answer comes later (a test calls answerRecordPermissionForTesting), and then every waiting
// response runs on the answering thread, as the phone calls it on a thread of its own.
//
// Interruptions (an incoming call): kInterruptionNotification is posted on the posting
// thread, object notificationObject(), userInfo {kInterruptionTypeKey: 1 began | 0 ended}.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/MediaError.h"

namespace kits {

class AudioSession {
public:
    static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* kCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

    // Category options (a bit set).
    static constexpr uint64_t kOptionMixWithOthers = 1;
    static constexpr uint64_t kOptionDuckOthers = 2;
    // Activation options.
    static constexpr uint64_t kOptionNotifyOthersOnDeactivation = 1;

    static constexpr const char* kInterruptionNotification = "AVAudioSessionInterruptionNotification";
    static constexpr const char* kInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
    static constexpr uint64_t kInterruptionTypeEnded = 0;
    static constexpr uint64_t kInterruptionTypeBegan = 1;

    enum class RecordPermission { Undetermined, Denied, Granted };

    static AudioSession& sharedInstance();
    // The session as the sender of its notifications (observers filter on it).
    std::shared_ptr<void> notificationObject();

    bool setCategory(const std::string& category, media::Error* error = nullptr);
    bool setCategoryWithOptions(const std::string& category, uint64_t options, media::Error* error = nullptr);
    bool setActive(bool active, bool notifyOthersOnDeactivation = false);
    bool setActiveWithOptions(bool active, uint64_t options, media::Error* error = nullptr);

    std::string category() const;
    uint64_t categoryOptions() const;
    bool isActive() const;
    bool isOtherAudioPlaying() const;

    RecordPermission recordPermission() const;
    // Answers at once (on the calling thread) when the permission is known; otherwise
    // keeps the response until the question is answered.
    void requestRecordPermission(std::function<void(bool granted)> response);

    std::vector<std::string> calls() const;

    // Tests and the app's settings.
    void setOtherAudioPlayingForTesting(bool playing);
    void setRecordPermissionForTesting(RecordPermission permission);
    bool hasPendingPermissionQuestion() const;
    void answerRecordPermissionForTesting(bool granted);
    // The next call of that name ("setCategory" or "setActive") fails with `error`.
    void failNextCallForTesting(const std::string& call, media::Error error);
    // Posts the interruption notification on the calling thread.
    void postInterruptionForTesting(uint64_t type);
    void resetForTesting();

private:
    AudioSession() = default;
    bool injectedFailure(const std::string& call, media::Error* error);

    mutable std::mutex mutex_;
    std::string category_ = kCategorySoloAmbient;
    uint64_t options_ = 0;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    RecordPermission permission_ = RecordPermission::Granted;
    std::vector<std::function<void(bool)>> pendingResponses_;
    std::map<std::string, media::Error> failures_;
    std::vector<std::string> log_;
};

}  // namespace kits
