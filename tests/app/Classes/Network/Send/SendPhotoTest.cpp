// Picked photos and videos are turned into files before their upload.
#include "SendTestSupport.h"

#include <cairo.h>

#include <filesystem>
#include <random>

#include "graphics/Image.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLImageHelper.h"

namespace {

using namespace sendtest;

// Random pixels: JPEG cannot squeeze them, so sizes are large and predictable.
gfx::ImagePtr noise(int w, int h, unsigned seed = 7) {
    // The surface is flushed before its pixels are written directly and marked dirty afterwards,
    // as cairo requires for direct access.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        // The stride can exceed w * 4, so each row starts at data + y * stride, not at y * w
        // pixels.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // Opaque alpha (0xFF) with random RGB; the seeded mt19937 makes the same seed give the
        // same pixels on every run.
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (rng() & 0x00FFFFFFu);
    }
    cairo_surface_mark_dirty(s);
    auto image = gfx::Image::fromSurface(s);
    // The test releases its own surface reference once the image has been made.
    cairo_surface_destroy(s);
    return image;
}

std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class PhotoPreparationTest : public SendLinesTest {
protected:
    void SetUp() override {
        SendLinesTest::SetUp();
        files = std::make_shared<FakeUploader>();
        files->autoAnswer = [](size_t i, const FakeUploader::Call&) {
            return std::optional<std::pair<uint64_t, std::string>>({0, "http://files.example/" + std::to_string(i)});
        };
        manager->setFileUploader(files->uploader());
    }
    // A library item holding `data`, and a picked-image message pointing at it.
    KLMessageItem::Ptr picked(const std::string& data, const std::string& name, bool original = false) {
        // The data goes to a temporary file registered as a 300x200 image asset; the message
        // carries only the asset id, name and original flag, with no file path, so the manager
        // must export it itself.
        const std::string source = home() + "/tmp/library-" + name;
        EXPECT_TRUE(vs::writeFile(source, data));
        const std::string id = KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, source, 300, 200);
        return make(KLMessageTypeImage, std::nullopt, std::nullopt, 300, 200, id, name, original);
    }
    std::shared_ptr<FakeUploader> files;
};

// For limits of 150, 40 and 5 KB the result must be non-empty, at most limit * 1024 bytes,
// decodable and JPEG; a null image yields empty data.
TEST(ImageCompression, FitsTheLimitAndStaysAPicture) {
    auto image = noise(400, 300);
    for (int64_t limitKB : {150, 40, 5}) {
        auto data = KLImageHelper::kl_compressImageLengthLimit(image, limitKB);
        ASSERT_FALSE(data.empty()) << limitKB;
        EXPECT_LE(data.size(), static_cast<size_t>(limitKB) * 1024) << limitKB;
        auto back = gfx::Image::decode(data);
        ASSERT_TRUE(back) << limitKB;
        EXPECT_EQ(gfx::Image::detectFormat(data.data(), data.size()), gfx::ImageFormat::Jpeg);
    }
    EXPECT_TRUE(KLImageHelper::kl_compressImageLengthLimit(nullptr, 150).empty());
}

// Above 153,600 bytes: the image goes at most 150 KB and leaves a small copy of at most
// 150 KB in the thumbnail folder; the stored record points at the saved file.
TEST_F(PhotoPreparationTest, ALargePickedImageIsCompressedSavedAndUploaded) {
    // Random pixels at quality 1.0 make a 480x360 JPEG exceed 153,600 bytes, which the assert
    // guards.
    const auto big = noise(480, 360)->jpegData(1.0);
    ASSERT_GT(big.size(), 153600u);
    auto m = picked(bytes(big), "IMG_0001.JPG");
    send(m);
    ASSERT_TRUE(waitFor([&] { return finished(m); }, 20.0)) << ::testing::PrintToString(delegate->log.all());

    // Both copies keep the picked name: one in the user's image folder, one in the thumbnail
    // folder.
    const std::string saved = KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/IMG_0001.JPG";
    const std::string small = KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser() + "/IMG_0001.JPG";
    ASSERT_EQ(files->count(), 1u);
    EXPECT_EQ(files->call(0).path, saved);
    EXPECT_EQ(files->call(0).bytes, vs::readFile(saved));
    EXPECT_LE(vs::readFile(saved).size(), 150u * 1024);
    EXPECT_TRUE(gfx::Image::fromFile(saved));
    ASSERT_TRUE(vs::fileExists(small));
    EXPECT_LE(vs::readFile(small).size(), 150u * 1024);
    auto stored = KLMessageDBHelper::selectMessageWithGuid(m->guid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->filepath(), saved);
    EXPECT_EQ(stored->filesize(), static_cast<int64_t>(vs::readFile(saved).size()));
    EXPECT_EQ(stored->fileurl(), std::optional<std::string>("http://files.example/0"));
    // The file-pressing flag is clear again once the message is done.
    EXPECT_FALSE(manager->isPressFile());
}

// Exactly 153,600 bytes is not "large": no small copy, and 0.8 of its 150 KB = 120 KB.
// The uncompressed image is sent as picked when asked for.
TEST_F(PhotoPreparationTest, CompressionFollowsTheImagesOwnSize) {
    auto jpeg = noise(300, 220)->jpegData(1.0);
    ASSERT_LT(jpeg.size(), 153600u);
    // The 300x220 JPEG is padded with zero bytes to exactly 153,600 = 150 * 1024 bytes, so it sits
    // right at the limit.
    std::string exact = bytes(jpeg) + std::string(153600 - jpeg.size(), '\0');  // trailing bytes after the end mark
    const auto big = bytes(noise(480, 360, 9)->jpegData(1.0));
    const std::string tiny = bytes(gfx::Image::solidColor(gfx::Color{1, 0, 0, 1}, {4, 4})->jpegData(0.9));
    ASSERT_LT(tiny.size(), 2048u);

    auto atLimit = picked(exact, "exact.jpg");
    // Sent as original: its bytes must reach the uploader unchanged, yet a small copy is still
    // expected in the thumbnail folder.
    auto original = picked(big, "original.jpg", true);
    auto small = picked(tiny, "tiny.jpg");
    for (auto& m : {atLimit, original, small}) send(m);
    ASSERT_TRUE(waitFor([&] { return finished(small); }, 20.0)) << ::testing::PrintToString(delegate->log.all());
    // Uploads happen in handing-over order, so calls 0, 1 and 2 belong to atLimit, original and
    // small.
    ASSERT_EQ(files->count(), 3u);

    const std::string thumbs = KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser();
    // 0.8 of 150 KB is 120 KB, i.e. 122,880 bytes.
    EXPECT_LE(files->call(0).bytes.size(), 120u * 1024);
    EXPECT_FALSE(vs::fileExists(thumbs + "/exact.jpg"));
    EXPECT_EQ(files->call(1).bytes, big);
    EXPECT_TRUE(vs::fileExists(thumbs + "/original.jpg"));
    EXPECT_EQ(files->call(2).bytes, tiny);  // too small to squeeze further
}

TEST_F(PhotoPreparationTest, APickedVideoIsExportedIntoTheVideoFolder) {
    const std::string source = home() + "/tmp/library-clip.mp4";
    const std::string movie(300000, 'm');
    ASSERT_TRUE(vs::writeFile(source, movie));
    const std::string id = KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, source, 960, 540);
    // The name "../../clip.mp4" must end up as video folder + "/clip.mp4", as the target below
    // expects.
    auto clip = make(KLMessageTypeShortVideo, std::nullopt, std::nullopt, 960, 540, id, std::string("../../clip.mp4"));
    const std::string target = KLFileManagerHelper::videoDirectoryPathOfCurrentUser() + "/clip.mp4";
    // An older file already sits at the target; the uploaded bytes must be the picked movie, so
    // the export replaces it.
    ASSERT_TRUE(vs::writeFile(target, "an older file"));
    send(clip);
    ASSERT_TRUE(waitFor([&] { return finished(clip); }, 10.0)) << ::testing::PrintToString(delegate->log.all());
    ASSERT_EQ(files->count(), 1u);
    // The name cannot lead out of the user's folder.
    EXPECT_EQ(files->call(0).path, target);
    EXPECT_EQ(files->call(0).bytes, movie);
    auto stored = KLMessageDBHelper::selectMessageWithGuid(clip->guid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->filesize(), 300000);
    EXPECT_EQ(stored->filepath(), target);
    auto content = fnd::parseJson(sends().at(0).params.value("content", std::string()));
    // The size goes out as the string "300000".
    EXPECT_EQ(content.value("size", ""), "300000");
    EXPECT_EQ(content.value("url", ""), "http://files.example/0");
}

// A vanished library item, or one whose bytes cannot be read, fails its message at once.
TEST_F(PhotoPreparationTest, PreparationFailuresFailTheMessage) {
    // Three ways to fail: the asset removed from the library, the asset's source file deleted, and
    // a video asset whose file never existed.
    auto gone = picked("x", "gone.jpg");
    KLPhotoLibrary::shared().removeAsset(gone->localIdentifier().value_or(""));
    auto unreadable = picked("y", "unreadable.jpg");
    std::filesystem::remove(home() + "/tmp/library-unreadable.jpg");
    const std::string videoId =
        KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, home() + "/tmp/none.mp4", 1, 1);
    auto video = make(KLMessageTypeShortVideo, std::nullopt, std::nullopt, 1, 1, videoId, std::string("v.mp4"));
    auto after = text("after");
    for (auto& m : {gone, unreadable, video, after}) send(m);
    ASSERT_TRUE(waitFor([&] { return finished(after); }, 10.0)) << ::testing::PrintToString(delegate->log.all());
    // No upload started for any of them.
    EXPECT_EQ(files->count(), 0u);
    for (auto& m : {gone, unreadable, video}) {
        EXPECT_TRUE(failed(m));
        EXPECT_EQ(storedStatus(guidOf(m)), KLMessageStatusFailed);
    }
    // Only the text handed over after them reached the service.
    EXPECT_EQ(sentGuids(), std::vector<std::string>{guidOf(after)});
    EXPECT_FALSE(manager->isPressFile());
}

}  // namespace
