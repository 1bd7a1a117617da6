#pragma once
// The page on which the interpreter picks a place to send: a map with one pin on its centre
// and, over the map's lower part, a list that slides between a low and a high position.
// Nearby mode lists the places around the map's centre (reverse geocoded); search mode lists
// the results of a keyword search in the fix's city (or "北京市" before any fix), 20 a page.
// The done button hands the chosen place (name, address, BD-09 latitude and longitude) to
// `chooseMapPointBlock` and pops the page. All coordinates are BD-09. Main thread only.
//
// Layout (W, H the screen, S the status bar; single precision, as the page was tuned):
// topOriginY = S + ceil(W·128/360) + 40 (list top, high), bottomOriginY = S + 44 +
// ceil(W·380/360) (list top, low), map height bottomOriginY + 10, hideMenuY = topOriginY −
// 40 + 1.2·(bottomOriginY − topOriginY). A drag of the list snaps to the other position once
// it has gone W·30/360 from where it started.
//
// Locating: one fix with reverse geocoding under the "定位中.." HUD. On failure the map's
// centre is still reverse geocoded; code 2 with denied permission presents the settings
// alert, code 2 otherwise waits for the permission to change, other codes show
// "获取位置失败". The HUD is hidden on every path.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KLLocationSearchCell.h"
#include "KLMapGestureTableView.h"
#include "KLSearchBarView.h"
#include "kits/LocationManager.h"
#include "kits/MapView.h"
#include "kits/PlaceSearch.h"
#include "kits/ReverseGeocoder.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/IndexPath.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

using KLChooseMapPointBlock =
    std::function<void(const std::string& name, const std::string& address, double latitude, double longitude)>;

class KLLocationSearchController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public kits::MapViewDelegate,
                                   public kits::LocationManagerDelegate,
                                   public kits::ReverseGeocoderDelegate,
                                   public kits::PlaceSearchDelegate {
public:
    KLLocationSearchController() = default;
    ~KLLocationSearchController() override;
    static void registerPage();

    KLChooseMapPointBlock chooseMapPointBlock;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void requestLocation();
    void navLeftClick();
    void navRightClick();
    void tapHideView();
    void clickSearchBtn();
    void clickCancelSearchBtn();
    void hideSearchViewWithUpdateFrame(bool updateFrame);
    void clickRelocateBtn();
    void reloadMyTable();
    void displayNoDataView();
    void searchPoiByCenterCoordinate(kits::Coordinate c);
    void searchTipsWithKey(const std::string& key);
    void updateCenterCoordinate(kits::Coordinate c);
    void handlePan(ui::PanGestureRecognizer& pan);

    // --- State, for the page's tests.
    float topOriginY() const { return topOriginY_; }
    float bottomOriginY() const { return bottomOriginY_; }
    double mapViewHeight() const { return mapViewHeight_; }
    double hideMenuY() const { return hideMenuY_; }
    unsigned topOrBottom() const { return topOrBottom_; }
    bool searchViewDisplayed() const { return searchViewDisplayed_; }
    const std::vector<kits::GeoPlace>& roundPois() const { return roundPois_; }
    const std::vector<kits::GeoPlace>& tips() const { return tips_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    const std::optional<ui::IndexPath>& searchSelectedIndexPath() const { return searchSelectedIndexPath_; }
    const std::optional<kits::Location>& userLocation() const { return userLocation_; }
    std::shared_ptr<kits::MapView> mapView() const { return mapView_.lock(); }
    std::shared_ptr<KLMapGestureTableView> addressTable() const { return addressTable_.lock(); }
    std::shared_ptr<ui::View> hideMenuView() const { return hideMenuView_.lock(); }
    std::shared_ptr<ui::Button> relocationBtn() const { return relocationBtn_.lock(); }
    std::shared_ptr<ui::Button> doneButton() const { return doneButton_.lock(); }
    std::shared_ptr<ui::Button> cancelButton() const { return cancelButton_.lock(); }
    std::shared_ptr<ui::View> searchBgView() const { return searchBgView_.lock(); }
    std::shared_ptr<KLSearchBarView> searchBar() const { return searchBar_.lock(); }
    const std::shared_ptr<ui::View>& headerView();
    std::shared_ptr<ui::Button> searchButton() const { return searchButton_.lock(); }
    const std::shared_ptr<kits::LocationManager>& locationManager();
    std::shared_ptr<ui::PanGestureRecognizer> listPan() const { return listPan_; }

    // ui::TableViewDataSource / ui::TableViewDelegate
    int64_t numberOfRows(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& tableView, int64_t section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& tableView, int64_t section) override;
    void didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // kits delegates
    std::shared_ptr<kits::AnnotationView> mapViewViewForAnnotation(
        kits::MapView& mapView, const std::shared_ptr<kits::PointAnnotation>& annotation) override;
    void mapViewRegionDidChangeAnimated(kits::MapView& mapView, bool animated, int reason) override;
    void locationManagerDidChangeAuthorizationStatus(kits::LocationManager& manager,
                                                     kits::LocationAuthorizationStatus status) override;
    void onGetReverseGeoCodeResult(kits::ReverseGeocoder& search, const kits::ReverseGeoCodeResult& result,
                                   int error) override;
    void onGetPoiResult(kits::PlaceSearch& search, const kits::PlaceSearchResult& result, int error) override;

private:
    void setupViews();
    void createNavBtn();
    void addRoundLayerForView(const std::shared_ptr<ui::View>& view);
    void layoutHigh();
    void layoutLow();
    void placeRelocationButton();
    void setListScrollEnabled(bool enabled);
    void presentPermissionAlert();
    std::shared_ptr<ui::View> whiteFooter() const;

    std::weak_ptr<kits::MapView> mapView_;
    std::shared_ptr<kits::ReverseGeocoder> search_;
    std::shared_ptr<kits::PlaceSearch> poiSearch_;
    std::shared_ptr<kits::LocationManager> locationManager_;
    std::optional<kits::Location> userLocation_;
    std::optional<kits::CitySearchOption> tipRequest_;
    std::optional<kits::ReverseGeoCodeOption> regeocodeRequest_;
    std::vector<kits::GeoPlace> roundPois_, tips_;
    std::optional<ui::IndexPath> selectedIndexPath_, searchSelectedIndexPath_;
    unsigned topOrBottom_ = 0;
    float topOriginY_ = 0, bottomOriginY_ = 0;
    double mapViewHeight_ = 0, hideMenuY_ = 0;
    bool searchViewDisplayed_ = false;
    bool alsoPanGesture_ = false;

    std::weak_ptr<KLMapGestureTableView> addressTable_;
    std::weak_ptr<ui::View> hideMenuView_;
    std::weak_ptr<ui::Button> relocationBtn_, doneButton_, cancelButton_, searchButton_;
    std::weak_ptr<ui::View> searchBgView_;
    std::weak_ptr<KLSearchBarView> searchBar_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::PanGestureRecognizer> listPan_;
};
