#include "PinYinForObjc.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "foundation/Logger.h"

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

    // The reading of one code point; nullopt when it has none.
    std::optional<std::string> reading(UChar32 c) {
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(c, &status) != USCRIPT_HAN || U_FAILURE(status)) return std::nullopt;
        {
            std::shared_lock lock(cacheMutex_);
            auto it = cache_.find(c);
            if (it != cache_.end()) return it->second.empty() ? std::nullopt : std::optional(it->second);
        }
        std::string value = convert(c);
        std::unique_lock lock(cacheMutex_);
        cache_.emplace(c, value);
        return value.empty() ? std::nullopt : std::optional(std::move(value));
    }

private:
    PinyinTable() {
        UParseError parseError{};
        UErrorCode status = U_ZERO_ERROR;
        translit_.reset(icu::Transliterator::createFromRules(
            "vs-pinyin", icu::UnicodeString(kRules), UTRANS_FORWARD, parseError, status));
        if (U_FAILURE(status)) {
            KLLogError("pinyin transliterator unavailable: %s", u_errorName(status));
            translit_.reset();
        }
    }

    // "" when the character has no reading: the transliterator left it as it was, or gave
    // something other than letters.
    std::string convert(UChar32 c) {
        if (!translit_) return {};
        icu::UnicodeString text(c);
        {
            // A transliterator instance is not safe for concurrent use.
            std::lock_guard lock(translitMutex_);
            translit_->transliterate(text);
        }
        if (text == icu::UnicodeString(c)) return {};
        std::string out;
        text.toUTF8String(out);
        for (char ch : out) {
            if (ch < 'a' || ch > 'z') return {};
        }
        return out;
    }

    std::mutex translitMutex_;
    std::unique_ptr<icu::Transliterator> translit_;
    std::shared_mutex cacheMutex_;
    std::unordered_map<UChar32, std::string> cache_;  // "" caches "no reading"
};

// Calls `each(reading or nullopt, bytes of the character)` for every character of the
// UTF-8 text; stops when `each` returns false. A malformed byte counts as a character
// without a reading.
template <class F>
void forEachCharacter(const std::string& text, F&& each) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        std::optional<std::string> r = c >= 0 ? PinyinTable::shared().reading(c) : std::nullopt;
        if (!each(r, std::string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(i - start))))
            return;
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
