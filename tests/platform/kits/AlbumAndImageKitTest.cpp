// The saved-photos album (image bytes kept as they are, videos checked, a refused album),
// temporary folders per text, file-kind icons by name, and cropping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include <cairo.h>

#include "foundation/AppHome.h"
#include "graphics/Image.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFileTypeHelper.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLStringHelpers.h"
#include "kits/UIImage+KLBaseKit.h"
#include "support/TestSupport.h"

namespace {

// Outcome of one save: the asset id passed to the completion, and an error text that is set only
// when the save failed.
struct Saved {
    std::string id;
    std::optional<std::string> error;
};

// Turns the library's completion callback into a blocking call: get() waits until the completion
// sets the promise. If the completion never runs, the test hangs here. The promise lives on this
// frame, so the completion must run before the helper returns.
Saved saveImage(std::vector<uint8_t> bytes) {
    std::promise<Saved> p;
    KLPhotoLibrary::shared().saveImageDataToSavedPhotosAlbum(
        std::move(bytes), [&](const std::string& id, const std::optional<std::string>& e) { p.set_value({id, e}); });
    return p.get_future().get();
}

// Same blocking wrapper as saveImage, but the library is given a file path instead of bytes.
Saved saveVideo(const std::string& path) {
    std::promise<Saved> p;
    KLPhotoLibrary::shared().saveVideoAtPathToSavedPhotosAlbum(
        path, [&](const std::string& id, const std::optional<std::string>& e) { p.set_value({id, e}); });
    return p.get_future().get();
}

class AlbumAndImageKitTest : public vs::TestCase {
protected:
    // The photo library is one shared object, so the refusal flag and every saved asset would
    // otherwise carry over into the next test.
    void TearDown() override {
        KLPhotoLibrary::shared().setAlbumAccessRefused(false);
        KLPhotoLibrary::shared().removeAllAssets();
        vs::TestCase::TearDown();
    }
};

TEST_F(AlbumAndImageKitTest, SavedPicturesKeepTheirBytesAndOnlyPicturesAreTaken) {
    // A 30 x 20 solid picture, so pixelWidth must come back as 30.
    auto png = gfx::Image::solidColor(gfx::Color::rgb(9, 9, 9), {30, 20})->pngData();
    auto saved = saveImage(png);
    // The message dereferences error only when the assertion fails, which is exactly when error
    // holds a value.
    ASSERT_FALSE(saved.error) << *saved.error;
    auto item = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(saved.id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->mediaType(), KLPhotoAssetMediaType::Image);
    EXPECT_EQ(item->pixelWidth(), 30);
    // The stored file is compared byte for byte with the PNG, so the album must keep the data as
    // given rather than re-encode it.
    const std::string stored = vs::readFile(item->sourcePath());
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), png);

    // Both empty bytes and three bytes that are not a picture must be refused.
    EXPECT_TRUE(saveImage({}).error);
    EXPECT_TRUE(saveImage({'n', 'o', 't'}).error);
    // Once access is refused, even a valid PNG fails. TearDown turns the refusal off again.
    KLPhotoLibrary::shared().setAlbumAccessRefused(true);
    EXPECT_TRUE(saveImage(png).error);
}

// The album folder outlives a run: what earlier runs saved (item-1 .. item-200 here, with
// mixed extensions) stays, and a new save takes a name after them.
TEST_F(AlbumAndImageKitTest, TheAlbumKeepsEarlierRunsFiles) {
    const std::string dir = fnd::AppHome::library() + "/PhotoAlbum";
    std::filesystem::create_directories(dir);
    // Odd numbers get .png and even numbers get .mp4, for example item-1.png, item-2.mp4 …
    // item-200.mp4.
    for (int i = 1; i <= 200; ++i)
        ASSERT_TRUE(vs::writeFile(dir + "/item-" + std::to_string(i) + (i % 2 ? ".png" : ".mp4"), "earlier " + std::to_string(i)));
    auto png = gfx::Image::solidColor(gfx::Color::rgb(1, 2, 3), {4, 4})->pngData();
    // The same bytes are saved twice, so the two saves can only be told apart by the names the
    // album picks.
    const auto first = saveImage(png), second = saveImage(png);
    ASSERT_FALSE(first.error);
    ASSERT_FALSE(second.error);
    // Every earlier file must still hold its own text, so no new save may overwrite an item-N
    // name.
    for (int i = 1; i <= 200; ++i)
        EXPECT_EQ(vs::readFile(dir + "/item-" + std::to_string(i) + (i % 2 ? ".png" : ".mp4")), "earlier " + std::to_string(i));
    const auto a = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(first.id);
    const auto b = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(second.id);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->sourcePath(), b->sourcePath());
    // 200 earlier files plus 2 new ones make 202 entries, which also shows that nothing was
    // deleted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 202);
}

// The phone's sample album: made side by side on first use, listed in their one order,
// and taken as they are when they exist already (a used home makes nothing again).
TEST_F(AlbumAndImageKitTest, SamplePhotosAreMadeOnceAndListedInOrder) {
    const std::string folder = home() + "/SamplePhotos";
    // A fixed "now" makes the creation dates exact.
    constexpr double kNow = 1700000000.0;
    ASSERT_EQ(KLPhotoLibrary::shared().addGeneratedSamplePhotos(folder, kNow), 6u);
    auto first = KLPhotoLibrary::shared().allAssets();
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(std::filesystem::path(first.front()->sourcePath()).filename(), "sample-harbour.jpg");
    EXPECT_EQ(std::filesystem::path(first.back()->sourcePath()).filename(), "sample-lobby.jpg");
    // Each sample file must decode, and its real size must match the size the asset reports.
    for (const auto& asset : first) {
        auto image = gfx::Image::fromFile(asset->sourcePath());
        ASSERT_TRUE(image) << asset->sourcePath();
        EXPECT_EQ(image->pixelWidth(), asset->pixelWidth());
        EXPECT_EQ(image->pixelHeight(), asset->pixelHeight());
    }
    // Newest last in the folder's order: the lobby was taken five minutes ago.
    EXPECT_DOUBLE_EQ(first.back()->creationDate(), kNow - 300);

    // Records the first file's write time, so the second call below can be shown to leave the file
    // untouched.
    const auto written = std::filesystem::last_write_time(first.front()->sourcePath());
    KLPhotoLibrary::shared().removeAllAssets();
    // Clearing the asset list empties the album but leaves the files. Adding again still yields
    // all 6 assets, taken from the existing files.
    ASSERT_EQ(KLPhotoLibrary::shared().addGeneratedSamplePhotos(folder, kNow), 6u);
    EXPECT_EQ(std::filesystem::last_write_time(first.front()->sourcePath()), written);
}

TEST_F(AlbumAndImageKitTest, VideosMustBeReadableVideos) {
    EXPECT_TRUE(saveVideo(home() + "/missing.mp4").error);
    const std::string junk = home() + "/junk.mp4";
    vs::writeFile(junk, "not a video");
    EXPECT_TRUE(saveVideo(junk).error);
    const std::string clip = home() + "/clip.mp4";
    // Uses ffmpeg's lavfi source to make a 0.3 s red clip of 64 x 48 pixels. A non-zero exit from
    // std::system skips the rest of the test.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48:d=0.3 -pix_fmt yuv420p " + clip;
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg not installed";
    auto saved = saveVideo(clip);
    ASSERT_FALSE(saved.error) << *saved.error;
    auto item = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(saved.id);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->mediaType(), KLPhotoAssetMediaType::Video);
    // 64 is the width given to ffmpeg as s=64x48.
    EXPECT_EQ(item->pixelWidth(), 64);
}

TEST_F(AlbumAndImageKitTest, TemporaryFoldersAreNamedByTheTextsHashInsideTmp) {
    // The folder name is the hash of the whole text, so "../../x/y" stays a single entry inside
    // tmp and cannot climb out of it.
    const std::string path = KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate("../../x/y", true);
    EXPECT_EQ(path, fnd::AppHome::tmp() + "/" + kl_hash("../../x/y"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // A second call with the same text gives the same path, and the folder already existing is no
    // failure.
    EXPECT_EQ(KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate("../../x/y", true), path);
    // With create false a path is still returned, but nothing is made on disk.
    const std::string other = KLFileManagerHelper::pathForTemporaryDirectoryWithPathCreate("other", false);
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(AlbumAndImageKitTest, FileIconsByNameAndCrops) {
    // The extension is matched without regard to case: "PDF" picks the pdf icon. A name with no
    // extension falls to the Other icon.
    EXPECT_EQ(KLFileTypeHelper::matchImageWithName("Report.PDF"), KLFileTypeHelper::matchImageWithFiletype(KLFileTypePdf));
    EXPECT_EQ(KLFileTypeHelper::matchImageWithName("noext"), KLFileTypeHelper::matchImageWithFiletype(KLFileTypeOther));

    // Left half red, right half blue; a crop across the middle, and one hanging off the edge.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20);
    cairo_t* cr = cairo_create(s);
    // Red fills x 0..20 and blue fills x 20..40, each over the full 20 rows.
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 20, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 20, 0, 20, 20);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    // The rectangle {15, 5, 10, 10} covers x 15..25. Its column 0 (x 15) lies in the red half and
    // its column 9 (x 24) in the blue half.
    auto middle = kl_imageByCropToRect(image, {15, 5, 10, 10});
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->pixelWidth(), 10);
    EXPECT_GT(middle->pixelAt(0, 0).r, 0.9);
    EXPECT_GT(middle->pixelAt(9, 0).b, 0.9);
    // The rectangle {30, 10, 50, 50} is clipped to the 40 x 20 picture, leaving x 30..40 and y
    // 10..20, which is 10 x 10.
    auto edge = kl_imageByCropToRect(image, {30, 10, 50, 50});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->pixelWidth(), 10);
    EXPECT_EQ(edge->pixelHeight(), 10);
    // A rectangle starting at x 50 lies wholly outside the 40-wide picture, so there is no crop. A
    // null image gives no crop either.
    EXPECT_FALSE(kl_imageByCropToRect(image, {50, 0, 10, 10}));
    EXPECT_FALSE(kl_imageByCropToRect(nullptr, {0, 0, 1, 1}));
}

}  // namespace
