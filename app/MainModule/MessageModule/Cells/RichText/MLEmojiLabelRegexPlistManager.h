#pragma once
// The one place where face patterns are compiled and face tables read for labels with a
// pattern or table of their own. Both caches only grow; failures are not cached.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Regex.h"

using MLEmojiFaceTable = std::map<std::string, std::string>;

class MLEmojiLabelRegexPlistManager {
public:
    static MLEmojiLabelRegexPlistManager& sharedInstance();

    // The table of a plist (a dictionary of texts) in the bundle's resources; null when
    // the file cannot be read (then it is read again next time).
    std::shared_ptr<const MLEmojiFaceTable> emojiDictForKey(const std::string& fileName);
    // The pattern compiled case-insensitively; null when it does not compile.
    std::shared_ptr<const fnd::Regex> regularExpressionForRegex(const std::string& pattern);

private:
    MLEmojiLabelRegexPlistManager() = default;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const MLEmojiFaceTable>> emojiDictRecords_;
    std::map<std::string, std::shared_ptr<const fnd::Regex>> emojiRegularExpressions_;
};
