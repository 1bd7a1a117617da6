#pragma once
// The app's one way to localise a text: the Chinese text is the key (see KLLocalizedHelper).
#include <string>

#include "kits/KLLocalizedHelper.h"

inline std::string KLLocalizedString(const std::string& key) {
    return KLLocalizedHelper::shared().localizedStringForKey(key);
}
