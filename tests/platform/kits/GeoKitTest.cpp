// The map kit stand-in: the fixture reader, the reverse geocoder and city search over its
// places, the scripted location manager on virtual time, and the map view's drag.
#include <gtest/gtest.h>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/GeoFixture.h"
#include "kits/LocationManager.h"
#include "kits/MapRendering.h"
#include "kits/MapView.h"
#include "kits/PlaceSearch.h"
#include "kits/ReverseGeocoder.h"
#include "platform/ui/UiTest.h"
#include "ui/TouchDriver.h"

namespace {

class GeoKit : public uitest::UiTest {
protected:
    // The fixture is reset both before and after each test, so no test sees places or fixes left
    // by another.
    void SetUp() override {
        uitest::UiTest::SetUp();
        kits::GeoFixture::resetForTesting();
    }
    void TearDown() override {
        kits::GeoFixture::resetForTesting();
        uitest::UiTest::TearDown();
    }
    // The fixed name "test.json" is the prefix every parse error begins with. A failed ASSERT here
    // only leaves this helper, so setCurrent is skipped but the calling test carries on.
    static void use(const std::string& json) {
        auto loaded = kits::GeoFixture::parse(json, "test.json");
        ASSERT_TRUE(loaded.fixture) << loaded.error;
        kits::GeoFixture::setCurrent(*loaded.fixture);
    }
};

TEST_F(GeoKit, MalformedFixturesNameTheFileAndTheEntry) {
    struct Case { const char* name; const char* json; const char* error; };
    // Each expected error starts with the file name, then the entry's path (such as places[1])
    // where one applies, then the rule broken.
    const Case cases[] = {
        {"not json", "{", "test.json: not valid JSON"},
        {"not an object", "[]", "test.json: not a JSON object"},
        {"place without lat", R"({"places":[{"name":"A","city":"X","lng":1}]})", "test.json: places[0]: \"lat\" must be a number"},
        {"second place off the globe", R"({"places":[{"name":"A","city":"X","lat":1,"lng":2},{"name":"B","city":"X","lat":91,"lng":2}]})",
         "test.json: places[1]: the point lies outside -90..90, -180..180"},
        {"fix with text error", R"({"fixes":[{"error":"2"}]})", "test.json: fixes[0]: \"error\" must be a whole number"},
        {"negative delay", R"({"fixes":[{"delay":-1,"lat":1,"lng":2}]})", "test.json: fixes[0]: \"delay\" must be 0..3600 seconds"},
        {"unknown authorisation", R"({"authorization":"maybe"})",
         "test.json: \"authorization\" must be notDetermined, denied, authorizedWhenInUse or authorizedAlways"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = kits::GeoFixture::parse(c.json, "test.json");
        EXPECT_FALSE(loaded.fixture);
        EXPECT_EQ(loaded.error, c.error);
    }
    // A file that cannot be read reports its own path in place of a file name.
    auto missing = kits::GeoFixture::load("/nonexistent/geo.json");
    EXPECT_FALSE(missing.fixture);
    EXPECT_EQ(missing.error, "/nonexistent/geo.json: cannot be read");
}

TEST_F(GeoKit, TheBundleFixtureHasBeijingAndBangkokPlaces) {
    // SetUp reset the fixture, so the lookups below depend on loadDefault putting the bundled
    // fixture in use.
    auto loaded = kits::GeoFixture::loadDefault();
    ASSERT_TRUE(loaded.fixture) << loaded.error;
    auto near = kits::ReverseGeocoder::lookUp({39.915, 116.404});
    ASSERT_GE(near.poiList.size(), 3u);
    EXPECT_EQ(near.city, "北京市");
    auto bangkok = kits::ReverseGeocoder::lookUp({13.7466, 100.5347});
    ASSERT_FALSE(bangkok.poiList.empty());
    EXPECT_EQ(bangkok.city, "曼谷");
}

TEST_F(GeoKit, ReverseGeocodingListsPlacesWithinTheRadiusNearestFirst) {
    // The places lie due north of the origin at 0.001°, 0.005° and 0.02° of latitude, which is
    // about 111 m, 556 m and 2.2 km. The radius therefore falls between 556 m and 2.2 km.
    use(R"({"places":[
        {"name":"far","city":"C","lat":0.02,"lng":0},
        {"name":"mid","city":"C","lat":0.005,"lng":0},
        {"name":"near","city":"D","lat":0.001,"lng":0}]})");
    auto r = kits::ReverseGeocoder::lookUp({0, 0});
    ASSERT_EQ(r.poiList.size(), 2u);  // 0.02° is some 2.2 km away
    EXPECT_EQ(r.poiList[0].name, "near");
    EXPECT_EQ(r.poiList[1].name, "mid");
    // The city comes from the nearest place, "D", and not from the majority "C".
    EXPECT_EQ(r.city, "D");
    EXPECT_TRUE(kits::ReverseGeocoder::lookUp({10, 10}).poiList.empty());
}

TEST_F(GeoKit, CitySearchMatchesNameOrAddressInTheCityAPageAtATime) {
    std::string places;
    // Builds 25 places named 店0..店24, all in city A. Added to them are "other", which has 店 only
    // in its address, and a "店" in city B that the city filter must leave out.
    for (int i = 0; i < 25; ++i)
        places += std::string(i ? "," : "") + R"({"name":"店)" + std::to_string(i) + R"(","address":"路","city":"A","lat":1,"lng":1})";
    use(R"({"places":[)" + places + R"(,{"name":"other","address":"有店","city":"A","lat":1,"lng":1},{"name":"店","city":"B","lat":1,"lng":1}]})");
    // Page size 20 and page index 0. 26 matches at 20 per page give 2 pages, the second holding 6.
    kits::CitySearchOption o{"A", "店", 2, 0, 20};
    auto first = kits::PlaceSearch::lookUp(o);
    EXPECT_EQ(first.poiInfoList.size(), 20u);
    EXPECT_EQ(first.totalPoiNum, 26);
    EXPECT_EQ(first.totalPageNum, 2);
    o.pageIndex = 1;
    auto second = kits::PlaceSearch::lookUp(o);
    ASSERT_EQ(second.poiInfoList.size(), 6u);
    EXPECT_EQ(second.poiInfoList.back().name, "other");  // found by its address
    // An empty keyword is refused outright, and no request is recorded.
    EXPECT_FALSE(kits::PlaceSearch::create()->poiSearchInCity({"A", "", 2, 0, 20}));
    EXPECT_TRUE(kits::PlaceSearch::requests().empty());
}

TEST_F(GeoKit, OneShotLocatingFollowsTheScriptOnVirtualTime) {
    // The script has three entries: a fix after 0.5 s, error 7 after 1 s, and a fix after 6 s.
    // Each request takes the next entry.
    use(R"({"fixes":[{"delay":0.5,"lat":1,"lng":2,"city":"X"},{"delay":1,"error":7},{"delay":6,"lat":3,"lng":4}]})");
    auto m = kits::LocationManager::create();
    m->setLocationTimeout(5);
    std::vector<std::string> got;
    auto record = [&](std::optional<kits::Location> l, int, std::optional<kits::LocationError> e) {
        // A fix without reverse-geocode data is recorded with an empty city.
        got.push_back(l ? "fix " + l->rgcData.value_or(kits::ReGeocode{}).city : "error " + std::to_string(e->code));
    };
    ASSERT_TRUE(m->requestLocation(true, true, record));
    EXPECT_FALSE(m->requestLocation(true, true, record));  // one at a time
    // At 0.49 s nothing has fired. The extra 0.01 s reaches the 0.5 s delay.
    advance(0.49);
    EXPECT_TRUE(got.empty());
    advance(0.01);
    ASSERT_EQ(got, (std::vector<std::string>{"fix X"}));
    m->requestLocation(true, true, record);
    advance(1);
    m->requestLocation(true, true, record);
    // The third entry's 6 s delay exceeds the 5 s timeout, so it is reported as error 4 after 5 s.
    advance(5);  // the 6 s entry times out at 5 s
    EXPECT_EQ(got, (std::vector<std::string>{"fix X", "error 7", "error 4"}));

    kits::LocationManager::setAuthorizationStatus(kits::LocationAuthorizationStatus::Denied);
    // With authorisation denied, the request fails as error 2 once queued work drains, with no
    // time advanced.
    m->requestLocation(true, true, record);
    drain();
    EXPECT_EQ(got.back(), "error 2");
}

TEST_F(GeoKit, ADragPansTheMapAndReportsOneGestureChange) {
    struct Recorder : kits::MapViewDelegate {
        std::vector<int> reasons;
        void mapViewRegionDidChangeAnimated(kits::MapView&, bool, int reason) override { reasons.push_back(reason); }
    };
    auto page = std::make_shared<ui::ViewController>();
    showWindow(page);
    auto map = std::make_shared<kits::MapView>(gfx::Rect{0, 100, 375, 400});
    page->view()->addSubview(map);
    auto rec = std::make_shared<Recorder>();
    map->setDelegate(rec);
    // Setting the zoom and setting the centre each report one Api change: the first two entries
    // expected below.
    map->setZoomLevel(16);
    map->setCenterCoordinate({39.915, 116.404});
    const kits::Coordinate before = map->centerCoordinate();
    // The finger moves 100 points straight up.
    ui::drive::drag({200, 300}, {200, 200});
    drain();
    // The content follows the finger: the map now centres on what lay 100 points below
    // the old centre (further south).
    EXPECT_LT(map->centerCoordinate().latitude, before.latitude);
    EXPECT_NEAR(map->centerCoordinate().longitude, before.longitude, 1e-9);
    EXPECT_EQ(rec->reasons, (std::vector<int>{kits::kMapChangeReasonApi, kits::kMapChangeReasonApi, kits::kMapChangeReasonGesture}));
    // The map is 400 points tall, so the old centre projects to y 200. The new centre must land
    // 100 points lower, at y 300.
    const kits::MapProjection p(before, 16, {375, 400});
    EXPECT_NEAR(p.pointFor(map->centerCoordinate()).y, 300, 0.5);
}

}  // namespace
