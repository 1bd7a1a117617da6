// Drawing through the canvas: corners, stroke ranges, alpha and layers, images, PNG output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/Surface.h"
#include "graphics/TextLayout.h"

using namespace gfx;

namespace {

const Color kRed = Color::rgb(255, 0, 0), kBlue = Color::rgb(0, 0, 255);

int inkCount(const Surface& s, Rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.minX()); x < static_cast<int>(r.maxX()); ++x) n += s.pixelAt(x, y).a > 0.3;
    return n;
}

}  // namespace

TEST(CanvasTest, RoundedRectRoundsOnlyTheChosenCorners) {
    Surface s(40, 40);
    s.canvas().fillRoundedRect({0, 0, 40, 40}, 12, kRed, CornerTopLeft | CornerBottomRight);
    EXPECT_EQ(s.pixelAt(0, 0), Color::clear());
    EXPECT_EQ(s.pixelAt(39, 39), Color::clear());
    EXPECT_EQ(s.pixelAt(39, 0), kRed);
    EXPECT_EQ(s.pixelAt(0, 39), kRed);
    EXPECT_EQ(s.pixelAt(20, 20), kRed);
    // A radius larger than the rect allows becomes a capsule, not a broken path.
    Surface pill(40, 10);
    pill.canvas().fillRoundedRect({0, 0, 40, 10}, 50, kRed);
    EXPECT_EQ(pill.pixelAt(20, 5), kRed);
    EXPECT_EQ(pill.pixelAt(0, 0), Color::clear());
}

// A rounded clip drawn under another clip lets through exactly the pixels it would alone,
// whether or not that clip reaches a rounded corner (one that does not is kept as a plain
// rectangle), on the pixel grid and off it.
TEST(CanvasTest, RoundedClipUnderAStripMatchesTheWholeClip) {
    struct Case {
        const char* name;
        Rect rounded;
        std::vector<Rect> strips;
    };
    const Case cases[] = {
        {"across the middle", {10, 10, 40, 40}, {{0, 28, 60, 4}}},
        {"across a corner", {10, 10, 40, 40}, {{0, 12, 60, 4}}},
        {"two strips, one at a corner", {10, 10, 40, 40}, {{0, 24, 60, 4}, {0, 46, 60, 3}}},
        {"down the middle", {10, 10, 40, 40}, {{28, 0, 4, 60}}},
        {"off the pixel grid", {10.25, 10.25, 40, 40}, {{0, 28, 60, 4}}},
    };
    auto paint = [](Canvas& c) {
        c.fillRect({0, 0, 60, 60}, kBlue.withAlpha(0.7));
        c.fillRoundedRect({20, 5, 30, 50}, 6, kRed.withAlpha(0.5));
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Surface whole(60, 60, 2), part(60, 60, 2);
        // The reference clips to the curves themselves.
        Path corners;
        corners.addRoundedRect(t.rounded, 8, CornerAll);
        cairo_new_path(whole.canvas().cairo());
        corners.replay(whole.canvas().cairo());
        cairo_clip(whole.canvas().cairo());
        paint(whole.canvas());
        Canvas& c = part.canvas();
        cairo_new_path(c.cairo());
        for (const Rect& r : t.strips) cairo_rectangle(c.cairo(), r.x(), r.y(), r.width(), r.height());
        cairo_clip(c.cairo());
        c.clipToRoundedRect(t.rounded, 8);
        paint(c);
        int wrong = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 120; ++x) {
                bool inStrip = false;
                for (const Rect& r : t.strips) inStrip |= r.contains({(x + 0.5) / 2, (y + 0.5) / 2});
                wrong += part.pixelAt(x, y) != (inStrip ? whole.pixelAt(x, y) : Color::clear());
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(CanvasTest, StrokeRangeDrawsOnlyThatPartOfThePath) {
    // A ring starting at 12 o'clock going clockwise, as a progress pie draws it.
    Path ring;
    ring.arc({20, 20}, 15, -M_PI / 2, 3 * M_PI / 2);
    EXPECT_NEAR(ring.length(), 2 * M_PI * 15, 0.05);
    StrokeStyle style;
    style.color = kBlue;
    style.width = 3;
    style.strokeEnd = 0.25;
    Surface s(40, 40);
    s.canvas().strokePath(ring, style);
    EXPECT_GT(inkCount(s, {21, 0, 19, 19}), 20);  // top-right quarter drawn
    EXPECT_EQ(inkCount(s, {0, 21, 40, 19}), 0);   // nothing in the lower half
    EXPECT_EQ(inkCount(s, {0, 0, 19, 21}), 0);    // nor top-left

    style.strokeStart = 0.5;
    style.strokeEnd = 0.5;
    Surface none(40, 40);
    none.canvas().strokePath(ring, style);
    EXPECT_EQ(inkCount(none, {0, 0, 40, 40}), 0);

    // Dashes leave gaps along a line.
    Path line;
    line.moveTo({0, 5});
    line.lineTo({40, 5});
    StrokeStyle dashed;
    dashed.width = 2;
    dashed.dash = {4, 4};
    Surface d(40, 10);
    d.canvas().strokePath(line, dashed);
    EXPECT_GT(d.pixelAt(2, 5).a, 0.9);
    EXPECT_EQ(d.pixelAt(6, 5).a, 0);
}

TEST(CanvasTest, AlphaAndLayers) {
    Surface s(30, 10);
    Canvas& c = s.canvas();
    c.save();
    c.setAlpha(0.5);
    c.fillRect({0, 0, 10, 10}, kRed);
    c.restore();
    c.fillRect({10, 0, 10, 10}, kRed);  // alpha is back to 1 after restore
    EXPECT_NEAR(s.pixelAt(5, 5).a, 0.5, 0.01);
    EXPECT_EQ(s.pixelAt(15, 5), kRed);

    // Inside a layer two overlapping opaque fills are laid down together at the layer's alpha.
    c.beginLayer(0.5);
    c.fillRect({20, 0, 10, 10}, kRed);
    c.fillRect({25, 0, 5, 10}, kBlue);
    c.endLayer();
    EXPECT_NEAR(s.pixelAt(27, 5).a, 0.5, 0.01);
    EXPECT_NEAR(s.pixelAt(27, 5).b, 1, 0.01);
    EXPECT_NEAR(s.pixelAt(22, 5).a, 0.5, 0.01);
    EXPECT_EQ(c.alpha(), 1);

    // Clipping.
    Surface clip(20, 20);
    clip.canvas().clipToRect({0, 0, 10, 20});
    clip.canvas().fillRect({0, 0, 20, 20}, kRed);
    EXPECT_EQ(clip.pixelAt(5, 5), kRed);
    EXPECT_EQ(clip.pixelAt(15, 5), Color::clear());
}

TEST(CanvasTest, ResizableImageKeepsItsCapsWhenDrawnLarge) {
    // A 10×10 blue image with a red 3 pt frame, drawn 9-sliced at 60×20.
    Surface src(10, 10, 2);
    src.canvas().fillRect({0, 0, 10, 10}, kRed);
    src.canvas().fillRect({3, 3, 4, 4}, kBlue);
    ImagePtr img = src.makeImage()->resizable({3, 3, 3, 3});
    Surface s(60, 20);
    s.canvas().drawImage(*img, {0, 0, 60, 20});
    EXPECT_EQ(s.pixelAt(1, 1), kRed);
    EXPECT_EQ(s.pixelAt(58, 18), kRed);
    EXPECT_EQ(s.pixelAt(30, 1), kRed);      // top edge stretched, still 3 pt thick
    EXPECT_EQ(s.pixelAt(30, 10), kBlue);    // the middle
    EXPECT_EQ(s.pixelAt(4, 10), kBlue);     // the cap stays 3 pt wide: not stretched to 18
}

TEST(CanvasTest, SurfaceWritesAReadablePng) {
    Surface s(12, 8, 2);
    s.canvas().fillRect({0, 0, 12, 8}, kBlue);
    TextAttributes a;
    a.font = Font::systemFont(6);
    a.foregroundColor = Color::white();
    s.canvas().drawTextLayout(TextLayout(AttributedString("Hi", a)), {1, 1});
    char path[] = "/tmp/vs-gfx-XXXXXX.png";
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(s.writePng(path));
    ImagePtr back = Image::fromFile(path);
    std::remove(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 24);
    EXPECT_EQ(back->pixelAt(23, 15), kBlue);
    EXPECT_EQ(s.pngData(), back->pngData());
    EXPECT_FALSE(writePng(nullptr, path));
}
