// The zooming picture view on the 375 x 667 phone: zoom limits by picture size, the double
// tap, long pictures, the downscaled copy of huge pictures, the crop overlay's limits and
// the spinner's progress.
#include <gtest/gtest.h>

#include "DVGestureDetectingGifView.h"
#include "DVZoomingScrollView.h"
#include "MediaBrowserFixtures.h"
#include "ui/ImageView.h"
#include "ui/ProgressSpinnerView.h"

using mediatest::MediaBrowserTest;

namespace {

// The base fixture is reused, but SetUp switches to the classic screen. The zoom view sits in a
// page view because the loading indicator is placed on the page.
class DVZoomingScrollViewTest : public MediaBrowserTest {
protected:
    void SetUp() override {
        MediaBrowserTest::SetUp();
        // Overrides the tall profile the base SetUp set, so the view's sizes match the 375 x 667
        // screen.
        ui::Screen::main().setProfile(ui::DeviceProfile::classic());
        page = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 667});
        zoom = DVZoomingScrollView::create({0, 0, 375, 667});
        page->addSubview(zoom);
    }
    // An asset whose picture is already loaded (a picture it was made with).
    std::shared_ptr<DVAsset> loaded(double w, double h, double originW = 0, double originH = 0) {
        // Loaded right away because it was made with a picture. The origin resolution is set after
        // loading, so it can change the size class without changing the picture. The drain
        // delivers the end notification.
        auto a = DVAsset::assetWithImage(gfx::Image::solidColor(gfx::Color::rgb(10, 120, 200), {w, h}));
        a->loadUnderlyingAssetAndNotify();
        if (originW > 0) a->setOriginResolution({originW, originH});
        fnd::RunLoop::main().drain();
        return a;
    }
    void show(const std::shared_ptr<DVAsset>& a) {
        // Laid out straight after setting, so zoom limits, content size and frames are final
        // before being read.
        zoom->setAsset(a);
        zoom->layoutIfNeeded();
    }
    std::shared_ptr<ui::View> page;
    std::shared_ptr<DVZoomingScrollView> zoom;
};

// The minimum is the smaller of view/picture on each axis, capped at 1, and the maximum is its
// inverse (4 when capped). For 1000 x 2000: min(375/1000, 667/2000) = 0.3335 and max = 2000/667.
// For 3000 x 1500: 0.125 and 8.
TEST_F(DVZoomingScrollViewTest, ZoomLimitsFollowThePictureSize) {
    struct Case {
        const char* name;
        double w, h, min, max;
    } cases[] = {
        {"smaller than the view keeps its size", 100, 100, 1, 4},
        {"fits the height", 1000, 2000, 667.0 / 2000, 2000.0 / 667},
        {"fits the width", 3000, 1500, 375.0 / 3000, 3000.0 / 375},
    };
    for (const auto& c : cases) {
        auto a = loaded(c.w, c.h);
        show(a);
        EXPECT_NEAR(zoom->minimumZoomScale(), c.min, 1e-9) << c.name;
        EXPECT_NEAR(zoom->maximumZoomScale(), c.max, 1e-9) << c.name;
        EXPECT_NEAR(zoom->zoomScale(), c.min, 1e-9) << c.name;
        EXPECT_NEAR(zoom->contentSize().width, c.w * c.min, 1e-6) << c.name;
        // Centred: the picture view sits in the middle of what it does not fill.
        const gfx::Rect f = zoom->assetImageView()->frame();
        // Frames are floored to whole points, so the test allows half a point.
        EXPECT_NEAR(f.x(), std::floor((375 - f.width()) / 2), 0.5) << c.name;
        EXPECT_NEAR(f.y(), std::floor((667 - f.height()) / 2), 0.5) << c.name;
    }
}

// The first tap fits the width: 375/1000 = 0.375. The tapped point is centred vertically: 1000 ×
// 0.375 − 333.5 = 41.5. The second tap returns to the minimum.
TEST_F(DVZoomingScrollViewTest, DoubleTapZoomsToFitTheWidthAroundThePointAndBack) {
    auto a = loaded(1000, 2000);
    show(a);
    ASSERT_NEAR(zoom->zoomScale(), 0.3335, 1e-4);
    zoom->handleDoubleTap({500, 1000});
    advance(ui::ScrollView::kAnimatedZoomDuration + 0.05);
    EXPECT_NEAR(zoom->zoomScale(), 0.375, 1e-9);
    EXPECT_NEAR(zoom->contentOffset().x, 0, 1e-6);
    EXPECT_NEAR(zoom->contentOffset().y, 1000 * 0.375 - 667 / 2.0, 1e-6);

    zoom->handleDoubleTap({10, 10});
    advance(ui::ScrollView::kAnimatedZoomDuration + 0.05);
    EXPECT_NEAR(zoom->zoomScale(), zoom->minimumZoomScale(), 1e-9);

    // Lower than the view: fit the height.
    show(loaded(3000, 1500));
    zoom->handleDoubleTap({1500, 750});
    advance(ui::ScrollView::kAnimatedZoomDuration + 0.05);
    EXPECT_NEAR(zoom->zoomScale(), 667.0 / 1500, 1e-9);

    // Filling the view both ways at its minimum: halfway to the maximum.
    show(loaded(750, 1334));
    zoom->handleDoubleTap({375, 667});
    advance(ui::ScrollView::kAnimatedZoomDuration + 0.05);
    EXPECT_NEAR(zoom->zoomScale(), (2.0 + 0.5) / 2, 1e-9);
}

// The origin resolution makes it class 1. The test expects a start at 0.8, rather than the
// fit-height 0.3335 or the fit-width 1.25.
TEST_F(DVZoomingScrollViewTest, ALongPictureStartsNarrowerNotEnlarged) {
    auto a = loaded(300, 2000, 300, 2000);
    ASSERT_EQ(a->resolutionType(), 1);
    show(a);
    EXPECT_NEAR(zoom->minimumZoomScale(), 0.8, 1e-9);
    EXPECT_NEAR(zoom->zoomScale(), 0.8, 1e-9);
}

// 5000 x 4000 is shown as the placeholder until a copy scaled by 0.6 (3000 x 2400) is ready. The
// copy is kept on the asset, and the size rule is symmetric for a portrait picture.
TEST_F(DVZoomingScrollViewTest, AHugePictureIsShownThroughOneDownscaledCopy) {
    auto a = loaded(5000, 4000);
    a->setPlaceholderImage(gfx::Image::solidColor(gfx::Color::rgb(1, 2, 3), {40, 30}));
    show(a);
    EXPECT_EQ(zoom->assetImageView()->image(), a->placeholderImage());
    ASSERT_TRUE(waitFor([&] { return a->compressedImage() != nullptr; }, 20));
    fnd::RunLoop::main().drain();
    EXPECT_EQ(a->compressedImage()->size(), (gfx::Size{3000, 2400}));
    EXPECT_EQ(zoom->assetImageView()->image(), a->compressedImage());

    // Another view of the same asset uses the kept copy at once.
    auto again = DVZoomingScrollView::create({0, 0, 375, 667});
    again->setAsset(a);
    EXPECT_EQ(again->assetImageView()->image(), a->compressedImage());

    EXPECT_EQ(DVZoomingScrollView::compressedSizeFor({4000, 5000}), (gfx::Size{2400, 3000}));
}

// 4000 x 4000 gets a downscaled copy, yet at zoom 1 no crop appears even after the delay.
TEST_F(DVZoomingScrollViewTest, ExactlyTheLargeAreaIsDownscaledButNeverCropped) {
    auto a = loaded(4000, 4000);
    show(a);
    ASSERT_TRUE(waitFor([&] { return a->compressedImage() != nullptr; }, 20));
    fnd::RunLoop::main().drain();
    zoom->setZoomScale(1);
    advance(DVZoomingScrollView::kCropDelay + 0.01);
    auto crop = zoom->cropedImageView();
    EXPECT_TRUE(crop->isHidden());
}

TEST_F(DVZoomingScrollViewTest, TheCropCoversTheVisibleAreaOnlyWhenSmallEnoughAndAfterQuiet) {
    auto a = loaded(3000, 6000);
    show(a);
    ASSERT_TRUE(waitFor([&] { return a->compressedImage() != nullptr; }, 20));
    fnd::RunLoop::main().drain();
    // 3000 x 6000 is shown through a half-size copy, 1500 x 3000.
    ASSERT_EQ(zoom->assetImageView()->image()->size(), (gfx::Size{1500, 3000}));

    // At 0.3 the visible area is 6.67 units of the original per point: over 4000 high.
    zoom->setZoomScale(0.3);
    advance(DVZoomingScrollView::kCropDelay + 0.01);
    EXPECT_TRUE(zoom->cropedImageView()->isHidden());

    // At zoom 1 each point is 2 original pixels, so the crop of the 375 x 667 visible rect at
    // (100, 200) is 750 x 1334 pixels. It appears only after kCropDelay with no further change.
    zoom->setZoomScale(1);
    zoom->setContentOffset({100, 200});
    advance(DVZoomingScrollView::kCropDelay - 0.01);
    EXPECT_TRUE(zoom->cropedImageView()->isHidden());
    advance(0.02);
    auto crop = zoom->cropedImageView();
    ASSERT_FALSE(crop->isHidden());
    EXPECT_EQ(crop->frame(), (gfx::Rect{100, 200, 375, 667}));
    ASSERT_TRUE(crop->image());
    EXPECT_EQ(crop->image()->pixelWidth(), 750);
    EXPECT_EQ(crop->image()->pixelHeight(), 1334);

    // A pinch hides it again.
    zoom->scrollViewWillBeginZooming(*zoom, zoom->assetImageView().get());
    EXPECT_TRUE(crop->isHidden());
}

TEST_F(DVZoomingScrollViewTest, ProgressIsClampedAndOtherAssetsAreIgnored) {
    auto a = std::make_shared<DVAsset>();
    a->setType(DVAssetTypeImage);
    auto other = std::make_shared<DVAsset>();
    show(a);
    ASSERT_EQ(zoom->loadingIndicator()->superview(), page);
    // Posts a progress notification carrying both the raw and the weak pointer, then drains so the
    // view has handled it before the check.
    auto post = [](const std::shared_ptr<DVAsset>& which, double p) {
        auto info = std::make_shared<DVAssetLoadingProgress>();
        info->progress = p;
        info->asset = which.get();
        info->weakAsset = which;
        fnd::NotificationCenter::defaultCenter().post(DVAssetLoadingPregressNotification, info);
        fnd::RunLoop::main().drain();
    };
    post(a, 0.4);
    EXPECT_NEAR(zoom->loadingIndicator()->progress(), 0.4, 1e-6);
    // Values are clamped to [0, 1]. An asset other than the one shown leaves the indicator alone.
    post(a, 1.7);
    EXPECT_EQ(zoom->loadingIndicator()->progress(), 1.0);
    post(a, -0.5);
    EXPECT_EQ(zoom->loadingIndicator()->progress(), 0.0);
    post(other, 0.9);
    EXPECT_EQ(zoom->loadingIndicator()->progress(), 0.0);
}

TEST_F(DVZoomingScrollViewTest, AGifAssetGetsTheAnimatedViewAndKeepsIt) {
    auto gif = DVAsset::assetWithURL("http://h/a.gif");
    show(gif);
    auto view = zoom->assetImageView();
    // A gif address gets the animated view. The same view object is kept for a non-gif asset shown
    // afterwards.
    EXPECT_TRUE(std::dynamic_pointer_cast<DVGestureDetectingGifView>(view));
    show(loaded(20, 20));
    EXPECT_EQ(zoom->assetImageView(), view);
    // Letting go of an asset cancels its loading.
    auto loading = DVAsset::assetWithURL("http://127.0.0.1:9/x.png");
    loading->loadUnderlyingAssetAndNotify();
    // Replacing the asset with nullptr cancels the previous asset's loading, so its flag is
    // already false.
    zoom->setAsset(loading);
    zoom->setAsset(nullptr);
    EXPECT_FALSE(loading->loadingInProgress());
}

}  // namespace
