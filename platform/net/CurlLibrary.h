#pragma once
// libcurl is loaded with the first HTTP transfer, not when the program starts: linked
// directly it brings some twenty-five more shared libraries (GnuTLS, Kerberos, LDAP, SSH,
// RTMP, nghttp2, ...) whose loading and symbol binding every start-up pays, though the
// first screen makes no HTTP request. The functions themselves are called through
// net/CurlFunctions.h.
//
// The HTTP session and the file uploads call load() before their first transfer and report
// a failure to load as they report a connection that cannot be made.
#include <string>

namespace net::curllib {

// Loads the library once (thread-safe); false, and stays false, when it cannot be loaded
// (the reason is said once on the console and in the log, and kept in loadError()).
bool load();
// Why load() failed: "cannot load libcurl: <the loader's words>"; empty when it did not.
const std::string& loadError();
// The address of a libcurl function; load() must have succeeded. Aborts when missing.
void* symbol(const char* name);

}  // namespace net::curllib
