#pragma once
// The location manager of the map kit, played from the scripted fixture (GeoFixture): no
// device, no network. Main thread only; every answer comes later on the main queue.
//
// - requestLocation: one fix. Denied or restricted authorisation, or a fixture without
//   fixes, fails at once with code 2 (kLocationErrorLocateFailed); otherwise the next
//   fixture entry answers after its delay: its error code, or its position (with the
//   reverse-geocode data when asked for). An entry slower than `locationTimeout` fails
//   at the time-out with code 4.
// - startUpdatingLocation: the delegate hears fixes in turn, each after its entry's delay,
//   until stopUpdatingLocation; failures go to didFailWithError.
// - startUpdatingHeading: the fixture's heading (when it has one), once.
// - setAuthorizationStatus (the user answering the system's question, tests): every
//   manager's delegate hears the new status.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kits/GeoFixture.h"
#include "kits/GeoTypes.h"

namespace kits {

inline constexpr int kLocationErrorUnknown = 1;
inline constexpr int kLocationErrorLocateFailed = 2;  // denied or unavailable
inline constexpr int kLocationErrorReGeocodeFailed = 3;
inline constexpr int kLocationErrorTimeOut = 4;

inline constexpr double kLocationAccuracyBestForNavigation = -2;
inline constexpr double kLocationAccuracyBest = -1;

struct LocationError {
    int code = kLocationErrorUnknown;
    std::string message;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocation(LocationManager& manager, const std::optional<Location>& location) {
        (void)manager; (void)location;
    }
    virtual void locationManagerDidUpdateHeading(LocationManager& manager, const std::optional<Heading>& heading) {
        (void)manager; (void)heading;
    }
    virtual void locationManagerDidFailWithError(LocationManager& manager, const LocationError& error) {
        (void)manager; (void)error;
    }
    virtual void locationManagerDidChangeAuthorizationStatus(LocationManager& manager,
                                                             LocationAuthorizationStatus status) {
        (void)manager; (void)status;
    }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    using LocatingCompletion =
        std::function<void(std::optional<Location> location, int networkState, std::optional<LocationError> error)>;

    static std::shared_ptr<LocationManager> create();
    ~LocationManager();

    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<LocationManagerDelegate>& d) { delegate_ = d; }

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double a) { desiredAccuracy_ = a; }
    int coordinateType() const { return coordinateType_; }  // 0: BD-09, the only one the kit gives
    void setCoordinateType(int t) { coordinateType_ = t; }
    double locationTimeout() const { return locationTimeout_; }
    void setLocationTimeout(double s) { locationTimeout_ = s; }
    double reGeocodeTimeout() const { return reGeocodeTimeout_; }
    void setReGeocodeTimeout(double s) { reGeocodeTimeout_ = s; }
    bool pausesLocationUpdatesAutomatically() const { return pauses_; }
    void setPausesLocationUpdatesAutomatically(bool p) { pauses_ = p; }
    bool allowsBackgroundLocationUpdates() const { return background_; }
    void setAllowsBackgroundLocationUpdates(bool b) { background_ = b; }

    // False (and no answer) when a request is already running.
    bool requestLocation(bool withReGeocode, bool withNetworkState, LocatingCompletion completion);
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    void startUpdatingHeading();
    void stopUpdatingHeading();
    bool isUpdatingHeading() const { return heading_; }

    static LocationAuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(LocationAuthorizationStatus status);
    // Tests: one-shot requests asked for so far, and back to the start of the script.
    static int requestCount();
    static void resetForTesting();

private:
    LocationManager() = default;
    // The next entry of the script (the last repeats); null when there is none.
    static const GeoFix* nextFix();
    void deliverUpdate(uint64_t generation);

    std::weak_ptr<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = kLocationAccuracyBest;
    int coordinateType_ = 0;
    double locationTimeout_ = 10, reGeocodeTimeout_ = 10;
    bool pauses_ = true, background_ = false;
    bool requesting_ = false;
    bool updating_ = false, heading_ = false;
    uint64_t updateGeneration_ = 0;
};

}  // namespace kits
