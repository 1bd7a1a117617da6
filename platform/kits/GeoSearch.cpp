// The reverse geocoder and the city place search: two small searches over one fixture.
#include <algorithm>

#include "foundation/RunLoop.h"
#include "kits/GeoFixture.h"
#include "kits/PlaceSearch.h"
#include "kits/ReverseGeocoder.h"

namespace kits {

namespace {
// Process-wide log of every coordinate given to `reverseGeoCode`. `requests()` exposes it and
// `resetForTesting` clears it.
std::vector<Coordinate>& geocodeRequests() {
    static std::vector<Coordinate> r;
    return r;
}
// Log of each city search that passed the keyword and city check; calls refused early are never
// added.
std::vector<CitySearchOption>& searchRequests() {
    static std::vector<CitySearchOption> r;
    return r;
}
}  // namespace

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::create() { return std::shared_ptr<ReverseGeocoder>(new ReverseGeocoder()); }

// Keeps the places within `kReverseGeocodeRadius` of the point, nearest first. `stable_sort`
// leaves places at equal distance in fixture order. City and address come from the nearest place;
// with no place in range they stay empty.
ReverseGeoCodeResult ReverseGeocoder::lookUp(Coordinate point) {
    ReverseGeoCodeResult r;
    r.location = point;
    std::vector<std::pair<double, const GeoPlace*>> near;
    for (const auto& p : GeoFixture::current().places) {
        const double d = distanceMeters(point, p.pt);
        if (d <= kReverseGeocodeRadius) near.emplace_back(d, &p);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [d, p] : near) r.poiList.push_back(*p);
    if (!r.poiList.empty()) {
        r.city = r.poiList.front().city;
        r.address = r.poiList.front().address;
    }
    return r;
}

// The result is computed now, against the current fixture, and delivered later on the main run
// loop. The weak pointer means nothing is delivered if the geocoder is destroyed first. Without a
// location, nothing is recorded and the delegate gets an empty result with `kSearchErrorNotReady`.
// Returns true in both cases.
bool ReverseGeocoder::reverseGeoCode(const ReverseGeoCodeOption& option) {
    std::weak_ptr<ReverseGeocoder> weak = weak_from_this();
    if (option.location) geocodeRequests().push_back(*option.location);
    const ReverseGeoCodeResult result = option.location ? lookUp(*option.location) : ReverseGeoCodeResult{};
    const int error = option.location ? kSearchErrorNoError : kSearchErrorNotReady;
    fnd::RunLoop::main().post([weak, result, error] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->onGetReverseGeoCodeResult(*self, result, error);
    });
    return true;
}

const std::vector<Coordinate>& ReverseGeocoder::requests() { return geocodeRequests(); }
void ReverseGeocoder::resetForTesting() { geocodeRequests().clear(); }

std::shared_ptr<PlaceSearch> PlaceSearch::create() { return std::shared_ptr<PlaceSearch>(new PlaceSearch()); }

// Matches places whose city equals the option's and whose name or address contains the keyword.
// Capacity is clamped to 1..50. For example, 7 matches with capacity 3 give 3 pages, and page 2
// holds only match 6. A negative page index reads page 0 but is reported as given.
PlaceSearchResult PlaceSearch::lookUp(const CitySearchOption& option) {
    PlaceSearchResult r;
    r.pageIndex = option.pageIndex;
    if (option.keyword.empty() || option.city.empty()) return r;
    std::vector<const GeoPlace*> found;
    for (const auto& p : GeoFixture::current().places)
        if (p.city == option.city && (p.name.find(option.keyword) != std::string::npos ||
                                      p.address.find(option.keyword) != std::string::npos))
            found.push_back(&p);
    const int capacity = std::clamp(option.pageCapacity, 1, 50);
    r.totalPoiNum = static_cast<int>(found.size());
    r.totalPageNum = (r.totalPoiNum + capacity - 1) / capacity;
    const size_t start = static_cast<size_t>(std::max(0, option.pageIndex)) * capacity;
    for (size_t i = start; i < found.size() && i < start + capacity; ++i) r.poiInfoList.push_back(*found[i]);
    return r;
}

// An empty keyword or city returns false with no record and no callback. A page past the end has
// no entries and reports NotFound, even though `totalPoiNum` counts the matches.
bool PlaceSearch::poiSearchInCity(const CitySearchOption& option) {
    if (option.keyword.empty() || option.city.empty()) return false;
    searchRequests().push_back(option);
    const PlaceSearchResult result = lookUp(option);
    const int error = result.poiInfoList.empty() ? kPlaceSearchErrorNotFound : kSearchErrorNoError;
    std::weak_ptr<PlaceSearch> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, result, error] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->onGetPoiResult(*self, result, error);
    });
    return true;
}

const std::vector<CitySearchOption>& PlaceSearch::requests() { return searchRequests(); }
void PlaceSearch::resetForTesting() { searchRequests().clear(); }

}  // namespace kits
