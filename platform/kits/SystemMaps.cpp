/*
 * Keeps every maps hand-off in one function-local static list: openMapsWithItems appends to it,
 * handOffs reads it and resetForTesting empties it, with no lock.
 */
#include "kits/SystemMaps.h"


namespace kits {

namespace {
std::vector<MapsHandOff>& recorded() {
    static std::vector<MapsHandOff> r;
    return r;
}
}  // namespace

bool SystemMaps::openMapsWithItems(const std::vector<MapItem>& items, const fnd::Json& launchOptions) {
    recorded().push_back({items, launchOptions});
    return true;
}

const std::vector<MapsHandOff>& SystemMaps::handOffs() { return recorded(); }
void SystemMaps::resetForTesting() { recorded().clear(); }

}  // namespace kits
