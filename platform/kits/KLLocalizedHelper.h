#pragma once
// The base kit's localisation: the Chinese text is the key; tables for "zh", "en" and
// "th" are resources/Localizable/<lang>.json, plus each area's resources/Localizable/<lang>/*.json
// (the first file that has a key wins). A key missing from the current table gives
// the key itself. The current language is kept in user defaults
// ("KLLocalizedCurrentLanguage", default "zh"); a change posts
// "KLLocalizedChangedNotification" (userInfo {"language": lang}) on the calling thread.
#include <functional>
#include <map>
#include <mutex>
#include <string>

inline constexpr const char* KLLocalizedChangedNotification = "KLLocalizedChangedNotification";

class KLLocalizedHelper {
public:
    static KLLocalizedHelper& shared();
    std::string localizedStringForKey(const std::string& key) const;
    std::string currentLanguage() const;               // "zh", "en" or "th"
    void setCurrentLanguage(const std::string& lang);  // other values are ignored

    // Language types: 0 Chinese, 1 English, 2 Thai.
    static int currentLanguageType();
    // Makes the type current, then calls the callback once (when given).
    void setCurrentLanguageTypeCallback(int type, const std::function<void()>& callback);
    // The current language's own name: "中文", "English" or "ไทย".
    static std::string currentLanguageForDisplay();

    // Drops the loaded tables (they are read again on next use).
    void reloadTables();

private:
    KLLocalizedHelper() = default;
    const std::map<std::string, std::string>& tableLocked(const std::string& lang) const;
    mutable std::mutex m_;
    mutable std::string root_;
    mutable std::map<std::string, std::map<std::string, std::string>> tables_;
};
