#pragma once
// Fuzzy matching of a search text against a name, its full pinyin or its pinyin initials.
// "Contains" ignores case unless said otherwise. Stateless, callable from any thread.
#include <optional>
#include <string>
#include <vector>

class KLContactItem;

class DVVagueSearchHelper {
public:
    // A Chinese search matches the characters only; a Latin search matches a Chinese text
    // through its full pinyin or its initials, a Latin text by containment. An absent text
    // or an empty search never matches.
    static bool judgeStrCanBeVagueSearchedFrom(const std::optional<std::string>& text,
                                               const std::string& search);
    // The pinyin (when present) or else the initials contain the search; no pinyin, no match.
    static bool couldBeSearchFrom(const std::optional<std::string>& pinyin,
                                  const std::optional<std::string>& pinyinHead,
                                  const std::string& search);
    // Matches "(" + nickname + ")" exactly first, then as the text rule says, through the
    // contact's stored search keys.
    static bool couldBeSearchFromItem(const KLContactItem& item, const std::string& search);
    // The texts that match, tested in parallel; the order of the result is not defined.
    static std::vector<std::string> vagueSearchFromArray(const std::vector<std::string>& texts,
                                                         const std::string& search);

    // Case-insensitive (full Unicode case folding) containment.
    static bool containsIgnoringCase(const std::string& text, const std::string& search);
};
