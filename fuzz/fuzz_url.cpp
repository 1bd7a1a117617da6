// Addresses from outside (messages, pages, redirects) and the file names downloads get.
#include <cstdlib>

#include "FuzzSupport.h"
#include "foundation/AppHome.h"
#include "net/Url.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("url");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vsfuzz::Bytes in(data, size);
    // The base is limited to 200 by the first text read; all remaining bytes form the address, so
    // both can hold any characters.
    const std::string base = in.text(200);
    const std::string url = in.rest();
    (void)net::parseUrl(url);
    (void)net::hasSchemeAndHost(url);
    (void)net::resolveUrl(base, url);
    (void)net::appendQuery(base, url);
    (void)net::percentEscapeQueryComponent(url);
    (void)net::lastPathSegment(url);
    (void)net::md5Hex(url);
    // A download's file name never leaves its folder.
    const std::string name = net::safeFileNameForUrl(url);
    // A slash or a dot name would let the joined path leave the folder, so each ends the run.
    if (name.find('/') != std::string::npos || name == "." || name == "..") std::abort();
    const std::string folder = fnd::AppHome::caches() + "/Downloads";
    // An empty name is skipped, since joined it names the folder itself rather than a file in it.
    if (!name.empty() && !net::isPathInsideFolder(folder, folder + "/" + name)) std::abort();
    (void)net::isPathInsideFolder(folder, url);
    (void)fnd::AppHome::contains(url);
    return 0;
}
