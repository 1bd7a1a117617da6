#pragma once
// One piece of a composed text message (see DVMessageUtility for the content format).
#include <cstdint>
#include <string>

enum DVMessageSplitType : uint64_t {
    DVMessageSplitTypeText = 0,
    DVMessageSplitTypeFace = 2,
    DVMessageSplitTypeReply = 9,
    DVMessageSplitTypeMention = 10,
};

struct DVMessageSplitItem {
    uint64_t messageSplitType = DVMessageSplitTypeText;
    std::string content;     // plain text; face name; quoted summary
    std::string atUid;       // mentioned user (10); quoted sender (9)
    std::string atName;      // mentioned user's shown name (10)
    std::string applyMsgid;  // quoted message's server id (9)
    std::string applyTime;   // quoted message's time, Unix seconds (9)
    bool operator==(const DVMessageSplitItem&) const = default;
};
