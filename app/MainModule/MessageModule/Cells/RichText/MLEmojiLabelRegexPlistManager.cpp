/*
 * Holds the process-wide cache of face tables and compiled face patterns for labels with their own
 * pattern or table. Each lookup holds the one mutex for its whole run, file read or compile
 * included, so two threads asking for the same new key load or compile it only once. A hit returns
 * the shared stored object, and a miss is stored only when it succeeds.
 */
#include "MLEmojiLabelRegexPlistManager.h"

#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"

MLEmojiLabelRegexPlistManager& MLEmojiLabelRegexPlistManager::sharedInstance() {
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe.
    static MLEmojiLabelRegexPlistManager manager;
    return manager;
}

std::shared_ptr<const MLEmojiFaceTable> MLEmojiLabelRegexPlistManager::emojiDictForKey(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = emojiDictRecords_.find(fileName); it != emojiDictRecords_.end()) return it->second;
    // The name is a resource name: no folders, so it cannot leave the bundle.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..")
        return nullptr;
    auto path = fnd::Bundle::main().pathForResource(fileName);
    if (!path) return nullptr;
    auto plist = fnd::PropertyList::readFile(*path);
    if (!plist || !plist->is_object()) return nullptr;
    auto table = std::make_shared<MLEmojiFaceTable>();
    for (auto it = plist->begin(); it != plist->end(); ++it)
        if (it.value().is_string()) (*table)[it.key()] = it.value().get<std::string>();
    emojiDictRecords_[fileName] = table;
    return table;
}

std::shared_ptr<const fnd::Regex> MLEmojiLabelRegexPlistManager::regularExpressionForRegex(
    const std::string& pattern) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = emojiRegularExpressions_.find(pattern); it != emojiRegularExpressions_.end()) return it->second;
    auto compiled = fnd::Regex::compile(pattern, /*caseInsensitive=*/true);
    if (!compiled) return nullptr;
    emojiRegularExpressions_[pattern] = compiled;
    return compiled;
}
