// Locations: the BD-09 to GCJ-02 conversion, the picker on the scripted map kit, and the
// map page of a received location with its route links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "KLBD09ToGCJ02.h"
#include "KLLocationSearchController.h"
#include "KLMapNavigateController.h"
#include "KLScreenMetrics.h"
#include "kits/GeoFixture.h"
#include "kits/SystemMaps.h"
#include "platform/ui/UiTest.h"
#include "ui/Alert.h"
#include "ui/Hud.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

namespace {

// ---------------------------------------------------------------- conversion

// The published inverse (GCJ-02 to BD-09), to check a round trip.
void gcjToBd(double lat, double lng, double& bdLat, double& bdLng) {
    constexpr double X_PI = 52.35987755982988;
    // Turns the GCJ point into polar form, nudges its radius and angle, then adds fixed offsets;
    // KLBD09ToGCJ02 is expected to undo this closely enough for the round trip to land within 0.1
    // m.
    const double z = std::sqrt(lng * lng + lat * lat) + 0.00002 * std::sin(lat * X_PI);
    const double t = std::atan2(lat, lng) + 0.000003 * std::cos(lng * X_PI);
    bdLng = z * std::cos(t) + 0.0065;
    bdLat = z * std::sin(t) + 0.006;
}

// The converter takes latitude before longitude, and (0, 0) gets no special case: it still moves
// by about -0.006 on each axis.
TEST(KLBD09ToGCJ02Test, PublishedValuesLatitudeFirst) {
    struct Case { const char* name; double lat, lng, gcjLat, gcjLng; };
    const Case cases[] = {
        {"Beijing", 39.915, 116.404, 39.908656739576, 116.397627291193},
        {"origin, converted like any point", 0, 0, -0.006004173607, -0.006504558314},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // NaN as the start value makes a converter that never writes its outputs fail EXPECT_NEAR,
        // since every comparison with NaN is false.
        double lat = NAN, lng = NAN;
        KLBD09ToGCJ02(c.lat, c.lng, lat, lng);
        EXPECT_NEAR(lat, c.gcjLat, 1e-9);
        EXPECT_NEAR(lng, c.gcjLng, 1e-9);
    }
}

// Each place goes from BD-09 to GCJ-02 with the code under test and back with gcjToBd above.
TEST(KLBD09ToGCJ02Test, ThePublishedInverseComesBackWithinATenthOfAMetre) {
    const std::pair<const char*, kits::Coordinate> places[] = {
        {"Beijing", {39.915, 116.404}}, {"Shanghai", {31.2304, 121.4737}}, {"Bangkok", {13.7563, 100.5018}}};
    for (const auto& [name, bd] : places) {
        SCOPED_TRACE(name);
        double gLat = 0, gLng = 0, bLat = 0, bLng = 0;
        KLBD09ToGCJ02(bd.latitude, bd.longitude, gLat, gLng);
        // This guards the round-trip check: an identity conversion would come back exactly but
        // would not move the point by more than 100 m.
        EXPECT_GT(kits::distanceMeters(bd, {gLat, gLng}), 100);  // it did move
        gcjToBd(gLat, gLng, bLat, bLng);
        EXPECT_LT(kits::distanceMeters(bd, {bLat, bLng}), 0.1);
    }
}

// ---------------------------------------------------------------- pages

// Query parameters of a URL, percent-decoded.
std::map<std::string, std::string> queryOf(const std::string& url) {
    // Each "%XX" becomes one byte, read from its two hex digits. A '%' without two characters
    // after it is copied as is, and '+' stays '+'.
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::map<std::string, std::string> q;
    const size_t start = url.find('?');
    // A URL without '?' has no query, so the map is empty.
    if (start == std::string::npos) return q;
    size_t pos = start + 1;
    // Using `<=` lets a query that ends in '&' or a bare '?' produce a final empty pair. For
    // example, "x?" gives pos = 2 = size, so the pair is "" and the map gets the key "" with the
    // value "".
    while (pos <= url.size()) {
        size_t end = url.find('&', pos);
        if (end == std::string::npos) end = url.size();
        const std::string pair = url.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        // A pair with no '=' maps its key to "". A later duplicate key overwrites an earlier one.
        q[decode(pair.substr(0, eq))] = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        // After the last pair, end equals the URL's size, so pos moves past it and the loop stops.
        pos = end + 1;
    }
    return q;
}

// Each test scripts the location kit through GeoFixture. The fixture resets it on both sides so
// that one test's fixes, authorization and places do not carry into the next.
class LocationPages : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        kits::GeoFixture::resetForTesting();
    }
    void TearDown() override {
        // The pages are released before the base fixture's own teardown runs.
        nav_.reset();
        uitest::UiTest::TearDown();
        kits::GeoFixture::resetForTesting();
    }
    // `fixes` is pasted raw into the JSON array, so it must be zero or more comma-separated fix
    // objects. The five places are fixed: three just beside the Beijing fix, one in Shanghai and
    // one farther west in Beijing. The ASSERT only returns from this helper, so after a parse
    // failure the test goes on with whatever fixture was current.
    static void useFixture(const std::string& fixes, const std::string& authorization = "authorizedWhenInUse") {
        const std::string json = R"({"authorization":")" + authorization + R"(","fixes":[)" + fixes + R"(],"places":[
            {"name":"甲大厦","address":"北京市东城区甲路1号","lat":39.9151,"lng":116.4041,"city":"北京市"},
            {"name":"乙商场","address":"北京市东城区乙路大厦旁","lat":39.9160,"lng":116.4050,"city":"北京市"},
            {"name":"丙公园","address":"北京市东城区丙路","lat":39.9170,"lng":116.4060,"city":"北京市"},
            {"name":"丁大厦","address":"上海市黄浦区丁路","lat":31.2304,"lng":121.4737,"city":"上海市"},
            {"name":"戊大厦","address":"北京市西城区","lat":39.9300,"lng":116.3500,"city":"北京市"}]})";
        auto loaded = kits::GeoFixture::parse(json, "pages.json");
        ASSERT_TRUE(loaded.fixture) << loaded.error;
        kits::GeoFixture::setCurrent(*loaded.fixture);
    }
    // This fix arrives 0.1 s after locating starts, at the same point as the Beijing conversion
    // case, and carries a city for the search to use.
    static constexpr const char* kBeijingFix = R"({"delay":0.1,"lat":39.915,"lng":116.404,"city":"北京市"})";

    // The picker pushed on a navigation controller, located (or failed) and settled.
    std::shared_ptr<KLLocationSearchController> pushPicker(double settle = 0.2) {
        // A plain root controller sits under the picker, so the picker is pushed rather than made
        // root. When done pops it, one controller is left.
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        showWindow(nav_);
        auto picker = std::make_shared<KLLocationSearchController>();
        nav_->pushViewController(picker, false);
        window_->layoutIfNeeded();
        // The default 0.2 s is past the 0.1 s delay of every scripted fix here, so the fix has
        // arrived or failed before the test looks.
        advance(settle);
        window_->layoutIfNeeded();
        return picker;
    }
    std::shared_ptr<KLMapNavigateController> showMap(kits::Coordinate c, const std::string& name,
                                                     const std::string& address = "北京市东城区") {
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        showWindow(nav_);
        auto page = std::make_shared<KLMapNavigateController>();
        page->setBd09Coordinate(c);
        page->setMapTitle(name);
        page->setAddress(address);
        nav_->pushViewController(page, false);
        window_->layoutIfNeeded();
        // Only pending work is drained here, with no clock advance. A test that needs the user's
        // fix advances the clock itself.
        drain();
        return page;
    }
    // An empty vector means nothing is presented or the presented controller is not an alert.
    // Comparing with {} therefore also checks that no alert is up.
    static std::vector<std::string> titles(const std::shared_ptr<ui::ViewController>& presented) {
        std::vector<std::string> out;
        if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(presented))
            for (const auto& a : alert->actions()) out.push_back(a->title());
        return out;
    }
    static std::vector<std::string> names(const std::vector<kits::GeoPlace>& places) {
        std::vector<std::string> out;
        for (const auto& p : places) out.push_back(p.name);
        return out;
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(LocationPages, PickerLayoutOnAPhone375WideWithAStatusBarOf20) {
    // The classic profile is 375 wide with a status bar of 20, and the assert below pins that down
    // before the frame numbers.
    ui::Screen::main().setProfile(ui::DeviceProfile::classic());
    useFixture(kBeijingFix);
    auto picker = pushPicker();
    ASSERT_EQ(KLStatusBarHeight(), 20);
    EXPECT_EQ(picker->topOriginY(), 194.0f);
    EXPECT_EQ(picker->bottomOriginY(), 460.0f);
    EXPECT_EQ(picker->mapViewHeight(), 470.0);
    EXPECT_NEAR(picker->hideMenuY(), 473.2, 1e-4);
    EXPECT_EQ(picker->addressTable()->frame().y(), 460);
    EXPECT_EQ(picker->hideMenuView()->frame().y(), picker->hideMenuY());
    // The relocation button is 49 square, sits 63 in from the right edge (x = 312) and sits 65
    // above the hidden menu's top.
    EXPECT_EQ(picker->relocationBtn()->frame(), (gfx::Rect{375 - 63, picker->hideMenuY() - 65, 49, 49}));
    // Of the fixture's five places, only the three beside the fix are expected as nearby places,
    // in the fixture's order.
    EXPECT_EQ(names(picker->roundPois()), (std::vector<std::string>{"甲大厦", "乙商场", "丙公园"}));
}

TEST_F(LocationPages, ADragOfTheListSnapsOnlyPastAThirtiethOfTheWidth) {
    ui::Screen::main().setProfile(ui::DeviceProfile::classic());
    useFixture(kBeijingFix);
    struct Case { double up; float expectedTop; unsigned position; };
    // The snap distance is 375 × 30 / 360 = 31.25.
    for (const Case c : {Case{31, 460, 0}, Case{32, 194, 1}}) {
        SCOPED_TRACE(c.up);
        auto picker = pushPicker();
        // The drag starts 5 pt below the list's top edge, at the left margin.
        const double y = picker->bottomOriginY() + 5;
        std::vector<ui::drive::PanStep> steps{{{5, y}, 0}};
        // There are eight moves of 1/60 s each, every one up by a further eighth of `up`. For 32
        // that is 4 pt per step, and the last move reaches y - 32.
        for (int i = 1; i <= 8; ++i) steps.push_back({{5, y - c.up * i / 8}, 1.0 / 60});
        ui::drive::pan(steps);
        // The wait lets the snap animation finish before the frame is read.
        advance(0.35);
        EXPECT_EQ(picker->addressTable()->frame().y(), c.expectedTop);
        EXPECT_EQ(picker->topOrBottom(), c.position);
        // The drag moved the list as a whole. Its rows were not scrolled.
        EXPECT_EQ(picker->addressTable()->contentOffset().y, 0);
    }
}

TEST_F(LocationPages, LocatingFailuresStillListTheMapCentre) {
    struct Case { const char* name; const char* fix; const char* authorization; bool alert; const char* hudError; };
    const Case cases[] = {
        {"code 2, denied", R"({"delay":0.1,"lat":1,"lng":1})", "denied", true, nullptr},
        {"code 2, not decided", R"({"delay":0.1,"lat":1,"lng":1})", "notDetermined", false, nullptr},
        {"another code", R"({"delay":0.1,"error":5})", "authorizedWhenInUse", false, "获取位置失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rescripts the kit from scratch, because the loop shares one test fixture.
        kits::GeoFixture::resetForTesting();
        useFixture(c.fix, c.authorization);
        // Waiting 0.15 s is just past the 0.1 s at which each scripted fix or error arrives.
        auto picker = pushPicker(0.15);
        EXPECT_FALSE(picker->userLocation());
        // The map's own centre was reverse geocoded, and the pin put there.
        ASSERT_FALSE(kits::ReverseGeocoder::requests().empty());
        EXPECT_EQ(kits::ReverseGeocoder::requests().back(), picker->mapView()->centerCoordinate());
        EXPECT_EQ(picker->mapView()->zoomLevel(), 16.5);
        EXPECT_EQ(picker->mapView()->annotations().size(), 1u);
        auto hud = ui::Hud::current(*picker->view());
        if (c.hudError) {
            ASSERT_TRUE(hud && hud->isShowing());
            EXPECT_EQ(hud->text(), c.hudError);
        } else {
            EXPECT_FALSE(hud && hud->isShowing()) << "the locating HUD is hidden on every path";
        }
        // Only the denied case presents an alert, with exactly two actions in this order.
        const std::vector<std::string> expected =
            c.alert ? std::vector<std::string>{"取消", "去设置"} : std::vector<std::string>{};
        EXPECT_EQ(titles(picker->presentedViewController()), expected);
        if (c.alert) {
            auto alert = std::dynamic_pointer_cast<ui::AlertController>(picker->presentedViewController());
            auto label = std::dynamic_pointer_cast<ui::Label>(alert->customHeaderView()->subviews().at(0));
            ASSERT_TRUE(label && label->attributedText());
            const std::string message = label->attributedText()->string();
            EXPECT_NE(message.find("并允许Vesparin使用定位服务"), std::string::npos) << message;
            // The settings action's title is drawn in the colour 5B6A91.
            EXPECT_EQ(alert->actions()[1]->titleColor(), gfx::colorWithHexString("5B6A91"));
            // The settings scheme is registered first, so the tap is expected to open exactly
            // "app-settings:".
            ui::Application::shared().setInstalledSchemes({"app-settings"});
            alert->tapActionWithTitle("去设置");
            advance(0.5);
            EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"app-settings:"});
        }
        // The page, its window and pending work are let go, so the next case's pushPicker starts
        // from a fresh window.
        nav_.reset();
        window_.reset();
        drain();
    }
}

// The first locating message goes up before the map and the list are added: it must still
// be seen above them while the fix is awaited.
TEST_F(LocationPages, TheFirstLocatingMessageShowsAboveTheMap) {
    // The 5 s delay keeps the fix pending, so the locating HUD is still up when the test looks at
    // 0.1 s.
    useFixture(R"({"delay":5,"lat":39.9,"lng":116.4})");
    auto picker = pushPicker(0.1);
    auto hud = ui::Hud::current(*picker->view());
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->text(), "定位中..");
    const auto& subviews = picker->view()->subviews();
    const auto hudAt = std::find(subviews.begin(), subviews.end(), hud);
    const auto mapAt = std::find(subviews.begin(), subviews.end(), picker->mapView());
    ASSERT_NE(hudAt, subviews.end());
    ASSERT_NE(mapAt, subviews.end());
    // Iterators into subviews compare by position: a later subview is drawn above an earlier one.
    EXPECT_GT(hudAt, mapAt);
    EXPECT_EQ(subviews.back(), hud) << "nothing added after it covers it";
}

TEST_F(LocationPages, AnAuthorisationChangeOtherThanDeniedLocatesAgain) {
    // The first locating attempt happens while authorization is not yet decided.
    useFixture(kBeijingFix, "notDetermined");
    auto picker = pushPicker();
    EXPECT_EQ(kits::LocationManager::requestCount(), 1);
    // Moving to when-in-use, which is not a denial, must start a second request. Its Beijing fix
    // then centres the map.
    kits::LocationManager::setAuthorizationStatus(kits::LocationAuthorizationStatus::AuthorizedWhenInUse);
    drain();
    advance(0.2);
    EXPECT_EQ(kits::LocationManager::requestCount(), 2);
    ASSERT_TRUE(picker->userLocation());
    EXPECT_EQ(picker->mapView()->centerCoordinate(), (kits::Coordinate{39.915, 116.404}));
}

TEST_F(LocationPages, AMapDragReloadsTheListARowTapOnlyMovesThePin) {
    useFixture(kBeijingFix);
    auto picker = pushPicker();
    auto table = picker->addressTable();
    // A row tap: the pin and the map go to the place, the list is not asked for again.
    const size_t asked = kits::ReverseGeocoder::requests().size();
    // Row 2 is the third nearby place, so the pin and the centre are expected at its point.
    ui::drive::tap(*table->cellForRow({0, 2}));
    advance(0.5);
    EXPECT_EQ(kits::ReverseGeocoder::requests().size(), asked);
    EXPECT_EQ(picker->selectedIndexPath(), (ui::IndexPath{0, 2}));
    ASSERT_EQ(picker->mapView()->annotations().size(), 1u);
    EXPECT_EQ(picker->mapView()->annotations()[0]->coordinate, picker->roundPois()[2].pt);
    EXPECT_EQ(picker->mapView()->centerCoordinate(), picker->roundPois()[2].pt);
    // A drag of the map: the new centre is listed and its first place selected.
    ui::drive::drag({187, 250}, {187, 200});
    advance(0.5);
    ASSERT_EQ(kits::ReverseGeocoder::requests().size(), asked + 1);
    EXPECT_EQ(kits::ReverseGeocoder::requests().back(), picker->mapView()->centerCoordinate());
    EXPECT_EQ(picker->selectedIndexPath(), (ui::IndexPath{0, 0}));
    EXPECT_EQ(picker->mapView()->annotations()[0]->coordinate, picker->mapView()->centerCoordinate());
}

TEST_F(LocationPages, SearchingTheDoneButtonAndLeavingSearch) {
    useFixture(kBeijingFix);
    auto picker = pushPicker();
    // The bar is only read when a header view exists. Otherwise it stays null and the ASSERT stops
    // the test.
    auto bar = picker->headerView() ? picker->searchBar() : nullptr;
    ASSERT_TRUE(bar);
    auto done = picker->doneButton();
    ASSERT_TRUE(bar->inputView()->becomeFirstResponder());
    advance(0.35);
    EXPECT_TRUE(picker->searchViewDisplayed());
    // The done button is already disabled when editing starts, before any text is typed.
    EXPECT_FALSE(done->isEnabled()) << "disabled from the start of editing";
    // Composing pinyin reports nothing; the committed text searches once, in the fix's city.
    bar->inputView()->setMarked("da");
    drain();
    EXPECT_TRUE(kits::PlaceSearch::requests().empty());
    bar->inputView()->commit("大厦");
    advance(0.1);
    ASSERT_EQ(kits::PlaceSearch::requests().size(), 1u);
    EXPECT_EQ(kits::PlaceSearch::requests()[0].city, "北京市");
    EXPECT_EQ(kits::PlaceSearch::requests()[0].pageCapacity, 20);
    EXPECT_EQ(kits::PlaceSearch::requests()[0].scope, 2);
    // The Shanghai place is left out although its name also matches.
    EXPECT_EQ(names(picker->tips()), (std::vector<std::string>{"甲大厦", "乙商场", "戊大厦"}));
    // Picking a result enables done; typing again disables it and clears the pick.
    picker->didSelectRow(*picker->addressTable(), {0, 1});
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(picker->mapView()->centerCoordinate(), picker->tips()[1].pt);
    // The text becomes "大厦x". Any new text drops the search pick and disables done.
    bar->inputView()->type("x");
    drain();
    EXPECT_FALSE(done->isEnabled());
    EXPECT_FALSE(picker->searchSelectedIndexPath());
    // Clearing the text empties the list without a search.
    const size_t sent = kits::PlaceSearch::requests().size();
    // Three deletions go "大厦x" to "大厦" to "大" to "". That is two non-empty texts searched and one
    // empty text that is not.
    bar->inputView()->deleteBackward();
    bar->inputView()->deleteBackward();
    bar->inputView()->deleteBackward();
    drain();
    EXPECT_EQ(kits::PlaceSearch::requests().size(), sent + 2) << "'大厦' and '大' searched, the empty text not";
    EXPECT_TRUE(picker->tips().empty());
    // A direct call with an empty key sends no request either.
    picker->searchTipsWithKey("");
    EXPECT_EQ(kits::PlaceSearch::requests().size(), sent + 2);
    // Leaving search recentres on the selected nearby place.
    picker->clickCancelSearchBtn();
    advance(0.35);
    EXPECT_FALSE(picker->searchViewDisplayed());
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(picker->mapView()->centerCoordinate(), picker->roundPois()[0].pt);
    EXPECT_EQ(picker->addressTable()->frame().y(), picker->bottomOriginY());
}

TEST_F(LocationPages, SearchCityComesFromTheFixElseBeijing) {
    struct Case { const char* name; const char* fix; const char* city; };
    const Case cases[] = {
        {"fix in Shanghai", R"({"delay":0.1,"lat":31.2304,"lng":121.4737,"city":"上海市"})", "上海市"},
        {"no fix", R"({"delay":0.1,"error":5})", "北京市"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kits::GeoFixture::resetForTesting();
        useFixture(c.fix);
        auto picker = pushPicker();
        // The search is called directly, bypassing the bar, to read only which city it asks for.
        picker->searchTipsWithKey("大厦");
        ASSERT_EQ(kits::PlaceSearch::requests().size(), 1u);
        EXPECT_EQ(kits::PlaceSearch::requests()[0].city, c.city);
        nav_.reset();
        window_.reset();
        drain();
    }
}

TEST_F(LocationPages, DoneHandsBackTheSelectedPlaceOrSaysNoneWasFound) {
    useFixture(kBeijingFix);
    auto picker = pushPicker();
    std::vector<std::tuple<std::string, std::string, double, double>> chosen;
    // The block captures `chosen` by reference. It must hold the name, address and point of the
    // row picked before done.
    picker->chooseMapPointBlock = [&](const std::string& n, const std::string& a, double lat, double lng) {
        chosen.emplace_back(n, a, lat, lng);
    };
    picker->didSelectRow(*picker->addressTable(), {0, 1});
    ui::drive::tap(*picker->doneButton());
    advance(0.5);
    ASSERT_EQ(chosen.size(), 1u);
    // The doubles are compared exactly, because the expected values are the same literals as in
    // the fixture's place.
    EXPECT_EQ(chosen[0], std::make_tuple(std::string("乙商场"), std::string("北京市东城区乙路大厦旁"), 39.9160, 116.4050));
    EXPECT_EQ(nav_->viewControllers().size(), 1u) << "the page popped itself";

    // Nowhere near a place: done says so and the page stays.
    kits::GeoFixture::resetForTesting();
    // (10, 10) is far from every scripted place, so the nearby list comes back empty.
    useFixture(R"({"delay":0.1,"lat":10,"lng":10})");
    auto lonely = pushPicker();
    EXPECT_FALSE(lonely->doneButton()->isEnabled()) << "an empty list disables done";
    // The handler is called directly, because the button is disabled and a tap would not reach it.
    lonely->navRightClick();
    auto hud = ui::Hud::current(*lonely->view());
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->text(), "抱歉，无法检测到您的位置");
    EXPECT_EQ(nav_->topViewController(), lonely);
}

TEST_F(LocationPages, MapPageWithoutCoordinateHasNoPinAndNoBar) {
    useFixture(kBeijingFix);
    // (0, 0) counts as no coordinate here: the page shows no pin and no info bar.
    auto none = showMap({0, 0}, "甲大厦");
    EXPECT_TRUE(none->mapView()->annotations().empty());
    EXPECT_FALSE(none->infoBar());
    auto unnamed = showMap({39.915, 116.404}, "");
    ASSERT_TRUE(unnamed->infoBar());
    // An empty title falls back to "[位置]" in the info bar.
    EXPECT_EQ(unnamed->nameLabel()->text(), "[位置]");
    ASSERT_EQ(unnamed->mapView()->annotations().size(), 1u);
    EXPECT_EQ(unnamed->mapView()->annotations()[0]->coordinate, (kits::Coordinate{39.915, 116.404}));
    // The first fix stops the updates.
    advance(1.5);
    EXPECT_TRUE(unnamed->userLocation().location);
    EXPECT_FALSE(unnamed->locationManager()->isUpdatingLocation());
}

TEST_F(LocationPages, RouteSheetOffersInstalledAppsAndHandsOverTheRightCoordinates) {
    useFixture(kBeijingFix);
    const kits::Coordinate bd{39.915, 116.404};
    // The name holds '&', '|' and a space, so escaping into the links is tested with it.
    const std::string name = "A&B|C 大厦";
    double gLat = 0, gLng = 0;
    // The GCJ point is worked out with the same converter the page uses, so the test and the page
    // expect the same numbers.
    KLBD09ToGCJ02(bd.latitude, bd.longitude, gLat, gLng);
    // Coordinates in the links are written with six decimals, as "%.6f" writes them.
    auto six = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.6f", v);
        return std::string(b);
    };

    auto page = showMap(bd, name);
    page->navigateHandle();
    advance(0.5);
    // With no other app scheme installed, only the built-in maps entry and cancel are offered.
    EXPECT_EQ(titles(page->presentedViewController()), (std::vector<std::string>{"苹果地图", "取消"}));
    std::dynamic_pointer_cast<ui::AlertController>(page->presentedViewController())->tapActionWithTitle("苹果地图");
    advance(0.5);
    ASSERT_EQ(kits::SystemMaps::handOffs().size(), 1u);
    const auto& handOff = kits::SystemMaps::handOffs()[0];
    ASSERT_EQ(handOff.items.size(), 2u);
    EXPECT_TRUE(handOff.items[0].isCurrentLocation);
    EXPECT_EQ(handOff.items[1].coordinate, (kits::Coordinate{gLat, gLng}));
    EXPECT_EQ(handOff.items[1].name, name);
    // The built-in maps app gets two items, the current location and the GCJ destination, with
    // driving as the directions mode.
    EXPECT_EQ(handOff.launchOptions[kits::kLaunchOptionsDirectionsModeKey], kits::kLaunchOptionsDirectionsModeDriving);

    ui::Application::shared().setInstalledSchemes({"baidumap", "iosamap", "qqmap"});
    // The order of the list is fixed: the built-in app first, then one entry for each installed
    // scheme.
    EXPECT_EQ(KLMapNavigateController::checkHasOwnApp(), (std::vector<std::string>{"苹果地图", "百度地图", "高德地图", "腾讯地图"}));
    const auto apps = KLMapNavigateController::checkHasOwnApp();
    // Index 0 is skipped because the built-in entry hands off through SystemMaps rather than
    // opening a URL.
    for (size_t i = 1; i < apps.size(); ++i) page->routeToAppAtIndex(apps, i);
    const auto& opened = ui::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 3u);
    auto baidu = queryOf(opened[0]);
    EXPECT_EQ(opened[0].rfind("baidumap://map/direction?", 0), 0u) << opened[0];
    EXPECT_EQ(baidu["origin"], "{{我的位置}}");
    // Only the bd09 link carries the original BD-09 numbers. The other two links carry the GCJ-02
    // ones.
    EXPECT_EQ(baidu["destination"], "name:" + name + "|latlng:" + six(bd.latitude) + "," + six(bd.longitude));
    EXPECT_EQ(baidu["coord_type"], "bd09");
    auto amap = queryOf(opened[1]);
    EXPECT_EQ(amap["dname"], name);
    EXPECT_EQ(amap["dlat"], six(gLat));
    EXPECT_EQ(amap["dlon"], six(gLng));
    EXPECT_EQ(amap["dev"], "0");
    auto qq = queryOf(opened[2]);
    EXPECT_EQ(qq["to"], name);
    EXPECT_EQ(qq["tocoord"], six(gLat) + "," + six(gLng));
    EXPECT_EQ(qq["from"], "我的位置");
    // No raw spaces or delimiters of the name reach the link, and nothing is escaped twice.
    for (const auto& url : opened) {
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        // "%25" is an escaped '%', which would show up only if the name had been escaped twice.
        EXPECT_EQ(url.find("%25"), std::string::npos) << url;
    }
    // operator[] yields "" for a missing key as well, so this holds whether dname is sent empty or
    // left out.
    EXPECT_EQ(queryOf(KLMapNavigateController::routeURLForApp("高德地图", bd, ""))["dname"], "");
}

}  // namespace
