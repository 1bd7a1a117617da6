#include "PinYinForObjc.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/Logger.h"
#include "foundation/UnicodeText.h"

namespace {

// Han characters to pinyin, then the diaeresis of ü kept as "v" before the other marks are
// folded away, then lower case.
constexpr char16_t kRules[] =
    u":: Han-Latin ;"
    u":: NFD ;"
    u"u \u0308 > v ;"
    u"U \u0308 > V ;"
    u":: NFC ;"
    u":: Latin-ASCII ;"
    u":: Lower ;";

// Readings of single characters. Building the transliterator takes tens of milliseconds and
// one conversion some microseconds, while the same few thousand characters come back all the
// time (every contact loaded from the table recomputes its keys), so readings are cached.
class PinyinTable {
public:
    static PinyinTable& shared() {
        // Never destroyed: conversions may still run on other threads at exit.
        static PinyinTable* table = new PinyinTable;
        return *table;
    }

    // The reading of one code point (`utf8` its bytes); nullopt when it has none.
    std::optional<std::string> reading(int32_t c, std::string_view utf8) {
        if (!fnd::isHanScript(c)) return std::nullopt;
        {
            std::shared_lock lock(cacheMutex_);
            auto it = cache_.find(c);
            if (it != cache_.end()) return it->second.empty() ? std::nullopt : std::optional(it->second);
        }
        std::string value = convert(utf8);
        std::unique_lock lock(cacheMutex_);
        cache_.emplace(c, value);
        return value.empty() ? std::nullopt : std::optional(std::move(value));
    }

private:
    PinyinTable() = default;

    // Built on the first Han character rather than with the table: every contact's keys go
    // through here, and a run whose names are all Latin (or whose readings are all cached)
    // never pays the build.
    fnd::Transliterator* transliterator() {
        std::call_once(built_, [this] {
            std::string error;
            translit_ = fnd::Transliterator::fromRules("vs-pinyin", kRules, &error);
            if (!translit_) KLLogError("pinyin transliterator unavailable: %s", error.c_str());
        });
        return translit_.get();
    }

    // "" when the character has no reading: the transliterator left it as it was, or gave
    // something other than letters.
    std::string convert(std::string_view utf8) {
        fnd::Transliterator* translit = transliterator();
        if (!translit) return {};
        std::string out;
        {
            // A transliterator instance is not safe for concurrent use; the lock is taken
            // only for a character seen for the first time, so one shared instance does.
            std::lock_guard lock(translitMutex_);
            out = translit->transliterate(utf8);
        }
        if (out == utf8) return {};
        for (char ch : out) {
            if (ch < 'a' || ch > 'z') return {};
        }
        return out;
    }

    std::once_flag built_;
    std::mutex translitMutex_;
    std::unique_ptr<fnd::Transliterator> translit_;
    std::shared_mutex cacheMutex_;
    std::unordered_map<int32_t, std::string> cache_;  // "" caches "no reading"
};

// Calls `each(reading or nullopt, bytes of the character)` for every character of the
// UTF-8 text; stops when `each` returns false. A malformed byte counts as a character
// without a reading.
template <class F>
void forEachCharacter(const std::string& text, F&& each) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const int32_t c = fnd::nextCodePoint(text, i);
        const std::string_view bytes = std::string_view(text).substr(start, i - start);
        std::optional<std::string> r = c >= 0 ? PinyinTable::shared().reading(c, bytes) : std::nullopt;
        if (!each(r, bytes)) return;
    }
}

}  // namespace

std::string PinYinForObjc::chineseConvertToPinYin(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    forEachCharacter(text, [&out](const std::optional<std::string>& reading, std::string_view original) {
        if (reading)
            out += *reading;
        else
            out += original;
        return true;
    });
    return out;
}

std::string PinYinForObjc::chineseConvertToPinYinHead(const std::string& text) {
    std::string out;
    forEachCharacter(text, [&out](const std::optional<std::string>& reading, std::string_view) {
        if (!reading) return false;
        out += reading->front();
        return true;
    });
    return out;
}
