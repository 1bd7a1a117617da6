#pragma once
// The app's home, like the phone's sandbox: one root with Documents/, Library/ and tmp/.
// Root from --home DIR, else VESPARIN_HOME, else ~/.local/share/vesparin.
#include <string>

namespace fnd {

class AppHome {
public:
    // Sets the root (creating the three folders). Tests give each test a fresh root.
    static void setRoot(const std::string& root);
    // Resolves the default root from the environment when none was set.
    static const std::string& root();
    static std::string documents();   // <root>/Documents
    static std::string library();     // <root>/Library
    static std::string caches();      // <root>/Library/Caches
    static std::string tmp();         // <root>/tmp
    // Creates the folder and its parents; true when it exists afterwards.
    static bool ensureDirectory(const std::string& path);
};

}  // namespace fnd
