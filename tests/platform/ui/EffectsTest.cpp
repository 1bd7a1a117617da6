// Effects drawn in snapshots: the blur effect view (a Gaussian of what lies below), soft
// shadows, and the HUD and alerts that sit on a blur.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTest.h"
#include "graphics/Image.h"
#include "ui/Alert.h"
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
