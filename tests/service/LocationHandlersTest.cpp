// The service's static map pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "TestHttp.h"
#include "graphics/Image.h"
#include "service/LocalService.h"
#include "service/LocationHandlers.h"

namespace {

using vs::httpFetch;

TEST(LocationHandlersTest, StaticMapIsAPngOfTheAskedSizeAndABadCentreIs400) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    const std::string base = service.httpBase() + svc::kStaticMapPath + "?ak=k&mcode=1";
    auto ok = httpFetch("GET", base + "&center=116.404000,39.915000&width=669&height=240&zoom=18");
    ASSERT_EQ(ok.status, 200) << ok.body;
    auto image = gfx::Image::decode(reinterpret_cast<const uint8_t*>(ok.body.data()), ok.body.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (gfx::Size{669, 240}));
    auto small = httpFetch("GET", service.httpBase() + svc::kStaticMapPath + "?center=100.5%2C13.75");
    ASSERT_EQ(small.status, 200);

    struct Case { const char* name; const char* query; };
    const Case bad[] = {
        {"no centre", "&width=669"},
        {"empty centre", "&center="},
        {"one number", "&center=116.4"},
        {"latitude out of range", "&center=116.4,95"},
        {"not numbers", "&center=nan,nan"},
        {"trailing text", "&center=116.4,39.9x"},
        {"huge width", "&center=116.4,39.9&width=100000"},
        {"zoom not a number", "&center=116.4,39.9&zoom=big"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(httpFetch("GET", base + c.query).status, 400);
    }
    service.stop();
}

// Map pictures draw on a worker of their own: with 60 large ones asked for at once, a
// control request is answered while they are still drawing. They draw one after another,
// so on a loaded machine the last ones come long after the first: each asker waits for
// its answer (the time-out only ends a hung test).
TEST(LocationHandlersTest, AControlRequestIsNotQueuedBehindMapPictures) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    const std::string url = service.httpBase() + svc::kStaticMapPath +
                            "?ak=k&mcode=1&center=116.404000,39.915000&width=1024&height=1024&zoom=18";
    constexpr int kMaps = 60;
    std::atomic<int> drawn{0};
    std::vector<std::thread> askers;
    for (int i = 0; i < kMaps; ++i)
        askers.emplace_back([&] {
            if (httpFetch("GET", url, {}, "", 240).status == 200) ++drawn;
        });
    auto mapsAsked = [&] {
        int n = 0;
        for (const auto& r : service.httpRequests()) n += r.target.rfind(svc::kStaticMapPath, 0) == 0;
        return n;
    };
    // Once every map request has reached the service (each records itself as it arrives).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (mapsAsked() < kMaps && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_EQ(mapsAsked(), kMaps);
    const auto before = std::chrono::steady_clock::now();
    auto users = vs::controlFetch(service, "GET", "users");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    const int drawnThen = drawn.load();
    EXPECT_EQ(users.status, 200);
    EXPECT_LT(drawnThen, kMaps) << "answered only after every map: " << seconds << " s";
    for (auto& t : askers) t.join();
    EXPECT_EQ(drawn.load(), kMaps);
    std::printf("control request answered in %.3f s with %d of %d maps drawn\n", seconds, drawnThen, kMaps);
    service.stop();
}

}  // namespace
