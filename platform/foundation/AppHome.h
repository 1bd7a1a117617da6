#pragma once
// The app's home, like the phone's sandbox: one root with Documents/, Library/ and tmp/.
// Root from --home DIR, else VESPARIN_HOME, else ~/.local/share/vesparin.
//
// The home is private to the user, as a sandbox is: setting it up makes the root 0700 and
// sets the process's file-creation mask to 077, so every folder (0700) and file (0600) the
// app creates afterwards, through any library, is readable by the user alone.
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
    // Creates the folder and its parents (0700); true when it exists afterwards.
    static bool ensureDirectory(const std::string& path);
    // True when `path` names something inside the current root once "..", "." and
    // symbolic links are resolved (the leaf need not exist). Every local path that comes
    // from stored or received data is checked with this before the app reads, uploads or
    // deletes it.
    static bool contains(const std::string& path);
    // Writes `content` to a new file made with `mode` beside `path` and renames it over
    // `path`, so a reader sees the old file or the new one, never half of one. `sync`
    // flushes it to the disk before the rename.
    static bool writeFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0644,
                                    bool sync = false);
};

}  // namespace fnd
