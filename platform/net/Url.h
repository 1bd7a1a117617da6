#pragma once
// Addresses: splitting (RFC 3986), resolving a reference against a base, form encoding
// of parameters, and file names taken from addresses made safe for the local disk.
#include <string>
#include <string_view>

#include "foundation/Json.h"

namespace net {

struct UrlParts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;

    std::string host() const;  // authority without user info and port, brackets removed
    std::string str() const;   // the parts joined again
};

UrlParts parseUrl(std::string_view url);
// True when the text is an address with both a scheme and a host.
bool hasSchemeAndHost(std::string_view url);
// The reference resolved against the base (RFC 3986 section 5.2).
std::string resolveUrl(std::string_view base, std::string_view reference);
// Appends a query text to an address ("?" or "&" as needed; nothing when empty).
std::string appendQuery(const std::string& url, const std::string& query);

// Form encoding of a parameter object: pairs sorted by key, "key=value" joined by "&",
// nested objects as key[sub], arrays as key[]; texts as they are, numbers in decimal,
// booleans 1/0, null as the bare key. Keys and values are percent-escaped.
std::string queryStringFromParameters(const fnd::Json& parameters);
// Escapes everything but unreserved characters and "/" "?" (as query components are).
std::string percentEscapeQueryComponent(std::string_view text);

// The last segment of the address's path (without query or fragment), as it stands.
std::string lastPathSegment(std::string_view url);
// A name for a file that an address names, safe to join to a folder: the last path
// segment when it is a plain name; otherwise (empty, ".", "..", separators, control
// characters, too long) the MD5 of the address plus the segment's extension, if any.
std::string safeFileNameForUrl(std::string_view url);
// True when `path` (resolved lexically) lies strictly inside `folder`.
bool isPathInsideFolder(const std::string& folder, const std::string& path);

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view data);

}  // namespace net
