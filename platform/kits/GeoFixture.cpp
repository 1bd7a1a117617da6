/*
 * Loads and validates the JSON fixture that scripts the place list, the location fixes, the
 * heading and the authorisation, and keeps the fixture the kit uses now. `build` walks the parsed
 * object and calls `number`, `text` and `point` for each field; these throw `Bad` with the entry's
 * path, and `parse` catches it and prefixes the source name. `load` reads a file and `loadDefault`
 * finds the bundle's file, both ending in `parse`. `current` lazily loads the bundle's fixture
 * into one process-wide `State`, and `setCurrent` and `resetForTesting` replace or clear it.
 */
#include "kits/GeoFixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "kits/LocationManager.h"
#include "kits/PlaceSearch.h"
#include "kits/ReverseGeocoder.h"
#include "kits/SystemMaps.h"

namespace kits {

// Haversine formula. For one degree of latitude along a meridian, h = sin²(0.5°), giving
// 2·R·asin(sin 0.5°) ≈ 111195 m.
double distanceMeters(Coordinate a, Coordinate b) {
    constexpr double kRadius = 6371008.8;
    const double rad = M_PI / 180;
    const double dLat = (b.latitude - a.latitude) * rad, dLng = (b.longitude - a.longitude) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.latitude * rad) * std::cos(b.latitude * rad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push sqrt(h) a hair above 1 for nearly antipodal points, where asin would
    // return NaN; the clamp caps the result at half the circumference.
    return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

namespace {

using fnd::Json;

// Validation failure with a ready-made message. Only `parse` catches it, so a fixture with one bad
// entry is never returned in part.
struct Bad {
    std::string what;
};

// A missing key, a non-number, NaN or infinity all fail, for example `places[0]: "lat" must be a
// number`.
double number(const Json& entry, const char* key, const std::string& where) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number()) throw Bad{where + ": \"" + key + "\" must be a number"};
    const double v = it->get<double>();
    if (!std::isfinite(v)) throw Bad{where + ": \"" + key + "\" must be finite"};
    return v;
}

// An absent optional key gives an empty string, so absent and "" look the same to callers. A
// present value that is not a string fails even when the key is optional.
std::string text(const Json& entry, const char* key, const std::string& where, bool required) {
    auto it = entry.find(key);
    if (it == entry.end()) {
        if (required) throw Bad{where + ": \"" + key + "\" is missing"};
        return {};
    }
    if (!it->is_string()) throw Bad{where + ": \"" + key + "\" must be a text"};
    return it->get<std::string>();
}

// Both "lat" and "lng" are required. The bounds are inclusive, so 90 and -180 are accepted.
Coordinate point(const Json& entry, const std::string& where) {
    Coordinate c{number(entry, "lat", where), number(entry, "lng", where)};
    if (c.latitude < -90 || c.latitude > 90 || c.longitude < -180 || c.longitude > 180)
        throw Bad{where + ": the point lies outside -90..90, -180..180"};
    return c;
}

// Stops at the first bad entry. Every top-level key is optional; absent ones leave empty lists or
// nullopt.
GeoFixture build(const Json& root) {
    if (!root.is_object()) throw Bad{"not a JSON object"};
    GeoFixture f;
    if (auto it = root.find("places"); it != root.end()) {
        if (!it->is_array()) throw Bad{"\"places\" must be a list"};
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& e = (*it)[i];
            const std::string where = "places[" + std::to_string(i) + "]";
            if (!e.is_object()) throw Bad{where + ": not an object"};
            GeoPlace p;
            p.name = text(e, "name", where, true);
            // "name" must be a non-empty string, but "address" may be left out.
            if (p.name.empty()) throw Bad{where + ": \"name\" is empty"};
            p.address = text(e, "address", where, false);
            p.city = text(e, "city", where, true);
            p.pt = point(e, where);
            f.places.push_back(std::move(p));
        }
    }
    if (auto it = root.find("fixes"); it != root.end()) {
        if (!it->is_array()) throw Bad{"\"fixes\" must be a list"};
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& e = (*it)[i];
            const std::string where = "fixes[" + std::to_string(i) + "]";
            if (!e.is_object()) throw Bad{where + ": not an object"};
            GeoFix fix;
            // Without "delay" the fix is due at once (0 s). The 0..3600 bounds are inclusive.
            if (e.contains("delay")) {
                fix.delay = number(e, "delay", where);
                if (fix.delay < 0 || fix.delay > 3600) throw Bad{where + ": \"delay\" must be 0..3600 seconds"};
            }
            // An "error" entry skips the point entirely. Any lat/lng next to it is neither read
            // nor checked, and the location stays at its defaults.
            if (auto er = e.find("error"); er != e.end()) {
                if (!er->is_number_integer()) throw Bad{where + ": \"error\" must be a whole number"};
                fix.error = er->get<int>();
            } else {
                fix.location.coordinate = point(e, where);
                ReGeocode rgc;
                rgc.city = text(e, "city", where, false);
                rgc.formattedAddress = text(e, "address", where, false);
                // Position fixes always carry `rgcData`, even when both city and address are
                // absent, in which case it holds two empty strings.
                fix.location.rgcData = rgc;
            }
            f.fixes.push_back(std::move(fix));
        }
    }
    // The heading is not range-checked; any finite number is kept.
    if (auto it = root.find("heading"); it != root.end()) f.heading = number(root, "heading", "heading");
    if (auto it = root.find("authorization"); it != root.end()) {
        // A non-string value becomes empty text, matches no name and reaches the throw.
        // "Restricted" cannot be set from a file.
        const std::string a = it->is_string() ? it->get<std::string>() : std::string();
        if (a == "notDetermined") f.authorization = LocationAuthorizationStatus::NotDetermined;
        else if (a == "denied") f.authorization = LocationAuthorizationStatus::Denied;
        else if (a == "authorizedWhenInUse") f.authorization = LocationAuthorizationStatus::AuthorizedWhenInUse;
        else if (a == "authorizedAlways") f.authorization = LocationAuthorizationStatus::AuthorizedAlways;
        else throw Bad{"\"authorization\" must be notDetermined, denied, authorizedWhenInUse or authorizedAlways"};
    }
    return f;
}

struct State {
    bool loaded = false;
    GeoFixture fixture;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

// A root the parser marks as discarded, or a null root, gives `<source>: not valid JSON`.
// `fixture` is set only when `build` succeeds, and `error` only when it does not.
GeoFixture::Loaded GeoFixture::parse(const std::string& jsonText, const std::string& source) {
    Loaded out;
    const Json root = fnd::parseJson(jsonText);
    if (root.is_discarded() || root.is_null()) {
        out.error = source + ": not valid JSON";
        return out;
    }
    try {
        out.fixture = build(root);
    } catch (const Bad& bad) {
        out.error = source + ": " + bad.what;
    }
    return out;
}

// The whole file is read as bytes into one string before parsing. An unopenable path gives
// `<path>: cannot be read`.
GeoFixture::Loaded GeoFixture::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Loaded{std::nullopt, path + ": cannot be read"};
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

GeoFixture::Loaded GeoFixture::loadDefault() {
    auto path = fnd::Bundle::main().pathForResource("Geo/default", "json");
    if (!path) return Loaded{std::nullopt, "Geo/default.json: not in the bundle"};
    return load(*path);
}

// `loaded` is set before loading, so a failed bundle load is not retried. The fixture then stays
// empty (no places, no fixes), and the error text is dropped.
const GeoFixture& GeoFixture::current() {
    auto& s = state();
    if (!s.loaded) {
        s.loaded = true;
        auto l = loadDefault();
        s.fixture = l.fixture ? *l.fixture : GeoFixture{};
    }
    return s.fixture;
}

// Marks the state loaded, so `current` never falls back to the bundle until `resetForTesting`.
void GeoFixture::setCurrent(GeoFixture fixture) {
    auto& s = state();
    s.loaded = true;
    s.fixture = std::move(fixture);
}

// The next `current` reloads the bundle file. The request logs of the four kits are cleared here
// too, so a test starts from nothing.
void GeoFixture::resetForTesting() {
    auto& s = state();
    s.loaded = false;
    s.fixture = GeoFixture{};
    LocationManager::resetForTesting();
    ReverseGeocoder::resetForTesting();
    PlaceSearch::resetForTesting();
    SystemMaps::resetForTesting();
}

}  // namespace kits
