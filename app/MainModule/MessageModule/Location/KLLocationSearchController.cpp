/*
 * Runs the location picker. It locates the user, reverse-geocodes the map centre into nearby
 * places listed in a table over the map, and searches places by keyword in search mode. On
 * confirm, it hands the chosen place's name, address and coordinates to chooseMapPointBlock and
 * pops the page. The list sits low (bottomOriginY_) or high (topOriginY_), moved by animation or
 * by the pan on the table, and the map, the handle and the relocate button follow it. topOrBottom_
 * records the target (0 low, 1 high), and searchViewDisplayed_ picks which list and which
 * selection the table shows.
 */
#include "KLLocationSearchController.h"

#include <cmath>

#include "AlertController+CommonStyle.h"
#include "KLLocalizedString.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "graphics/Font.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Hud.h"
#include "ui/KeyboardManager.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ShapeView.h"
#include "ui/View+KLProgressHUD.h"

namespace {

constexpr double kZoomLevel = 16.5;
constexpr const char* kDefaultCity = "北京市";
constexpr const char* kSettingsURL = "app-settings:";
// The app's name stands where the message names who may use location services.
constexpr const char* kPermissionMessageKey =
    "无法获取你的位置信息。请到手机系统的[设置]->[隐私]->[定位服务]中打开定位服务，并允许%@使用定位服务。";

gfx::Size screenSize() { return ui::Screen::main().bounds().size; }

}  // namespace

void KLLocationSearchController::registerPage() {
    KLPageRegistry::registerPlain<KLLocationSearchController>("KLLocationSearchController");
}

// Detaches the page from whichever of the map, the location manager and the place search exist.
KLLocationSearchController::~KLLocationSearchController() {
    if (auto map = mapView_.lock()) map->setDelegate(nullptr);
    if (locationManager_) locationManager_->setDelegate(nullptr);
    if (poiSearch_) poiSearch_->setDelegate(nullptr);
}

// Made on first use, so viewWillDisappear and requestLocation can always call it; requests time
// out after 5 seconds.
const std::shared_ptr<kits::LocationManager>& KLLocationSearchController::locationManager() {
    if (!locationManager_) {
        locationManager_ = kits::LocationManager::create();
        locationManager_->setDesiredAccuracy(kits::kLocationAccuracyBest);
        locationManager_->setCoordinateType(0);
        locationManager_->setLocationTimeout(5);
        locationManager_->setReGeocodeTimeout(5);
        locationManager_->setDelegate(sharedAs<KLLocationSearchController>());
    }
    return locationManager_;
}

void KLLocationSearchController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // 1.
    setInteractivePopDisabled(true);
    setPrefersNavigationBarHidden(true);
    view()->setBackgroundColor(gfx::Color::white());
    setTitle("位置");
    // 2. Single precision, as the layout was tuned.
    const float W = static_cast<float>(screenSize().width);
    const float S = KLStatusBarHeight();
    // With W 375 and S 20: topOriginY_ = 20 + 134 + 40 = 194, bottomOriginY_ = 20 + 44 + 396 =
    // 460, the map is 470 high and hideMenuY_ = 154 + 1.2 × 266 = 473.2.
    topOriginY_ = S + std::ceil(W * 128.0f / 360.0f) + 40.0f;
    bottomOriginY_ = S + 44.0f + std::ceil(W * 380.0f / 360.0f);
    mapViewHeight_ = bottomOriginY_ + 10.0f;
    // hideMenuY_ is where the handle sits while the list is low. It is the handle's high place, 40
    // above the high list top, moved 1.2 times the list's travel, the same factor handlePan uses.
    hideMenuY_ = (topOriginY_ - 40.0f) + 1.2f * (bottomOriginY_ - topOriginY_);
    // 3.
    requestLocation();
    setupViews();
    createNavBtn();
    // The first "定位中.." went up before the map and the list: keep it above them.
    if (auto hud = ui::Hud::current(*view())) view()->bringSubviewToFront(hud.get());
    // 4.
    search_ = kits::ReverseGeocoder::create();
    search_->setDelegate(sharedAs<KLLocationSearchController>());
    topOrBottom_ = 0;
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    // The pan on the table moves the whole list. It holds the page weakly, and the table is its
    // delegate.
    listPan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& r) {
        if (auto self = weak.lock()) self->handlePan(static_cast<ui::PanGestureRecognizer&>(r));
    });
    if (auto table = addressTable()) {
        listPan_->setDelegate(table);
        table->addGestureRecognizer(listPan_);
    }
}

void KLLocationSearchController::setupViews() {
    const gfx::Size size = screenSize();
    const double W = size.width, H = size.height;
    auto self = sharedAs<KLLocationSearchController>();
    std::weak_ptr<KLLocationSearchController> weak = self;

    // The map spans the screen's width and mapViewHeight_, which is 10 more than the low list top,
    // so the map reaches under the list's rounded header.
    auto map = std::make_shared<kits::MapView>(gfx::Rect{0, 0, W, mapViewHeight_});
    map->setUserTrackingMode(1);
    map->setShowsUserLocation(true);
    map->setDelegate(self);
    map->setRotateEnabled(false);
    map->setOverlookEnabled(false);
    view()->addSubview(map);
    mapView_ = map;

    // The handle bar: tapping it lowers the list through tapHideView.
    auto hide = std::make_shared<ui::View>(gfx::Rect{0, hideMenuY_, W, 50});
    hide->setBackgroundColor(gfx::Color::white());
    addRoundLayerForView(hide);
    auto handle = std::make_shared<ui::ImageView>(gfx::Image::named("icon_location_search_menu_hide"));
    handle->setFrame({W / 2 - 24, 16, 48, 24});
    hide->addSubview(handle);
    hide->setUserInteractionEnabled(true);
    hide->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->tapHideView();
    }));
    view()->addSubview(hide);
    hideMenuView_ = hide;

    // As high as the screen below topOriginY_, so in the high position it ends at the screen's
    // bottom. It is clear, so the map shows wherever no row or footer covers it.
    auto table = KLMapGestureTableView::make({0, bottomOriginY_, W, H - topOriginY_}, ui::TableViewStyle::Plain);
    table->setBackgroundColor(gfx::Color::clear());
    table->setShowsVerticalScrollIndicator(false);
    table->setShowsHorizontalScrollIndicator(false);
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setSeparatorColor(UIColor::tableViewSeparatorColor());
    table->setSeparatorInset({0, 16, 0, 0});
    table->setEstimatedRowHeight(50);
    table->setRowHeight(ui::kTableViewAutomaticDimension);
    table->setDataSource(self);
    table->setDelegate(self);
    view()->addSubview(table);
    addressTable_ = table;

    // Locates again and recentres the map on the result.
    auto relocate = ui::Button::create(ui::ButtonType::System);
    relocate->setImage(gfx::Image::named("icon_chat_map_locate_normal"));
    relocate->addTarget(
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->clickRelocateBtn();
        },
        ui::TouchUpInside);
    view()->addSubview(relocate);
    relocationBtn_ = relocate;
    placeRelocationButton();
}

void KLLocationSearchController::createNavBtn() {
    const double W = screenSize().width;
    const double S = KLStatusBarHeight();
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();

    // The dark-to-clear strip behind the buttons lets touches through to the map.
    auto strip = std::make_shared<ui::GradientView>(gfx::Rect{0, 0, W, S + 30});
    strip->setUserInteractionEnabled(false);
    strip->setColors({gfx::Color{0, 0, 0, 0.8}, gfx::Color{0, 0, 0, 0}});
    strip->setStartPoint({0, 0});
    strip->setEndPoint({0, 1});
    view()->addSubview(strip);

    // The two buttons over the strip differ only in look and in what they call.
    auto navButton = [&](ui::ButtonType type, gfx::Rect frame, const char* title, gfx::Color normal,
                         gfx::Color highlighted, double fontSize, void (KLLocationSearchController::*action)()) {
        auto button = ui::Button::create(type, frame);
        button->setTitle(title);
        button->setTitleColor(gfx::Color::white());
        button->setBackgroundImage(UIImage::kl_imageWithColor(normal), ui::ControlStateNormal);
        button->setBackgroundImage(UIImage::kl_imageWithColor(highlighted), ui::ControlStateHighlighted);
        button->titleLabel()->setFont(gfx::Font::systemFont(fontSize));
        button->setCornerRadius(5);
        button->setBorderColor(gfx::Color::clear());
        button->setClipsToBounds(true);
        button->addTarget(
            [weak, action](ui::Control&) {
                if (auto s = weak.lock()) ((*s).*action)();
            },
            ui::TouchUpInside);
        view()->addSubview(button);
        return button;
    };
    cancelButton_ = navButton(ui::ButtonType::System, {10, S + 7, 60, 30}, "取消", gfx::Color::clear(),
                              gfx::Color::clear(), 17, &KLLocationSearchController::navLeftClick);
    // The white title has no background of its own and the strip fades out behind it: a
    // dark shadow keeps it readable on a light map.
    if (auto cancel = cancelButton_.lock()) {
        cancel->titleLabel()->setShadowColor(gfx::Color{0, 0, 0, 0.6});
        cancel->titleLabel()->setShadowOffset({0, 1});
    }
    doneButton_ = navButton(ui::ButtonType::Custom, {W - 16 - 60, S + 7, 60, 30}, "确定",
                            UIColor::buttonNormalBackgroundColor(), UIColor::buttonHighlightedBackgroundColor(), 16,
                            &KLLocationSearchController::navRightClick);
}

// Masks the view to a shape with its top two corners rounded by 10. The shape is cut from the
// bounds at the time of the call, so the view must already have its final size.
void KLLocationSearchController::addRoundLayerForView(const std::shared_ptr<ui::View>& v) {
    auto mask = std::make_shared<ui::ShapeView>(v->bounds());
    gfx::Path p;
    p.addRoundedRect(v->bounds(), 10, gfx::CornerTopLeft | gfx::CornerTopRight);
    mask->setPath(p);
    mask->setFillColor(gfx::Color::black());
    v->setMaskView(mask);
}

// Built once and returned for every section header. Outside search mode the search button fills
// it. searchBgView_, holding the search bar and its cancel button, covers it and is visible only
// in search mode.
const std::shared_ptr<ui::View>& KLLocationSearchController::headerView() {
    if (headerView_) return headerView_;
    const double W = screenSize().width;
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    headerView_ = std::make_shared<ui::View>(gfx::Rect{0, 0, W, 55});
    headerView_->setBackgroundColor(gfx::Color::white());
    addRoundLayerForView(headerView_);

    auto button = ui::Button::create(ui::ButtonType::Custom, {16, 16, W - 32, 36});
    button->setBackgroundColor(gfx::colorWithHexString("#EDEDED"));
    button->setTitle("搜索地点");
    button->setTitleEdgeInsets({0, 5, 0, 5});
    // The theme's readable grey: the placeholder grey on the grey field is 1.03:1.
    button->setTitleColor(UIColor::textDarkGrayColor(), ui::ControlStateNormal);
    button->setTitleColor(UIColor::textDarkGrayColor(), ui::ControlStateHighlighted);
    button->titleLabel()->setFont(gfx::Font::systemFont(16));
    button->setImage(gfx::Image::named("icon_common_search"), ui::ControlStateNormal);
    button->setImage(gfx::Image::named("icon_common_search"), ui::ControlStateHighlighted);
    button->setCornerRadius(4);
    button->setBorderWidth(0.5);
    button->setBorderColor(gfx::Color::clear());
    button->addTarget(
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->clickSearchBtn();
        },
        ui::TouchUpInside);
    headerView_->addSubview(button);
    searchButton_ = button;

    auto bg = std::make_shared<ui::View>(gfx::Rect{0, 0, W, 55});
    bg->setBackgroundColor(gfx::Color::white());
    bg->setHidden(!searchViewDisplayed_);
    headerView_->addSubview(bg);
    searchBgView_ = bg;

    auto bar = KLSearchBarView::make({0, 16, W - 52, 36});
    bar->setBarBackgroundColor(gfx::colorWithHexString("#EDEDED"));
    bar->setBarCornerRadius(4);
    // Focusing the bar disables done and enters search mode. clickSearchBtn then finds the
    // background already shown and doesn't focus the bar again.
    bar->textDidBeginEditingBlock = [weak](const std::string&) {
        auto s = weak.lock();
        if (!s) return;
        if (auto d = s->doneButton()) d->setEnabled(false);
        s->clickSearchBtn();
    };
    bar->textDidEndEditingBlock = [](const std::string&) {};
    // Any edit drops the search selection. Non-empty text queries the place search and disables
    // done until a row is picked; empty text clears the results.
    bar->textDidChangedBlock = [weak](const std::string& text) {
        auto s = weak.lock();
        if (!s) return;
        s->searchSelectedIndexPath_.reset();
        if (!text.empty()) {
            if (auto d = s->doneButton()) d->setEnabled(false);
            s->searchTipsWithKey(text);
        } else {
            s->tips_.clear();
            s->reloadMyTable();
        }
    };
    bg->addSubview(bar);
    searchBar_ = bar;

    auto cancel = ui::Button::create(ui::ButtonType::System, {W - 62, 16, 62, 36});
    cancel->setTitle("取消");
    cancel->titleLabel()->setFont(gfx::Font::systemFont(17));
    cancel->setTitleColor(gfx::colorWithHexString("#5B6A91"));
    cancel->addTarget(
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->clickCancelSearchBtn();
        },
        ui::TouchUpInside);
    bg->addSubview(cancel);
    return headerView_;
}

void KLLocationSearchController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The shared keyboard manager is off while this page shows and back on when it goes.
    ui::KeyboardManager::shared().setEnabled(false);
    auto self = sharedAs<KLLocationSearchController>();
    if (auto map = mapView()) {
        map->viewWillAppear();
        // The map and the location manager get the page back as delegate each time it appears,
        // undoing viewWillDisappear.
        map->setDelegate(self);
    }
    locationManager()->setDelegate(self);
    locationManager()->startUpdatingLocation();
    if (poiSearch_) poiSearch_->setDelegate(self);
}

void KLLocationSearchController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::KeyboardManager::shared().setEnabled(true);
    if (auto map = mapView()) {
        map->viewWillDisappear();
        map->setDelegate(nullptr);
    }
    locationManager()->setDelegate(nullptr);
    locationManager()->stopUpdatingLocation();
    if (poiSearch_) poiSearch_->setDelegate(nullptr);
}

// --- Locating

void KLLocationSearchController::requestLocation() {
    // Shows the activity and asks the manager for one location; the callback hides the activity on
    // both paths.
    ui::kl_showActivityMessage(view(), "定位中..");
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    locationManager()->requestLocation(
        true, true, [weak](std::optional<kits::Location> location, int, std::optional<kits::LocationError> error) {
            auto self = weak.lock();
            if (!self) return;
            auto map = self->mapView();
            // Without a location, the page falls back to the map's current centre for the nearby
            // places and the pin.
            if (!location || error) {
                if (map) {
                    map->setZoomLevel(kZoomLevel);
                    self->searchPoiByCenterCoordinate(map->centerCoordinate());
                    self->updateCenterCoordinate(map->centerCoordinate());
                }
                // The activity would otherwise spin over the page for good.
                ui::kl_hideHUD(self->view());
                // A failed locate with permission denied offers the settings alert, and a failed
                // locate otherwise shows nothing more. Any other error shows a short toast.
                const int code = error ? error->code : kits::kLocationErrorUnknown;
                if (code == kits::kLocationErrorLocateFailed) {
                    if (kits::LocationManager::authorizationStatus() == kits::LocationAuthorizationStatus::Denied)
                        self->presentPermissionAlert();
                } else {
                    ui::kl_showErrorDuration(self->view(), "获取位置失败", 1.0);
                }
                return;
            }
            // Stored for the city that keyword searches use.
            self->userLocation_ = location;
            if (map) {
                map->setShowsUserLocation(true);
                map->updateLocationData(kits::UserLocation{location, std::nullopt});
                map->setZoomLevel(kZoomLevel);
            }
            self->searchPoiByCenterCoordinate(location->coordinate);
            self->updateCenterCoordinate(location->coordinate);
            ui::kl_hideHUD(self->view());
        });
}

void KLLocationSearchController::presentPermissionAlert() {
    // The first "%@" becomes the app's display name, or is removed when the bundle has none.
    std::string message = KLLocalizedString(kPermissionMessageKey);
    const std::string app = fnd::Bundle::main().infoValue("CFBundleDisplayName").value_or("");
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, app);
    auto alert = AlertController::factoryCommonAlertCtl(message);
    auto cancel = ui::AlertAction::create("取消", ui::AlertActionStyle::Default);
    // Opens the app's settings page when the system can open that URL.
    auto settings = ui::AlertAction::create("去设置", ui::AlertActionStyle::Default, [](ui::AlertAction&) {
        auto& app = ui::Application::shared();
        if (app.canOpenURL(kSettingsURL)) app.openURL(kSettingsURL, fnd::Json::object());
    });
    for (const auto& action : {cancel, settings}) {
        action->setTitleColor(gfx::colorWithHexString("5B6A91"));
        action->setTitleFont(gfx::Font::boldSystemFont(16));
        alert->addAction(action);
    }
    present(alert, true);
}

void KLLocationSearchController::locationManagerDidChangeAuthorizationStatus(kits::LocationManager&,
                                                                            kits::LocationAuthorizationStatus status) {
    // Any change other than to denied, including a grant after the alert, starts a new locate.
    if (status != kits::LocationAuthorizationStatus::Denied) requestLocation();
}

void KLLocationSearchController::clickRelocateBtn() { requestLocation(); }

// --- Nearby places and the pin

void KLLocationSearchController::searchPoiByCenterCoordinate(kits::Coordinate c) {
    // One request is kept and reused, with only its coordinate changed; results come to
    // onGetReverseGeoCodeResult.
    if (!regeocodeRequest_) regeocodeRequest_.emplace();
    regeocodeRequest_->location = c;
    if (search_) search_->reverseGeoCode(*regeocodeRequest_);
}

void KLLocationSearchController::onGetReverseGeoCodeResult(kits::ReverseGeocoder&, const kits::ReverseGeoCodeResult& result,
                                                           int error) {
    // A failed search leaves the list as it was. New places always select the first row, dropping
    // an earlier pick; no places shows the no-data footer and disables done.
    if (error != kits::kSearchErrorNoError) return;
    if (!result.poiList.empty()) {
        selectedIndexPath_ = ui::IndexPath{0, 0};
        roundPois_ = result.poiList;
        reloadMyTable();
    } else {
        roundPois_.clear();
        displayNoDataView();
    }
}

void KLLocationSearchController::mapViewRegionDidChangeAnimated(kits::MapView& mapView, bool, int reason) {
    // Only moves made by the user's gesture search again, so the centring done in
    // updateCenterCoordinate doesn't start another search.
    if (reason != kits::kMapChangeReasonGesture) return;
    searchPoiByCenterCoordinate(mapView.centerCoordinate());
    updateCenterCoordinate(mapView.centerCoordinate());
}

void KLLocationSearchController::updateCenterCoordinate(kits::Coordinate c) {
    auto map = mapView();
    if (!map) return;
    // Recentres the map on c and replaces its annotations with one pin there.
    map->setCenterCoordinate(c, true);
    map->removeAnnotations(map->annotations());
    auto pin = std::make_shared<kits::PointAnnotation>(c);
    map->addAnnotation(pin);
}

std::shared_ptr<kits::AnnotationView> KLLocationSearchController::mapViewViewForAnnotation(
    kits::MapView& mapView, const std::shared_ptr<kits::PointAnnotation>& annotation) {
    if (!annotation) return nullptr;
    static const std::string kReuse = "nameMark";
    // Annotation views are reused under one identifier, with the new annotation swapped in.
    if (auto reused = mapView.dequeueReusableAnnotationView(kReuse)) {
        reused->setAnnotation(annotation);
        return reused;
    }
    auto pin = std::make_shared<kits::PinAnnotationView>(annotation, kReuse);
    pin->setPinImage(gfx::Image::named("icon_location_search_location"));
    // Raising the view by half its height puts the pin's foot on the coordinate. Disabled, it
    // can't be selected.
    pin->setCenterOffset({0, -pin->bounds().height() / 2});
    pin->setEnabled(false);
    return pin;
}

// --- Keyword search

void KLLocationSearchController::searchTipsWithKey(const std::string& key) {
    if (key.empty()) return;
    // The request is made once, with a scope of 2 and 20 results a page; each call changes only
    // the keyword and the city.
    if (!tipRequest_) {
        tipRequest_.emplace();
        tipRequest_->scope = 2;
        tipRequest_->pageCapacity = 20;
    }
    tipRequest_->keyword = key;
    std::string city;
    // The city is the one reverse-geocoded with the user's location; with no location or no city,
    // it is the default.
    if (userLocation_ && userLocation_->rgcData) city = userLocation_->rgcData->city;
    tipRequest_->city = userLocation_ ? city : kDefaultCity;
    if (tipRequest_->city.empty()) tipRequest_->city = kDefaultCity;
    // The place search is made on the first keyword and answers in onGetPoiResult.
    if (!poiSearch_) {
        poiSearch_ = kits::PlaceSearch::create();
        poiSearch_->setDelegate(sharedAs<KLLocationSearchController>());
    }
    poiSearch_->poiSearchInCity(*tipRequest_);
}

void KLLocationSearchController::onGetPoiResult(kits::PlaceSearch&, const kits::PlaceSearchResult& result, int) {
    // A result that comes after the text was cleared (or search mode left) would fill the
    // list for a search no longer asked for.
    auto bar = searchBar();
    if (!searchViewDisplayed_ || !bar || bar->text().empty()) return;
    // The error code is not read: an empty list, failed or not, shows the no-data footer.
    if (!result.poiInfoList.empty()) {
        tips_ = result.poiInfoList;
        reloadMyTable();
    } else {
        tips_.clear();
        displayNoDataView();
    }
}

// --- The list

int64_t KLLocationSearchController::numberOfRows(ui::TableView&, int64_t) {
    // The table shows the keyword results in search mode and the nearby places otherwise.
    return static_cast<int64_t>(searchViewDisplayed_ ? tips_.size() : roundPois_.size());
}

std::shared_ptr<ui::TableViewCell> KLLocationSearchController::cellForRow(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KLLocationSearchCell>(tableView.dequeueReusableCell("KLLocationSearchCell"));
    if (!cell) cell = std::make_shared<KLLocationSearchCell>(ui::TableViewCellStyle::Subtitle, "KLLocationSearchCell");
    const auto row = static_cast<size_t>(indexPath.row);
    if (searchViewDisplayed_) {
        if (row < tips_.size()) {
            auto bar = searchBar();
            // The key is the bar's current text, so the highlight follows what is typed; the tick
            // shows on the mode's selected row.
            cell->configListSearchKeyIsSelected(tips_[row], bar ? bar->text() : "",
                                                searchSelectedIndexPath_ && *searchSelectedIndexPath_ == indexPath);
        }
    } else if (row < roundPois_.size()) {
        cell->configListIsSelected(roundPois_[row], selectedIndexPath_ && *selectedIndexPath_ == indexPath);
    }
    return cell;
}

// Matches the 55-point header view.
std::optional<double> KLLocationSearchController::heightForHeader(ui::TableView&, int64_t) { return 55; }

std::shared_ptr<ui::View> KLLocationSearchController::viewForHeader(ui::TableView&, int64_t) { return headerView(); }

void KLLocationSearchController::didSelectRow(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // In search mode, a pick moves the pin and enables done; outside it, a pick marks the row and
    // moves the pin. Out-of-range rows are ignored.
    tableView.deselectRow(indexPath, true);
    const auto row = static_cast<size_t>(indexPath.row);
    if (searchViewDisplayed_) {
        if (row >= tips_.size()) return;
        searchSelectedIndexPath_ = indexPath;
        updateCenterCoordinate(tips_[row].pt);
        reloadMyTable();
        if (auto d = doneButton()) d->setEnabled(true);
    } else {
        if (row >= roundPois_.size()) return;
        selectedIndexPath_ = indexPath;
        updateCenterCoordinate(roundPois_[row].pt);
        reloadMyTable();
    }
}

// White and 200 high, so an empty list covers the map under the clear table.
std::shared_ptr<ui::View> KLLocationSearchController::whiteFooter() const {
    auto footer = std::make_shared<ui::View>(gfx::Rect{0, 0, screenSize().width, 200});
    footer->setBackgroundColor(gfx::Color::white());
    return footer;
}

void KLLocationSearchController::reloadMyTable() {
    auto table = addressTable();
    if (!table) return;
    const bool empty = searchViewDisplayed_ ? tips_.empty() : roundPois_.empty();
    table->setTableFooterView(empty ? whiteFooter() : std::make_shared<ui::View>());
    table->reloadData();
}

void KLLocationSearchController::displayNoDataView() {
    // Done stays disabled while there is nothing to send.
    if (auto d = doneButton()) d->setEnabled(false);
    auto table = addressTable();
    if (!table) return;
    const double W = screenSize().width;
    auto footer = whiteFooter();
    auto label = std::make_shared<ui::Label>();
    label->setFrame({W / 2 - 100, 40, 200, 24});
    label->setFont(gfx::Font::boldSystemFont(18));
    // The theme's readable grey: the light grey is 1.5:1 on the white footer.
    label->setTextColor(UIColor::textDarkGrayColor());
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setText("无结果");
    footer->addSubview(label);
    table->setTableFooterView(footer);
    table->reloadData();
}

// --- Sending and leaving

void KLLocationSearchController::navLeftClick() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void KLLocationSearchController::navRightClick() {
    // Sends the mode's selected row, or row 0 when none is selected. In search mode an empty list
    // sends nothing; outside it, an empty list shows a toast.
    const kits::GeoPlace* place = nullptr;
    if (searchViewDisplayed_) {
        const auto row = static_cast<size_t>(searchSelectedIndexPath_ ? searchSelectedIndexPath_->row : 0);
        if (row >= tips_.size()) return;
        place = &tips_[row];
    } else {
        const auto row = static_cast<size_t>(selectedIndexPath_ ? selectedIndexPath_->row : 0);
        if (row >= roundPois_.size()) {
            ui::kl_showErrorDuration(view(), "抱歉，无法检测到您的位置", 0.8);
            return;
        }
        place = &roundPois_[row];
    }
    // The place is copied, so the block's arguments don't depend on the lists during the call.
    const kits::GeoPlace chosen = *place;
    if (chooseMapPointBlock) chooseMapPointBlock(chosen.name, chosen.address, chosen.pt.latitude, chosen.pt.longitude);
    if (auto nav = navigationController()) nav->popViewController(true);
}

// --- Search mode and the two positions

void KLLocationSearchController::placeRelocationButton() {
    auto hide = hideMenuView();
    auto relocate = relocationBtn();
    if (!hide || !relocate) return;
    // The 49-point button sits 14 from the right edge with its top 65 above the handle's, so it
    // rides with the handle in every layout.
    relocate->setFrame({screenSize().width - 63, hide->frame().y() - 65, 49, 49});
}

void KLLocationSearchController::setListScrollEnabled(bool enabled) {
    if (auto table = addressTable()) table->setScrollEnabled(enabled);
}

// The high position: the list top at topOriginY_, the map raised by half the travel (133 with the
// numbers from viewDidLoad) and the handle 40 above the list.
void KLLocationSearchController::layoutHigh() {
    const double W = screenSize().width;
    if (auto table = addressTable()) {
        auto f = table->frame();
        table->setFrame({f.x(), topOriginY_, f.width(), f.height()});
    }
    if (auto map = mapView()) {
        auto f = map->frame();
        map->setFrame({f.x(), -(bottomOriginY_ - topOriginY_) / 2.0, f.width(), f.height()});
    }
    if (auto hide = hideMenuView()) hide->setFrame({0, topOriginY_ - 40.0, W, 50});
    placeRelocationButton();
}

// Restores the low position as setupViews laid it out.
void KLLocationSearchController::layoutLow() {
    const double W = screenSize().width;
    if (auto table = addressTable()) {
        auto f = table->frame();
        table->setFrame({f.x(), bottomOriginY_, f.width(), f.height()});
    }
    if (auto map = mapView()) {
        auto f = map->frame();
        map->setFrame({f.x(), 0, f.width(), f.height()});
    }
    if (auto hide = hideMenuView()) hide->setFrame({0, hideMenuY_, W, 50});
    placeRelocationButton();
}

void KLLocationSearchController::clickSearchBtn() {
    // Enters search mode. The background is shown and the bar focused only while the background is
    // hidden, which also stops the begin-editing callback from focusing the bar again.
    searchViewDisplayed_ = true;
    auto bg = searchBgView();
    if (bg && bg->isHidden()) {
        bg->setHidden(false);
        if (auto bar = searchBar()) bar->inputViewBecomeFirstResponder();
    }
    topOrBottom_ = 1;
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    ui::animate(0.3, [weak] {
        if (auto s = weak.lock()) s->layoutHigh();
    }, [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Once the list is high, it scrolls again and reloads to show the keyword results.
        s->setListScrollEnabled(true);
        s->reloadMyTable();
    });
}

void KLLocationSearchController::clickCancelSearchBtn() { hideSearchViewWithUpdateFrame(true); }

void KLLocationSearchController::hideSearchViewWithUpdateFrame(bool updateFrame) {
    // Leaves search mode: done is enabled again, and the pin goes back to the selected nearby
    // place, if any.
    searchViewDisplayed_ = false;
    if (auto d = doneButton()) d->setEnabled(true);
    auto bar = searchBar();
    if (bar) bar->inputViewResignFirstResponder();
    if (auto bg = searchBgView()) bg->setHidden(true);
    if (selectedIndexPath_ && selectedIndexPath_->row >= 0 && static_cast<size_t>(selectedIndexPath_->row) < roundPois_.size())
        updateCenterCoordinate(roundPois_[static_cast<size_t>(selectedIndexPath_->row)].pt);
    // With updateFrame, the list drops first and the text and results are cleared afterwards.
    // Without it, they are cleared at once, after the caller has already moved the list.
    if (updateFrame) {
        topOrBottom_ = 0;
        std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
        ui::animate(0.3, [weak] {
            if (auto s = weak.lock()) s->layoutLow();
        }, [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            if (auto b = s->searchBar()) b->setText("");
            s->tips_.clear();
            s->setListScrollEnabled(true);
            s->reloadMyTable();
            if (s->roundPois_.empty()) s->displayNoDataView();
        });
    } else {
        if (bar) bar->setText("");
        tips_.clear();
        if (roundPois_.empty()) displayNoDataView();
    }
}

void KLLocationSearchController::tapHideView() {
    // Lowers the list. Search mode is left only when the bar is empty, so typed results are kept
    // for the next raise.
    if (auto bar = searchBar()) bar->inputViewResignFirstResponder();
    topOrBottom_ = 0;
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    ui::animate(0.3, [weak] {
        if (auto s = weak.lock()) s->layoutLow();
    }, [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        auto bar = s->searchBar();
        if (!bar || bar->text().empty()) s->hideSearchViewWithUpdateFrame(false);
        s->setListScrollEnabled(true);
        s->reloadMyTable();
    });
}

void KLLocationSearchController::handlePan(ui::PanGestureRecognizer& pan) {
    // Marks that the list has been panned, which scrollViewDidScroll needs before it lets the
    // content scroll.
    alsoPanGesture_ = true;
    if (pan.state() == ui::GestureState::Began)
        if (auto bar = searchBar()) bar->inputViewResignFirstResponder();
    auto table = addressTable();
    if (!table) return;
    const double t = pan.translationInView(view().get()).y;
    // The list moves only while its content is at the top. A scrolled list returns here, before
    // the translation reset and the end snap.
    if (table->contentOffset().y != 0) return;
    const double W = screenSize().width;
    const double top = table->frame().y();
    // Past either end, the list is clamped to that end. Between them, the list follows t, the map
    // moves half of it and the handle 1.2 times it, and the table stops scrolling.
    if (top + t <= topOriginY_) {
        layoutHigh();
        setListScrollEnabled(true);
    } else if (top + t >= bottomOriginY_) {
        layoutLow();
        setListScrollEnabled(true);
    } else {
        auto tf = table->frame();
        table->setFrame({tf.x(), tf.y() + t, tf.width(), tf.height()});
        if (auto map = mapView()) {
            auto mf = map->frame();
            map->setFrame({mf.x(), mf.y() + t / 2, mf.width(), mf.height()});
        }
        if (auto hide = hideMenuView()) {
            auto hf = hide->frame();
            hide->setFrame({hf.x(), hf.y() + 1.2 * t, hf.width(), hf.height()});
        }
        placeRelocationButton();
        setListScrollEnabled(false);
    }
    // Resetting the translation makes the next call's t the movement since this one.
    pan.setTranslation({0, 0}, view().get());
    if (pan.state() != ui::GestureState::Ended && pan.state() != ui::GestureState::Cancelled) return;
    // On release, the list snaps by topOrBottom_, with a margin of 31.25 points on a 375-wide
    // screen. A high list dragged more than that below topOriginY_ goes low, and a low one dragged
    // more than that above bottomOriginY_ goes high; otherwise it returns.
    const double snap = W * 30 / 360;
    std::weak_ptr<KLLocationSearchController> weak = sharedAs<KLLocationSearchController>();
    auto toHigh = [weak] {
        ui::animate(0.3, [weak] {
            if (auto s = weak.lock()) s->layoutHigh();
        }, [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            s->setListScrollEnabled(true);
            s->reloadMyTable();
        });
    };
    auto toLow = [weak] {
        ui::animate(0.3, [weak] {
            if (auto s = weak.lock()) s->layoutLow();
        }, [weak](bool) {
            // Reaching low ends through tapHideView, which also leaves an empty search.
            if (auto s = weak.lock()) s->tapHideView();
        });
    };
    const double now = table->frame().y();
    if (topOrBottom_ == 1) {
        if (now > topOriginY_ + snap) {
            topOrBottom_ = 0;
            toLow();
        } else {
            toHigh();
        }
    } else {
        if (now < bottomOriginY_ - snap) {
            topOrBottom_ = 1;
            toHigh();
        } else {
            toLow();
        }
    }
}

void KLLocationSearchController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto table = addressTable();
    if (!table || &scrollView != table.get()) return;
    const double y = table->contentOffset().y;
    const double top = table->frame().y();
    // The offset is pinned to zero unless the list is high, a pan has been handled and the content
    // scrolls down. So there is no pulling past the top, and no scrolling while the list is low or
    // between positions.
    bool reset = false;
    if (y < 0) reset = true;
    else if (!alsoPanGesture_) reset = true;
    else if (top > topOriginY_ && top < bottomOriginY_) reset = true;
    else if (top == topOriginY_ && y < 0) reset = true;
    else if (top == bottomOriginY_ && y > 0) reset = true;
    if (reset && (y != 0 || table->contentOffset().x != 0)) table->setContentOffset({0, 0});
}
