#include "DVVagueSearchHelper.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "ChineseInclude.h"
#include "KLContactItem.h"
#include "PinYinForObjc.h"
#include "foundation/UnicodeText.h"

bool DVVagueSearchHelper::containsIgnoringCase(const std::string& text, const std::string& search) {
    return fnd::containsFoldingCase(text, search);
}

bool DVVagueSearchHelper::judgeStrCanBeVagueSearchedFrom(const std::optional<std::string>& text,
                                                         const std::string& search) {
    if (!text || search.empty()) return false;
    if (ChineseInclude::isIncludeChineseInString(search)) return containsIgnoringCase(*text, search);
    if (ChineseInclude::isIncludeChineseInString(text)) {
        if (containsIgnoringCase(PinYinForObjc::chineseConvertToPinYin(*text), search)) return true;
        return containsIgnoringCase(PinYinForObjc::chineseConvertToPinYinHead(*text), search);
    }
    return containsIgnoringCase(*text, search);
}

bool DVVagueSearchHelper::couldBeSearchFrom(const std::optional<std::string>& pinyin,
                                            const std::optional<std::string>& pinyinHead,
                                            const std::string& search) {
    if (!pinyin) return false;
    if (containsIgnoringCase(*pinyin, search)) return true;
    return pinyinHead && containsIgnoringCase(*pinyinHead, search);
}

bool DVVagueSearchHelper::couldBeSearchFromItem(const KLContactItem& item, const std::string& search) {
    if (search.empty()) return false;
    std::string text;
    if (item.nickname()) text = "(" + *item.nickname() + ")";
    if (!text.empty() && text.find(search) != std::string::npos) return true;
    if (!ChineseInclude::isIncludeChineseInString(search)) {
        if (ChineseInclude::isIncludeChineseInString(text))
            return couldBeSearchFrom(item.mSearchPinYin(), item.mSearchPinYinHead(), search);
        return containsIgnoringCase(text, search);
    }
    return containsIgnoringCase(text, search);
}

std::vector<std::string> DVVagueSearchHelper::vagueSearchFromArray(const std::vector<std::string>& texts,
                                                                   const std::string& search) {
    std::vector<std::string> found;
    std::mutex lock;  // guards found
    const size_t workers =
        std::clamp<size_t>(texts.size() / 64, 1, std::max(1u, std::thread::hardware_concurrency()));
    auto run = [&](size_t first) {
        for (size_t i = first; i < texts.size(); i += workers) {
            if (!judgeStrCanBeVagueSearchedFrom(texts[i], search)) continue;
            std::lock_guard<std::mutex> g(lock);
            found.push_back(texts[i]);
        }
    };
    if (workers == 1) {
        run(0);
        return found;
    }
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) threads.emplace_back(run, w);
    for (auto& t : threads) t.join();
    return found;
}
