#include <SDL.h>

#include "host/SdlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace host::sdllib {

namespace {

void* library() {
    static void* handle = [] {
        void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!h) {
            const char* why = dlerror();
            std::fprintf(stderr, "vesparin: cannot load SDL2: %s\n", why ? why : "unknown error");
        }
        return h;
    }();
    return handle;
}

}  // namespace

bool load() { return library() != nullptr; }

void* symbol(const char* name) {
    void* h = library();
    void* fn = h ? dlsym(h, name) : nullptr;
    if (!fn) {
        // A call through a null pointer would crash somewhere less clear.
        std::fprintf(stderr, "vesparin: SDL2 has no %s\n", name);
        std::abort();
    }
    return fn;
}

}  // namespace host::sdllib
