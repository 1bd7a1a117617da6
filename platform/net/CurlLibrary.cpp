#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/Logger.h"

namespace net::curllib {

namespace {

struct Library {
    void* handle = nullptr;
    std::string error;
};

const Library& library() {
    static const Library lib = [] {
        Library l;
        // Local: its dependencies' symbols stay out of the program's global scope, as they
        // were out of its link.
        l.handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* why = dlerror();
            l.error = std::string("cannot load libcurl: ") + (why ? why : "libcurl.so.4");
            // Said on the console too: a tool without the app's log outputs has only that.
            std::fprintf(stderr, "net: %s\n", l.error.c_str());
            fnd::Logger::shared().log(fnd::LogLevel::Error, "net: " + l.error);
        }
        return l;
    }();
    return lib;
}

}  // namespace

bool load() { return library().handle != nullptr; }

const std::string& loadError() { return library().error; }

void* symbol(const char* name) {
    const Library& l = library();
    void* fn = l.handle ? dlsym(l.handle, name) : nullptr;
    if (!fn) {
        // A call through a null pointer would crash somewhere less clear.
        std::fprintf(stderr, "net: libcurl has no %s%s%s\n", name, l.error.empty() ? "" : ": ", l.error.c_str());
        std::abort();
    }
    return fn;
}

}  // namespace net::curllib
