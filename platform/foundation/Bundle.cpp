#include "foundation/Bundle.h"

#include <unistd.h>

#include <algorithm>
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
    std::string infoRoot;   // the root `info` was read from
    Json info = Json::object();
    std::string indexRoot;  // the root `index` was built for
    std::map<std::string, std::string> index;  // file name → first path found below the root
};

BundleState& state() {
    static BundleState* s = new BundleState;
    return *s;
}

bool isFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Walks up from `start` looking for resources/Info.json.
std::string findResourcesUpFrom(fs::path start) {
    std::error_code ec;
    for (int i = 0; i < 12 && !start.empty(); ++i) {
        fs::path candidate = start / "resources";
        if (fs::is_regular_file(candidate / "Info.json", ec)) return candidate.string();
        if (!start.has_parent_path() || start.parent_path() == start) break;
        start = start.parent_path();
    }
    return {};
}

std::string defaultRoot() {
    if (const char* env = std::getenv("VESPARIN_RESOURCES"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::string r = findResourcesUpFrom(exe.parent_path());
        if (!r.empty()) return r;
    }
    std::string r = findResourcesUpFrom(fs::current_path(ec));
    if (!r.empty()) return r;
    return "resources";
}

}  // namespace

Bundle::Bundle() : root_(defaultRoot()) {}

Bundle& Bundle::main() {
    static Bundle* b = new Bundle;
    return *b;
}

const std::string& Bundle::resourceRoot() const { return root_; }

void Bundle::setResourceRoot(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    std::lock_guard<std::mutex> lk(state().m);
    root_ = d;
}

std::optional<std::string> Bundle::infoValue(const std::string& key) const {
    auto& s = state();
    std::lock_guard<std::mutex> lk(s.m);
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
    std::string file = ext.empty() ? name : name + "." + (ext[0] == '.' ? ext.substr(1) : ext);
    std::string root;
    {
        std::lock_guard<std::mutex> lk(state().m);
        root = root_;
    }
    std::string direct = root + "/" + file;
    if (isFile(direct)) return direct;
    if (file.find('/') != std::string::npos) return std::nullopt;
    // Like a bundle's flat resource lookup: a file of that name anywhere below the root.
    auto& s = state();
    std::lock_guard<std::mutex> lk(s.m);
    if (s.indexRoot != root) {
        s.indexRoot = root;
        s.index.clear();
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            if (it->is_regular_file(ec2)) found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());  // deterministic: the first path in name order wins
        for (const auto& p : found) s.index.emplace(fs::path(p).filename().string(), p);
    }
    auto it = s.index.find(file);
    if (it == s.index.end() || !isFile(it->second)) return std::nullopt;
    return it->second;
}

}  // namespace fnd
