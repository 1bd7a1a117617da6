#include "PinYinForObjc.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/Logger.h"
#include "foundation/Queue.h"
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

    // Starts the build on a worker unless someone has; a caller meanwhile waits for that
    // build instead of making its own.
    void warmUpInBackground() {
        {
            std::lock_guard lock(buildMutex_);
            if (build_ != Build::None) return;
            build_ = Build::Queued;
        }
        fnd::globalQueue(fnd::QueuePriority::Background).async([this] { transliterator(); });
    }

    int builds() const { return builds_.load(); }

    void resetForTesting() {
        std::unique_lock lock(buildMutex_);
        builtCv_.wait(lock, [this] { return build_ != Build::Running; });
        std::lock_guard translit(translitMutex_);
        std::unique_lock cache(cacheMutex_);
        translit_.reset();
        cache_.clear();
        // A queued warm-up that has not run yet finds nothing to do when it does.
        build_ = Build::None;
        builds_ = 0;
    }

private:
    PinyinTable() = default;

    // Built on the first Han character (or by a warm-up) rather than with the table: every
    // contact's keys go through here, and a run whose names are all Latin (or whose
    // readings are all cached) never pays the build.
    fnd::Transliterator* transliterator() {
        std::unique_lock lock(buildMutex_);
        if (build_ == Build::Running) builtCv_.wait(lock, [this] { return build_ != Build::Running; });
        // A warm-up still queued behind other work is not waited for: whoever comes first
        // builds, and the late warm-up finds it done.
        if (build_ == Build::None || build_ == Build::Queued) {
            build_ = Build::Running;
            lock.unlock();
            std::string error;
            auto made = fnd::Transliterator::fromRules("vs-pinyin", kRules, &error);
            if (!made) KLLogError("pinyin transliterator unavailable: %s", error.c_str());
            ++builds_;
            lock.lock();
            translit_ = std::move(made);
            build_ = Build::Done;
            builtCv_.notify_all();
        }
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

    enum class Build { None, Queued, Running, Done };
    std::mutex buildMutex_;
    std::condition_variable builtCv_;
    Build build_ = Build::None;  // translit_ is set before Done and read only after
    std::atomic<int> builds_{0};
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

void PinYinForObjc::warmUpInBackground() { PinyinTable::shared().warmUpInBackground(); }

int PinYinForObjc::transliteratorBuildsForTesting() { return PinyinTable::shared().builds(); }

void PinYinForObjc::resetForTesting() { PinyinTable::shared().resetForTesting(); }
