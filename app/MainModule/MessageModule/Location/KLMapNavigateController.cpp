/*
 * Shows a received BD-09 location on a map and hands a route to it to the system maps or an
 * installed map app. setupViews builds the map and the locate button, and adds the pin and info
 * bar only when the coordinate is not (0, 0); viewDidLayoutSubviews then places them. The lazily
 * built location manager feeds position and heading through the delegate callbacks into
 * userLocation_, which is pushed to the map. The route button opens a sheet listing
 * checkHasOwnApp's names, and the chosen row reaches routeToAppAtIndex, which opens the system
 * maps or a link from routeURLForApp.
 */
#include "KLMapNavigateController.h"

#include <cstdio>

#include "KLBD09ToGCJ02.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "graphics/Font.h"
#include "kits/SystemMaps.h"
#include "net/Url.h"
#include "ui/Alert.h"
#include "ui/Application.h"

namespace {

// Set when the map is built and again in viewDidLoad after user-location display is switched on.
constexpr double kZoomLevel = 16.5;
// Used as both the latitude and the longitude span of the region set around the pin.
constexpr double kRegionSpan = 0.0045;

// printf's %f gives six digits after the point, so 31.2 becomes "31.200000".
std::string sixDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// Escapes what a URL's query may not hold as it stands, keeping its delimiters: the
// escaping the fixed parts of the app links get.
std::string escapeQueryText(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Letters, digits and the listed delimiters pass through; every other byte, each byte of a
        // multi-byte UTF-8 character included, becomes %XX in upper-case hex, so a space gives
        // "%20" and "|" gives "%7C".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The place name inside a query value: every delimiter escaped.
std::string escapeName(const std::string& name) {
    std::string out = net::percentEscapeQueryComponent(name);
    // "/" and "?" may stand in a query, but a map app splitting on them would cut the name.
    std::string clean;
    // The replacement runs over the already escaped text, so the "%" of an escape made above is
    // never touched again.
    for (char c : out) {
        if (c == '/') clean += "%2F";
        else if (c == '?') clean += "%3F";
        else clean += c;
    }
    return clean;
}

}  // namespace

void KLMapNavigateController::registerPage() { KLPageRegistry::registerPlain<KLMapNavigateController>("KLMapNavigateController"); }

// mapView_ is weak, so the map may already be gone; the manager is read directly so the destructor
// never builds one through locationManager().
KLMapNavigateController::~KLMapNavigateController() {
    if (auto map = mapView_.lock()) map->setDelegate(nullptr);
    if (locationManager_) locationManager_->setDelegate(nullptr);
}

// Built on first use and reused after; every later caller gets the same configured manager.
const std::shared_ptr<kits::LocationManager>& KLMapNavigateController::locationManager() {
    if (!locationManager_) {
        locationManager_ = kits::LocationManager::create();
        locationManager_->setDesiredAccuracy(kits::kLocationAccuracyBestForNavigation);
        locationManager_->setCoordinateType(0);
        locationManager_->setLocationTimeout(5);
        locationManager_->setReGeocodeTimeout(5);
        locationManager_->setDelegate(sharedAs<KLMapNavigateController>());
        // Updates neither pause by themselves nor run in the background; they stop on the first
        // fix or when the page disappears.
        locationManager_->setPausesLocationUpdatesAutomatically(false);
        locationManager_->setAllowsBackgroundLocationUpdates(false);
    }
    return locationManager_;
}

// Built on first use; setupViews and viewDidLayoutSubviews both go through here and so get the
// same button.
const std::shared_ptr<ui::Button>& KLMapNavigateController::locateButton() {
    if (!locateButton_) {
        locateButton_ = ui::Button::create(ui::ButtonType::Custom);
        locateButton_->setBackgroundImage(gfx::Image::named("icon_chat_map_locate_normal"));
        // The button keeps the closure, so a strong capture would keep the controller alive
        // through its own button; the weak one lets it go.
        std::weak_ptr<KLMapNavigateController> weak = sharedAs<KLMapNavigateController>();
        locateButton_->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->startLocate();
            },
            ui::TouchUpInside);
    }
    return locateButton_;
}

// setupViews runs before location starts, so the map exists when the first fix or heading is
// pushed to it.
void KLMapNavigateController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setInteractivePopDisabled(true);
    setTitle("位置");
    view()->setBackgroundColor(gfx::Color::white());
    setupViews();
    locationManager()->startUpdatingLocation();
    locationManager()->startUpdatingHeading();
    if (auto map = mapView()) {
        map->setShowsUserLocation(true);
        map->setZoomLevel(kZoomLevel);
    }
}

void KLMapNavigateController::setupViews() {
    auto map = std::make_shared<kits::MapView>();
    map->setUserTrackingMode(1);
    map->setShowsUserLocation(true);
    map->setDelegate(sharedAs<KLMapNavigateController>());
    map->setRotateEnabled(false);
    map->setOverlookEnabled(false);
    map->setZoomLevel(kZoomLevel);
    view()->addSubview(map);
    // Only a weak reference is kept; mapView() returns null once nothing else holds the map, and
    // every user checks for that.
    mapView_ = map;
    map->addSubview(locateButton());

    // With a (0, 0) coordinate there is no pin, info bar, labels or route button, and
    // viewDidLayoutSubviews gives the whole safe area to the map.
    if (hasCoordinate()) {
        map->setCenterCoordinate(bd09Coordinate_);
        map->setRegion({bd09Coordinate_, kRegionSpan, kRegionSpan});
        map->addAnnotation(std::make_shared<kits::PointAnnotation>(bd09Coordinate_));

        infoBar_ = std::make_shared<ui::View>();
        infoBar_->setBackgroundColor(gfx::Color::white());
        view()->addSubview(infoBar_);
        routeButton_ = ui::Button::create(ui::ButtonType::System);
        routeButton_->setImage(gfx::Image::named("icon_map_route_normal"));
        std::weak_ptr<KLMapNavigateController> weak = sharedAs<KLMapNavigateController>();
        routeButton_->addTarget(
            [weak](ui::Control&) {
                if (auto self = weak.lock()) self->navigateHandle();
            },
            ui::TouchUpInside);
        infoBar_->addSubview(routeButton_);
        nameLabel_ = std::make_shared<ui::Label>();
        nameLabel_->setTextColor(gfx::Color::black());
        nameLabel_->setFont(gfx::Font::systemFont(20));
        nameLabel_->setText(mapTitle_.empty() ? "[位置]" : mapTitle_);
        infoBar_->addSubview(nameLabel_);
        addressLabel_ = std::make_shared<ui::Label>();
        addressLabel_->setTextColor(gfx::Color{136 / 255.0, 136 / 255.0, 136 / 255.0, 1});
        addressLabel_->setFont(gfx::Font::systemFont(12));
        addressLabel_->setNumberOfLines(0);
        addressLabel_->setText(address_);
        infoBar_->addSubview(addressLabel_);
    }
}

// For a 375-wide page with a bottom safe area: the bar is 124 high at the bottom, the route button
// sits at x 323 (375 - 10 - 42), both labels start at 22 and are 296 wide (323 - 5 - 22), and the
// map runs from the top inset down to the bar.
void KLMapNavigateController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto map = mapView();
    if (!map) return;
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets safe = view()->safeAreaInsets();
    double mapBottom = b.height() - safe.bottom;
    if (infoBar_) {
        // The bar covers the bottom safe area itself, so once it exists mapBottom ignores
        // safe.bottom.
        const double h = KLHasBottomSafeArea() ? 124 : 90;
        infoBar_->setFrame({0, b.height() - h, b.width(), h});
        const double W = b.width();
        routeButton_->setFrame({W - 10 - 42, 20, 42, 51});
        nameLabel_->setFrame({22, 26, routeButton_->frame().x() - 5 - 22, 20});
        addressLabel_->setFrame({22, 54, routeButton_->frame().x() - 5 - 22, 13});
        mapBottom = b.height() - h;
    }
    map->setFrame({safe.left, safe.top, b.width() - safe.left - safe.right, mapBottom - safe.top});
    const gfx::Rect m = map->bounds();
    // Placed from the map's bounds after its frame is set: a 49-point square 14 points in from the
    // map's lower right corner.
    locateButton()->setFrame({m.width() - 14 - 49, m.height() - 14 - 49, 49, 49});
}

// Undoes viewWillDisappear: the delegates it cleared are set again and location restarts, so
// coming back to the page brings a fresh fix.
void KLMapNavigateController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto self = sharedAs<KLMapNavigateController>();
    if (auto map = mapView()) {
        map->viewWillAppear();
        map->setDelegate(self);
    }
    locationManager()->setDelegate(self);
    locationManager()->startUpdatingLocation();
}

// Clearing both delegates stops callbacks while the page is hidden; heading updates are not
// stopped here.
void KLMapNavigateController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto map = mapView()) {
        map->viewWillDisappear();
        map->setDelegate(nullptr);
    }
    locationManager()->setDelegate(nullptr);
    locationManager()->stopUpdatingLocation();
}

std::shared_ptr<kits::AnnotationView> KLMapNavigateController::mapViewViewForAnnotation(
    kits::MapView& mapView, const std::shared_ptr<kits::PointAnnotation>& annotation) {
    if (!annotation) return nullptr;
    static const std::string kReuse = "nameMark";
    // Every pin shares one reuse identifier, so a recycled view only needs the new annotation.
    auto view = mapView.dequeueReusableAnnotationView(kReuse);
    if (view) {
        view->setAnnotation(annotation);
        return view;
    }
    auto pin = std::make_shared<kits::PinAnnotationView>(annotation, kReuse);
    pin->setPinImage(gfx::Image::named("icon_location_search_location"));
    // Half its own height upward, so the pin image's lower edge rather than its centre meets the
    // coordinate.
    pin->setCenterOffset({0, -pin->bounds().height() / 2});
    pin->setEnabled(false);
    return pin;
}

void KLMapNavigateController::locationManagerDidUpdateHeading(kits::LocationManager&,
                                                              const std::optional<kits::Heading>& heading) {
    // An empty heading keeps the last one; the stored location and heading always go to the map
    // together.
    if (!heading) return;
    userLocation_.heading = heading;
    if (auto map = mapView()) map->updateLocationData(userLocation_);
}

void KLMapNavigateController::locationManagerDidUpdateLocation(kits::LocationManager& manager,
                                                               const std::optional<kits::Location>& location) {
    if (!location) return;
    // One reading per start: startLocate or viewWillAppear starts the next.
    manager.stopUpdatingLocation();
    userLocation_.location = location;
    auto map = mapView();
    if (!map) return;
    map->updateLocationData(userLocation_);
    // isUserLocate_ is set only by startLocate and never cleared, so after one tap on the locate
    // button each later fix animates the map to the user.
    if (isUserLocate_) map->setCenterCoordinate(location->coordinate, true);
}

// Stopping before starting gives a fresh fix even when updates were already running.
void KLMapNavigateController::startLocate() {
    isUserLocate_ = true;
    auto& m = locationManager();
    m->stopUpdatingLocation();
    m->stopUpdatingHeading();
    m->startUpdatingLocation();
    m->startUpdatingHeading();
}

// The system maps come first without a probe; the others follow in this fixed order, each only if
// canOpenURL accepts its link, so with only "高德地图" openable the result is {"苹果地图", "高德地图"}.
std::vector<std::string> KLMapNavigateController::checkHasOwnApp() {
    std::vector<std::string> names{"苹果地图"};
    const std::pair<const char*, const char*> apps[] = {
        {"百度地图", "baidumap://map/"}, {"高德地图", "iosamap://"}, {"腾讯地图", "qqmap://map/"}};
    for (const auto& [name, probe] : apps)
        if (ui::Application::shared().canOpenURL(probe)) names.push_back(name);
    return names;
}

void KLMapNavigateController::navigateHandle() {
    const auto names = checkHasOwnApp();
    auto sheet = ui::AlertController::create("", "使用以下方式找到路线", ui::AlertStyle::ActionSheet);
    sheet->setCornerRadius(12);
    sheet->setAutomaticallySetsModalPresentationStyle(false);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    std::weak_ptr<KLMapNavigateController> weak = sharedAs<KLMapNavigateController>();
    // Each action captures the whole list by value with its own index, so routeToAppAtIndex sees
    // the list as it was when the sheet was built; the cancel row added after them has no handler.
    for (size_t i = 0; i < names.size(); ++i) {
        sheet->addAction(ui::AlertAction::create(names[i], ui::AlertActionStyle::Default, [weak, names, i](ui::AlertAction&) {
            if (auto self = weak.lock()) self->routeToAppAtIndex(names, i);
        }));
    }
    sheet->addAction(ui::AlertAction::create("取消", ui::AlertActionStyle::Cancel));
    present(sheet, true);
}

std::string KLMapNavigateController::routeURLForApp(const std::string& name, kits::Coordinate bd09,
                                                    const std::string& title) {
    double gcjLat = 0, gcjLng = 0;
    // Both systems are ready up front: the "百度地图" link uses the BD-09 input, the other two links
    // the GCJ-02 result.
    KLBD09ToGCJ02(bd09.latitude, bd09.longitude, gcjLat, gcjLng);
    // Escaped once here and spliced between separately escaped fixed parts, so its escapes are not
    // escaped again.
    const std::string dname = escapeName(title);
    // For BD-09 (31.2, 121.5) the destination carries "|latlng:31.200000,121.500000" before
    // escaping, the "|" then becoming %7C.
    if (name == "百度地图") {
        return escapeQueryText("baidumap://map/direction?origin={{我的位置}}&destination=name:") + dname +
               escapeQueryText("|latlng:" + sixDecimals(bd09.latitude) + "," + sixDecimals(bd09.longitude) +
                               "&mode=driving&coord_type=bd09");
    }
    if (name == "高德地图") {
        return escapeQueryText("iosamap://path?sourceApplication=applicationName&sid=BGVIS1&sname=我的位置&did=BGVIS2&dlat=" +
                               sixDecimals(gcjLat) + "&dlon=" + sixDecimals(gcjLng) + "&dname=") +
               dname + escapeQueryText("&dev=0&m=0&t=0");
    }
    if (name == "腾讯地图") {
        return escapeQueryText("qqmap://map/routeplan?from=我的位置&type=drive&tocoord=" + sixDecimals(gcjLat) + "," +
                               sixDecimals(gcjLng) + "&to=") +
               dname + escapeQueryText("&coord_type=2&policy=0");
    }
    // Any other name, "苹果地图" included, gives "", which routeToAppAtIndex treats as nothing to
    // open.
    return "";
}

void KLMapNavigateController::routeToAppAtIndex(const std::vector<std::string>& names, size_t index) {
    // Index 0 is always the system maps, as checkHasOwnApp puts them first.
    if (index >= names.size()) return;
    if (index == 0) {
        double gcjLat = 0, gcjLng = 0;
        KLBD09ToGCJ02(bd09Coordinate_.latitude, bd09Coordinate_.longitude, gcjLat, gcjLng);
        // The system maps get the GCJ-02 point and the page title, starting from the current
        // location, with driving directions and traffic shown.
        kits::MapItem destination{false, {gcjLat, gcjLng}, mapTitle_};
        kits::SystemMaps::openMapsWithItems(
            {kits::MapItem::forCurrentLocation(), destination},
            {{kits::kLaunchOptionsDirectionsModeKey, kits::kLaunchOptionsDirectionsModeDriving},
             {kits::kLaunchOptionsShowsTrafficKey, true}});
        return;
    }
    const std::string url = routeURLForApp(names[index], bd09Coordinate_, mapTitle_);
    if (url.empty()) return;
    ui::Application::shared().openURL(url, fnd::Json::object());
}
