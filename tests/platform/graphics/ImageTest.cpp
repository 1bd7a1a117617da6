// Images: codecs, GIF frames, 9-slice geometry and the bundle's named images.
#include <cairo.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Bundle.h"
#include "graphics/Image.h"
#include "graphics/MissingPictures.h"
#include "graphics/PngFile.h"
#include "graphics/Surface.h"
#include "support/TestSupport.h"

using namespace gfx;

namespace {

void expectColorNear(Color got, Color want, double tol, const char* what = "") {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}

// Four quadrants: opaque red, half-transparent green, opaque blue, clear.
ImagePtr quadrants(double scale = 1) {
    Surface s(8, 8, scale);
    s.canvas().fillRect({0, 0, 4, 4}, Color::rgb(255, 0, 0));
    s.canvas().fillRect({4, 0, 4, 4}, Color::rgb(0, 255, 0, 0.5));
    s.canvas().fillRect({0, 4, 4, 4}, Color::rgb(0, 0, 255));
    return s.makeImage();
}

// A GIF written with giflib: a 4×4 screen, palette 0 red, 1 blue, 2 green, 3 transparent.
struct GifFrameSpec {
    int left, top, width, height;
    int colorIndex;
    int delayCs;
    int disposal;
};

int writeToVector(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

std::vector<uint8_t> makeGif(const std::vector<GifFrameSpec>& frames, int loops) {
    std::vector<uint8_t> bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, writeToVector, &err);
    EXPECT_NE(gif, nullptr);
    GifColorType colors[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 4, 2, 0, map);
    unsigned char netscape[] = "NETSCAPE2.0";
    unsigned char loopBlock[] = {1, static_cast<unsigned char>(loops & 0xFF), static_cast<unsigned char>(loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, netscape);
    EGifPutExtensionBlock(gif, 3, loopBlock);
    EGifPutExtensionTrailer(gif);
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delayCs;
        gcb.TransparentColor = 3;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(f.width), static_cast<GifPixelType>(f.colorIndex));
        for (int y = 0; y < f.height; ++y) EGifPutLine(gif, row.data(), f.width);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return bytes;
}

const Color kRed = Color::rgb(255, 0, 0), kBlue = Color::rgb(0, 0, 255), kGreen = Color::rgb(0, 255, 0);

}  // namespace

TEST(ImageTest, PngAndJpegRoundTrips) {
    ImagePtr src = quadrants(2);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->size(), (Size{8, 8}));
    EXPECT_EQ(src->pixelWidth(), 16);

    auto png = src->pngData();
    ASSERT_EQ(Image::detectFormat(png.data(), png.size()), ImageFormat::Png);
    ImagePtr back = Image::decode(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (Size{8, 8}));
    for (auto [x, y] : {std::pair{1, 1}, {12, 1}, {1, 12}, {12, 12}}) expectColorNear(back->pixelAt(x, y), src->pixelAt(x, y), 1.0 / 255);

    // JPEG: opaque colours survive closely; transparency is dropped to black.
    auto jpeg = src->jpegData();
    ASSERT_EQ(Image::detectFormat(jpeg.data(), jpeg.size()), ImageFormat::Jpeg);
    ImagePtr j = Image::decode(jpeg);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->pixelWidth(), 16);
    expectColorNear(j->pixelAt(3, 3), kRed, 0.06, "red");
    expectColorNear(j->pixelAt(3, 12), kBlue, 0.06, "blue");
    expectColorNear(j->pixelAt(12, 12), Color::black(), 0.06, "clear");
    // Quality is a real knob: a noisy picture grows with it.
    Surface noisy(64, 64);
    for (int i = 0; i < 64; ++i)
        noisy.canvas().fillRect({static_cast<double>(i * 7 % 64), static_cast<double>(i), 3, 1}, Color::rgb(i * 4, 255 - i * 4, i * 2));
    ImagePtr n = noisy.makeImage();
    EXPECT_LT(n->jpegData(0.2).size(), n->jpegData().size());
    EXPECT_LT(n->jpegData().size(), n->jpegData(1.0).size());
}

TEST(ImageTest, BrokenDataDecodesToNothing) {
    auto png = quadrants()->pngData();
    auto jpeg = quadrants()->jpegData();
    auto gif = makeGif({{0, 0, 4, 4, 0, 10, 1}}, 0);
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {1, 2, 3, 4, 5, 6, 7, 8, 9},
        std::vector<uint8_t>(png.begin(), png.begin() + 40),
        std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30),
        std::vector<uint8_t>(gif.begin(), gif.begin() + 20),
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Image::decode(cases[i]), nullptr) << i;
    // A header claiming a 30000 × 30000 screen is refused before anything that size is made.
    auto huge = gif;
    huge[6] = huge[8] = 0x30;
    huge[7] = huge[9] = 0x75;
    EXPECT_EQ(Image::decode(huge), nullptr);
    EXPECT_EQ(Image::fromFile("/nonexistent/x.png"), nullptr);
}

TEST(ImageTest, GifFramesCarryDelaysDisposalAndComposedPixels) {
    auto bytes = makeGif(
        {
            {0, 0, 4, 4, 0, 10, 1},  // red everywhere, kept
            {2, 2, 2, 2, 1, 20, 2},  // blue corner, then cleared to the background
            {0, 0, 1, 1, 2, 5, 3},   // green dot, then the canvas as it was before it
            {3, 0, 1, 1, 1, 0, 1},   // blue dot, no delay written
        },
        3);
    ImagePtr img = Image::decode(bytes);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->frames().size(), 4u);
    EXPECT_TRUE(img->isAnimated());
    EXPECT_EQ(img->loopCount(), 3);
    EXPECT_EQ(img->size(), (Size{4, 4}));
    const auto& f = img->frames();
    EXPECT_DOUBLE_EQ(f[0].delay, 0.10);
    EXPECT_DOUBLE_EQ(f[1].delay, 0.20);
    EXPECT_DOUBLE_EQ(f[3].delay, 0.0);
    EXPECT_NEAR(img->duration(), 0.35, 1e-9);
    EXPECT_EQ(f[1].disposal, GifDisposal::RestoreBackground);
    EXPECT_EQ(f[2].disposal, GifDisposal::RestorePrevious);
    EXPECT_EQ(f[1].rect, (Rect{2, 2, 2, 2}));

    EXPECT_EQ(img->pixelAt(3, 3), kRed);  // the still image is frame 0
    EXPECT_EQ(f[1].image->pixelAt(3, 3), kBlue);
    EXPECT_EQ(f[1].image->pixelAt(0, 0), kRed);
    // Frame 1's area was cleared before frame 2 drew its dot.
    EXPECT_EQ(f[2].image->pixelAt(3, 3), Color::clear());
    EXPECT_EQ(f[2].image->pixelAt(0, 0), kGreen);
    EXPECT_EQ(f[2].image->pixelAt(1, 0), kRed);
    // Frame 2 asked for the canvas before it: its green dot is gone again in frame 3.
    EXPECT_EQ(f[3].image->pixelAt(0, 0), kRed);
    EXPECT_EQ(f[3].image->pixelAt(3, 0), kBlue);
    EXPECT_EQ(f[3].image->pixelAt(3, 3), Color::clear());

    // One frame: a still image.
    ImagePtr still = Image::decode(makeGif({{0, 0, 4, 4, 2, 0, 0}}, 0));
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->isAnimated());
    EXPECT_EQ(still->pixelAt(2, 2), kGreen);
}

TEST(ImageTest, NineSliceGeometry) {
    ImagePtr base = Image::solidColor(kRed, {30, 30}, 2);
    ImagePtr img = base->resizable({10, 10, 10, 10});
    ASSERT_TRUE(img->isResizable());
    EXPECT_FALSE(base->isResizable());
    EXPECT_EQ(img->surface(), base->surface());  // the pixels are shared, not copied

    // Caps stay at their size, the middle stretches.
    auto s = img->slices({5, 5, 100, 50});
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].source, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(s[0].destination, (Rect{5, 5, 10, 10}));
    EXPECT_EQ(s[4].source, (Rect{10, 10, 10, 10}));
    EXPECT_EQ(s[4].destination, (Rect{15, 15, 80, 30}));
    EXPECT_EQ(s[8].destination, (Rect{95, 45, 10, 10}));

    // A target smaller than both caps shrinks them in proportion and has no middle.
    auto small = img->resizable({10, 20, 10, 10})->slices({0, 0, 15, 10});
    ASSERT_EQ(small.size(), 4u);
    EXPECT_EQ(small[0].destination, (Rect{0, 0, 10, 5}));
    EXPECT_EQ(small[1].destination, (Rect{10, 0, 5, 5}));

    // Tiling repeats the middle at its own size; the last tile is cut.
    auto tiled = base->resizable({10, 10, 10, 10}, ResizingMode::Tile)->slices({0, 0, 45, 30});
    size_t middles = 0;
    for (const auto& p : tiled)
        if (p.destination.y() == 10 && p.destination.height() == 10 && p.destination.x() >= 10 && p.destination.x() < 35) {
            ++middles;
            EXPECT_EQ(p.source.width(), p.destination.width());
        }
    EXPECT_EQ(middles, 3u);  // 10 + 10 + 5

    // A plain image is one piece.
    EXPECT_EQ(base->slices({0, 0, 7, 7}).size(), 1u);
}

TEST(ImageTest, NamedImagesComeFromTheBundle) {
    ImagePtr img = Image::named("vs_sample_swatch");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->scale(), 2);  // the best variant
    EXPECT_EQ(img->size(), (Size{20, 20}));
    EXPECT_EQ(Image::named("vs_sample_swatch"), img);  // cached
    EXPECT_EQ(Image::named("vs_sample_swatch.png"), img);
    EXPECT_EQ(Image::named("vs_no_such_picture"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("../fonts/fonts"), nullptr);
}

// Names are resolved once per setting of the bundle's roots: moving a root finds the new
// root's pictures, and a name found nowhere is still reported missing on every ask.
TEST(ImageTest, NamedImagesFollowTheBundleRoots) {
    auto& bundle = fnd::Bundle::main();
    const std::string savedRoot = bundle.resourceRoot(), savedGenerated = bundle.generatedRoot();
    const std::string first = vs::tempDir("vs-named-a"), second = vs::tempDir("vs-named-b");
    std::filesystem::create_directories(first + "/images");
    std::filesystem::create_directories(second + "/images");
    ASSERT_TRUE(Image::solidColor(kRed, {3, 3}, 1)->writePng(first + "/images/vs_moving.png"));
    ASSERT_TRUE(Image::solidColor(kBlue, {5, 5}, 2)->writePng(second + "/images/vs_moving@2x.png"));
    bundle.setGeneratedRoot("");

    bundle.setResourceRoot(first);
    ImagePtr a = Image::named("vs_moving");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), (Size{3, 3}));
    EXPECT_EQ(Image::named("vs_moving"), a);
    clearMissingPictureNames();
    EXPECT_EQ(Image::named("vs_nowhere"), nullptr);
    EXPECT_EQ(missingPictureNames(), std::vector<std::string>{"vs_nowhere"});
    clearMissingPictureNames();
    EXPECT_EQ(Image::named("vs_nowhere"), nullptr);  // known to be absent, still reported
    EXPECT_EQ(missingPictureNames(), std::vector<std::string>{"vs_nowhere"});

    bundle.setResourceRoot(second);
    ImagePtr b = Image::named("vs_moving");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), (Size{5, 5}));
    EXPECT_EQ(b->scale(), 2);

    bundle.setResourceRoot(savedRoot);
    bundle.setGeneratedRoot(savedGenerated);
    clearMissingPictureNames();
    EXPECT_TRUE(Image::named("vs_sample_swatch"));
    EXPECT_EQ(Image::named("vs_moving"), nullptr);
}

// Pages warm their pictures on background threads while the main thread may ask for the
// same ones: every caller gets the one cached image, decoded side by side or not.
TEST(ImageTest, NamedImageAskedForOnSeveralThreadsIsOneImage) {
    constexpr int kThreads = 4;
    std::vector<ImagePtr> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&got, i] { got[i] = Image::named("icon_launch_guide_03"); });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(got[0]);
    for (const auto& img : got) EXPECT_EQ(img, got[0]);
    EXPECT_EQ(Image::named("icon_launch_guide_03"), got[0]);
}

TEST(ImageTest, SolidGradientAndScaledImages) {
    ImagePtr solid = Image::solidColor(Color::rgb(10, 20, 30, 0.5), {3, 2}, 3);
    EXPECT_EQ(solid->pixelWidth(), 9);
    EXPECT_EQ(solid->pixelHeight(), 6);
    expectColorNear(solid->pixelAt(4, 4), Color::rgb(10, 20, 30, 0.5), 2.0 / 255);

    ImagePtr grad = Image::linearGradient({10, 100}, {{0, kRed}, {1, kBlue}});
    expectColorNear(grad->pixelAt(5, 0), kRed, 0.02);
    expectColorNear(grad->pixelAt(5, 99), kBlue, 0.02);
    expectColorNear(grad->pixelAt(5, 50), Color{0.5, 0, 0.5, 1}, 0.02);
    ImagePtr across = Image::linearGradient({100, 10}, {{0, kRed}, {1, kBlue}}, {0, 0}, {1, 0});
    expectColorNear(across->pixelAt(99, 5), kBlue, 0.02);

    ImagePtr half = quadrants(2)->scaled({4, 4}, 1);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->pixelWidth(), 4);
    EXPECT_EQ(half->pixelAt(0, 0), kRed);
    EXPECT_EQ(half->pixelAt(3, 3), Color::clear());
}

// Written with fast settings of our own, a file read back must hold what Cairo's own writer
// puts in one, for translucent, clear and opaque pixels alike.
TEST(ImageTest, PngFilesHoldWhatCairosWriterWouldWrite) {
    const std::string dir = vs::tempDir("vs-png");
    for (bool translucent : {true, false}) {
        Surface s(40, 30, 1);
        s.canvas().fillRect({0, 0, 40, 30}, Color::rgb(250, 250, 245));
        s.canvas().fillRect({5, 5, 20, 10}, Color::rgb(200, 30, 60).withAlpha(0.4));
        if (translucent) {
            cairo_t* cr = s.canvas().cairo();
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0.2, 0.6, 0.9, 0.3);
            cairo_rectangle(cr, 10, 12, 25, 10);
            cairo_fill(cr);
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            cairo_rectangle(cr, 0, 25, 40, 5);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        const std::string ours = dir + "/ours.png", theirs = dir + "/theirs.png";
        ASSERT_TRUE(gfx::writePngFast(s.cairoSurface(), ours));
        ASSERT_EQ(cairo_surface_write_to_png(s.cairoSurface(), theirs.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_t* a = cairo_image_surface_create_from_png(ours.c_str());
        cairo_surface_t* b = cairo_image_surface_create_from_png(theirs.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_format(a), cairo_image_surface_get_format(b)) << translucent;
        const int stride = cairo_image_surface_get_stride(a);
        ASSERT_EQ(stride, cairo_image_surface_get_stride(b));
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), size_t(stride) * 30), 0)
            << translucent;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
        // Translucent rows are found while writing, after opaque ones went out as RGB: the
        // file is written again from its start and ends where that picture ends.
        std::ifstream in(ours, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(bytes.substr(bytes.size() - 12, 8), std::string("\0\0\0\0IEND", 8)) << translucent;
        EXPECT_EQ(bytes.find("IEND"), bytes.size() - 8) << translucent;
    }
    EXPECT_FALSE(gfx::writePngFast(Surface(4, 4, 1).cairoSurface(), dir + "/no/such/folder/x.png"));
}
