#pragma once
// One item of the emoji keyboard: a face written into the text by its name, or an emoji
// or image sticker shown by its picture. Used items are rows of "RecentEmojiTable" in the
// per-user database, keyed by `emojiName`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Store.h"

// 0 a face of the face list, 1 an emoji of the emoji list; the keyboard's image groups
// use the others (2 is not used).
enum DVEmojiType : int64_t {
    DVEmojiTypeFace = 0,
    DVEmojiTypeEmoji = 1,
    DVEmojiTypeFun = 3,        // a fun picture of the app's resources
    DVEmojiTypeCollect = 4,    // a collected picture
    DVEmojiTypeCollectAdd = 5, // the collected group's add button
};

class DVEmoji;
using DVEmojiList = std::vector<std::shared_ptr<DVEmoji>>;

class DVEmoji {
public:
    DVEmojiType type() const { return type_; }
    void setType(DVEmojiType v) { type_ = v; }
    const std::optional<std::string>& groupID() const { return groupID_; }
    void setGroupID(std::optional<std::string> v) { groupID_ = std::move(v); }
    const std::optional<std::string>& emojiID() const { return emojiID_; }
    void setEmojiID(std::optional<std::string> v) { emojiID_ = std::move(v); }
    const std::optional<std::string>& emojiName() const { return emojiName_; }
    void setEmojiName(std::optional<std::string> v) { emojiName_ = std::move(v); }
    const std::optional<std::string>& emojiURL() const { return emojiURL_; }
    void setEmojiURL(std::optional<std::string> v) { emojiURL_ = std::move(v); }
    const std::optional<std::string>& emojiGifURL() const { return emojiGifURL_; }
    void setEmojiGifURL(std::optional<std::string> v) { emojiGifURL_ = std::move(v); }
    const std::optional<std::string>& emojiMD5() const { return emojiMD5_; }
    void setEmojiMD5(std::optional<std::string> v) { emojiMD5_ = std::move(v); }
    const std::optional<std::string>& emojiSize() const { return emojiSize_; }
    void setEmojiSize(std::optional<std::string> v) { emojiSize_ = std::move(v); }
    const std::optional<std::string>& emojiW() const { return emojiW_; }
    void setEmojiW(std::optional<std::string> v) { emojiW_ = std::move(v); }
    const std::optional<std::string>& emojiH() const { return emojiH_; }
    void setEmojiH(std::optional<std::string> v) { emojiH_ = std::move(v); }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool v) { isSelected_ = v; }
    int32_t useCount() const { return useCount_; }
    void setUseCount(int32_t v) { useCount_ = v; }
    int64_t addTime() const { return addTime_; }
    void setAddTime(int64_t v) { addTime_ = v; }

    // A local picture path: kept from "/Documents" on, read with the current home folder
    // in front.
    std::optional<std::string> emojiPath() const;
    void setEmojiPath(std::optional<std::string> v);

    // Table binding of "RecentEmojiTable" (`isSelected` is not stored).
    static const store::Binding<DVEmoji>& tableBinding();
    struct Columns {
        static const store::Column& emojiName();
        static const store::Column& type();
        static const store::Column& groupID();
        static const store::Column& emojiID();
        static const store::Column& emojiPath();
        static const store::Column& emojiURL();
        static const store::Column& emojiGifURL();
        static const store::Column& emojiMD5();
        static const store::Column& emojiSize();
        static const store::Column& emojiW();
        static const store::Column& emojiH();
        static const store::Column& useCount();
        static const store::Column& addTime();
        static const std::vector<store::Column>& all();
        static const store::Column& any();
        static const store::Column* named(std::string_view name);
    };

private:
    DVEmojiType type_ = DVEmojiTypeFace;
    std::optional<std::string> groupID_;
    std::optional<std::string> emojiID_;
    std::optional<std::string> emojiName_;
    std::optional<std::string> emojiPath_;   // stored form: from "/Documents" on
    std::optional<std::string> emojiURL_;
    std::optional<std::string> emojiGifURL_;
    std::optional<std::string> emojiMD5_;
    std::optional<std::string> emojiSize_;
    std::optional<std::string> emojiW_;
    std::optional<std::string> emojiH_;
    bool isSelected_ = false;
    int32_t useCount_ = 0;
    int64_t addTime_ = 0;
};
