#pragma once
// The hand-off to the system's maps app: what the app asked it to show. Nothing opens;
// each hand-off is recorded for tests and the window host's log.
#include <string>
#include <vector>

#include "foundation/Json.h"
#include "kits/GeoTypes.h"

namespace kits {

// A map item: the user's current position, or a placemark at a coordinate (GCJ-02, as the
// system maps take it) with a name.
struct MapItem {
    bool isCurrentLocation = false;
    Coordinate coordinate;
    std::string name;
    static MapItem forCurrentLocation() { return MapItem{true, {}, {}}; }
};

inline constexpr const char* kLaunchOptionsDirectionsModeKey = "MKLaunchOptionsDirectionsModeKey";
inline constexpr const char* kLaunchOptionsShowsTrafficKey = "MKLaunchOptionsShowsTrafficKey";
inline constexpr const char* kLaunchOptionsDirectionsModeDriving = "MKLaunchOptionsDirectionsModeDriving";

struct MapsHandOff {
    std::vector<MapItem> items;
    fnd::Json launchOptions;
};

class SystemMaps {
public:
    // Always succeeds: the system maps are always there.
    static bool openMapsWithItems(const std::vector<MapItem>& items, const fnd::Json& launchOptions);
    static const std::vector<MapsHandOff>& handOffs();
    static void resetForTesting();
};

}  // namespace kits
