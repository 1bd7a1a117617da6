// Network images against the local service's file host: a reused view never takes a
// picture meant for its earlier address, downloads are shared, the cache answers from
// memory and disk, and failures keep the placeholder.
#include <gtest/gtest.h>

#include "Ui2Test.h"
#include "service/LocalService.h"
#include "ui/Button.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"
#include "ui/ImageView.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"

#include <atomic>
#include <cmath>

using ui2test::Ui2Test;

namespace {

std::string png(gfx::Color c) {
    auto bytes = gfx::Image::solidColor(c, {4, 4})->pngData();
    return std::string(bytes.begin(), bytes.end());
}

const gfx::Color kRed = gfx::Color::rgb(255, 0, 0);
const gfx::Color kBlue = gfx::Color::rgb(0, 0, 255);
const gfx::Color kGrey = gfx::Color::rgb(128, 128, 128);

gfx::Color colorOf(const std::shared_ptr<ui::ImageView>& v) {
    return v->image() ? v->image()->pixelAt(0, 0) : gfx::Color::clear();
}

struct Answer {
    int calls = 0;
    gfx::ImagePtr image;
    std::optional<net::Error> error;
    ui::ImageCacheType type = ui::ImageCacheType::None;
    std::string url;
    ui::NetworkImageCompletion record() {
        return [this](gfx::ImagePtr i, std::optional<net::Error> e, ui::ImageCacheType t, const std::string& u) {
            ++calls;
            image = i;
            error = e;
            type = t;
            url = u;
        };
    }
};

size_t requestsFor(const svc::LocalService& s, const std::string& path) {
    size_t n = 0;
    for (auto& r : s.httpRequests())
        if (r.target == path) ++n;
    return n;
}

}  // namespace

class NetworkImageTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        ASSERT_TRUE(service.start());
        urlA = service.putFile("a.png", png(kRed));
        urlB = service.putFile("b.png", png(kBlue));
        placeholder = gfx::Image::solidColor(kGrey, {4, 4});
    }
    void TearDown() override {
        ui::ImageCache::shared().waitForDiskQueue();
        service.stop();
        Ui2Test::TearDown();
    }
    svc::LocalService service;
    std::string urlA, urlB;
    gfx::ImagePtr placeholder;
};

TEST_F(NetworkImageTest, AReusedViewNeverShowsItsEarlierPicture) {
    service.setDelayForPath("/files/a.png", 0.5);
    auto cell = std::make_shared<ui::ImageView>(), other = std::make_shared<ui::ImageView>();
    Answer first, second, third;
    // The cell asks for A, is reused for another row and asks for B; another view still
    // wants A, so A's bytes do arrive later.
    ui::setImageWithURL(*cell, urlA, placeholder, first.record());
    ui::setImageWithURL(*other, urlA, placeholder, third.record());
    EXPECT_EQ(colorOf(cell), kGrey) << "the placeholder at once";
    ui::setImageWithURL(*cell, urlB, placeholder, second.record());
    EXPECT_EQ(ui::imageURL(*cell), urlB);
    ASSERT_TRUE(waitFor([&] { return second.calls == 1; }, 10));
    EXPECT_EQ(colorOf(cell), kBlue);
    EXPECT_EQ(second.url, urlB);

    ASSERT_TRUE(waitFor([&] { return third.calls == 1; }, 10));
    EXPECT_EQ(colorOf(other), kRed);
    drain();
    EXPECT_EQ(colorOf(cell), kBlue) << "A's late answer did not reach the reused cell";
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(requestsFor(service, "/files/a.png"), 1u) << "one download for both waiters of A";
    EXPECT_EQ(ui::ImageDownloader::shared().activeDownloadCount(), 0u);
}

TEST_F(NetworkImageTest, CancellingTheLastWaiterStopsTheDownload) {
    service.setDelayForPath("/files/a.png", 0.5);
    auto cell = std::make_shared<ui::ImageView>();
    Answer a;
    ui::setImageWithURL(*cell, urlA, placeholder, a.record());
    ASSERT_TRUE(waitFor([&] { return ui::ImageDownloader::shared().activeDownloadCount() == 1; }, 10));
    ui::cancelImageLoad(*cell);
    EXPECT_EQ(ui::ImageDownloader::shared().activeDownloadCount(), 0u);
    // B after A on a button state: only B lands.
    auto button = std::make_shared<ui::Button>();
    Answer b;
    ui::setImageWithURL(*button, urlA, ui::ControlStateNormal, placeholder);
    ui::setImageWithURL(*button, urlB, ui::ControlStateNormal, placeholder, b.record());
    ASSERT_TRUE(waitFor([&] { return b.calls == 1; }, 10));
    EXPECT_EQ(button->image(ui::ControlStateNormal)->pixelAt(0, 0), kBlue);
    EXPECT_EQ(a.calls, 0);
}

TEST_F(NetworkImageTest, CacheAnswersFromMemoryThenDisk) {
    auto v = std::make_shared<ui::ImageView>();
    Answer net;
    ui::setImageWithURL(*v, urlB, placeholder, net.record());
    ASSERT_TRUE(waitFor([&] { return net.calls == 1; }, 10));
    EXPECT_EQ(net.type, ui::ImageCacheType::None);
    ui::ImageCache::shared().waitForDiskQueue();
    EXPECT_TRUE(ui::ImageCache::shared().diskImageDataExists(urlB));
    EXPECT_FALSE(ui::ImageCache::shared().diskImageDataExists(urlA));

    auto again = std::make_shared<ui::ImageView>();
    Answer mem;
    ui::setImageWithURL(*again, urlB, placeholder, mem.record());
    EXPECT_EQ(mem.calls, 1) << "a picture in memory is set before the call returns";
    EXPECT_EQ(mem.type, ui::ImageCacheType::Memory);
    EXPECT_EQ(colorOf(again), kBlue);

    ui::ImageCache::shared().clearMemory();
    auto fromDisk = std::make_shared<ui::ImageView>();
    Answer disk;
    ui::setImageWithURL(*fromDisk, urlB, placeholder, disk.record());
    ASSERT_TRUE(waitFor([&] { return disk.calls == 1; }, 10));
    EXPECT_EQ(disk.type, ui::ImageCacheType::Disk);
    EXPECT_EQ(colorOf(fromDisk), kBlue);
    EXPECT_EQ(requestsFor(service, "/files/b.png"), 1u);

    // Bytes stored under a key of the caller's.
    auto bytes = gfx::Image::solidColor(kRed, {2, 2})->pngData();
    bool stored = false;
    ui::ImageCache::shared().storeImageData(bytes, "avatar:42", [&] { stored = true; });
    ASSERT_TRUE(waitFor([&] { return stored; }, 10));
    std::optional<bool> exists;
    ui::ImageCache::shared().diskImageExists("avatar:42", [&](bool e) { exists = e; });
    ASSERT_TRUE(waitFor([&] { return exists.has_value(); }, 10));
    EXPECT_TRUE(*exists);
    auto image = ui::ImageCache::shared().imageFromDisk("avatar:42");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(0, 0), kRed);
    EXPECT_EQ(ui::ImageCache::shared().imageFromMemory("avatar:42"), image);
}

TEST_F(NetworkImageTest, FailuresKeepThePlaceholder) {
    service.putFile("note.txt", "not a picture");
    struct Case {
        std::string url;
        int code;
    };
    for (auto& c : {Case{service.httpBase() + "/files/missing.png", net::ErrorCode::BadServerResponse},
                    Case{service.httpBase() + "/files/note.txt", net::ErrorCode::CannotDecodeContentData},
                    Case{"", net::ErrorCode::BadURL}}) {
        auto v = std::make_shared<ui::ImageView>();
        Answer a;
        ui::setImageWithURL(*v, c.url, placeholder, a.record());
        ASSERT_TRUE(waitFor([&] { return a.calls == 1; }, 10)) << c.url;
        ASSERT_TRUE(a.error) << c.url;
        EXPECT_EQ(a.error->code, c.code) << c.url;
        EXPECT_EQ(colorOf(v), kGrey) << c.url;
        EXPECT_FALSE(ui::ImageCache::shared().diskImageDataExists(c.url));
    }
}

// A peer's 4096 × 3072 picture on a small view (a thumbnail, a caller's picture) is kept at
// the size the view shows, in points as large as before; a view that wants it whole gets it
// whole, from the same downloaded bytes.
TEST_F(NetworkImageTest, APictureIsKeptAtTheSizeItsViewShows) {
    auto bytes = gfx::Image::solidColor(kBlue, {4096, 3072})->pngData();
    const auto url = service.putFile("huge.png", std::string(bytes.begin(), bytes.end()));
    const double scale = ui::Screen::main().scale();
    ui::ImageCache::shared().clearMemory();
    auto thumb = std::make_shared<ui::ImageView>();
    thumb->setFrame({0, 0, 100, 75});
    Answer small;
    ui::setImageWithURL(*thumb, url, placeholder, small.record());
    ASSERT_TRUE(waitFor([&] { return small.calls == 1; }, 20));
    ASSERT_TRUE(thumb->image());
    EXPECT_EQ(thumb->image()->pixelWidth(), int(std::ceil(100 * scale)));
    EXPECT_EQ(thumb->image()->pixelHeight(), int(std::ceil(75 * scale)));
    EXPECT_NEAR(thumb->image()->size().width, 4096, 1e-6);
    EXPECT_EQ(colorOf(thumb), kBlue);
    EXPECT_LT(ui::ImageCache::shared().memoryCost(), 1024 * 1024);

    // The same size again: from memory, before the call returns.
    auto row = std::make_shared<ui::ImageView>();
    Answer again;
    ui::setImageWithURL(*row, url, placeholder, ui::ImageRetryFailed, again.record(), {100, 75});
    EXPECT_EQ(again.type, ui::ImageCacheType::Memory);
    EXPECT_EQ(row->image(), thumb->image());

    ui::ImageCache::shared().waitForDiskQueue();
    auto whole = std::make_shared<ui::ImageView>();
    Answer big;
    ui::setImageWithURL(*whole, url, placeholder, big.record());
    ASSERT_TRUE(waitFor([&] { return big.calls == 1; }, 20));
    ASSERT_TRUE(whole->image());
    EXPECT_EQ(whole->image()->pixelWidth(), 4096);
    EXPECT_EQ(requestsFor(service, "/files/huge.png"), 1u);
}

// A wait that joins while the shared bytes are being decoded for a smaller box (a list's
// thumbnail, then a page that wants the whole picture) gets the picture at its own size, and
// the whole picture is what the plain address keeps.
TEST_F(NetworkImageTest, AWaitJoiningADecodingForASmallerBoxGetsItsOwnSize) {
    auto bytes = gfx::Image::solidColor(kBlue, {800, 600})->pngData();
    const auto url = service.putFile("joined.png", std::string(bytes.begin(), bytes.end()));
    ui::ImageCache::shared().clearMemory();
    // The first decoding is held once it has read its box, until the second wait has joined.
    struct Gate {
        std::atomic<bool> held{false}, open{false};
    };
    auto gate = std::make_shared<Gate>();
    ui::ImageDownloader::setDecodeGateForTesting([gate] {
        if (gate->held.exchange(true)) return;
        fnd::RunLoop::main().runUntil([&] { return gate->open.load(); }, 60);
    });
    struct Reopen {
        std::shared_ptr<Gate> gate;
        ~Reopen() {
            gate->open = true;
            ui::ImageDownloader::setDecodeGateForTesting(nullptr);
        }
    } reopen{gate};
    gfx::ImagePtr thumb, whole;
    int answers = 0;
    ui::ImageLoader::shared().loadImage(
        url, [&](gfx::ImagePtr i, std::optional<net::Error>, ui::ImageCacheType, const std::string&) { thumb = i, ++answers; },
        true, {120, 90});
    ASSERT_TRUE(waitFor([&] { return gate->held.load(); }, 20));
    ui::ImageLoader::shared().loadImage(
        url, [&](gfx::ImagePtr i, std::optional<net::Error>, ui::ImageCacheType, const std::string&) { whole = i, ++answers; });
    fnd::RunLoop::main().runUntilIdle();  // its disk look done, the second wait has joined
    gate->open = true;
    ASSERT_TRUE(waitFor([&] { return answers == 2; }, 20));
    ASSERT_TRUE(thumb && whole);
    EXPECT_GE(thumb->pixelWidth(), 120);
    EXPECT_LT(thumb->pixelWidth(), 800);
    EXPECT_EQ(whole->pixelWidth(), 800);
    auto kept = ui::ImageCache::shared().imageFromMemory(url);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pixelWidth(), 800);
    EXPECT_EQ(requestsFor(service, "/files/joined.png"), 1u);
}

// Pictures kept in memory are bounded by the bytes their pixels take, not only by their
// count: the least recently used go first, and one that alone passes the bound is not kept.
TEST_F(NetworkImageTest, TheMemoryCacheIsBoundedByThePixelsItKeeps) {
    auto& cache = ui::ImageCache::shared();
    cache.clearMemory();
    const int64_t limit = cache.memoryCostLimit();
    EXPECT_LE(limit, 128LL * 1024 * 1024);  // a phone's budget, not a desktop's
    // Forty 1024 × 1024 pictures (4 MB each): far fewer than the count bound allows.
    std::vector<gfx::ImagePtr> made;
    for (int i = 0; i < 40; ++i) {
        made.push_back(gfx::Image::solidColor(i % 2 ? kRed : kBlue, {1024, 1024}));
        cache.storeImageInMemory(made.back(), "pixels:" + std::to_string(i));
    }
    int64_t kept = 0;
    for (int i = 0; i < 40; ++i)
        if (auto image = cache.imageFromMemory("pixels:" + std::to_string(i)))
            kept += int64_t{image->pixelWidth()} * image->pixelHeight() * 4;
    EXPECT_LE(kept, limit);
    EXPECT_EQ(cache.memoryCost(), kept);
    EXPECT_TRUE(cache.imageFromMemory("pixels:39"));
    EXPECT_FALSE(cache.imageFromMemory("pixels:0"));

    // Used recently, a picture outlives newer ones.
    cache.clearMemory();
    cache.setMemoryCostLimit(3 * 4 * 1024 * 1024);
    for (int i = 0; i < 3; ++i) cache.storeImageInMemory(made[i], "pixels:" + std::to_string(i));
    EXPECT_TRUE(cache.imageFromMemory("pixels:0"));
    cache.storeImageInMemory(made[3], "pixels:3");
    EXPECT_TRUE(cache.imageFromMemory("pixels:0"));
    EXPECT_FALSE(cache.imageFromMemory("pixels:1"));

    // Alone above the bound: not kept, and nothing else is pushed out for it.
    cache.storeImageInMemory(gfx::Image::solidColor(kRed, {2048, 2048}), "too-big");
    EXPECT_FALSE(cache.imageFromMemory("too-big"));
    EXPECT_EQ(cache.memoryCount(), 3u);
    // A lower bound takes effect at once.
    cache.setMemoryCostLimit(4 * 1024 * 1024);
    EXPECT_EQ(cache.memoryCount(), 1u);
    EXPECT_TRUE(cache.imageFromMemory("pixels:0"));  // the one used last
    cache.setMemoryCostLimit(limit);
    cache.clearMemory();
}
