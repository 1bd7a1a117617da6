#pragma once
// Fetches the audio files of received voice messages, one at a time, in the order they
// were asked for, into the current user's voice folder; stores path and length with the
// message and posts "DVNotificationVoiceDownloadFinish" (object: the message) on the
// main thread. A failed download is tried again at once, at most five more times.
#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KLChatLoadItem.h"

class KLMessageItem;

inline constexpr const char* DVNotificationVoiceDownloadFinish = "DVNotificationVoiceDownloadFinish";

class KLChatLoadManager {
public:
    static KLChatLoadManager& shared();

    // Main thread. Messages without a file URL or guid, and messages already queued,
    // are ignored.
    void loadAudioMessage(const std::shared_ptr<KLMessageItem>& message);
    // Starts the download of the entry unless one is running.
    void downloadAudio(const std::shared_ptr<KLChatLoadItem>& item);

    std::vector<std::shared_ptr<KLChatLoadItem>> audioList() const;
    bool audioLoading() const;

    // Where a voice file of this address is saved: the voice folder joined with a safe
    // name taken from the address. Empty when no such path lies inside the folder.
    static std::string savePathForFileUrl(const std::string& fileUrl);

    static constexpr int32_t kMaxRetryCount = 5;

private:
    KLChatLoadManager() = default;
    void downloadSucceeded(const std::shared_ptr<KLChatLoadItem>& item, const std::string& savePath,
                           const std::optional<std::vector<uint8_t>>& data);
    void downloadFailed(const std::shared_ptr<KLChatLoadItem>& item);

    mutable std::mutex loadLock_;  // "com.dravik.message.chatload.lock"
    std::vector<std::shared_ptr<KLChatLoadItem>> audioList_;
    bool audioLoading_ = false;
    // The entry being downloaded; it stays in the list until its download ends.
    std::shared_ptr<KLChatLoadItem> current_;
};
