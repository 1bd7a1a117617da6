#pragma once
// The app's home, like the phone's sandbox: one root with Documents/, Library/ and tmp/.
// Root from --home DIR, else VESPARIN_HOME, else ~/.local/share/vesparin.
#include <string>

namespace fnd {

class AppHome {
public:
    // Sets the root (creating the three folders). Tests give each test a fresh root.
    static void setRoot(const std::string& root);
    // Sets the root from "--home DIR" or "--home=DIR" when present; true when it did.
    static bool initFromArguments(int argc, char** argv);
    // Resolves the default root from the environment when none was set.
    // The reference stays valid for the life of the process (even after setRoot).
    static const std::string& root();
    static std::string documents();   // <root>/Documents
    static std::string library();     // <root>/Library
    static std::string caches();      // <root>/Library/Caches
    static std::string tmp();         // <root>/tmp
    // Creates the folder and its parents; true when it exists afterwards.
    static bool ensureDirectory(const std::string& path);
};

}  // namespace fnd
