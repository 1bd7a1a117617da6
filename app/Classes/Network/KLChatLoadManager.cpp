/*
 * Queues voice downloads and runs one at a time. loadAudioMessage appends an entry and starts the
 * front entry when nothing is loading. downloadAudio claims the single loading slot. The success
 * or failure handler runs on the global queue, releases the slot and starts the next entry.
 * audioList_, audioLoading_ and current_ are shared by the main thread and that queue and change
 * only under loadLock_. Each lock is released before downloadAudio is called, since downloadAudio
 * takes the lock itself.
 */
#include "KLChatLoadManager.h"

#include <algorithm>
#include <cstdio>

#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNetwork.h"
#include "KLMessageUtility.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "kits/KLFileManagerHelper.h"
#include "net/Url.h"

KLChatLoadManager& KLChatLoadManager::shared() {
    static KLChatLoadManager manager;
    return manager;
}

std::string KLChatLoadManager::savePathForFileUrl(const std::string& fileUrl) {
    std::string folder = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser();
    // Without a voice folder there is no path, and the download takes the failure route.
    if (folder.empty()) return "";
    std::string path = folder + "/" + net::safeFileNameForUrl(fileUrl);
    // A name that would resolve outside the folder yields an empty path.
    return net::isPathInsideFolder(folder, path) ? path : std::string();
}

std::vector<std::shared_ptr<KLChatLoadItem>> KLChatLoadManager::audioList() const {
    std::lock_guard<std::mutex> lock(loadLock_);
    return audioList_;
}

bool KLChatLoadManager::audioLoading() const {
    std::lock_guard<std::mutex> lock(loadLock_);
    return audioLoading_;
}

void KLChatLoadManager::loadAudioMessage(const std::shared_ptr<KLMessageItem>& message) {
    if (!message) return;
    std::string fileUrl = message->fileurl().value_or("");
    std::string guid = message->guid().value_or("");
    if (fileUrl.empty() || guid.empty()) return;

    std::shared_ptr<KLChatLoadItem> first;
    bool wasLoading;
    {
        std::lock_guard<std::mutex> lock(loadLock_);
        // Duplicates are found by guid alone, even when the file URL differs.
        for (const auto& item : audioList_)
            if (item->guid == guid) return;
        auto item = std::make_shared<KLChatLoadItem>();
        item->message = message;
        item->fileUrl = fileUrl;
        item->guid = guid;
        audioList_.push_back(item);
        wasLoading = audioLoading_;
        first = audioList_.front();
    }
    // The oldest entry goes first, even if a finishing download has not yet started it.
    if (!wasLoading) downloadAudio(first);
}

void KLChatLoadManager::downloadAudio(const std::shared_ptr<KLChatLoadItem>& item) {
    if (!item) return;
    {
        std::lock_guard<std::mutex> lock(loadLock_);
        // A running download keeps the slot; this entry stays in the list and is started when the
        // running one ends.
        if (audioLoading_) return;
        audioLoading_ = true;
        current_ = item;
    }
    std::string savePath = savePathForFileUrl(item->fileUrl);
    if (savePath.empty()) {
        // Queued rather than called directly, so repeated failures retry from the queue instead of
        // recursing on this stack.
        fnd::globalQueue().async([this, item] { downloadFailed(item); });
        return;
    }
    KLNetwork::reqForDownloadWithUrlSavePathProgressCompletionHandler(
        item->fileUrl, savePath, nullptr,
        [this, item, savePath](bool success, const std::optional<std::vector<uint8_t>>& data,
                               const std::optional<net::Error>&) {
            // Results are handled on the global queue, never on the thread that reports them.
            fnd::globalQueue().async([this, item, savePath, success, data] {
                if (success) downloadSucceeded(item, savePath, data);
                else downloadFailed(item);
            });
        });
}

void KLChatLoadManager::downloadSucceeded(const std::shared_ptr<KLChatLoadItem>& item, const std::string& savePath,
                                          const std::optional<std::vector<uint8_t>>& data) {
    // Only a non-empty body is written; otherwise the duration is read from whatever lies at
    // savePath.
    if (data && !data->empty()) {
        if (FILE* f = std::fopen(savePath.c_str(), "wb")) {
            std::fwrite(data->data(), 1, data->size(), f);
            std::fclose(f);
        }
    }
    int32_t duration = KLMessageUtility::audioDurationWithFilepath(savePath);
    // The database row is found by guid, and the duration is stored as a double there and on the
    // message.
    KLMessageDBHelper::updateAudioMessageFilepathDurationGuid(savePath, double(duration), item->guid);
    item->message->setFilepath(savePath);
    item->message->setDuration(double(duration));
    fnd::NotificationCenter::defaultCenter().postOnMain(DVNotificationVoiceDownloadFinish, item->message);

    std::shared_ptr<KLChatLoadItem> next;
    {
        std::lock_guard<std::mutex> lock(loadLock_);
        // Erased by pointer identity; the new front then becomes the next entry.
        audioList_.erase(std::remove(audioList_.begin(), audioList_.end(), item), audioList_.end());
        if (!audioList_.empty()) next = audioList_.front();
        // The slot is freed under the same lock that picked next, so a concurrent loadAudioMessage
        // and the downloadAudio call below compete for it under the lock.
        audioLoading_ = false;
        current_.reset();
    }
    if (next) downloadAudio(next);
}

void KLChatLoadManager::downloadFailed(const std::shared_ptr<KLChatLoadItem>& item) {
    std::shared_ptr<KLChatLoadItem> next;
    {
        std::lock_guard<std::mutex> lock(loadLock_);
        // Example: an entry that keeps failing is retried with retryCount 1 through 5, six
        // attempts in all; the failure seen at retryCount 5 drops it.
        if (item->retryCount < kMaxRetryCount) {
            ++item->retryCount;
            // The same entry goes again at once, ahead of the rest of the queue.
            next = item;
        } else {
            audioList_.erase(std::remove(audioList_.begin(), audioList_.end(), item), audioList_.end());
            // After a dropped entry the queue moves on to its new front, if any.
            if (!audioList_.empty()) next = audioList_.front();
        }
        audioLoading_ = false;
        current_.reset();
    }
    if (next) downloadAudio(next);
}
