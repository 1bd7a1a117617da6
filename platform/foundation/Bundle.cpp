/*
 * Finds the app's resource files. The resource root comes from VESPARIN_RESOURCES, else from a
 * record file next to the executable, else "resources", and an optional generated folder is
 * searched before it. One process-wide BundleState, under a single mutex, holds the Info.json
 * cache, a name index per root and a generation counter; the same mutex guards the Bundle's own
 * root fields. Changing either root clears the indexes and increments the generation.
 * pathForResource first tries a direct path under each root, then a flat lookup by file name
 * through everything below them.
 */
#include "foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "foundation/Json.h"

namespace fnd {

namespace fs = std::filesystem;

namespace {

struct BundleState {
    std::mutex m;
    // Compared with root_ on each infoValue call, so Info.json is read again only after the root
    // changes.
    std::string infoRoot;   // the root `info` was read from
    Json info = Json::object();
    // root → (file name → first path found below the root)
    std::map<std::string, std::map<std::string, std::string>> indexes;
    // Atomic, so rootsGeneration reads it without taking the mutex.
    std::atomic<uint64_t> generation{0};
};

BundleState& state() {
    static BundleState* s = new BundleState;
    return *s;
}

bool isFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string trimmedDir(std::string d) {
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

struct Recorded {
    std::string file, resources, generated;
};

// The folders the build recorded next to this program.
Recorded readRecord() {
    Recorded r;
    std::error_code ec;
    // Any failure in this function returns an empty Recorded, and file is set only after the
    // record parses as an object.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return r;
    const fs::path file = exe.parent_path() / Bundle::kRecordFileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) return r;
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = tryParseJson(ss.str());
    if (!parsed || !parsed->is_object()) return r;
    r.file = file.string();
    // A field missing from the record, or one readString yields nothing for, becomes an empty
    // string.
    r.resources = trimmedDir(readString(parsed->value("resources", Json())).value_or(""));
    r.generated = trimmedDir(readString(parsed->value("generated", Json())).value_or(""));
    return r;
}

}  // namespace

Bundle::Bundle() {
    Recorded rec = readRecord();
    record_ = rec.file;
    generated_ = rec.generated;
    // The environment variable overrides the recorded folder, which overrides the relative
    // "resources".
    if (const char* env = std::getenv("VESPARIN_RESOURCES"); env && *env) root_ = trimmedDir(env);
    else if (!rec.resources.empty()) root_ = rec.resources;
    else root_ = "resources";
}

Bundle& Bundle::main() {
    static Bundle* b = new Bundle;
    return *b;
}

std::string Bundle::resourceRoot() const {
    std::lock_guard<std::mutex> lk(state().m);
    return root_;
}

void Bundle::setResourceRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lk(state().m);
    // The folder is not checked here; searchRoots drops roots that are not directories.
    root_ = trimmedDir(dir);
    state().indexes.clear();
    ++state().generation;
}

std::string Bundle::generatedRoot() const {
    std::lock_guard<std::mutex> lk(state().m);
    return generated_;
}

void Bundle::setGeneratedRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lk(state().m);
    generated_ = dir.empty() ? std::string() : trimmedDir(dir);
    state().indexes.clear();
    ++state().generation;
}

uint64_t Bundle::rootsGeneration() const { return state().generation.load(); }

const std::string& Bundle::recordFile() const { return record_; }

std::vector<std::string> Bundle::searchRoots() const {
    std::vector<std::string> roots;
    {
        std::lock_guard<std::mutex> lk(state().m);
        // The generated folder goes first, and is left out when it is the same as the resource
        // root so that root is not searched twice.
        if (!generated_.empty() && generated_ != root_) roots.push_back(generated_);
        roots.push_back(root_);
    }
    std::error_code ec;
    // Missing roots are dropped, so a lookup may have no roots to search at all.
    std::erase_if(roots, [&](const std::string& r) { return !fs::is_directory(r, ec); });
    return roots;
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
    auto& s = state();
    std::lock_guard<std::mutex> lk(s.m);
    // A missing or unparsable Info.json caches an empty object, so every key yields nullopt until
    // the root changes.
    if (s.infoRoot != root_) {
        s.infoRoot = root_;
        s.info = Json::object();
        std::ifstream in(root_ + "/Info.json", std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            auto parsed = tryParseJson(ss.str());
            if (parsed && parsed->is_object()) s.info = std::move(*parsed);
        }
    }
    auto it = s.info.find(key);
    if (it == s.info.end()) return std::nullopt;
    return readString(*it);
}

std::string Bundle::shortVersion() const { return infoValue("CFBundleShortVersionString").value_or(""); }

std::string Bundle::bundleIdentifier() const { return infoValue("CFBundleIdentifier").value_or(""); }

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& ext) const {
    if (name.empty()) return std::nullopt;
    // The extension may come with or without its dot: ("icon", "png") and ("icon", ".png") both
    // give "icon.png".
    std::string file = ext.empty() ? name : name + "." + (ext[0] == '.' ? ext.substr(1) : ext);
    const std::vector<std::string> roots = searchRoots();
    for (const auto& root : roots) {
        std::string direct = root + "/" + file;
        if (isFile(direct)) return direct;
    }
    // A name with a slash is looked up only at its direct path under each root.
    if (file.find('/') != std::string::npos) return std::nullopt;
    // Like a bundle's flat resource lookup: a file of that name anywhere below a root.
    auto& s = state();
    std::lock_guard<std::mutex> lk(s.m);
    for (const auto& root : roots) {
        // Each root's index is built once and reused until a root setter clears the map, so files
        // added later are found only by direct path.
        auto [entry, added] = s.indexes.try_emplace(root);
        auto& index = entry->second;
        if (added) {
            std::vector<std::string> found;
            std::error_code ec;
            // The walk stops at its first error, which can leave the index partial.
            for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code ec2;
                if (it->is_regular_file(ec2)) found.push_back(it->path().string());
            }
            std::sort(found.begin(), found.end());  // deterministic: the first path in name order wins
            // emplace keeps the first path for each name: of "/r/a/x.png" and "/r/b/x.png", the
            // path under "a" wins.
            for (const auto& p : found) index.emplace(fs::path(p).filename().string(), p);
        }
        auto it = index.find(file);
        // An indexed file removed since indexing is skipped and the search moves to the next root,
        // with its stale entry kept.
        if (it != index.end() && isFile(it->second)) return it->second;
    }
    return std::nullopt;
}

}  // namespace fnd
