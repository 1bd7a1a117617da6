/*
 * Registers the static map route, whose handler reads center, width, height and zoom from the raw
 * query string and checks each one as a number in range. It then asks the map renderer for a PNG
 * and returns it with a one-day cache header. The query helpers decode percent escapes and '+' in
 * both keys and values, and they take the first matching pair. Any failed check returns a
 * plain-text 400 at once. The place list is loaded once, when the route is registered, and every
 * request shares it through the captured pointer.
 */
#include "service/LocationHandlers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "kits/GeoFixture.h"
#include "kits/MapRendering.h"

namespace svc {

namespace {

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '+' becomes a space, and '%' followed by two hex digits becomes that byte. A short
        // escape such as a trailing "%4" is copied as it is.
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits that were just consumed.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The first value of `key` in a raw query; nullopt when absent.
std::optional<std::string> param(const std::string& query, const std::string& key) {
    size_t pos = 0;
    // The '<=' means an empty query or a trailing '&' still tests one empty pair. A pair without
    // '=' gives an empty value, so "?center" counts as present.
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        if (percentDecoded(pair.substr(0, eq)) == key)
            return eq == std::string::npos ? std::string() : percentDecoded(pair.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

// A whole decimal number, nothing else around it.
std::optional<double> number(const std::string& s) {
    // strtod would skip leading blanks, so " 12" is rejected here. The end check rejects trailing
    // text, errno rejects overflow, and isfinite rejects "inf" and "nan".
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

LocalService::HttpAnswer bad(const std::string& why) {
    return {400, {{"Content-Type", "text/plain"}}, why + "\n"};
}

}  // namespace

void registerLocationHandlers(LocalService& service) {
    auto places = std::make_shared<const std::vector<kits::GeoPlace>>([] {
        auto loaded = kits::GeoFixture::loadDefault();
        // When the fixture fails to load, the list is empty and maps are drawn without places.
        return loaded.fixture ? loaded.fixture->places : std::vector<kits::GeoPlace>{};
    }());
    service.registerHttpRoute(kStaticMapPath, [places](const HttpRequestView& req) -> LocalService::HttpAnswer {
        const auto center = param(req.query, "center");
        if (!center) return bad("center is missing");
        // Splits at the first comma, longitude first. "116.4,39.9" gives lng 116.4 and lat 39.9,
        // while "1,2,3" fails because "2,3" is not a number.
        const size_t comma = center->find(',');
        if (comma == std::string::npos) return bad("center must be <longitude>,<latitude>");
        const auto lng = number(center->substr(0, comma)), lat = number(center->substr(comma + 1));
        if (!lng || !lat || *lng < -180 || *lng > 180 || *lat < -90 || *lat > 90)
            return bad("center must be <longitude>,<latitude> in degrees");
        // An absent key gives the fallback (width missing → 669). A key that is present but not a
        // number in [lo, hi] gives nullopt, so width=0 ends in a 400.
        auto dimension = [&](const char* key, double fallback, double lo, double hi) -> std::optional<double> {
            auto v = param(req.query, key);
            if (!v) return fallback;
            auto n = number(*v);
            if (!n || *n < lo || *n > hi) return std::nullopt;
            return *n;
        };
        const auto width = dimension("width", 669, 1, 2048), height = dimension("height", 240, 1, 2048);
        const auto zoom = dimension("zoom", 18, 3, 21);
        if (!width || !height || !zoom) return bad("width and height must be 1..2048, zoom 3..21");
        // The renderer takes latitude first. The int casts truncate, so width=100.7 draws 100
        // pixels.
        auto png = kits::renderMapPng({*lat, *lng}, *zoom, static_cast<int>(*width), static_cast<int>(*height), *places,
                                      true, 3);
        return {200, {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=86400"}},
                std::string(png.begin(), png.end())};
    });
}

}  // namespace svc
