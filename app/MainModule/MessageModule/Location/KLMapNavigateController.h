#pragma once
// The map of a received location: a pin at the place, an info bar with its name, address
// and a route button, a button that brings the map back to the interpreter's own position,
// and a route sheet that hands the destination to the system maps or an installed map app.
//
// Coordinates inside the page are BD-09. The system maps, "高德地图" and "腾讯地图" get
// GCJ-02 (KLBD09ToGCJ02); "百度地图" gets the message's own BD-09 numbers. Numbers carry
// six decimals. In the app links the place name is one escaped query component (so "&",
// "|", "=" or "#" in a name stay part of the name) and the fixed parts are escaped as a
// query; nothing is escaped twice. A link with no name carries an empty one.
//
// A coordinate of (0, 0) means the message has none: no pin, no info bar, no route sheet.
// The first position fix stops location updates; the locate button (and the page showing
// again) starts them, the button also recentring the map on the next fix.
#include <memory>
#include <string>
#include <vector>

#include "kits/GeoTypes.h"
#include "kits/LocationManager.h"
#include "kits/MapView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KLMapNavigateController : public ui::ViewController,
                                public kits::MapViewDelegate,
                                public kits::LocationManagerDelegate {
public:
    KLMapNavigateController() = default;
    ~KLMapNavigateController() override;

    static void registerPage();

    const std::string& mapTitle() const { return mapTitle_; }
    void setMapTitle(const std::string& t) { mapTitle_ = t; }
    const std::string& address() const { return address_; }
    void setAddress(const std::string& a) { address_ = a; }
    kits::Coordinate bd09Coordinate() const { return bd09Coordinate_; }
    void setBd09Coordinate(kits::Coordinate c) { bd09Coordinate_ = c; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void startLocate();
    void navigateHandle();
    // The names of the route sheet: "苹果地图", then each map app that can be opened.
    static std::vector<std::string> checkHasOwnApp();
    // The app link for a map app's name ("" for the system maps or an unknown name).
    static std::string routeURLForApp(const std::string& name, kits::Coordinate bd09, const std::string& title);
    // Routes with the name at `index` of the sheet's list.
    void routeToAppAtIndex(const std::vector<std::string>& names, size_t index);

    std::shared_ptr<kits::MapView> mapView() const { return mapView_.lock(); }
    const std::shared_ptr<kits::LocationManager>& locationManager();
    const kits::UserLocation& userLocation() const { return userLocation_; }
    bool isUserLocate() const { return isUserLocate_; }
    const std::shared_ptr<ui::Button>& locateButton();
    std::shared_ptr<ui::View> infoBar() const { return infoBar_; }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    std::shared_ptr<ui::Label> addressLabel() const { return addressLabel_; }
    std::shared_ptr<ui::Button> routeButton() const { return routeButton_; }

    // kits::MapViewDelegate
    std::shared_ptr<kits::AnnotationView> mapViewViewForAnnotation(
        kits::MapView& mapView, const std::shared_ptr<kits::PointAnnotation>& annotation) override;
    // kits::LocationManagerDelegate
    void locationManagerDidUpdateLocation(kits::LocationManager& manager,
                                          const std::optional<kits::Location>& location) override;
    void locationManagerDidUpdateHeading(kits::LocationManager& manager,
                                         const std::optional<kits::Heading>& heading) override;

private:
    void setupViews();
    bool hasCoordinate() const { return bd09Coordinate_.latitude != 0 || bd09Coordinate_.longitude != 0; }

    std::string mapTitle_, address_;
    kits::Coordinate bd09Coordinate_;
    std::weak_ptr<kits::MapView> mapView_;
    std::shared_ptr<kits::LocationManager> locationManager_;
    kits::UserLocation userLocation_;
    std::shared_ptr<ui::Button> locateButton_;
    bool isUserLocate_ = false;
    std::shared_ptr<ui::View> infoBar_;
    std::shared_ptr<ui::Label> nameLabel_, addressLabel_;
    std::shared_ptr<ui::Button> routeButton_;
};
