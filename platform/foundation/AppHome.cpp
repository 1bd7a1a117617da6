/*
 * Keeps every root ever set in a deque, with an atomic pointer to the newest. After the first call
 * root() reads without the lock, and references it returned stay valid because push_back on a
 * deque does not move existing elements. Setting or first resolving a root also lays it out: the
 * mask becomes 077, the root is forced to 0700, and Documents, Library/Caches, Library/Preferences
 * and tmp are created. The other helpers create folders, test containment by comparing canonical
 * path components, and write files through a temporary that is renamed into place.
 */
#include "foundation/AppHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fnd {
namespace {

struct HomeState {
    std::mutex m;
    // Every root ever set stays here, so references handed out by root() stay valid.
    std::deque<std::string> roots;
    std::atomic<const std::string*> current{nullptr};
};

HomeState& state() {
    static HomeState* s = new HomeState;
    return *s;
}

std::string defaultRoot() {
    // A non-empty VESPARIN_HOME wins; otherwise HOME is used, or "/tmp" when HOME is unset or
    // empty.
    if (const char* env = std::getenv("VESPARIN_HOME"); env && *env) return env;
    const char* home = std::getenv("HOME");
    std::string base = (home && *home) ? home : "/tmp";
    return base + "/.local/share/vesparin";
}

std::string stripTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

void createLayout(const std::string& root) {
    ::umask(077);
    AppHome::ensureDirectory(root);
    // A root made by an earlier version (or by hand) is closed too.
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    AppHome::ensureDirectory(root + "/Documents");
    AppHome::ensureDirectory(root + "/Library/Caches");
    AppHome::ensureDirectory(root + "/Library/Preferences");
    AppHome::ensureDirectory(root + "/tmp");
}

}  // namespace

void AppHome::setRoot(const std::string& root) {
    auto& s = state();
    std::string r = stripTrailingSlash(root.empty() ? defaultRoot() : root);
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.roots.push_back(r);
        // The release store pairs with the acquire loads in root(), so a reader that sees the
        // pointer also sees the finished string.
        s.current.store(&s.roots.back(), std::memory_order_release);
    }
    createLayout(r);
}

const std::string& AppHome::root() {
    auto& s = state();
    if (const std::string* cur = s.current.load(std::memory_order_acquire)) return *cur;
    std::string r = stripTrailingSlash(defaultRoot());
    {
        std::lock_guard<std::mutex> lk(s.m);
        // Another thread may have set a root between the first load and the lock; its root is kept
        // and r is discarded.
        if (const std::string* cur = s.current.load(std::memory_order_acquire)) return *cur;
        s.roots.push_back(r);
        s.current.store(&s.roots.back(), std::memory_order_release);
    }
    createLayout(r);
    return *s.current.load(std::memory_order_acquire);
}

bool AppHome::initFromArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        // The first "--home" that has a value wins; a trailing "--home" with nothing after it is
        // skipped and the search goes on.
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc && argv[i + 1]) {
            setRoot(argv[i + 1]);
            return true;
        }
        if (std::strncmp(argv[i], "--home=", 7) == 0) {
            // "--home=" with nothing after it passes an empty string, which setRoot turns into the
            // default root.
            setRoot(argv[i] + 7);
            return true;
        }
    }
    return false;
}

std::string AppHome::documents() { return root() + "/Documents"; }
std::string AppHome::library() { return root() + "/Library"; }
std::string AppHome::caches() { return root() + "/Library/Caches"; }
std::string AppHome::tmp() { return root() + "/tmp"; }

bool AppHome::ensureDirectory(const std::string& path) {
    if (path.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing directory returns true without its mode being changed.
    if (fs::is_directory(path, ec)) return true;
    // Each missing level is made 0700 whatever the mask is.
    fs::path built;
    for (const auto& part : fs::path(path)) {
        built /= part;
        if (fs::exists(built, ec)) continue;
        // EEXIST is tolerated when another process creates the same level first; any other mkdir
        // failure stops at that level.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(path, ec);
}

bool AppHome::contains(const std::string& path) {
    if (path.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // The root is canonicalized too, so a root reached through a symbolic link still compares
    // equal component by component.
    const fs::path home = fs::weakly_canonical(root(), ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (ec || !target.is_absolute()) return false;
    // Component by component, so "/home/a-b" is not inside "/home/a".
    auto t = target.begin();
    for (auto h = home.begin(); h != home.end(); ++h, ++t) {
        if (h->empty()) continue;  // a trailing separator
        if (t == target.end() || *t != *h) return false;
    }
    // With home "/h/a", "/h/a/x" leaves t on "x" and gives true, while "/h/a" itself leaves t at
    // the end and gives false.
    return t != target.end();  // the home itself is no file inside it
}

bool AppHome::writeFileAtomically(const std::string& path, const std::string& content, unsigned mode, bool sync) {
    // The temporary sits in the same directory as path, so the rename never crosses filesystems.
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    ::fchmod(fd, static_cast<mode_t>(mode));  // a temp file left from before may have kept another mode
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            // Interrupted writes are retried, and short writes loop until every byte is written.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (ok && sync) ok = ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary is unlinked and the file at path is left as it was.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace fnd
