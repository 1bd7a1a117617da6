/*
 * Forwards load(), its error text and symbol lookups to one libcurl library object that is created
 * at first use and shared by the whole process.
 */
#include "net/CurlLibrary.h"

#include "foundation/LoadedLibrary.h"

namespace net::curllib {

namespace {

const fnd::LoadedLibrary& library() {
    static const auto* lib = new fnd::LoadedLibrary("libcurl", "net", {"libcurl.so.4"});
    return *lib;
}

}  // namespace

bool load() { return library().load(); }

const std::string& loadError() { return library().loadError(); }

void* symbol(const char* name) { return library().symbol(name); }

}  // namespace net::curllib
