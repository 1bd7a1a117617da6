#pragma once
// The process-wide source of the emoji keyboard's groups and of the more-menu's items.
//
// The face group is built once, on first use, from the bundle's "FaceList" (an array of
// face tokens "[name]") and "EmojisList" (a dictionary from decimal key text to emoji
// text, shown in ascending numeric key order). Its recent row is rebuilt by every group
// request and every `updateRecentEmoji` from the signed-in user's recent-emoji table: the
// stored rows (an emoji row gets its character again from "EmojisList" by key, none when
// the key is gone), padded to 7 with faces not among the rows.
//
// Threads: call everything on the main thread. Every build runs on one serial background
// queue, so builds never overlap; a build makes new lists there and publishes them (the
// face group's `recentData`, `emojiGroupArray`) on the main thread just before the
// completion runs, so the main thread never sees a list change under it.
//
// `complete` keeps the completion of the latest group request, so a later
// `updateRecentEmoji` reaches the screen that made it. A request may name the screen as
// its owner: the manager then holds the screen only weakly, and once the screen has gone
// its completion is dropped without being called.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DVEmojiGroup.h"
#include "DVMoreMenuItem.h"

namespace fnd {
class SerialQueue;
}

class DVEmojiDataManager : public std::enable_shared_from_this<DVEmojiDataManager> {
public:
    using Completion = std::function<void(const DVEmojiGroupList& groups)>;

    static DVEmojiDataManager& sharedEmojiManager();
    // A manager of its own (tests): reads "FaceList.plist" and "EmojisList.plist" from
    // `resourceDir`, or from the bundle when it is empty.
    static std::shared_ptr<DVEmojiDataManager> create(std::string resourceDir = "");
    ~DVEmojiDataManager();

    // Builds the groups off the main thread, then calls `complete` (when set) on the main
    // thread with `emojiGroupArray` (the face group alone). With an owner, the stored
    // completion runs only while the owner lives.
    void emojiGroupDataByUserIDChatTypeComplete(const std::string& userID, int64_t chatType, Completion complete,
                                                std::weak_ptr<const void> owner = {});
    // Rebuilds the recent row off the main thread, puts the face group first in a non-empty
    // `emojiGroupArray` and calls the stored completion (when set) on the main thread.
    void updateRecentEmoji();
    // The four more-menu items: photos, camera, files, location (the arguments do not
    // change them).
    void configMoreMenuViewDataSourceIsStaff(int64_t chatType, bool isStaff);
    const DVMoreMenuItemList& moreMenuDataSource() const { return moreMenuDataSource_; }

    const std::string& userID() const { return userID_; }
    int64_t chatType() const { return chatType_; }
    bool hasComplete() const { return static_cast<bool>(complete_); }
    const DVEmojiGroupList& emojiGroupArray() const { return emojiGroupArray_; }
    // The emoji list as read: key text to emoji text.
    std::map<std::string, std::string> emojiCache();

    // Built on first access, then kept (any thread).
    std::shared_ptr<DVEmojiGroup> defaultFaceGroup();
    std::shared_ptr<DVEmojiGroup> defaultFunGroup();
    std::shared_ptr<DVEmojiGroup> autoMonkeyGroup();
    // A new collected group on each call: the add button alone, as no picture is collected.
    std::shared_ptr<DVEmojiGroup> configCollectEmojiGroup();
    // Replaces the last group of `emojiGroupArray` with a new collected group and calls the
    // stored completion on the main thread.
    void updateCollectEmoji();
    // Rebuilds the recent row at once (on the caller's thread, main only) and returns the
    // face group.
    std::shared_ptr<DVEmojiGroup> configPrivateCircleEmojiData();

    // Tests: waits until every build queued so far has run (its main-thread part still
    // has to be served).
    void waitForBuilds();

private:
    explicit DVEmojiDataManager(std::string resourceDir);
    std::optional<std::string> resourcePath(const std::string& name) const;
    void buildFaceGroup();
    DVEmojiList buildRecentRow();
    void publishRecentRow(DVEmojiList row);
    void callStoredCompletion();

    std::string resourceDir_;
    std::shared_ptr<fnd::SerialQueue> queue_;

    // Main thread only.
    DVMoreMenuItemList moreMenuDataSource_;
    std::string userID_;
    int64_t chatType_ = 0;
    Completion complete_;
    std::optional<std::weak_ptr<const void>> completeOwner_;
    DVEmojiGroupList emojiGroupArray_;

    // Built once, then only read (any thread).
    std::once_flag faceOnce_, funOnce_, monkeyOnce_;
    std::shared_ptr<DVEmojiGroup> faceGroup_, funGroup_, monkeyGroup_;
    std::map<std::string, std::string> emojiCache_;
};
