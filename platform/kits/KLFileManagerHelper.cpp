/*
 * Builds the kit's per-user folder paths under the app home, creating each folder on the way, and
 * turns a message file's URL and name into a stored path or a decoded picture. The current uid
 * comes from a provider kept in a process-wide slot behind a mutex. Every per-user path asks
 * currentUid again, so a new provider counts from the next call on. File names pass through
 * fnd::safeFileName before any join, and the URL's hash stands in when no name survives.
 */
#include "kits/KLFileManagerHelper.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/FileName.h"
#include "graphics/ImageLimits.h"
#include "kits/KLStringHelpers.h"

namespace {

// Allocated once and never deleted, so the mutex stays usable even during static destruction.
std::mutex& providerMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The provider sits behind a shared_ptr so currentUid can copy it under the lock and run it after
// the lock is released.
std::shared_ptr<std::function<int64_t()>>& providerSlot() {
    static auto* p = new std::shared_ptr<std::function<int64_t()>>();
    return *p;
}

// The path comes back whether or not the folder could be made; ensureDirectory's answer is not
// checked here.
std::string ensured(std::string path) {
    fnd::AppHome::ensureDirectory(path);
    return path;
}

// For example, uid 42 and "Image" give Documents/42/Image, and both levels are created when
// missing.
std::string userSubfolder(const char* name) {
    return ensured(KLFileManagerHelper::documentsDirectoryWithUid(KLFileManagerHelper::currentUid()) + "/" + name);
}

}  // namespace

std::string KLFileManagerHelper::pathForDocumentsDirectory() { return ensured(fnd::AppHome::documents()); }

std::string KLFileManagerHelper::documentsDirectoryWithUid(int64_t uid) {
    return ensured(fnd::AppHome::documents() + "/" + std::to_string(uid));
}

std::string KLFileManagerHelper::imageDirectoryPathOfCurrentUser() { return userSubfolder("Image"); }
std::string KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser() { return userSubfolder("Thumbnail"); }
std::string KLFileManagerHelper::videoDirectoryPathOfCurrentUser() { return userSubfolder("Video"); }
std::string KLFileManagerHelper::voiceDirectoryPathOfCurrentUser() { return userSubfolder("Voice"); }
std::string KLFileManagerHelper::fileDirectoryPathOfCurrentUser() { return userSubfolder("File"); }

std::string KLFileManagerHelper::safeFileNameWithFileurlFilename(const std::string& fileurl,
                                                                 const std::string& filename) {
    // Fallback order: the given name, then the URL without its query or fragment ("x/b.pdf?t=1"
    // gives "b.pdf"), then the whole URL's hash.
    if (auto name = fnd::safeFileName(filename)) return *name;
    if (auto name = fnd::safeFileName(fileurl.substr(0, fileurl.find_first_of("?#")))) return *name;
    return kl_hash(fileurl);
}

std::string KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(const std::string& fileurl,
                                                                          const std::string& filename) {
    // One folder per URL: two different files of one name must never land on each other.
    // The folder is made by whoever stores the file: the file cells ask for this path of
    // every file they show.
    return fileDirectoryPathOfCurrentUser() + "/" + kl_hash(fileurl) + "/" +
           safeFileNameWithFileurlFilename(fileurl, filename);
}

bool KLFileManagerHelper::existsItemAtPath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate(const std::string& text, bool create) {
    const std::string path = fnd::AppHome::tmp() + "/" + kl_hash(text);
    // Only a requested creation that fails gives ""; without `create` the path is returned whether
    // or not it exists.
    if (create && !fnd::AppHome::ensureDirectory(path)) return "";
    return path;
}

void KLFileManagerHelper::setCurrentUidProvider(std::function<int64_t()> provider) {
    // An empty function is stored as null, so currentUid needs only one test for "no provider".
    auto p = provider ? std::make_shared<std::function<int64_t()>>(std::move(provider)) : nullptr;
    std::lock_guard<std::mutex> lk(providerMutex());
    providerSlot() = std::move(p);
}

int64_t KLFileManagerHelper::currentUid() {
    // The copy keeps the provider alive while it runs, even if another thread replaces it
    // meanwhile.
    std::shared_ptr<std::function<int64_t()>> p;
    {
        std::lock_guard<std::mutex> lk(providerMutex());
        p = providerSlot();
    }
    if (!p || !*p) return 0;
    // Called outside the lock, so a provider that calls back into this class cannot deadlock on
    // the mutex.
    int64_t uid = (*p)();
    // A negative or zero answer becomes uid 0, the same as having no provider.
    return uid > 0 ? uid : 0;
}

gfx::ImagePtr KLFileManagerHelper::readFileOfCurrentUserAsImageWithFilename(const std::string& filename,
                                                                           gfx::Size shownPixels) {
    // A name with nothing safe left reads no folder at all.
    const auto safe = fnd::safeFileName(filename);
    if (!safe) return nullptr;
    const std::string& name = *safe;
    // Each of these calls also creates its folder when missing; the first folder that holds a
    // decodable file wins.
    for (const std::string& dir : {imageDirectoryPathOfCurrentUser(), thumbnailDirectoryPathOfCurrentUser(),
                                   fileDirectoryPathOfCurrentUser()}) {
        const std::string path = dir + "/" + name;
        if (!existsItemAtPath(path)) continue;
        // Pictures of messages: what a peer sent, so bounded as anything from outside.
        if (auto image = gfx::imageFromFile(path, gfx::DecodeLimits::network(), shownPixels)) return image;
    }
    // The name is absent from all three folders, or no copy of it could be decoded.
    return nullptr;
}
