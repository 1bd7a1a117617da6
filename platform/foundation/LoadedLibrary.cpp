#include "foundation/LoadedLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/Logger.h"

namespace fnd {

LoadedLibrary::LoadedLibrary(std::string what, std::string area, std::initializer_list<const char*> sonames)
    : what_(std::move(what)), area_(std::move(area)), names_(sonames.begin(), sonames.end()) {}

void LoadedLibrary::open() const {
    std::call_once(once_, [this] {
        for (const std::string& name : names_) {
            // Local: the set's symbols stay out of the program's global scope, as they were
            // out of its link.
            void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                const char* why = dlerror();
                error_ = "cannot load " + what_ + ": " + (why ? why : name);
                // Said on the console too: a tool without the app's log outputs has only that.
                std::fprintf(stderr, "%s: %s\n", area_.c_str(), error_.c_str());
                Logger::shared().log(LogLevel::Error, area_ + ": " + error_);
                // Half a set is no use; what did load stays loaded.
                return;
            }
            handles_.push_back(h);
        }
    });
}

bool LoadedLibrary::load() const {
    open();
    return error_.empty();
}

const std::string& LoadedLibrary::loadError() const {
    open();
    return error_;
}

void* LoadedLibrary::symbol(const char* name) const {
    void* fn = nullptr;
    if (load()) {
        for (void* h : handles_)
            if ((fn = dlsym(h, name))) break;
    }
    if (!fn) {
        std::fprintf(stderr, "%s: %s has no %s%s%s\n", area_.c_str(), what_.c_str(), name, error_.empty() ? "" : ": ",
                     error_.c_str());
        std::abort();
    }
    return fn;
}

}  // namespace fnd
