/*
 * Splits addresses into scheme, authority, path, query and fragment, and rebuilds them with
 * UrlParts::str(). resolveUrl parses both base and reference, picks each part by the RFC rules,
 * and cleans the path with removeDotSegments. Parameter objects are flattened into sorted
 * key/value pairs and percent-escaped into a query. File names come from the last path segment, or
 * from an MD5 hex of the whole address when that segment is unsafe. isPathInsideFolder checks a
 * joined path against its folder.
 */
#include "net/Url.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace net {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
    // Example: "/a/b/../c/./d" first copies "/a" and then "/b". "/../c/./d" drops "/b" from the
    // output. "/c" is copied, and "/./d" becomes "/d", which gives "/a/c/d".
    std::string input(in);
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            input = input.size() == 3 ? "/" : input.substr(3);
            auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t start = input[0] == '/' ? 1 : 0;
            size_t next = input.find('/', start);
            if (next == std::string::npos) next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

std::string mergePaths(const UrlParts& base, const std::string& ref) {
    if (base.hasAuthority && base.path.empty()) return "/" + ref;
    auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return ref;
    return base.path.substr(0, slash + 1) + ref;
}

void appendPairs(const std::string& key, const fnd::Json& value,
                 std::vector<std::pair<std::string, std::optional<std::string>>>& out) {
    if (value.is_object()) {
        std::map<std::string, const fnd::Json*> sorted;
        // The std::map orders keys by byte value, whatever order the JSON itself iterates in.
        for (auto it = value.begin(); it != value.end(); ++it) sorted[it.key()] = &it.value();
        // Example: {"b":true,"a":{"x":[1,2]}} gives a[x][]=1, a[x][]=2, b=1. At the top level the
        // key is empty, so children keep their bare names.
        for (const auto& [k, v] : sorted) appendPairs(key.empty() ? k : key + "[" + k + "]", *v, out);
    } else if (value.is_array()) {
        for (const auto& v : value) appendPairs(key + "[]", v, out);
    } else if (value.is_null()) {
        out.emplace_back(key, std::nullopt);
    } else if (value.is_boolean()) {
        out.emplace_back(key, value.get<bool>() ? "1" : "0");
    } else {
        // Any other scalar is written as fnd::jsonString renders it.
        out.emplace_back(key, fnd::jsonString(value));
    }
}

}  // namespace

std::string UrlParts::host() const {
    std::string_view a = authority;
    // The last '@' ends the user info. "u@h:8080" gives "h", and "[::1]:80" gives "::1"; without a
    // closing ']', everything after '[' is taken.
    auto at = a.rfind('@');
    if (at != std::string_view::npos) a.remove_prefix(at + 1);
    if (!a.empty() && a.front() == '[') {
        auto close = a.find(']');
        return std::string(a.substr(1, close == std::string_view::npos ? a.size() - 1 : close - 1));
    }
    auto colon = a.find(':');
    return std::string(a.substr(0, colon));
}

std::string UrlParts::str() const {
    std::string out;
    // Query and fragment are emitted by their flags, not by emptiness, so "x?" round-trips with an
    // empty query.
    if (!scheme.empty()) out += scheme + ":";
    if (hasAuthority) out += "//" + authority;
    out += path;
    if (hasQuery) out += "?" + query;
    if (hasFragment) out += "#" + fragment;
    return out;
}

UrlParts parseUrl(std::string_view url) {
    UrlParts p;
    std::string_view rest = url;
    // scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    size_t i = 0;
    // A scheme is taken only when a letter-led run of allowed characters ends at ':'. So "a/b:c"
    // and "1x:y" have no scheme and stay whole in the path.
    if (!rest.empty() && isAlpha(rest[0])) {
        i = 1;
        while (i < rest.size() && (isAlpha(rest[i]) || isDigit(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i < rest.size() && rest[i] == ':') {
            p.scheme = std::string(rest.substr(0, i));
            rest.remove_prefix(i + 1);
        }
    }
    // The fragment is cut first, so a '?' after '#' stays in the fragment.
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        p.hasFragment = true;
        p.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    auto q = rest.find('?');
    if (q != std::string_view::npos) {
        p.hasQuery = true;
        p.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    if (rest.rfind("//", 0) == 0) {
        p.hasAuthority = true;
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        p.authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    p.path = std::string(rest);
    return p;
}

bool hasSchemeAndHost(std::string_view url) {
    UrlParts p = parseUrl(url);
    return !p.scheme.empty() && p.hasAuthority && !p.host().empty();
}

std::string resolveUrl(std::string_view baseText, std::string_view reference) {
    UrlParts r = parseUrl(reference);
    UrlParts b = parseUrl(baseText);
    UrlParts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                t.path = r.path[0] == '/' ? removeDotSegments(r.path) : removeDotSegments(mergePaths(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return t.str();
}

std::string appendQuery(const std::string& url, const std::string& query) {
    if (query.empty()) return url;
    auto hash = url.find('#');
    std::string head = hash == std::string::npos ? url : url.substr(0, hash);
    std::string tail = hash == std::string::npos ? "" : url.substr(hash);
    head += (head.find('?') == std::string::npos) ? "?" : "&";
    return head + query + tail;
}

std::string percentEscapeQueryComponent(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Each byte is read as unsigned, so UTF-8 bytes index the table correctly. A space becomes
    // "%20", and '[' and ']' in flattened keys become "%5B" and "%5D".
    for (unsigned char c : text) {
        if (isAlpha(char(c)) || isDigit(char(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == '?') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string queryStringFromParameters(const fnd::Json& parameters) {
    // A non-object, even an array, gives an empty query. A null value gives the key without "=".
    if (!parameters.is_object()) return "";
    std::vector<std::pair<std::string, std::optional<std::string>>> pairs;
    appendPairs("", parameters, pairs);
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out += '&';
        out += percentEscapeQueryComponent(k);
        if (v) out += "=" + percentEscapeQueryComponent(*v);
    }
    return out;
}

std::string lastPathSegment(std::string_view url) {
    UrlParts p = parseUrl(url);
    auto slash = p.path.rfind('/');
    // A path ending in '/' or an empty path gives an empty segment.
    return slash == std::string::npos ? p.path : p.path.substr(slash + 1);
}

std::string safeFileNameForUrl(std::string_view url) {
    std::string segment = lastPathSegment(url);
    bool plain = !segment.empty() && segment != "." && segment != ".." && segment.size() <= 200;
    for (unsigned char c : segment)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') plain = false;
    if (plain) return segment;

    std::string ext;
    auto dot = segment.rfind('.');
    // The extension keeps 1 to 10 trailing letters or digits after the last dot. For "..", the dot
    // is last, so nothing is kept.
    if (dot != std::string::npos && dot + 1 < segment.size() && segment.size() - dot - 1 <= 10) {
        std::string candidate = segment.substr(dot + 1);
        if (std::all_of(candidate.begin(), candidate.end(), [](char c) { return isAlpha(c) || isDigit(c); }))
            ext = "." + candidate;
    }
    return md5Hex(url) + ext;
}

bool isPathInsideFolder(const std::string& folder, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both paths are made absolute, resolved through weakly_canonical and normalised, so a ".." in
    // the path is folded before comparing.
    fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec).lexically_normal();
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
    if (ec) return false;
    auto rel = p.lexically_relative(f);
    // An empty result, from different roots, or ".", the folder itself, is not inside. Example:
    // folder "/data/cache" with path "/data/cache/../x" gives "../x", so the answer is false.
    if (rel.empty() || rel == ".") return false;
    for (const auto& part : rel)
        if (part == "..") return false;
    return true;
}

std::string md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // len is the digest size EVP_Digest reports, 16 bytes for MD5, and each byte gives two hex
    // digits.
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace net
