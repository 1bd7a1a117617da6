// The file host's smaller copies: pictures at most the asked size, a video's cover from
// its first frame, and 404 for anything else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestHttp.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "graphics/Canvas.h"

namespace {

// PNG bytes of a solid red picture of the given size, returned as a string so they can be used as
// a file body.
std::string pngOf(int w, int h) {
    gfx::Surface s(w, h);
    s.canvas().fillRect({0, 0, double(w), double(h)}, gfx::Color::rgb(200, 30, 30));
    auto data = s.pngData();
    return std::string(data.begin(), data.end());
}

// Decodes a response body; a null result means the bytes are not a picture.
gfx::ImagePtr decode(const std::string& body) {
    return gfx::Image::decode(reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

TEST(FileThumbnailsTest, PicturesAtMostTheAskedSize) {
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    // The original is 2000x1000, so it fits 960x960 as 960x480 and 240x240 as 240x120, with the
    // width setting the scale and the aspect ratio kept.
    const auto url = service.putFile("wide.png", pngOf(2000, 1000));
    struct Case { const char* suffix; int maxW; int maxH; };
    for (const Case& c : {Case{"_960x960.png", 960, 480}, Case{"_960x960_90.png", 960, 480},
                          Case{"_960x960_40.png", 960, 480}, Case{"_240x240.png", 240, 120}}) {
        auto r = vs::httpFetch("GET", url + c.suffix);
        ASSERT_EQ(r.status, 200) << c.suffix;
        auto image = decode(r.body);
        ASSERT_TRUE(image) << c.suffix;
        EXPECT_EQ(image->pixelWidth(), c.maxW) << c.suffix;
        EXPECT_EQ(image->pixelHeight(), c.maxH) << c.suffix;
    }
    // A small picture is not enlarged.
    const auto small = service.putFile("small.png", pngOf(100, 50));
    auto r = vs::httpFetch("GET", small + "_960x960_40.png");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(decode(r.body)->pixelWidth(), 100);
    // Other sizes, missing originals and bytes that are no picture: 404.
    for (const std::string& u : {url + "_500x500.png", url + "_960x960_55.png", service.httpBase() + "/files/none.png_240x240.png"})
        EXPECT_EQ(vs::httpFetch("GET", u).status, 404) << u;
    // Stored bytes that do not decode give 404 instead of an error page.
    const auto junk = service.putFile("junk.png", "not a picture");
    EXPECT_EQ(vs::httpFetch("GET", junk + "_960x960.png").status, 404);
}

TEST(FileThumbnailsTest, AVideosCoverAndThumbnailFromItsFirstFrame) {
    const auto path = std::filesystem::temp_directory_path() / "vesparin-thumb-test.mp4";
    // Writes a short solid blue 320x180 clip to a temporary file, and the test is skipped when
    // ffmpeg cannot run.
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i color=c=blue:s=320x180:d=0.3 -pix_fmt yuv420p " + path.string();
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg not installed";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The temporary file goes as soon as its bytes are read; the service only holds the copy
    // handed to `putFile`.
    std::filesystem::remove(path);
    svc::LocalService service;
    ASSERT_TRUE(service.start());
    const auto url = service.putFile("clip.mp4", bytes);
    auto cover = vs::httpFetch("GET", url + "_165x92.jpg");
    ASSERT_EQ(cover.status, 200);
    auto image = decode(cover.body);
    ASSERT_TRUE(image);
    EXPECT_LE(image->pixelWidth(), 165);
    EXPECT_LE(image->pixelHeight(), 92);
    // A blue channel above 0.7 at the centre shows that the cover was taken from the clip's frame.
    EXPECT_GT(image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2).b, 0.7);
    EXPECT_EQ(vs::httpFetch("GET", url + "_960x960_40.jpg").status, 200);
}

}  // namespace
