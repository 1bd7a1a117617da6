// Address helpers: resolving, form encoding, and safe file names from server addresses.
#include <gtest/gtest.h>

#include "net/Url.h"

namespace {

TEST(UrlTest, ResolvesReferencesAgainstABase) {
    struct Case {
        const char* base;
        const char* ref;
        const char* expected;
    };
    const Case cases[] = {
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        {"http://h:8080/api/", "x", "http://h:8080/api/x"},
        {"http://h/api", "x", "http://h/x"},
        {"http://h", "x", "http://h/x"},
        {"http://h/api/", "https://o/p", "https://o/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::resolveUrl(c.base, c.ref), c.expected) << c.base << " + " << c.ref;
}

TEST(UrlTest, RecognisesWholeAddresses) {
    EXPECT_TRUE(net::hasSchemeAndHost("http://h/x"));
    EXPECT_TRUE(net::hasSchemeAndHost("https://user@[::1]:80/"));
    EXPECT_FALSE(net::hasSchemeAndHost("/api/x"));
    EXPECT_FALSE(net::hasSchemeAndHost("x"));
    EXPECT_FALSE(net::hasSchemeAndHost("file:///tmp/x"));
    EXPECT_FALSE(net::hasSchemeAndHost("mailto:a@b"));
    EXPECT_EQ(net::parseUrl("http://u:p@h.example:81/x?y").host(), "h.example");
}

// Keys come out sorted, a to h and then 名; true gives 1, null a bare key, objects key[sub] and
// arrays repeated key[] pairs, all percent-encoded, while / and ? in values stay literal and
// non-ASCII text goes out as UTF-8 bytes.
TEST(UrlTest, FormEncodesParametersSortedByKey) {
    fnd::Json p = {{"b", "x y&z=1"}, {"a", 1}, {"c", true}, {"d", nullptr}, {"e", {{"f", "g"}}}, {"h", {1, 2}},
                   {"名", "值/?"}};
    EXPECT_EQ(net::queryStringFromParameters(p),
              "a=1&b=x%20y%26z%3D1&c=1&d&e%5Bf%5D=g&h%5B%5D=1&h%5B%5D=2&%E5%90%8D=%E5%80%BC/?");
    EXPECT_EQ(net::queryStringFromParameters(nullptr), "");
    // appendQuery puts the query before any fragment and joins an existing query with &.
    EXPECT_EQ(net::appendQuery("http://h/x#f", "a=1"), "http://h/x?a=1#f");
    EXPECT_EQ(net::appendQuery("http://h/x?b=2", "a=1"), "http://h/x?b=2&a=1");
}

// Only the last path segment is used, query and fragment dropped, and encoded slashes stay
// encoded; an empty, dot or dot-dot name, or one with a backslash or tab, becomes the URL's MD5
// hex plus the extension that remains, if any.
TEST(UrlTest, FileNamesFromAddressesAreSafe) {
    auto hashed = [](const char* url, const char* ext) { return net::md5Hex(url) + ext; };
    struct Case {
        const char* url;
        std::string expected;
    };
    const Case cases[] = {
        {"http://h/v/abc.aac", "abc.aac"},
        {"http://h/v/abc.aac?x=/../../etc/passwd#frag", "abc.aac"},
        {"http://h/v/a%2F..%2Fb.aac", "a%2F..%2Fb.aac"},
        {"http://h/v/..", hashed("http://h/v/..", "")},
        {"http://h/v/.", hashed("http://h/v/.", "")},
        {"http://h/v/", hashed("http://h/v/", "")},
        {"http://h", hashed("http://h", "")},
        {"http://h/v/a\\b.amr", hashed("http://h/v/a\\b.amr", ".amr")},
        {"http://h/v/x\ty.aac", hashed("http://h/v/x\ty.aac", ".aac")},
    };
    for (const auto& c : cases) EXPECT_EQ(net::safeFileNameForUrl(c.url), c.expected) << c.url;
    // A 300-character name is also replaced by its hash, keeping .aac.
    std::string longName = "http://h/" + std::string(300, 'a') + ".aac";
    EXPECT_EQ(net::safeFileNameForUrl(longName), net::md5Hex(longName) + ".aac");
}

// The path must lie strictly below the folder: .. segments, the folder itself and a sibling that
// only shares the prefix are all refused.
TEST(UrlTest, PathInsideFolder) {
    EXPECT_TRUE(net::isPathInsideFolder("/tmp/v", "/tmp/v/a.aac"));
    EXPECT_FALSE(net::isPathInsideFolder("/tmp/v", "/tmp/v/../a.aac"));
    EXPECT_FALSE(net::isPathInsideFolder("/tmp/v", "/tmp/v"));
    EXPECT_FALSE(net::isPathInsideFolder("/tmp/v", "/tmp/vx/a"));
    EXPECT_EQ(net::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
