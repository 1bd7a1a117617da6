#pragma once
// The app's bundle: version, identifier and resources in the project's resources/.
#include <optional>
#include <string>

namespace fnd {

class Bundle {
public:
    static Bundle& main();
    // "CFBundleShortVersionString" and the other info keys (resources/Info.json).
    std::string shortVersion() const;
    std::string bundleIdentifier() const;
    std::optional<std::string> infoValue(const std::string& key) const;
    // Full path of resources/<name>.<ext> (or <name> when ext is empty), nullopt when absent.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext = "") const;
    const std::string& resourceRoot() const;
    void setResourceRoot(const std::string& dir);  // default: VESPARIN_RESOURCES or the source tree's resources/
private:
    Bundle();
    std::string root_;
};

}  // namespace fnd
