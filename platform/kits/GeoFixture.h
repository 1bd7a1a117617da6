#pragma once
// The scripted world behind the map, location and place-search kit: the places it knows
// and what the location manager answers, in order. Nothing leaves the machine.
//
// File format (JSON object):
//   "places": [{"name", "address", "lat", "lng", "city"}]         BD-09 points
//   "fixes":  [{"delay": s, "lat", "lng", "city", "address"}       a fix after `delay`
//              | {"delay": s, "error": code}]                       or a failure
//   "heading": degrees (optional; continuous updates report it)
//   "authorization": "notDetermined" | "denied" | "authorizedWhenInUse" (optional)
// One-shot requests and continuous updates take the fixes in turn; after the last one the
// last is given again. A file that cannot be read, or whose entries are malformed, gives
// an error naming the file and the entry, and no fixture (the kit then knows no places).
#include <optional>
#include <string>
#include <vector>

#include "kits/GeoTypes.h"

namespace kits {

struct GeoFix {
    double delay = 0;
    std::optional<int> error;  // a failure with this code, instead of a position
    Location location;
};

enum class LocationAuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

struct GeoFixture {
    std::vector<GeoPlace> places;
    std::vector<GeoFix> fixes;
    std::optional<double> heading;
    std::optional<LocationAuthorizationStatus> authorization;

    struct Loaded;
    // Reads a fixture; `source` names it in errors.
    static Loaded parse(const std::string& jsonText, const std::string& source);
    static Loaded load(const std::string& path);
    // The bundle's fixture ("Geo/default.json"): places in Beijing and Bangkok, one fix in Beijing.
    static Loaded loadDefault();

    // The fixture the kit's objects use now (main thread). Until one is set, the bundle's.
    static const GeoFixture& current();
    static void setCurrent(GeoFixture fixture);
    // Tests: back to the bundle's fixture, records and authorisation cleared.
    static void resetForTesting();
};

struct GeoFixture::Loaded {
    std::optional<GeoFixture> fixture;
    std::string error;  // "<file>: <entry>: <what is wrong>" when fixture is empty
};

}  // namespace kits
