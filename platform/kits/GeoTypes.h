#pragma once
// The records the map, location and place-search kit hands around. Every coordinate the
// kit takes or gives is BD-09 (the map kit's own system), latitude first.
#include <optional>
#include <string>
#include <vector>

namespace kits {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// A place of the kit's data: what the reverse geocoder and the city search hand back.
struct GeoPlace {
    std::string name;
    std::string address;
    Coordinate pt;
    std::string city;
    bool operator==(const GeoPlace&) const = default;
};

// The reverse-geocode part of a fix.
struct ReGeocode {
    std::string formattedAddress;
    std::string city;
};

// One position fix.
struct Location {
    Coordinate coordinate;
    double horizontalAccuracy = 10;
    double timestamp = 0;
    std::optional<ReGeocode> rgcData;
};

// Degrees clockwise from north.
struct Heading {
    double trueHeading = 0;
    double magneticHeading = 0;
};

// What the map draws for the user's own position.
struct UserLocation {
    std::optional<Location> location;
    std::optional<Heading> heading;
};

// Great-circle distance in metres (mean Earth radius).
double distanceMeters(Coordinate a, Coordinate b);

}  // namespace kits
