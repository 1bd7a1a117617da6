// The browser's zoom onto and off the chat's navigation stack: the copy of the message's
// picture starts exactly over it and lands over the page's picture in 0.4 s while the
// browser fades in over about 0.178 s; closing flies back in 0.32 s and leaves the
// message's picture visible; without a message picture the copy grows from, or shrinks
// toward, the top-left corner.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "DVAsset.h"
#include "DVBrowserContainerController.h"
#include "DVPreviewController.h"
#include "DVTranslationScaleTransitionAnimator.h"
#include "MediaBrowserFixtures.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

gfx::Point positionAt(const ui::View& v, double t) {
    auto value = v.presentationValue("position", t);
    return value ? value->as<gfx::Point>() : gfx::Point{NAN, NAN};
}
double opacityAt(const ui::View& v, double t) {
    auto value = v.presentationValue("opacity", t);
    return value ? value->number() : NAN;
}
ui::Transform transformAt(const ui::View& v, double t) {
    auto value = v.presentationValue("transform", t);
    return value ? value->as<ui::Transform>() : ui::Transform{};
}

class ZoomTransitionTest : public mediatest::MediaBrowserTest {
protected:
    void SetUp() override {
        MediaBrowserTest::SetUp();
        chat = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
        picture = gfx::Image::solidColor(gfx::Color::rgb(30, 120, 220), {400, 300});
        thumb = std::make_shared<ui::ImageView>(picture);
        thumb->setFrame({40, 300, 120, 90});
        chat->view()->addSubview(thumb);
        asset = DVAsset::assetWithImage(picture);
        asset->loadUnderlyingAssetAndNotify();
        fnd::RunLoop::main().drain();
    }
    // Image views showing the picture other than the message's and the page's own: the
    // animation copies.
    std::vector<std::shared_ptr<ui::ImageView>> copies(const std::shared_ptr<ui::View>& ending) {
        std::vector<std::shared_ptr<ui::ImageView>> out;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
            auto iv = std::dynamic_pointer_cast<ui::ImageView>(v);
            if (iv && iv != thumb && iv != ending && iv->image() == picture) out.push_back(iv);
            for (auto& s : v->subviews()) walk(s);
        };
        walk(window_);
        return out;
    }
    // In small steps, so that animations chained in completions start on time.
    void step(double seconds) {
        for (double t = 0; t + 1e-9 < seconds; t += 0.005) advance(std::min(0.005, seconds - t));
    }
    gfx::Point centerInWindow(const ui::View& v) {
        return v.superview()->convertPointTo(v.center(), window_.get());
    }
    void expectNear(gfx::Point a, gfx::Point b) {
        EXPECT_NEAR(a.x, b.x, 0.5);
        EXPECT_NEAR(a.y, b.y, 0.5);
    }
    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    gfx::ImagePtr picture;
    std::shared_ptr<ui::ImageView> thumb;
    std::shared_ptr<DVAsset> asset;
};

TEST_F(ZoomTransitionTest, OpeningAndClosingFlyBetweenTheMessagePictureAndThePage) {
    asset->setFromView(thumb);
    auto browser = DVBrowserContainerController::initWithAssets({asset});
    const gfx::Point from = centerInWindow(*thumb);
    const double t0 = ui::mediaTime();
    nav->pushViewController(browser, true);
    auto ending = browser->currentPreviewCtl()->assetPreviewView();
    ASSERT_TRUE(ending);
    auto flying = copies(ending);
    ASSERT_EQ(flying.size(), 2u);  // the message picture's copy and the page picture's copy
    auto a = flying[0], b = flying[1];
    EXPECT_EQ(a->bounds().size, thumb->bounds().size);
    expectNear(positionAt(*a, t0), from);
    expectNear(positionAt(*b, t0), from);
    EXPECT_EQ(thumb->alpha(), 0);
    EXPECT_EQ(ending->alpha(), 0);
    const gfx::Point to = centerInWindow(*ending);
    auto page = browser->view();
    EXPECT_LT(opacityAt(*page, t0 + 0.09), 0.9);
    EXPECT_NEAR(opacityAt(*page, t0 + 0.4 * 4 / 9 + 1e-6), 1, 1e-6);
    expectNear(positionAt(*b, t0 + 0.4), to);
    EXPECT_EQ(transformAt(*b, t0 + 0.4), ending->transform());
    // The message picture's copy fades out once the other has faded in (0.04 + 0.02 s).
    step(0.045);
    EXPECT_NEAR(opacityAt(*a, t0 + 0.07), 0, 1e-6);

    step(0.5);
    settle();
    EXPECT_EQ(nav->topViewController(), browser);
    EXPECT_TRUE(copies(ending).empty());
    EXPECT_EQ(thumb->alpha(), 1);
    EXPECT_EQ(ending->alpha(), 1);

    const double t1 = ui::mediaTime();
    nav->popViewController(true);
    flying = copies(ending);
    ASSERT_EQ(flying.size(), 2u);
    // Closing: the page picture's copy first, moving back to the message picture in 0.32 s.
    expectNear(positionAt(*flying[0], t1), to);
    expectNear(positionAt(*flying[1], t1 + 0.32), from);
    step(0.4);
    settle();
    EXPECT_EQ(nav->topViewController(), chat);
    EXPECT_EQ(thumb->alpha(), 1);
    EXPECT_FALSE(thumb->isHidden());
    EXPECT_TRUE(copies(ending).empty());
}

TEST_F(ZoomTransitionTest, WithoutAMessagePictureTheCopyGrowsFromAndShrinksTowardTheCorner) {
    auto browser = DVBrowserContainerController::initWithAssets({asset});
    const double t0 = ui::mediaTime();
    nav->pushViewController(browser, true);
    auto ending = browser->currentPreviewCtl()->assetPreviewView();
    auto flying = copies(ending);
    ASSERT_EQ(flying.size(), 1u);
    expectNear(positionAt(*flying[0], t0), {0, 0});
    EXPECT_NEAR(transformAt(*flying[0], t0).scaleX(), 0, 1e-9);
    step(0.5);
    settle();

    const double t1 = ui::mediaTime();
    nav->popViewController(true);
    flying = copies(ending);
    ASSERT_EQ(flying.size(), 1u);
    expectNear(positionAt(*flying[0], t1 + 0.32), {0, 0});
    EXPECT_NEAR(transformAt(*flying[0], t1 + 0.32).scaleX(), 0, 1e-9);
    // Gone within about 0.05 s.
    step(0.035);
    EXPECT_NEAR(opacityAt(*flying[0], t1 + 0.06), 0, 1e-6);
    step(0.4);
    settle();
    EXPECT_EQ(nav->topViewController(), chat);
}

TEST_F(ZoomTransitionTest, TimingsAndThePlainInitializer) {
    EXPECT_FALSE(DVTranslationScaleTransitionAnimator::init());
    auto open = DVTranslationScaleTransitionAnimator::initWithFromViewControllerToViewControllerIsEnterIn(chat, chat, true);
    auto close = DVTranslationScaleTransitionAnimator::initWithFromViewControllerToViewControllerIsEnterIn(chat, chat, false);
    EXPECT_DOUBLE_EQ(open->transitionDuration(nullptr), 0.4);
    EXPECT_DOUBLE_EQ(close->transitionDuration(nullptr), 0.32);
    EXPECT_NEAR(open->fadeDurationForTransitionContext(nullptr), 0.1777777, 1e-6);
    EXPECT_DOUBLE_EQ(open->duration(), 0.45);
    EXPECT_EQ(DVTranslationScaleTransitionAnimator::centerPointForViewTranslatedToContainerView(nullptr, nullptr),
              (gfx::Point{0, 0}));
}

}  // namespace
