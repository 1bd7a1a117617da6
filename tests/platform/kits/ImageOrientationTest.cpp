// JPEG EXIF orientation (shown upright, size and drawing), the upright copy, and resizing
// by content mode.
#include <gtest/gtest.h>

#include <cairo.h>

#include "graphics/Image.h"
#include "kits/UIImage+KLBaseKit.h"

namespace {

// 4 x 2 pixels: the left half red, the right half blue.
gfx::ImagePtr halves() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 2);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

// JPEG bytes with an EXIF APP1 segment carrying `orientation` (big-endian TIFF).
std::vector<uint8_t> withOrientation(std::vector<uint8_t> jpeg, uint16_t orientation) {
    std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,  // header, IFD at 8, one entry
                                 0x01, 0x12, 0, 3, 0, 0, 0, 1, static_cast<uint8_t>(orientation >> 8),
                                 static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> app1 = {0xFF, 0xE1};
    const size_t len = 2 + 6 + tiff.size();
    app1.push_back(static_cast<uint8_t>(len >> 8));
    app1.push_back(static_cast<uint8_t>(len));
    for (char c : std::string("Exif\0\0", 6)) app1.push_back(static_cast<uint8_t>(c));
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

bool reddish(gfx::Color c) { return c.r > 0.7 && c.b < 0.3; }
bool bluish(gfx::Color c) { return c.b > 0.7 && c.r < 0.3; }

TEST(ImageOrientationTest, AJpegShowsUprightAndFixesToItself) {
    auto jpeg = halves()->jpegData(1.0);
    ASSERT_FALSE(jpeg.empty());
    struct Case {
        uint16_t orientation;
        double w, h;
        bool redFirst;  // the first shown pixel
    };
    const Case cases[] = {{1, 4, 2, true}, {3, 4, 2, false}, {6, 2, 4, true}, {8, 2, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto image = gfx::Image::decode(withOrientation(jpeg, c.orientation));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->imageOrientation(), c.orientation);
        EXPECT_EQ(image->size().width, c.w);
        EXPECT_EQ(image->size().height, c.h);
        EXPECT_EQ(reddish(image->pixelAt(0, 0)), c.redFirst);
        auto upright = kl_fixOrientation(image);
        EXPECT_EQ(upright->imageOrientation(), 1);
        if (c.orientation == 1) {
            EXPECT_EQ(upright, image);
        }
        EXPECT_EQ(upright->size().width, c.w);
        EXPECT_EQ(reddish(upright->pixelAt(0, 0)), c.redFirst);
    }
    // Damaged EXIF is ignored, not trusted.
    auto truncated = withOrientation(jpeg, 6);
    truncated[4 + 1] = 0x09;  // APP1 length far too short for its TIFF data
    auto image = gfx::Image::decode(truncated);
    if (image) {
        EXPECT_EQ(image->imageOrientation(), 1);
    }
    // An IFD offset near 4 GB (in both byte orders) points far past the segment: nothing is
    // read there, and the picture is upright.
    for (std::vector<uint8_t> tiff : {std::vector<uint8_t>{'I', 'I', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                      std::vector<uint8_t>{'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFE},
                                      std::vector<uint8_t>{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}}) {
        std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0, static_cast<uint8_t>(2 + 6 + tiff.size())};
        for (char c : std::string("Exif\0\0", 6)) bytes.push_back(static_cast<uint8_t>(c));
        bytes.insert(bytes.end(), tiff.begin(), tiff.end());
        EXPECT_EQ(gfx::Image::jpegOrientation(bytes.data(), bytes.size()), 1);
        auto farIfd = jpeg;
        farIfd.insert(farIfd.begin() + 2, bytes.begin() + 2, bytes.end());
        auto decoded = gfx::Image::decode(farIfd);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->imageOrientation(), 1);
    }
}

TEST(ImageOrientationTest, ResizeByContentMode) {
    auto image = halves();  // 4 x 2
    EXPECT_EQ(kl_imageByResizeToSizeContentMode(nullptr, {4, 4}, ui::ContentMode::ScaleToFill), nullptr);
    EXPECT_EQ(kl_imageByResizeToSizeContentMode(image, {0, 4}, ui::ContentMode::ScaleToFill), nullptr);

    auto fill = kl_imageByResizeToSizeContentMode(image, {8, 8}, ui::ContentMode::ScaleToFill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->size().width, 8);
    EXPECT_GT(fill->pixelAt(0, 0).a, 0.9);
    EXPECT_GT(fill->pixelAt(0, 7).a, 0.9);

    auto fit = kl_imageByResizeToSizeContentMode(image, {8, 8}, ui::ContentMode::ScaleAspectFit);
    EXPECT_LT(fit->pixelAt(0, 0).a, 0.1);   // margin above
    EXPECT_TRUE(reddish(fit->pixelAt(0, 4)));
    EXPECT_LT(fit->pixelAt(0, 7).a, 0.1);   // margin below

    auto cover = kl_imageByResizeToSizeContentMode(image, {8, 8}, ui::ContentMode::ScaleAspectFill);
    EXPECT_GT(cover->pixelAt(0, 0).a, 0.9);
    EXPECT_TRUE(reddish(cover->pixelAt(0, 0)));  // cut at both sides, halves meet in the middle
    EXPECT_TRUE(bluish(cover->pixelAt(7, 7)));
}

}  // namespace
