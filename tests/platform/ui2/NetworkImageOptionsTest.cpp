// The load options of network images: without "retry failed" an address that failed for a
// lasting reason is not asked for again, with it every bind asks again; "query disk sync"
// sets a stored picture before the call returns.
#include <gtest/gtest.h>

#include <filesystem>

#include "Ui2Test.h"
#include "foundation/AppHome.h"
#include "service/LocalService.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"
#include "ui/ImageView.h"
#include "ui/NetworkImage.h"

namespace {

size_t requestsFor(const svc::LocalService& s, const std::string& path) {
    size_t n = 0;
    for (auto& r : s.httpRequests())
        if (r.target == path) ++n;
    return n;
}

class NetworkImageOptionsTest : public ui2test::Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        ASSERT_TRUE(service.start());
        placeholder = gfx::Image::solidColor(gfx::Color::rgb(128, 128, 128), {4, 4});
    }
    void TearDown() override {
        ui::ImageCache::shared().waitForDiskQueue();
        service.stop();
        Ui2Test::TearDown();
    }
    // Binds a view and waits for the answer; the error code (0 for a picture).
    int bind(const std::string& url, unsigned options) {
        auto v = std::make_shared<ui::ImageView>();
        std::optional<int> code;
        ui::setImageWithURL(*v, url, placeholder, options,
                            [&](gfx::ImagePtr image, std::optional<net::Error> e, ui::ImageCacheType, const std::string&) {
                                code = image ? 0 : (e ? e->code : -1);
                            });
        EXPECT_TRUE(waitFor([&] { return code.has_value(); }, 10)) << url;
        return code.value_or(-1);
    }
    svc::LocalService service;
    gfx::ImagePtr placeholder;
};

TEST_F(NetworkImageOptionsTest, OnlyRetryFailedAsksAgainForAnAddressThatFailed) {
    const std::string path = "/files/later.png";
    const std::string url = service.httpBase() + path;
    EXPECT_EQ(bind(url, ui::ImageOptionsNone), net::ErrorCode::BadServerResponse);
    EXPECT_EQ(requestsFor(service, path), 1u);
    EXPECT_TRUE(ui::ImageLoader::shared().isFailedURL(url));
    // The file appears, but the address is remembered as failed.
    auto bytes = gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {4, 4})->pngData();
    service.putFile("later.png", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(bind(url, ui::ImageOptionsNone), net::ErrorCode::BadServerResponse);
    EXPECT_EQ(requestsFor(service, path), 1u);
    // Retrying asks the network, gets the picture, and forgets the failure.
    EXPECT_EQ(bind(url, ui::ImageRetryFailed), 0);
    EXPECT_EQ(requestsFor(service, path), 2u);
    EXPECT_FALSE(ui::ImageLoader::shared().isFailedURL(url));
}

TEST_F(NetworkImageOptionsTest, QueryDiskSyncSetsAStoredPictureBeforeReturning) {
    auto bytes = gfx::Image::solidColor(gfx::Color::rgb(0, 0, 255), {4, 4})->pngData();
    const std::string url = service.putFile("blue.png", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(bind(url, ui::ImageRetryFailed), 0);
    ui::ImageCache::shared().waitForDiskQueue();
    ui::ImageCache::shared().clearMemory();
    struct Case { const char* name; unsigned options; bool atOnce; };
    for (const Case& c : {Case{"without", ui::ImageRetryFailed, false},
                          Case{"with", ui::ImageRetryFailed | ui::ImageQueryDiskSync, true}}) {
        SCOPED_TRACE(c.name);
        ui::ImageCache::shared().clearMemory();
        auto v = std::make_shared<ui::ImageView>();
        std::optional<ui::ImageCacheType> type;
        ui::setImageWithURL(*v, url, placeholder, c.options,
                            [&](gfx::ImagePtr, std::optional<net::Error>, ui::ImageCacheType t, const std::string&) { type = t; });
        EXPECT_EQ(v->image() != placeholder, c.atOnce);
        EXPECT_EQ(type.has_value(), c.atOnce);
        ASSERT_TRUE(waitFor([&] { return type.has_value(); }, 10));
        EXPECT_EQ(*type, ui::ImageCacheType::Disk);
    }
    EXPECT_EQ(requestsFor(service, "/files/blue.png"), 1u);
}

}  // namespace

namespace {

// Stored pictures by file address: read inside the app's home, refused anywhere else
// (addresses can come from a peer's message).
TEST_F(NetworkImageOptionsTest, FileAddressesOnlyInsideTheAppsHome) {
    const auto bytes = gfx::Image::solidColor(gfx::Color::rgb(0, 200, 0), {6, 4})->pngData();
    const std::string inside = fnd::AppHome::documents() + "/stored.png";
    fnd::AppHome::ensureDirectory(fnd::AppHome::documents());
    ASSERT_TRUE(fnd::AppHome::writeFileAtomically(inside, std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(bind("file://" + inside, ui::ImageRetryFailed), 0);

    char outsideDir[] = "/tmp/vs-outside-home-XXXXXX";
    ASSERT_TRUE(mkdtemp(outsideDir));
    const std::string outside = std::string(outsideDir) + "/stolen.png";
    ASSERT_TRUE(fnd::AppHome::writeFileAtomically(outside, std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(bind("file://" + outside, ui::ImageRetryFailed), net::ErrorCode::BadURL);
    EXPECT_EQ(bind("file://" + fnd::AppHome::documents() + "/../../" + outside.substr(1), ui::ImageRetryFailed),
              net::ErrorCode::BadURL);
    EXPECT_EQ(bind("file://" + fnd::AppHome::documents() + "/none.png", ui::ImageRetryFailed),
              net::ErrorCode::FileDoesNotExist);
    std::filesystem::remove_all(outsideDir);
}

}  // namespace
