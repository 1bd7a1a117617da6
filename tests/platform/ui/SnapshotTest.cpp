// Drawing: backgrounds, chosen rounded corners, borders, group alpha, transforms, shape
// masks, stroke ranges, snapshots at a time and the missing-glyph report.
#include <gtest/gtest.h>

#include <functional>

#include "UiTest.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/ShapeView.h"
#include "ui/Snapshot.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Pure reference colours; near() compares drawn pixels against them.
const gfx::Color kRed = gfx::Color::rgb(255, 0, 0);
const gfx::Color kBlue = gfx::Color::rgb(0, 0, 255);

// Compares each of the four channels, alpha included, within tol. The default 0.02 absorbs edge
// smoothing, and channels are on a 0..1 scale, as the 0.5 alpha checks below show.
bool near(gfx::Color a, gfx::Color b, double tol = 0.02) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

// The picture of `root` at scale 1.
gfx::ImagePtr shot(const View& root, double time = NAN, gfx::SnapshotReport* report = nullptr) {
    // Scale 1 gives one pixel per point, so pixelAt coordinates are view coordinates.
    return gfx::snapshotImage(root, time, 1, report);
}

}  // namespace

using Drawing = UiTest;

// A card with only its left corners rounded, clipping a blue subview that covers it, next to a
// view whose red border must be drawn over its own blue subview.
TEST_F(Drawing, CornersBordersAndClipping) {
    auto root = View::make(gfx::Rect{0, 0, 100, 60});
    auto card = View::make(gfx::Rect{0, 0, 40, 40});
    card->setBackgroundColor(kRed);
    card->setCornerRadius(20);
    card->setMaskedCorners(CornerTopLeft | CornerBottomLeft);
    card->setClipsToBounds(true);
    auto inside = View::make(gfx::Rect{0, 0, 40, 40});  // a subview covering the card, clipped by it
    inside->setBackgroundColor(kBlue);
    card->addSubview(inside);
    auto framed = View::make(gfx::Rect{50, 0, 40, 40});
    framed->setBorderWidth(4);
    framed->setBorderColor(kRed);
    auto fill = View::make(gfx::Rect{0, 0, 40, 40});
    fill->setBackgroundColor(kBlue);
    framed->addSubview(fill);
    root->addSubview(card);
    root->addSubview(framed);
    auto img = shot(*root);
    // With radius 20 on a 40-point card, pixel (1,1) lies outside the arc.
    EXPECT_EQ(img->pixelAt(1, 1).a, 0);                 // rounded top-left: clipped away
    EXPECT_TRUE(near(img->pixelAt(38, 1), kBlue));      // square top-right
    EXPECT_TRUE(near(img->pixelAt(20, 20), kBlue));
    // x 51 falls inside the 4-point border, which spans x 50..54.
    EXPECT_TRUE(near(img->pixelAt(51, 20), kRed));      // the border lies over the subview
    EXPECT_TRUE(near(img->pixelAt(70, 20), kBlue));
}

TEST_F(Drawing, GroupAlphaHiddenViewsAndTransforms) {
    auto root = View::make(gfx::Rect{0, 0, 80, 40});
    auto group = View::make(gfx::Rect{0, 0, 20, 20});
    group->setAlpha(0.5);
    // If alpha were applied to each child, two stacked children would give 0.5 + 0.5 × 0.5 = 0.75;
    // group alpha must give 0.5.
    for (int i = 0; i < 2; ++i) {  // two overlapping opaque children
        auto c = View::make(gfx::Rect{0, 0, 20, 20});
        c->setBackgroundColor(kRed);
        group->addSubview(c);
    }
    auto hidden = View::make(gfx::Rect{20, 0, 20, 20});
    hidden->setBackgroundColor(kBlue);
    hidden->setHidden(true);
    auto scaled = View::make(gfx::Rect{50, 10, 10, 10});
    scaled->setBackgroundColor(kBlue);
    // Scaling 2× about the centre (55,15) turns the 10×10 view into 20×20 spanning x 45..65 and y
    // 5..25, so (46,6) is inside and (44,6) is outside.
    scaled->setTransform(Transform::scale(2, 2));  // covers 45..65
    root->addSubview(group);
    root->addSubview(hidden);
    root->addSubview(scaled);
    auto img = shot(*root);
    EXPECT_NEAR(img->pixelAt(10, 10).a, 0.5, 0.02);  // composed once, not twice
    // A hidden view draws nothing, leaving the root transparent there.
    EXPECT_EQ(img->pixelAt(30, 10).a, 0);
    EXPECT_TRUE(near(img->pixelAt(46, 6), kBlue));
    EXPECT_EQ(img->pixelAt(44, 6).a, 0);
}

TEST_F(Drawing, ShapeMasksAndStrokeRanges) {
    auto root = View::make(gfx::Rect{0, 0, 100, 40});
    auto masked = View::make(gfx::Rect{0, 0, 40, 40});
    masked->setBackgroundColor(kRed);
    auto circle = std::make_shared<ShapeView>(gfx::Rect{0, 0, 40, 40});
    gfx::Path p;
    // The ellipse filling the 40×40 box is the mask, so the corner pixel (2,2) falls outside it.
    p.addEllipse({0, 0, 40, 40});
    circle->setPath(p);
    masked->setMaskView(circle);
    auto line = std::make_shared<ShapeView>(gfx::Rect{50, 0, 40, 40});
    gfx::Path l;
    l.moveTo({0, 20});
    l.lineTo({40, 20});
    line->setPath(l);
    line->setFillColor(std::nullopt);
    line->setStrokeColor(kBlue);
    line->setLineWidth(6);
    // Draws only the first half of the 40-point line, x 50..70, so x 55 is blue and x 85 is empty.
    line->setStrokeEnd(0.5);
    root->addSubview(masked);
    root->addSubview(line);
    // A red-to-blue gradient across the top of the masked view. At x 19 it is half way, and (19,1)
    // is still inside the circle, 19 points from its centre (20,20).
    auto gradient = std::make_shared<GradientView>(gfx::Rect{0, 0, 40, 4});
    gradient->setColors({kRed, kBlue});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    masked->addSubview(gradient);
    auto img = shot(*root);
    EXPECT_EQ(img->pixelAt(2, 2).a, 0);
    EXPECT_GT(img->pixelAt(19, 1).r, 0.4);  // half way along the gradient
    EXPECT_GT(img->pixelAt(19, 1).b, 0.4);
    EXPECT_TRUE(near(img->pixelAt(20, 20), kRed));
    EXPECT_TRUE(near(img->pixelAt(55, 20), kBlue));
    EXPECT_EQ(img->pixelAt(85, 20).a, 0);
    // The stroke's end animates; a snapshot half way shows it half way.
    double t0 = mediaTime();
    AnimationOptions o;
    o.curve = AnimationCurve::Linear;
    // With a linear curve, progress equals elapsed time. At 0.5 s strokeEnd is 0.75, so the line
    // reaches x 80: x 78 is blue and x 85 is not. At 1.0 s it reaches x 90.
    animate(1.0, o, [&] { line->setStrokeEnd(1.0); });
    auto mid = shot(*root, t0 + 0.5);
    EXPECT_TRUE(near(mid->pixelAt(78, 20), kBlue));
    EXPECT_EQ(mid->pixelAt(85, 20).a, 0);
    EXPECT_TRUE(near(shot(*root, t0 + 1.0)->pixelAt(85, 20), kBlue));
}

TEST_F(Drawing, SnapshotsAtATimeAndTheGlyphReport) {
    auto root = View::make(gfx::Rect{0, 0, 200, 40});
    auto box = View::make(gfx::Rect{0, 0, 20, 20});
    box->setBackgroundColor(kRed);
    root->addSubview(box);
    double t0 = mediaTime();
    AnimationOptions o;
    o.curve = AnimationCurve::Linear;
    // The box fades from 1 to 0 while its centre moves from x 10 to 110. At 0.5 s its alpha is 0.5
    // and it spans x 50..70, so (60,10) is half opaque and (10,10) is empty. At 0 s it is still
    // opaque in its first place.
    animate(1.0, o, [&] {
        box->setAlpha(0);
        box->setCenter({110, 10});
    });
    auto at = [&](double t) { return shot(*root, t0 + t); };
    EXPECT_NEAR(at(0.5)->pixelAt(60, 10).a, 0.5, 0.02);
    EXPECT_EQ(at(0.5)->pixelAt(10, 10).a, 0);
    EXPECT_NEAR(at(0)->pixelAt(10, 10).a, 1, 0.01);

    auto label = Label::withText("正常 ok ไทย 😀", gfx::Font::systemFont(14));
    label->setFrame({0, 20, 200, 20});
    root->addSubview(label);
    auto odd = Label::withText("\xF4\x8F\xBF\xBD", gfx::Font::systemFont(14));  // a private-use code point
    odd->setFrame({100, 20, 100, 20});
    root->addSubview(odd);
    // The report counts the texts drawn, here the two labels, and lists the text of each one that
    // needed a missing glyph; only the second label does.
    gfx::SnapshotReport report;
    shot(*root, NAN, &report);
    EXPECT_EQ(report.textsDrawn, 2);
    EXPECT_EQ(report.missingGlyphTexts, std::vector<std::string>{"\xF4\x8F\xBF\xBD"});

    // A snapshot view is a still picture of the view at its frame.
    auto snap = box->snapshotView();
    // The snapshot view takes the box's current frame.
    EXPECT_EQ(snap->frame(), box->frame());
    // Writes a PNG into a temporary folder and reads it back to check the file decodes as an
    // image.
    std::string path = vs::tempDir("ui-shot") + "/box.png";
    EXPECT_TRUE(gfx::snapshot(*root, path));
    EXPECT_NE(gfx::Image::fromFile(path), nullptr);
}

// The fast screen file holds the very pixels of the screen's picture (a window over the
// black screen, with a translucent view), and leaves no file when it cannot be written.
TEST_F(Drawing, FastScreenFileHoldsTheScreensPicture) {
    auto controller = std::make_shared<ViewController>();
    auto window = showWindow(controller);
    auto half = View::make(gfx::Rect{10, 60, 100, 40});
    half->setBackgroundColor(kBlue);
    half->setAlpha(0.5);
    controller->view()->addSubview(half);
    const std::string dir = vs::tempDir("ui-shot");
    // Both pictures are taken at scale 2 and compared on every 7th pixel in each direction. The
    // tolerance of 0.005 is tighter than the default, so the file must hold the same pixels, not
    // merely similar ones.
    ASSERT_TRUE(gfx::snapshotScreenFast(dir + "/screen.png", NAN, 2));
    auto written = gfx::Image::fromFile(dir + "/screen.png");
    auto drawn = gfx::snapshotScreenImage(NAN, 2);
    ASSERT_NE(written, nullptr);
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(written->pixelWidth(), drawn->pixelWidth());
    ASSERT_EQ(written->pixelHeight(), drawn->pixelHeight());
    for (int y = 0; y < drawn->pixelHeight(); y += 7)
        for (int x = 0; x < drawn->pixelWidth(); x += 7)
            ASSERT_TRUE(near(written->pixelAt(x, y), drawn->pixelAt(x, y), 0.005)) << x << "," << y;
    // A path inside a folder that does not exist must make the call return false.
    EXPECT_FALSE(gfx::snapshotScreenFast(dir + "/no/such/folder/screen.png", NAN, 2));
}

// A background that a subview's opaque fill covers (its own, or a descendant's through views
// without one) is left out; wherever any part of a pixel is left to what is beneath, the
// background must still show there.
TEST_F(Drawing, BackgroundsShowWhereASubviewDoesNotWhollyCoverThem) {
    // Equal parts red and blue: what a pixel shows when blue covers half of it over red, or when
    // half-transparent blue lies over red.
    const gfx::Color half{0.5, 0, 0.5, 1};
    struct Row {
        const char* name;
        bool nested;                    // the blue view inside a view without a background
        std::function<void(View&)> set;  // on the root's subview
        gfx::Color corner, centre;      // the top-left pixel, the middle one
    };
    // In nested rows this returns the blue view inside the clear wrapper.
    auto inner = [](View& v) -> View& { return *v.subviews()[0]; };
    // Each row gives the expected top-left and centre pixels. For example, a frame starting at x
    // 0.5 covers half of column 0, so (0,0) shows half red and half blue, while the centre stays
    // fully blue. A radius of 6, or a 0.8 scale (covering 2..18), leaves the corner to the red
    // background, which therefore must still be drawn.
    const Row rows[] = {
        {"covered on the pixel grid", false, [](View&) {}, kBlue, kBlue},
        {"edge between pixels", false, [](View& v) { v.setFrame({0.5, 0, 19.5, 20}); }, half, kBlue},
        {"translucent view", false, [](View& v) { v.setAlpha(0.5); }, half, half},
        {"translucent colour", false, [](View& v) { v.setBackgroundColor(kBlue.withAlpha(0.5)); }, half, half},
        {"rounded corners", false, [](View& v) { v.setCornerRadius(6); }, kRed, kBlue},
        {"scaled down", false, [](View& v) { v.setTransform(Transform::scale(0.8, 0.8)); }, kRed, kBlue},
        {"hidden", false, [](View& v) { v.setHidden(true); }, kRed, kRed},
        {"through a clear view", true, [](View&) {}, kBlue, kBlue},
        {"through a clear view moved between pixels", true, [](View& v) { v.setFrame({0.5, 0, 19.5, 20}); }, half,
         kBlue},
        {"through a clear view scrolled between pixels", true, [](View& v) { v.setBounds({-0.5, 0, 20, 20}); }, half,
         kBlue},
        {"through a clear view moved, the blue one back over all", true,
         [&](View& v) {
             // The wrapper moves right by half a pixel and the blue view moves back left by the
             // same amount, so with no clipping the blue view covers the whole root again.
             v.setFrame({0.5, 0, 19.5, 20});
             inner(v).setFrame({-0.5, 0, 20, 20});
         },
         kBlue, kBlue},
        {"through a clear view clipping between pixels", true,
         [&](View& v) {
             v.setFrame({0.5, 0, 19.5, 20});
             // Clipping to the wrapper cuts the blue view back to x 0.5..20, so column 0 is only
             // half covered.
             v.setClipsToBounds(true);
             inner(v).setFrame({-0.5, 0, 20, 20});
         },
         half, kBlue},
        {"through a translucent view", true, [](View& v) { v.setAlpha(0.5); }, half, half},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto root = View::make(gfx::Rect{0, 0, 20, 20});
        root->setBackgroundColor(kRed);
        auto cover = View::make(gfx::Rect{0, 0, 20, 20});
        cover->setBackgroundColor(kBlue);
        // The view the row's setter changes: the blue view itself, or the clear wrapper around it.
        auto top = cover;
        if (r.nested) {
            top = View::make(gfx::Rect{0, 0, 20, 20});
            top->addSubview(cover);
        }
        root->addSubview(top);
        // The setter runs after the view is in the tree, so changes are made to a view already in
        // place.
        r.set(*top);
        auto img = shot(*root);
        // The looser 0.03 tolerance allows for blending on pixels that are only partly covered.
        EXPECT_TRUE(near(img->pixelAt(0, 0), r.corner, 0.03));
        EXPECT_TRUE(near(img->pixelAt(10, 10), r.centre, 0.03));
    }
}
