#pragma once
// The app's bundle: version, identifier and resources.
//
// Two folders make it up: the resource root (the project's checked-in resources/: Info.json,
// the text tables, fonts, checked-in pictures) and the generated root (what the build
// draws: <build>/resources, pictures in images/). The build records both in
// "vesparin-resources.json" next to every program it links, so a program of any build
// folder finds them; VESPARIN_RESOURCES overrides the resource root. Lookups try the
// generated root first, then the resource root.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fnd {

class Bundle {
public:
    static Bundle& main();
    // "CFBundleShortVersionString" and the other info keys (resources/Info.json).
    std::string shortVersion() const;
    std::string bundleIdentifier() const;
    std::optional<std::string> infoValue(const std::string& key) const;
    // Full path of <root>/<name>.<ext> (or <name> when ext is empty), nullopt when absent.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& ext = "") const;
    // The two roots are read and written under the bundle's lock (a test or a tool may
    // move them while other threads look resources up), so they are returned by value.
    std::string resourceRoot() const;
    void setResourceRoot(const std::string& dir);
    // "" when the build recorded none (a program that was not built by this project).
    std::string generatedRoot() const;
    void setGeneratedRoot(const std::string& dir);
    // The folders to look in, generated root first (existing ones only).
    std::vector<std::string> searchRoots() const;
    // Changes whenever a root is set, so what a caller found below the roots can be kept
    // until then: the bundle's files do not change while the program runs.
    uint64_t rootsGeneration() const;
    // Where the defaults came from: the recorded file's path, or "" when none was found.
    const std::string& recordFile() const;

    static constexpr const char* kRecordFileName = "vesparin-resources.json";

private:
    Bundle();
    std::string root_;
    std::string generated_;
    std::string record_;
};

}  // namespace fnd
