/*
 * Keeps one LoadedLibrary for libcrypto and libssl, named with the shared-library suffix of the
 * OpenSSL headers used at build time; load() and loadError() pass straight through to it.
 */
#include "net/OpenSslLibrary.h"

#include <openssl/opensslv.h>

#include "foundation/LoadedLibrary.h"

// Two steps, so OPENSSL_SHLIB_VERSION expands to its value before # quotes it.
#define VS_STR2(x) #x
#define VS_STR(x) VS_STR2(x)

namespace net::openssl {

const fnd::LoadedLibrary& library() {
    // The ABI the program was compiled against.
    static const auto* lib = new fnd::LoadedLibrary("OpenSSL", "net",
                                                    {"libcrypto.so." VS_STR(OPENSSL_SHLIB_VERSION),
                                                     "libssl.so." VS_STR(OPENSSL_SHLIB_VERSION)});
    return *lib;
}

bool load() { return library().load(); }

const std::string& loadError() { return library().loadError(); }

}  // namespace net::openssl
