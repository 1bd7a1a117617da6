#pragma once
// The base kit's folders under the app home's Documents/. Every folder returned exists
// (it is created when missing). The current user comes from a provider that the
// account manager installs; without one, or when it answers 0 or less, the current user
// is uid 0.
//
// Layout: Documents/                      pathForDocumentsDirectory
//         Documents/<uid>/                documentsDirectoryWithUid
//         Documents/<uid>/Image|Thumbnail|Video|Voice|File/   per-user media folders
//         Documents/<uid>/File/<hash of URL>/<name>           a received file
#include <cstdint>
#include <functional>
#include <string>

#include "graphics/Image.h"

class KLFileManagerHelper {
public:
    static std::string pathForDocumentsDirectory();
    static std::string documentsDirectoryWithUid(int64_t uid);
    static std::string imageDirectoryPathOfCurrentUser();
    static std::string thumbnailDirectoryPathOfCurrentUser();
    static std::string videoDirectoryPathOfCurrentUser();
    static std::string voiceDirectoryPathOfCurrentUser();
    static std::string fileDirectoryPathOfCurrentUser();
    // The current user's place for the file of this URL: a folder of the file folder named
    // by the URL's hash (not created here), joined with safeFileNameWithFileurlFilename. Paths of
    // the older layout (File/<name>) that messages store keep working as stored paths.
    static std::string filePathOfCurrentUserWithFileurlFilename(const std::string& fileurl,
                                                                 const std::string& filename);
    // A name that stays inside any folder it is joined to: the last path component of
    // `filename`; when that is "", ".", ".." or holds NUL, the URL's last path component
    // (query and fragment cut) under the same rule; else the URL's hash.
    static std::string safeFileNameWithFileurlFilename(const std::string& fileurl, const std::string& filename);
    static bool existsItemAtPath(const std::string& path);
    // A temporary folder of its own for `text` under the home's tmp/, named by the text's
    // hash (so any text, even one with separators, stays inside); created when missing
    // and `create` is set. "" when it must be created and cannot be.
    static std::string pathForTemporaryDirectoryWithPathCreate(const std::string& text, bool create);
    // The current user's stored picture of that name (its image, thumbnail, then file
    // folder), or null. Only the name's last path component is used; "", "." and ".."
    // read nothing.
    // `shownPixels`: the box the picture is shown in (see gfx::decodeImage); empty: whole.
    static gfx::ImagePtr readFileOfCurrentUserAsImageWithFilename(const std::string& filename,
                                                                  gfx::Size shownPixels = {});
    static void setCurrentUidProvider(std::function<int64_t()> provider);
    static int64_t currentUid();
};
