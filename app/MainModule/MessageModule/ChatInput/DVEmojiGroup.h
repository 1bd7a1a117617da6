#pragma once
// One group of the emoji keyboard: a page of the keyboard and a tab of its bottom bar.
// The face group carries three lists (the recent row, all faces, the system emoji); the
// other kinds carry their pictures in `data`. Lists are values: whoever publishes a new
// list replaces the old one whole, so a reader never sees a list change under it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVEmoji.h"

enum DVEmojiGroupType : int64_t {
    DVEmojiGroupTypeFace = 0,
    DVEmojiGroupTypeMonkey = 2,
    DVEmojiGroupTypeFun = 3,
    DVEmojiGroupTypeCollect = 4,
    DVEmojiGroupTypeTitledPicture = 6,
};

class DVEmojiGroup {
public:
    int64_t type() const { return type_; }
    void setType(int64_t v) { type_ = v; }
    const std::optional<std::string>& groupID() const { return groupID_; }
    void setGroupID(std::optional<std::string> v) { groupID_ = std::move(v); }
    const std::optional<std::string>& groupName() const { return groupName_; }
    void setGroupName(std::optional<std::string> v) { groupName_ = std::move(v); }
    const std::optional<std::string>& groupIcon() const { return groupIcon_; }
    void setGroupIcon(std::optional<std::string> v) { groupIcon_ = std::move(v); }
    const std::optional<std::string>& groupIconHigh() const { return groupIconHigh_; }
    void setGroupIconHigh(std::optional<std::string> v) { groupIconHigh_ = std::move(v); }
    const std::optional<std::string>& groupIconUrl() const { return groupIconUrl_; }
    void setGroupIconUrl(std::optional<std::string> v) { groupIconUrl_ = std::move(v); }

    const DVEmojiList& data() const { return data_; }
    void setData(DVEmojiList v) { data_ = std::move(v); }
    const DVEmojiList& recentData() const { return recentData_; }
    void setRecentData(DVEmojiList v) { recentData_ = std::move(v); }
    const DVEmojiList& emojiData() const { return emojiData_; }
    void setEmojiData(DVEmojiList v) { emojiData_ = std::move(v); }

    // Paging numbers: kept for the record format, nothing sets or reads them.
    uint64_t pageItemCount = 0, pageNumber = 0, rowNumber = 0, colNumber = 0;

private:
    int64_t type_ = DVEmojiGroupTypeFace;
    std::optional<std::string> groupID_, groupName_, groupIcon_, groupIconHigh_, groupIconUrl_;
    DVEmojiList data_, recentData_, emojiData_;
};

using DVEmojiGroupList = std::vector<std::shared_ptr<DVEmojiGroup>>;
