#pragma once
// A set of shared libraries opened with the first call that needs them, not when the
// program starts: what the first screen never calls should cost its start-up nothing.
// The functions are reached through symbol(); a program whose code calls the library's own
// API (through its headers) gets forwarding definitions of those functions instead of
// linking it (see net/OpenSslFunctions.cpp).
//
// Keep each one made on first use and never destroyed (a function-local static pointer):
// threads still calling through it while the program exits find it whole.
//
// Callers that can fail gracefully call load() first and report its failure as they report
// any other; symbol() is the last line, which stops the program with the reason rather
// than calling through a null pointer.
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace fnd {

class LoadedLibrary {
public:
    // `what` names the set in messages ("OpenSSL"), `area` prefixes them ("net"); the
    // libraries are opened in the order given, each after what it needs, so that a missing
    // one is named rather than its dependant.
    LoadedLibrary(std::string what, std::string area, std::initializer_list<const char*> sonames);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Opens the set once (thread-safe); false, and stays false, when one cannot be opened
    // (the reason is said once on the console and in the log, and kept in loadError()).
    bool load() const;
    // "cannot load <what>: <the loader's words>"; empty when load() did not fail.
    const std::string& loadError() const;
    const std::vector<std::string>& libraryNames() const { return names_; }
    // The address of a function of the set, loading it first. Aborts when it cannot.
    void* symbol(const char* name) const;

private:
    void open() const;

    std::string what_, area_;
    std::vector<std::string> names_;
    mutable std::once_flag once_;
    mutable std::vector<void*> handles_;  // never closed: what was bound from them stays valid
    mutable std::string error_;
};

}  // namespace fnd

// Defines the C function `name` of a loaded library (whose header declared it) as a
// forwarder: its address is looked up once, which opens `library` (an expression giving a
// const fnd::LoadedLibrary&) when it is the first call of all. The compiler holds the
// definition to the header's: a C function cannot be declared twice with other parameters.
// A name the header renames (ICU's versioned names) is looked up as renamed.
#define VS_LOADED_FUNCTION(library, ret, name, params, args)                                          \
    extern "C" ret name params {                                                                      \
        static const auto fn = reinterpret_cast<decltype(&name)>((library).symbol(VS_LOADED_NAME(name))); \
        return fn args;                                                                               \
    }
#define VS_LOADED_NAME(name) VS_LOADED_NAME_(name)
#define VS_LOADED_NAME_(name) #name
