// The service's static map pictures.
#include <gtest/gtest.h>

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

}  // namespace
