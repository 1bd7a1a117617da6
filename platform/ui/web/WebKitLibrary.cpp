#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "ui/web/WebKitLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/Logger.h"

namespace ui::web::webkitlib {

namespace {

// The engine's library brings GTK, GDK, libsoup and JavaScriptCore as its own dependencies;
// global, as if the program had been linked with them (GTK's own modules find them there).
void* library() {
    static void* handle = [] {
        void* h = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!h) {
            const char* why = dlerror();
            fnd::Logger::shared().log(fnd::LogLevel::Warning,
                                      std::string("web: cannot load the browser engine: ") + (why ? why : "unknown error"));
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
        std::fprintf(stderr, "web: the browser engine has no %s\n", name);
        std::abort();
    }
    return fn;
}

}  // namespace ui::web::webkitlib
