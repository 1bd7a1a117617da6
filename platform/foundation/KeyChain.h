#pragma once
// The keychain stand-in: generic-password items by (service, account), kept in one file
// readable by the owner only (<home>/Library/keychain.json, mode 0600). Every change
// writes a new file and renames it over the old one, so a crash never leaves half an item.
// Thread-safe.
#include <optional>
#include <string>

namespace fnd {

class KeyChain {
public:
    // The item's data, nil when there is none (or the file cannot be read).
    static std::optional<std::string> passwordForServiceAccount(const std::string& service, const std::string& account);
    // Adds or replaces the item; false when the file could not be written.
    static bool setPasswordForServiceAccount(const std::string& data, const std::string& service,
                                             const std::string& account);
    // The file of the current home.
    static std::string filePath();
};

}  // namespace fnd
