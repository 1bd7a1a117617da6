// Pictures whose header promises more pixels than anyone needs: refused before they are
// inflated, GIFs read frame by frame up to the animation bound.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageLimits.h"
#include "graphics/Surface.h"
#include "support/ChildCost.h"
#include "support/PictureBombs.h"

using namespace gfx;
using vs::blackPng;
using vs::gifToVector;
using vs::uniformGif;

namespace {

// A small real JPEG with the frame header's height and width changed to h × w.
std::vector<uint8_t> jpegClaiming(int w, int h) {
    Surface s(8, 8, 1);
    auto bytes = s.makeImage()->jpegData();
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            bytes[i + 5] = static_cast<uint8_t>(h >> 8);
            bytes[i + 6] = static_cast<uint8_t>(h & 0xFF);
            bytes[i + 7] = static_cast<uint8_t>(w >> 8);
            bytes[i + 8] = static_cast<uint8_t>(w & 0xFF);
            break;
        }
    }
    return bytes;
}

// The little-endian 16-bit fields of the n-th image descriptor (0x2C) after the palette.
void setFrameSize(std::vector<uint8_t>& gif, int n, int w, int h) {
    size_t at = 13 + 6;  // header, screen descriptor, two-colour palette
    for (int seen = 0; at < gif.size(); ++at) {
        if (gif[at] == 0x2C && seen++ == n) break;
    }
    ASSERT_LT(at + 9, gif.size());
    gif[at + 5] = static_cast<uint8_t>(w & 0xFF);
    gif[at + 6] = static_cast<uint8_t>(w >> 8);
    gif[at + 7] = static_cast<uint8_t>(h & 0xFF);
    gif[at + 8] = static_cast<uint8_t>(h >> 8);
}

}  // namespace

// The bombs of a hostile peer, as the picture downloader (and so the caller picture of an
// incoming call) decodes them: refused from their headers, in the test's own measure.
TEST(ImageBoundsTest, BombsFromTheNetworkAreRefusedBeforeTheyAreInflated) {
    auto tallFrame = uniformGif(16, 16, 2);
    setFrameSize(tallFrame, 0, 60000, 60000);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"GIF 4000 x 4000, 150 frames", uniformGif(4000, 4000, 150)},
        {"PNG 8000 x 8000", blackPng(8000, 8000)},
        {"JPEG claiming 8000 x 8000", jpegClaiming(8000, 8000)},
        {"GIF 16 x 16 whose frame claims 60000 x 60000", tallFrame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 2u * 1024 * 1024);
        const auto cost = vs::costInChild([&] {
            return decodeImage(c.bytes, 1, DecodeLimits::network()) == nullptr;
        });
        ASSERT_TRUE(cost.finished);
        EXPECT_TRUE(cost.result) << "decoded";
        // Inflating the input costs tens of seconds; a second tells refusing first from
        // refusing after, on a slow or loaded machine too.
        EXPECT_LT(cost.cpuSeconds, 1.0);
        EXPECT_LT(cost.extraBytes, 64LL * 1024 * 1024);
    }
}

TEST(ImageBoundsTest, NetworkBoundKeepsCameraPhotosAndRefusesMore) {
    // A 12 M-pixel phone photo's size passes, one pixel row more than the bound does not.
    for (auto [w, h, fits] : {std::tuple{4032, 3024, true}, {4096, 3072, true}, {4096, 3073, false}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        auto png = blackPng(w, h);
        EXPECT_EQ(decodeImage(png, 1, DecodeLimits::network()) != nullptr, fits);
        EXPECT_NE(Image::decode(png), nullptr);  // the user's own files have a higher bound
    }
}

TEST(ImageBoundsTest, AnimationEndsBeforeTheFrameThatPassesTheBound) {
    const auto gif = uniformGif(4, 4, 5);
    const int64_t frame = 4 * 4 * 4 + 1024;  // pixels plus what each kept frame costs besides
    struct Row {
        const char* name;
        DecodeLimits limits;
        size_t frames;  // 0: refused
    } rows[] = {
        {"every frame fits", {16, 5 * frame}, 5},
        {"three fit", {16, 3 * frame + frame / 2}, 3},
        {"only the first", {16, frame}, 1},
        {"not even the first", {16, frame - 1}, 0},
        {"screen above the pixel bound", {15, 5 * frame}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto image = decodeImage(gif, 1, r.limits);
        ASSERT_EQ(image != nullptr, r.frames > 0);
        if (image) EXPECT_EQ(image->frames().size(), r.frames);
    }
    // A frame whose descriptor passes the pixel bound ends the animation where it stands.
    auto tall = uniformGif(4, 4, 3);
    setFrameSize(tall, 1, 5000, 5000);
    auto image = decodeImage(tall, 1, DecodeLimits::network());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->frames().size(), 1u);
}

TEST(ImageBoundsTest, InterlacedFramesAreDrawnInTheirRows) {
    // Rows arrive as 0, 4 | 2, 6 | 1, 3, 5, 7; each stored row gets the colour of its place.
    const int w = 2, h = 8;
    std::vector<uint8_t> bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, gifToVector, &err);
    GifColorType colors[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifPutScreenDesc(gif, w, h, 1, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, true, nullptr);
    for (int y : {0, 4, 2, 6, 1, 3, 5, 7}) {
        std::vector<GifPixelType> row(w, static_cast<GifPixelType>(y % 2));  // even rows red, odd blue
        EGifPutLine(gif, row.data(), w);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    auto image = decodeImage(bytes, 1, DecodeLimits::network());
    ASSERT_TRUE(image);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(image->pixelAt(1, y), y % 2 ? Color::rgb(0, 0, 255) : Color::rgb(255, 0, 0)) << y;
}

// Files holding received pictures: read only when they are regular files within the bound,
// whatever their name promises.
TEST(ImageBoundsTest, PictureFilesAreReadOnlyWhenTheyAreFilesWithinTheBound) {
    const std::string dir = ::testing::TempDir() + "/image-files-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    const auto png = blackPng(16, 8);
    auto write = [&](const std::string& name, size_t size) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(png.data(), 1, png.size(), f);
        for (size_t i = png.size(); i < size; ++i) std::fputc(0, f);
        std::fclose(f);
        return path;
    };
    DecodeLimits small = DecodeLimits::network();
    small.maxInputBytes = 4096;
    const std::string fifo = dir + "/pipe.png";
    ::mkfifo(fifo.c_str(), 0600);  // nobody writes: a blocking open would never return
    const struct {
        const char* name;
        std::string path;
        bool read;
    } cases[] = {
        {"a picture", write("small.png", 0), true},
        {"a file exactly at the bound", write("at.png", 4096), true},
        {"a file a byte above the bound", write("above.png", 4097), false},
        {"an endless device", "/dev/zero", false},
        {"a pipe", fifo, false},
        {"a folder", dir, false},
        {"nothing", dir + "/missing.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = readImageFile(c.path, small);
        ASSERT_EQ(bytes.has_value(), c.read);
        if (bytes) EXPECT_LE(bytes->size(), 4096u);
        EXPECT_EQ(imageFromFile(c.path, small) != nullptr, c.read);
    }
    // Bytes already in memory meet the same bound.
    std::vector<uint8_t> padded = png;
    padded.resize(4097, 0);
    EXPECT_FALSE(decodeImage(padded, 1, small));
    padded.resize(4096);
    EXPECT_TRUE(decodeImage(padded, 1, small));
}

namespace {

// A JPEG of w × h of one colour.
std::vector<uint8_t> plainJpeg(int w, int h, Color c) {
    Surface s(w, h, 1);
    s.canvas().fillRect({0, 0, double(w), double(h)}, c);
    return s.makeImage()->jpegData(0.9);
}

}  // namespace

// A picture shown small is kept small: at the smallest size that covers its box, its size in
// points unchanged, and with what it showed.
TEST(ImageBoundsTest, PicturesDecodedForABoxAreKeptAtTheBoxsSize) {
    const Size box{300, 200};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int w, h;  // whole, in pixels
        int keptW, keptH;
    } cases[] = {
        // 300 / 4096 > 200 / 3072: the width decides.
        {"PNG 4096 x 3072", blackPng(4096, 3072), 4096, 3072, 300, 225},
        {"JPEG 4000 x 1000", plainJpeg(4000, 1000, Color::rgb(30, 120, 220)), 4000, 1000, 800, 200},
        {"GIF 2000 x 2000, 3 frames", uniformGif(2000, 2000, 3), 2000, 2000, 300, 300},
        {"PNG smaller than the box", blackPng(100, 50), 100, 50, 100, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = decodeImage(c.bytes, 2, DecodeLimits::network());
        auto kept = decodeImage(c.bytes, 2, DecodeLimits::network(), box);
        ASSERT_TRUE(whole && kept);
        EXPECT_EQ(whole->pixelWidth(), c.w);
        EXPECT_EQ(kept->pixelWidth(), c.keptW);
        EXPECT_EQ(kept->pixelHeight(), c.keptH);
        EXPECT_NEAR(kept->size().width, whole->size().width, 1e-6);
        EXPECT_NEAR(kept->size().height, whole->size().height, whole->size().height / c.keptH);
        EXPECT_EQ(kept->frames().size(), whole->frames().size());
        for (const auto& f : kept->frames()) {
            EXPECT_EQ(f.image->pixelWidth(), c.keptW);
            EXPECT_NEAR(f.rect.width(), c.keptW, 1e-6);
        }
        const Color a = whole->pixelAt(c.w / 2, c.h / 2), b = kept->pixelAt(c.keptW / 2, c.keptH / 2);
        EXPECT_NEAR(a.r, b.r, 0.02);
        EXPECT_NEAR(a.g, b.g, 0.02);
        EXPECT_NEAR(a.b, b.b, 0.02);
        EXPECT_LE(decodedByteCost(*kept), int64_t{c.keptW} * c.keptH * 4 * std::max<int64_t>(1, kept->frames().size()));
    }
}

// What decoding a thumbnail costs at its peak, and what it keeps: a JPEG is decoded at a
// fraction of its size already, an opaque PNG is inflated once (not once more to add its
// alpha), a GIF keeps its frames small.
TEST(ImageBoundsTest, ABoxBoundsWhatDecodingKeepsAndPeaksAt) {
    const Size box{450, 450};
    constexpr int64_t MB = 1024 * 1024;
    // Whole, the JPEG alone is 48 MB at its peak, the PNG 96 MB, the GIF (two frames and the
    // canvas) 144 MB.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t peak;
    } cases[] = {
        {"JPEG", plainJpeg(4096, 3072, Color::rgb(10, 200, 90)), 24 * MB},
        {"PNG", blackPng(4096, 3072), 60 * MB},
        {"GIF", uniformGif(4096, 3072, 2), 72 * MB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cost = vs::costInChild([&] {
            auto image = decodeImage(c.bytes, 1, DecodeLimits::network(), box);
            return image && decodedByteCost(*image) < 8 * MB;
        });
        ASSERT_TRUE(cost.finished);
        EXPECT_TRUE(cost.result);
        EXPECT_LT(cost.extraBytes, c.peak * vs::kResidentPerByte);
    }
}
