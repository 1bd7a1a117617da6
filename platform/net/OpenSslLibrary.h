#pragma once
// OpenSSL (libcrypto, libssl) is opened with the first digest, random draw or TLS stream,
// not when the program starts: linked, its loading, relocation and set-up cost every
// start-up some milliseconds, though the first screen hashes, draws and encrypts nothing.
//
// The code keeps calling OpenSSL's own API (Boost.Asio's TLS streams included): the
// functions the program calls are defined in net/OpenSslFunctions.cpp, each forwarding to
// the loaded library. A function missing there is a link error, not a run-time one.
//
// Callers that can report a failure (a TLS connection, a draw of secrets) call load()
// first; the rest (digests) stop the program with the reason when it cannot be loaded.
#include <string>

namespace fnd {
class LoadedLibrary;
}

namespace net::openssl {

// Opens the libraries once (thread-safe); false, and stays false, when they cannot be.
bool load();
// "cannot load OpenSSL: <the loader's words>"; empty when load() did not fail.
const std::string& loadError();
const fnd::LoadedLibrary& library();

}  // namespace net::openssl
