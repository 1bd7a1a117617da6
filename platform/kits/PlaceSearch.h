#pragma once
// The map kit's place search in a city over the fixture's places: places of that city
// whose name or address contains the keyword, in the fixture's order, a page at a time.
// Main thread; the delegate hears the result later on the main queue. Error code 0 when
// something was found, kPlaceSearchErrorNotFound for an empty page, kSearchErrorNotReady
// for an empty keyword or city (nothing is searched then).
#include <memory>
#include <string>
#include <vector>

#include "kits/GeoTypes.h"

namespace kits {

inline constexpr int kPlaceSearchErrorNotFound = 2;

struct CitySearchOption {
    std::string city;
    std::string keyword;
    int scope = 1;  // 1 basic, 2 detailed; the fixture's places carry the same either way
    int pageIndex = 0;
    int pageCapacity = 10;
};

struct PlaceSearchResult {
    std::vector<GeoPlace> poiInfoList;
    int totalPoiNum = 0;
    int pageIndex = 0;
    int totalPageNum = 0;
};

class PlaceSearch;

class PlaceSearchDelegate {
public:
    virtual ~PlaceSearchDelegate() = default;
    virtual void onGetPoiResult(PlaceSearch& search, const PlaceSearchResult& result, int error) = 0;
};

class PlaceSearch : public std::enable_shared_from_this<PlaceSearch> {
public:
    static std::shared_ptr<PlaceSearch> create();
    std::shared_ptr<PlaceSearchDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PlaceSearchDelegate>& d) { delegate_ = d; }

    // False, with no answer, for an empty keyword or city.
    bool poiSearchInCity(const CitySearchOption& option);
    static PlaceSearchResult lookUp(const CitySearchOption& option);

    // Tests: the searches sent so far.
    static const std::vector<CitySearchOption>& requests();
    static void resetForTesting();

private:
    PlaceSearch() = default;
    std::weak_ptr<PlaceSearchDelegate> delegate_;
};

}  // namespace kits
