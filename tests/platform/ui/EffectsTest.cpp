// Effects drawn in snapshots: the blur effect view (a Gaussian of what lies below), soft
// shadows, and the HUD and alerts that sit on a blur.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTest.h"
#include "graphics/Image.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/Hud.h"
#include "ui/Label.h"
#include "ui/Snapshot.h"
#include "ui/VisualEffectView.h"

using namespace ui;
using uitest::UiTest;

namespace {

double luminance(gfx::Color c) { return (c.r + c.g + c.b) / 3; }

// A 200 x 100 canvas: black on the left half, white on the right.
std::shared_ptr<View> splitBackdrop() {
    auto root = std::make_shared<View>(gfx::Rect{0, 0, 200, 100});
    root->setBackgroundColor(gfx::Color::white());
    auto black = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    black->setBackgroundColor(gfx::Color::black());
    root->addSubview(black);
    return root;
}

class Effects : public UiTest {};

}  // namespace

TEST_F(Effects, BlurTurnsASharpEdgeIntoAGradient) {
    for (auto style : {BlurEffectStyle::Light, BlurEffectStyle::ExtraLight, BlurEffectStyle::Dark}) {
        SCOPED_TRACE(static_cast<int>(style));
        auto root = splitBackdrop();
        auto blur = std::make_shared<VisualEffectView>(BlurEffect::withStyle(style), gfx::Rect{40, 20, 120, 60});
        root->addSubview(blur);
        auto img = gfx::snapshotImage(*root, NAN, 1);
        ASSERT_TRUE(img);
        // Outside the effect the edge stays sharp.
        EXPECT_LT(luminance(img->pixelAt(99, 10)), 0.05);
        EXPECT_GT(luminance(img->pixelAt(100, 10)), 0.95);
        // Inside, across the edge, the values climb step by step.
        std::vector<double> row;
        for (int x = 80; x < 120; ++x) row.push_back(luminance(img->pixelAt(x, 50)));
        for (size_t i = 1; i < row.size(); ++i) EXPECT_GE(row[i], row[i - 1] - 1e-3);
        int between = 0;
        for (double v : row)
            if (v > row.front() + 0.03 && v < row.back() - 0.03) ++between;
        EXPECT_GE(between, 10) << "the edge was copied, not blurred";
        EXPECT_GT(row.back() - row.front(), 0.05);
        // The tint sets the overall level: the dark style stays dark on the white side.
        double whiteSide = luminance(img->pixelAt(150, 50));
        if (style == BlurEffectStyle::Dark) EXPECT_LT(whiteSide, 0.5);
        else EXPECT_GT(whiteSide, 0.9);
    }
}

TEST_F(Effects, ShadowRadiusSoftensTheShadow) {
    auto root = std::make_shared<View>(gfx::Rect{0, 0, 120, 120});
    root->setBackgroundColor(gfx::Color::white());
    auto card = std::make_shared<View>(gfx::Rect{30, 30, 60, 60});
    card->setBackgroundColor(gfx::Color::white());
    View::Shadow sh;
    sh.opacity = 1;
    sh.offset = {0, 0};
    sh.radius = 12;
    card->setShadow(sh);
    root->addSubview(card);
    auto img = gfx::snapshotImage(*root, NAN, 1);
    // Below the card the shadow fades out with the distance.
    std::vector<double> below;
    for (int y = 91; y < 104; ++y) below.push_back(luminance(img->pixelAt(60, y)));
    for (size_t i = 1; i < below.size(); ++i) EXPECT_GE(below[i], below[i - 1] - 1e-3);
    EXPECT_LT(below.front(), 0.7);
    EXPECT_GT(below.back(), below.front() + 0.2);
    EXPECT_GT(luminance(img->pixelAt(60, 118)), 0.97);  // gone well past the radius
    // No radius: a hard edge.
    sh.radius = 0;
    card->setShadow(sh);
    sh.offset = {0, 6};
    card->setShadow(sh);
    img = gfx::snapshotImage(*root, NAN, 1);
    EXPECT_LT(luminance(img->pixelAt(60, 94)), 0.05);
    EXPECT_GT(luminance(img->pixelAt(60, 97)), 0.95);
}

TEST_F(Effects, HudAndBlurredAlertHideThePageBehindABlur) {
    auto page = std::make_shared<ViewController>();
    showWindow(page);
    auto v = page->view();
    v->setBackgroundColor(gfx::Color::white());
    // Thin black and white stripes where the box will be.
    for (int i = 0; i < 60; ++i) {
        auto stripe = std::make_shared<View>(gfx::Rect{127.5 + 2.0 * i * 2, 356, 2, 100});
        stripe->setBackgroundColor(gfx::Color::black());
        v->addSubview(stripe);
    }
    auto hud = Hud::show(v, HudKind::Message, "已保存", 0);
    drain();
    gfx::Rect box = hud->boxFrame();
    auto img = gfx::snapshotImage(*window_, NAN, 1);
    double lo = 1, hi = 0;
    for (int x = static_cast<int>(box.x()) + 4; x < static_cast<int>(box.maxX()) - 4; ++x) {
        double l = luminance(img->pixelAt(x, static_cast<int>(box.maxY()) - 3));
        lo = std::min(lo, l), hi = std::max(hi, l);
    }
    EXPECT_LT(hi - lo, 0.1) << "stripes show through the HUD box";
    Hud::hide(*v);

    auto alert = AlertController::create("提示", "确定要退出吗？", AlertStyle::Alert);
    alert->addAction(AlertAction::create("确定", AlertActionStyle::Default));
    EXPECT_EQ(std::dynamic_pointer_cast<VisualEffectView>(alert->dialogView()), nullptr);
    alert->setNeedDialogBlur(true);
    auto dialog = std::dynamic_pointer_cast<VisualEffectView>(alert->dialogView());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->effect()->style, BlurEffectStyle::ExtraLight);
    EXPECT_FALSE(dialog->backgroundColor().has_value());
}

TEST_F(Effects, TransitionWithViewCrossFadesOnTheClock) {
    auto root = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    auto box = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    box->setBackgroundColor(gfx::Color::rgb(255, 0, 0));
    root->addSubview(box);
    bool done = false;
    double start = mediaTime();
    transitionWithView(box, 0.4, [&] { box->setBackgroundColor(gfx::Color::rgb(0, 0, 255)); }, [&](bool f) { done = f; });
    auto at = [&](double t) { return gfx::snapshotImage(*root, start + t, 1)->pixelAt(50, 50); };
    gfx::Color begin = at(0), mid = at(0.2), end = at(0.4);
    EXPECT_NEAR(begin.r, 1, 0.02);
    EXPECT_NEAR(begin.b, 0, 0.02);
    EXPECT_NEAR(mid.r, 0.5, 0.05);  // both contents at half strength
    EXPECT_NEAR(mid.b, 0.5, 0.05);
    EXPECT_NEAR(end.b, 1, 0.02);
    EXPECT_FALSE(done);
    advance(0.4);
    EXPECT_TRUE(done);
    EXPECT_TRUE(box->subviews().empty());  // the old picture is gone
}

TEST_F(Effects, LabelTextShadows) {
    auto root = std::make_shared<View>(gfx::Rect{0, 0, 120, 60});
    root->setBackgroundColor(gfx::Color::white());
    auto label = Label::withText("■", gfx::Font::systemFont(30), gfx::Color::white());
    label->setFrame({10, 10, 100, 40});
    label->setShadowColor(gfx::Color::rgb(255, 0, 0));
    label->setShadowOffset({6, 0});
    root->addSubview(label);
    auto inkColumns = [&](const gfx::ImagePtr& img, auto pred) {
        int n = 0;
        for (int x = 0; x < 120; ++x)
            if (pred(img->pixelAt(x, 30))) ++n;
        return n;
    };
    auto red = [](gfx::Color c) { return c.r > 0.8 && c.g < 0.3; };
    auto img = gfx::snapshotImage(*root, NAN, 1);
    EXPECT_GE(inkColumns(img, red), 4);  // the shadow peeks out on the right of white glyphs
    // A layer shadow on a label without a background follows the glyphs, blurred.
    label->setShadowColor(std::nullopt);
    label->setTextColor(gfx::Color::black());
    View::Shadow sh;
    sh.opacity = 1;
    sh.color = gfx::Color::rgb(255, 0, 0);
    sh.offset = {0, 0};
    sh.radius = 6;
    label->setShadow(sh);
    img = gfx::snapshotImage(*root, NAN, 1);
    auto reddish = [](gfx::Color c) { return c.r > 0.9 && c.g < 0.95 && c.g > 0.05; };
    int soft = inkColumns(img, reddish);
    EXPECT_GE(soft, 4);
    EXPECT_GT(luminance(img->pixelAt(105, 30)), 0.95);  // not the label's whole box
}
