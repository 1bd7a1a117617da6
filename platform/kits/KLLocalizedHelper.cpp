/*
 * Translates Chinese keys into the current language with JSON tables read from the bundle's
 * resource root and cached per language behind one mutex. The language lives in user defaults and
 * is read again on every lookup, so a change takes effect on the next text. setCurrentLanguage
 * stores the language each time but posts the change notification only when the language actually
 * differs. At static initialisation this file registers the helper as the platform's text
 * localizer.
 */
#include "kits/KLLocalizedHelper.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sstream>

#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TextLocalizer.h"
#include "foundation/UserDefaults.h"

namespace {

constexpr const char* kLanguageKey = "KLLocalizedCurrentLanguage";

// Only the first two letters count, in any case: "EN-us" gives "en" and "zh-Hans" gives "zh",
// while "fr" and "e" give "".
std::string normaliseLanguage(const std::string& lang) {
    if (lang.size() < 2) return {};
    std::string p = lang.substr(0, 2);
    for (auto& c : p) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (p == "zh" || p == "en" || p == "th") return p;
    return {};
}

}  // namespace

KLLocalizedHelper& KLLocalizedHelper::shared() {
    // Allocated once and never deleted, so the helper is still there for the localizer during
    // static destruction.
    static KLLocalizedHelper* h = new KLLocalizedHelper;
    return *h;
}

namespace {
// The platform's widgets show their texts in the interface language too; registered as
// the program starts, before any widget shows a text.
[[maybe_unused]] const bool kRegisteredAtStart = (fnd::setTextLocalizer([](const std::string& key) {
                                                      return KLLocalizedHelper::shared().localizedStringForKey(key);
                                                  }),
                                                  true);
}  // namespace

const std::map<std::string, std::string>& KLLocalizedHelper::tableLocked(const std::string& lang) const {
    const std::string& root = fnd::Bundle::main().resourceRoot();
    // A different resource root makes every cached table stale, so all of them are dropped.
    if (root != root_) {
        root_ = root;
        tables_.clear();
    }
    auto it = tables_.find(lang);
    if (it != tables_.end()) return it->second;
    std::map<std::string, std::string> table;
    // The language's main table, then each area's own table in Localizable/<lang>/ (in name
    // order), so that areas add their texts without editing one shared file.
    std::vector<std::filesystem::path> files{root + "/Localizable/" + lang + ".json"};
    std::error_code ec;
    std::vector<std::filesystem::path> areas;
    // With the error_code a missing folder ends the loop quietly instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(root + "/Localizable/" + lang, ec)) {
        if (e.path().extension() == ".json") areas.push_back(e.path());
    }
    // Sorting the paths gives the areas a fixed name order, which decides which area wins a shared
    // key.
    std::sort(areas.begin(), areas.end());
    files.insert(files.end(), areas.begin(), areas.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened is skipped.
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        auto parsed = fnd::tryParseJson(ss.str());
        if (parsed && parsed->is_object()) {
            for (auto e = parsed->begin(); e != parsed->end(); ++e) {
                // emplace keeps the first value of a key, so the main table beats the areas and
                // earlier areas beat later ones.
                if (e.value().is_string()) table.emplace(e.key(), e.value().get<std::string>());
            }
        }
    }
    return tables_.emplace(lang, std::move(table)).first->second;
}

std::string KLLocalizedHelper::localizedStringForKey(const std::string& key) const {
    // Read before taking m_, because currentLanguage does not use the mutex.
    std::string lang = currentLanguage();
    std::lock_guard<std::mutex> lk(m_);
    const auto& table = tableLocked(lang);
    auto it = table.find(key);
    // An empty translation counts as missing and shows the key.
    if (it == table.end() || it->second.empty()) return key;
    return it->second;
}

std::string KLLocalizedHelper::currentLanguage() const {
    auto stored = fnd::UserDefaults::standard().stringForKey(kLanguageKey);
    std::string lang = stored ? normaliseLanguage(*stored) : std::string();
    // Nothing stored, or a value that does not normalise, means "zh".
    return lang.empty() ? "zh" : lang;
}

void KLLocalizedHelper::setCurrentLanguage(const std::string& lang) {
    std::string l = normaliseLanguage(lang);
    if (l.empty()) return;
    // Compared before storing; the value is written even when it does not change.
    bool changed = l != currentLanguage();
    fnd::UserDefaults::standard().setString(kLanguageKey, l);
    if (changed) {
        fnd::NotificationCenter::defaultCenter().post(KLLocalizedChangedNotification, nullptr,
                                                      fnd::Json{{"language", l}});
    }
}

int KLLocalizedHelper::currentLanguageType() {
    std::string l = shared().currentLanguage();
    if (l == "en") return 1;
    if (l == "th") return 2;
    return 0;
}

void KLLocalizedHelper::setCurrentLanguageTypeCallback(int type, const std::function<void()>& callback) {
    static const char* langs[] = {"zh", "en", "th"};
    // An out-of-range type leaves the language as it is, but the callback still runs.
    if (type >= 0 && type <= 2) setCurrentLanguage(langs[type]);
    if (callback) callback();
}

std::string KLLocalizedHelper::currentLanguageForDisplay() {
    switch (currentLanguageType()) {
        case 1: return "English";
        case 2: return "ไทย";
        default: return "中文";
    }
}

void KLLocalizedHelper::reloadTables() {
    std::lock_guard<std::mutex> lk(m_);
    // The next lookup reads the language's files again.
    tables_.clear();
}
