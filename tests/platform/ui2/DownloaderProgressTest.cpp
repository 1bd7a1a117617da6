// The image downloader's progress (received and expected bytes, on the transfer thread)
// and the cache's asynchronous image-with-its-bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Ui2Test.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/ImageCache.h"
#include "ui/ImageDownloader.h"

using ui2test::Ui2Test;

namespace {

class DownloaderProgressTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        // Starts the local file server. Clearing the memory cache keeps images from earlier tests
        // out of the answers.
        ASSERT_TRUE(service.start());
        ui::ImageCache::shared().clearMemory();
    }
    void TearDown() override {
        // Waits for queued disk writes before the server and the fixture go away.
        ui::ImageCache::shared().waitForDiskQueue();
        service.stop();
        Ui2Test::TearDown();
    }
    svc::LocalService service;
};

TEST_F(DownloaderProgressTest, ProgressReachesTheWholeOffTheMainThread) {
    // PNG bytes of a 300 by 200 image are served as the file, so the final progress must report
    // that byte count both received and expected.
    auto bytes = gfx::Image::solidColor(gfx::Color::rgb(1, 2, 3), {300, 200})->pngData();
    const auto url = service.putFile("p.png", std::string(bytes.begin(), bytes.end()));
    std::mutex m;
    std::vector<std::pair<int64_t, int64_t>> seen;
    std::atomic<bool> onMain{false};
    bool done = false;
    ui::ImageDownloader::shared().download(
        url, [&](gfx::ImagePtr image, std::vector<uint8_t>, std::optional<net::Error>) { done = image != nullptr; },
        [&](int64_t received, int64_t expected) {
            // Set if any progress call arrives on the main thread. The test expects every call to
            // come from the transfer thread.
            if (fnd::RunLoop::main().isCurrentThread()) onMain = true;
            // The progress calls come from another thread, and the main thread reads seen after
            // completion, so both sides take the mutex.
            std::lock_guard<std::mutex> lock(m);
            seen.emplace_back(received, expected);
        });
    ASSERT_TRUE(waitFor([&] { return done; }));
    std::lock_guard<std::mutex> lock(m);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<int64_t, int64_t>{int64_t(bytes.size()), int64_t(bytes.size())}));
    EXPECT_FALSE(onMain);
}

TEST_F(DownloaderProgressTest, TheCacheAnswersTheImageWithItsStoredBytes) {
    auto image = gfx::Image::solidColor(gfx::Color::rgb(5, 5, 5), {8, 8});
    std::vector<uint8_t> raw = image->pngData();
    // Stores the image with its bytes and waits for the disk write, so a copy remains after memory
    // is cleared.
    ui::ImageCache::shared().storeImageAndData(image, raw, "k");
    ui::ImageCache::shared().waitForDiskQueue();
    struct Answer {
        bool called = false;
        gfx::ImagePtr image;
        std::vector<uint8_t> data;
    };
    auto ask = [&](const std::string& key) {
        Answer a;
        ui::ImageCache::shared().queryImageAndData(key, [&](gfx::ImagePtr i, std::vector<uint8_t> d) {
            a.called = true;
            a.image = i;
            a.data = std::move(d);
        });
        // waitFor's result is not checked. The "absent" case checks that the callback still ran.
        waitFor([&] { return a.called; });
        return a;
    };
    auto inMemory = ask("k");
    // A memory hit answers with the very same image object. After clearMemory the disk answers
    // with a new image but the same stored bytes.
    EXPECT_EQ(inMemory.image, image);
    EXPECT_EQ(inMemory.data, raw);
    ui::ImageCache::shared().clearMemory();
    auto fromDisk = ask("k");
    ASSERT_TRUE(fromDisk.image);
    EXPECT_EQ(fromDisk.data, raw);
    auto none = ask("absent");
    EXPECT_TRUE(none.called);
    EXPECT_FALSE(none.image);
    EXPECT_TRUE(none.data.empty());
    // The cache key for a URL is the URL string unchanged.
    EXPECT_EQ(ui::ImageCache::cacheKeyForURL("http://h/a.png"), "http://h/a.png");
}

}  // namespace
