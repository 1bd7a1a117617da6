#pragma once
// The map kit's reverse geocoder over the fixture's places: the places within
// `kReverseGeocodeRadius` metres of a point, nearest first, and the nearest place's city
// and address. Main thread; the delegate hears the result later on the main queue.
// Error code 0 is success (an empty list included); kSearchErrorNotReady when the
// option has no location.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/GeoTypes.h"

namespace kits {

inline constexpr double kReverseGeocodeRadius = 1000;
inline constexpr int kSearchErrorNoError = 0;
inline constexpr int kSearchErrorNotReady = 1;

struct ReverseGeoCodeOption {
    std::optional<Coordinate> location;
};

struct ReverseGeoCodeResult {
    Coordinate location;
    std::string address;
    std::string city;
    std::vector<GeoPlace> poiList;
};

class ReverseGeocoder;

class ReverseGeocoderDelegate {
public:
    virtual ~ReverseGeocoderDelegate() = default;
    virtual void onGetReverseGeoCodeResult(ReverseGeocoder& search, const ReverseGeoCodeResult& result, int error) = 0;
};

class ReverseGeocoder : public std::enable_shared_from_this<ReverseGeocoder> {
public:
    static std::shared_ptr<ReverseGeocoder> create();
    std::shared_ptr<ReverseGeocoderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ReverseGeocoderDelegate>& d) { delegate_ = d; }

    // Always true: the answer (or the not-ready error) comes through the delegate.
    bool reverseGeoCode(const ReverseGeoCodeOption& option);
    // The answer for a point, at once (the service's and the tests' use).
    static ReverseGeoCodeResult lookUp(Coordinate point);

    // Tests: the points asked for so far.
    static const std::vector<Coordinate>& requests();
    static void resetForTesting();

private:
    ReverseGeocoder() = default;
    std::weak_ptr<ReverseGeocoderDelegate> delegate_;
};

}  // namespace kits
