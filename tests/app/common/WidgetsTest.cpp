// Buttons (gradient pixels, the first layout with a size, corners, states), badges (texts
// and geometry), the progress ring's pause/resume and the placeholder text view.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>

#include "KLBlackGradientButton.h"
#include "KLGradientButton.h"
#include "KLVerticalButton.h"
#include "KLRoundAnimationView.h"
#include "PlaceholderTextView.h"
#include "UIBarItem+YLBadge.h"
#include "UIColor+Theme.h"
#include "YLBadge.h"
#include "foundation/NotificationCenter.h"
#include "platform/ui/FramePixels.h"
#include "platform/ui/UiTest.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "graphics/Surface.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/Snapshot.h"
#include "ui/TouchDriver.h"

using uitest::UiTest;

namespace {

// Compares only red, green and blue, each within the tolerance. Alpha is never checked, so colours
// that differ only in opacity still pass.
void expectNear(gfx::Color a, gfx::Color b, double tolerance) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
}

}  // namespace

// The stops {0.5, 1.0} hold the first colour up to the middle and then blend to the second colour
// at the right edge. With a width of 200, columns 0 to 99 are flat and the blend runs over columns
// 100 to 199.
TEST(Buttons, GradientIsFlatInTheLeftHalfAndReachesTheSecondColourAtTheRightEdge) {
    const gfx::Color first = UIColor::buttonNormalBackgroundColor(), second = UIColor::buttonHighlightedBackgroundColor();
    auto image = KLCreateGradientImage({200, 40}, {first, second}, {0.5, 1.0}, KLGradientTypeLeftToRight);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (gfx::Size{200, 40}));
    // Columns 0, 50 and 99 all lie below x = 100, so each must equal the first colour within a
    // single step of 1/255.
    for (int x : {0, 50, 99}) expectNear(image->pixelAt(x, 20), first, 1.0 / 255);
    // The last column, 199, is compared with the looser tolerance of 2/255, since it sits at the
    // end of the blend rather than inside the flat part.
    expectNear(image->pixelAt(199, 20), second, 2.0 / 255);
    // Column 150 is halfway through the blend from x = 100 to x = 200, so it should be the
    // channel-by-channel mean of the two colours. The alpha of 1 is passed but never compared by
    // expectNear.
    expectNear(image->pixelAt(150, 0), (gfx::Color{(first.r + second.r) / 2, (first.g + second.g) / 2,
                                                   (first.b + second.b) / 2, 1}), 2.0 / 255);
    // Top to bottom runs along y only.
    auto vertical = KLCreateGradientImage({10, 100}, {first, second}, {0.0, 1.0}, KLGradientTypeTopToBottom);
    // Exact equality across one row: the left and right columns of a row share one colour.
    EXPECT_EQ(vertical->pixelAt(0, 50), vertical->pixelAt(9, 50));
    // A zero width yields an empty result, so the size check comes before anything that depends on
    // the gradient type.
    EXPECT_FALSE(KLCreateGradientImage({0, 40}, {first, second}, {0.5, 1.0}, 2));
}

// Has no members of its own; deriving from UiTest gives the button tests its set-up and tear-down
// as a TEST_F fixture.
class ButtonLayout : public UiTest {};

TEST_F(ButtonLayout, AButtonFirstLaidOutWithoutASizeGetsItsBackgroundsAtTheFirstSizedLayout) {
    auto button = std::make_shared<KLGradientButton>();
    // The default frame has no size, so this layout must not make background images: isConfigImage
    // stays false and there is no normal-state image.
    button->layoutIfNeeded();
    EXPECT_FALSE(button->isConfigImage());
    EXPECT_FALSE(button->backgroundImage(ui::ControlStateNormal));

    button->setFrame({0, 0, 335, 44});
    // The first layout with a non-empty frame creates the images at exactly the frame's size, 335
    // x 44.
    button->layoutIfNeeded();
    ASSERT_TRUE(button->isConfigImage());
    auto normal = button->backgroundImage(ui::ControlStateNormal);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->size(), (gfx::Size{335, 44}));
    // Later layouts, even at another size, keep the first images.
    button->setFrame({0, 0, 200, 60});
    button->layoutIfNeeded();
    // Compares with the image taken at the first sized layout: the same image is still in place,
    // with nothing regenerated at 200 x 60.
    EXPECT_EQ(button->backgroundImage(ui::ControlStateNormal), normal);
}

TEST_F(ButtonLayout, CornersStatesAndTheVerticalButton) {
    // Each pair is the radius asked for and the radius used after layout. Zero and negative
    // requests fall back to 6, while 22 is kept as given. Every case also ends with clipping
    // turned on.
    for (auto [asked, used] : {std::pair{0.0, 6.0}, {-3.0, 6.0}, {22.0, 22.0}}) {
        auto b = std::make_shared<KLGradientButton>(gfx::Rect{0, 0, 300, 44});
        b->setMCornerRadius(asked);
        b->layoutIfNeeded();
        EXPECT_EQ(b->cornerRadius(), used) << asked;
        EXPECT_TRUE(b->clipsToBounds());
    }
    auto b = std::make_shared<KLGradientButton>(gfx::Rect{0, 0, 300, 44});
    b->layoutIfNeeded();
    // Disabling after layout swaps in a background whose top-left pixel equals the disabled colour
    // exactly, plus a light grey title. The default radius of 6 is untouched by the state change.
    b->setEnabled(false);
    ASSERT_TRUE(b->currentBackgroundImage());
    EXPECT_EQ(b->currentBackgroundImage()->pixelAt(0, 0), UIColor::buttonDisableBackgroundColor());
    EXPECT_EQ(b->currentTitleColor(), UIColor::textLightGrayColor());
    EXPECT_EQ(b->cornerRadius(), 6.0);
    b->setEnabled(true);
    // The button is re-enabled first, so the highlighted background is what shows. Its corner
    // pixel is compared within one step to the given hex colour.
    b->setHighlighted(true);
    expectNear(b->currentBackgroundImage()->pixelAt(0, 0), UIColor::colorWithHexString("#4fc762"), 1.0 / 255);

    auto black = std::make_shared<KLBlackGradientButton>(gfx::Rect{0, 0, 300, 44});
    black->layoutIfNeeded();
    // The black variant keeps its own highlighted title colour and background, distinct from the
    // green button's.
    black->setHighlighted(true);
    EXPECT_EQ(black->currentTitleColor(), UIColor::colorWithHexString("999999"));
    expectNear(black->currentBackgroundImage()->pixelAt(0, 0), UIColor::colorWithHexString("3C3B40"), 1.0 / 255);

    auto vertical = std::make_shared<KLVerticalButton>(gfx::Rect{0, 0, 60, 60});
    vertical->setTitle("关于");
    vertical->layoutIfNeeded();
    // The title sits 5 points above the bottom across the full width (a 20-point label at 35).
    double t = vertical->titleLabel()->frame().height();
    EXPECT_EQ(vertical->titleLabel()->frame(), (gfx::Rect{0, 60 - t - 5, 60, t}));
    // The image view is centred horizontally in the 60-point-wide button: 60 / 2 = 30.
    EXPECT_EQ(vertical->imageView()->center().x, 30);
}

// Buttons whose edges fall between device pixels on both axes, under their rounded clips:
// their kept drawing, laid down through the clip, shows what drawing everything shows
// (the edge softened once), through state changes and a clip taken away and set again.
TEST_F(ButtonLayout, ClippedGradientButtonsOffThePixelGridKeepTheirDrawingAsExactlyDrawn) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    // Fractional origins and sizes put every edge between device pixels. The green button relies
    // on the clipping its layout turns on, while the black one sets a 22-point radius and clipping
    // itself.
    auto green = std::make_shared<KLGradientButton>(gfx::Rect{20.3, 100.3, 200.4, 44.2});
    green->setTitle("Next");
    auto black = std::make_shared<KLBlackGradientButton>(gfx::Rect{15.7, 200.15, 300.3, 44});
    black->setCornerRadius(22);
    black->setClipsToBounds(true);
    root->view()->addSubview(green);
    root->view()->addSubview(black);
    window_->layoutIfNeeded();
    ui::LayerCompositor compositor;
    // Each call asks framePixelsOffExact for a count, using the same compositor and the threshold
    // 10. Zero means the composited frame agrees with a full redraw.
    auto pixelsOffExact = [&] { return uitest::framePixelsOffExact(compositor, 10); };
    EXPECT_EQ(pixelsOffExact(), 0);
    // Both buttons must be keeping their drawn content; otherwise the comparisons would not cover
    // the kept-drawing path at all.
    EXPECT_TRUE(green->keepsDrawnContent());
    EXPECT_TRUE(black->keepsDrawnContent());
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // The steps run in order, and each starts from the state the previous one left. For example,
    // black is enabled again while still unclipped, and only then is clipping set again.
    const Step steps[] = {
        {"green highlighted", [&] { green->setHighlighted(true); }},
        {"black disabled", [&] { black->setEnabled(false); }},
        {"black unclipped", [&] { black->setClipsToBounds(false); }},
        {"black enabled, unclipped", [&] { black->setEnabled(true); }},
        {"black clipped again", [&] { black->setClipsToBounds(true); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.apply();
        // Layout runs after each change and before the comparison, so the new state has reached
        // the layers being composited.
        window_->layoutIfNeeded();
        EXPECT_EQ(pixelsOffExact(), 0);
    }
}

class Badges : public UiTest {};

TEST_F(Badges, TextsAreCappedByMaxDigit) {
    struct Case {
        const char* text;
        double maxDigit;
        const char* shown;
    };
    // Only text made entirely of digits and longer than maxDigit is capped, to maxDigit nines plus
    // "+". Text with letters passes through at any length. Signed values such as "+12" and "-5"
    // always show the cap. A maxDigit of 0 or below shows "0+". The count of nines is bounded:
    // maxDigit 25 gives 18 nines, not 25.
    const Case cases[] = {
        {"5", 2, "5"},
        {"99", 2, "99"},
        {"123", 2, "99+"},
        {"abc", 2, "abc"},
        {"1a2", 2, "1a2"},
        {"thousands of letters", 2, "thousands of letters"},
        {"1000", 3, "999+"},
        {"+12", 2, "99+"},
        {"-5", 2, "99+"},   // a count below zero shows the cap
        {"-5", 3, "999+"},
        {"12345678901234567890123456789", 25, "999999999999999999+"},  // no overflow
        {"1234", 1e300, "1234"},
        {"12", 0, "0+"},
        {"12", -4, "0+"},
    };
    for (const auto& c : cases) {
        YLBadge badge;
        badge.setMaxDigit(c.maxDigit);
        badge.setText(std::string(c.text));
        // The capped form must appear both in the badge's own text and in the label it displays.
        EXPECT_EQ(badge.text(), std::optional<std::string>(c.shown)) << c.text << " / " << c.maxDigit;
        EXPECT_EQ(badge.badgeLabel()->text(), c.shown);
    }
}

TEST_F(Badges, GeometryFollowsTheTextFromTheFirstLayoutOn) {
    auto host = std::make_shared<ui::View>(gfx::Rect{0, 0, 30, 30});
    auto badge = std::make_shared<YLBadge>();
    host->addSubview(badge);
    badge->setText(std::string("5"));
    EXPECT_EQ(badge->frame(), (gfx::Rect{0, 0, 10, 10}));  // before its first layout it stays put

    badge->layoutIfNeeded();
    EXPECT_EQ(badge->frame(), (gfx::Rect{22, -3, 14, 14}));  // at least 14 x 14; alignment 0
    // The corner radius is half the 14-point height.
    EXPECT_EQ(badge->effectiveCornerRadius(), 7);

    badge->setText(std::string("123456"));
    // Once the badge has had its first layout, a longer text widens it at once, with no further
    // layoutIfNeeded call.
    EXPECT_GT(badge->frame().width(), 14);
    badge->setMaxWidth(20);
    // setMaxWidth clamps the current width straight away, down to 20.
    EXPECT_EQ(badge->frame().width(), 20);

    struct Align {
        int64_t alignment;
        gfx::Point origin;
    };
    // Each fresh badge is laid out once before its offset and text are set, so its geometry
    // updates from then on. The single digit gives the minimum 14 x 14, which puts its centre 7
    // points in from the origin.
    auto fresh = [&] {
        auto b = std::make_shared<YLBadge>();
        host->addSubview(b);
        b->layoutIfNeeded();
        b->setOffset({1, 2});
        b->setText(std::string("7"));  // 14 x 14
        return b;
    };
    // Each alignment puts the badge's centre on a point of the host's 30 x 30 frame and then adds
    // the offset (1, 2). The points are: 1 at (0, 0), 3 at (30, 0), 5 at (30, 15), 7 at (15, 30)
    // and 8 at (30, 30). For alignment 5: 30 − 7 + 1 = 24 and 15 − 7 + 2 = 10.
    for (auto a : {Align{1, {-7 + 1, -7 + 2}}, Align{3, {30 - 7 + 1, -7 + 2}}, Align{5, {30 - 7 + 1, 15 - 7 + 2}},
                   Align{7, {15 - 7 + 1, 30 - 7 + 2}}, Align{8, {30 - 7 + 1, 30 - 7 + 2}}}) {
        auto b = fresh();
        b->setAlignment(a.alignment);
        EXPECT_EQ(b->frame().origin, a.origin) << a.alignment;
    }
    // A rectangle to align to replaces the superview's frame.
    auto b = fresh();
    b->setOffset({0, 0});
    b->setRelativeRect({100, 100, 20, 20});
    // The default alignment puts the origin 8 points left of the rectangle's right edge and 3
    // points above its top, as with the host earlier (30 − 8 = 22, 0 − 3 = −3). Here that gives
    // 120 − 8 = 112 and 100 − 3 = 97.
    EXPECT_EQ(b->frame().origin, (gfx::Point{112, 97}));

    // An empty text leaves a dot of the current size with corners of half its height.
    auto dot = std::make_shared<YLBadge>();
    host->addSubview(dot);
    dot->layoutIfNeeded();
    dot->setText(std::string(""));
    // The empty text keeps the 10 x 10 size the badge starts with, instead of growing to the
    // 14-point minimum.
    EXPECT_EQ(dot->frame().size, (gfx::Size{10, 10}));
    EXPECT_EQ(dot->effectiveCornerRadius(), 5);
    // A request of −1.0005 still yields the half-height radius of 5, while −1.01 is used
    // literally. Values within a tiny distance of −1 therefore behave as the automatic radius.
    dot->setCornerRadius(-1.0005);
    EXPECT_EQ(dot->effectiveCornerRadius(), 5);
    dot->setCornerRadius(-1.01);
    EXPECT_EQ(dot->effectiveCornerRadius(), -1.01);
}

TEST_F(Badges, AnOutlineOnScreenMorphsToItsNewSizeOverTheAnimationDuration) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto host = std::make_shared<ui::View>(gfx::Rect{100, 100, 30, 30});
    root->view()->addSubview(host);
    auto badge = std::make_shared<YLBadge>();
    host->addSubview(badge);
    badge->layoutIfNeeded();
    badge->setText(std::string("5"));
    // Changes before the badge was ever drawn take effect at once.
    const double t0 = ui::mediaTime();
    // The badge has not yet been drawn, so the presented outline is already 14 wide at t0, with
    // nothing animating.
    EXPECT_NEAR(badge->backgroundLayer()->presentedPath(t0).bounds().width(), 14, 0.01);
    // Taking a snapshot draws the window once; from then on, outline changes animate instead of
    // jumping.
    ASSERT_TRUE(gfx::snapshotImage(*window_));
    badge->setText(std::string("new"));
    // The frame takes the new width at once; only the layers' presented outlines lag behind it.
    const double wide = badge->frame().width();
    ASSERT_GT(wide, 20);
    for (const auto& layer : {badge->backgroundLayer(), badge->borderLayer()}) {
        // (Bounds of a flattened outline: within a hundredth of a point.)
        EXPECT_NEAR(layer->path().bounds().width(), wide, 0.01) << "the model is the new outline";
        EXPECT_NEAR(layer->presentedPath(t0).bounds().width(), 14, 0.01) << "the screen starts from the old one";
        // At t0 + 0.1, half of the 0.2-second animation, the width is the mean of the old and new
        // widths. The background and border layers must move together.
        EXPECT_NEAR(layer->presentedPath(t0 + 0.1).bounds().width(), (14 + wide) / 2, 0.02) << "linear";
        EXPECT_NEAR(layer->presentedPath(t0 + 0.2).bounds().width(), wide, 0.01);
    }
}

TEST_F(Badges, BarItemBadgesSitOnTheItemsImage) {
    auto item = std::make_shared<ui::TabBarItem>("消息", gfx::Image::solidColor(gfx::Color::black(), {24, 24}), nullptr);
    // The badge is created on first access, hidden, and the second call must return the same
    // badge. Its parent is the item view's first subview, the image view.
    auto badge = yl_badge(*item);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(yl_badge(*item), badge);
    auto image = std::dynamic_pointer_cast<ui::ImageView>(item->view()->subviews().front());
    ASSERT_TRUE(image);
    EXPECT_EQ(badge->superview(), image);

    // 100 is longer than two digits, so it is capped to "99+"; showing a number also unhides the
    // badge.
    yl_showBadgeNumber(*item, 100);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), std::optional<std::string>("99+"));
    yl_showBadgeNumber(*item, 0);
    // Zero is shown as the text "0"; it neither hides nor clears the badge.
    EXPECT_EQ(badge->text(), std::optional<std::string>("0"));
    yl_clearBadge(*item);
    EXPECT_TRUE(badge->isHidden());
    // Clearing both hides the badge and removes its text entirely, which is different from an
    // empty string.
    EXPECT_FALSE(badge->text().has_value());
    yl_showBadge(*item);
    EXPECT_FALSE(badge->isHidden());

    // An image view that clips keeps the badge beside it, aligned to its frame.
    auto clipped = std::make_shared<ui::TabBarItem>("通话", gfx::Image::solidColor(gfx::Color::black(), {24, 24}), nullptr);
    auto clippedImage = std::dynamic_pointer_cast<ui::ImageView>(clipped->view()->subviews().front());
    // Clipping is turned on before this item's first yl_badge call, so the badge is created in the
    // item view beside the image instead of inside it.
    clippedImage->setClipsToBounds(true);
    auto outside = yl_badge(*clipped);
    EXPECT_EQ(outside->superview(), clipped->view());
    EXPECT_EQ(outside->relativeRect(), clippedImage->frame());
}

class Ring : public UiTest {
protected:
    double angle(const KLRoundAnimationView& ring) {
        // Reads the z rotation the animation layer presents at the current media time. It assumes
        // a value is present for that key.
        return ring.animationLayer()->presentationValue("transform.rotation.z", ui::mediaTime())->number();
    }
};

TEST_F(Ring, DefaultsAndTheInnerWidthLimit) {
    auto ring = std::make_shared<KLRoundAnimationView>(gfx::Rect{0, 0, 40, 40});
    ring->startAnimation();
    auto c = ring->configure();
    // The background layer is white at two-thirds opacity, and the turning layer is orange.
    EXPECT_EQ(ring->backgroundLayer()->backgroundColor(), gfx::Color::white(2.0 / 3.0));
    EXPECT_EQ(ring->animationLayer()->backgroundColor(), (gfx::Color{1, 0.5, 0, 1}));
    auto arc = std::dynamic_pointer_cast<ui::ShapeView>(ring->animationLayer()->maskView());
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->lineWidth(), 5);
    // The arc mask covers the first fifth of the circle with a 5-point stroke. One full turn takes
    // 0.8 seconds.
    EXPECT_EQ(arc->strokeEnd(), 0.2);
    EXPECT_EQ(ring->rotationAnimation()->duration, 0.8);
    EXPECT_TRUE(ring->animationLayer()->animationForKey(KLRoundAnimationView::kRotationKey));

    ring->updateWithConfigure([](KLRoundAnimationViewConfigure& cfg) { cfg.inLineWidth = 8; });
    // An inner width of 8 is not applied to a 40-point ring: the configuration read before the
    // update still reports 5, and so does the arc it draws.
    EXPECT_EQ(c->inLineWidth, 5);
    arc = std::dynamic_pointer_cast<ui::ShapeView>(ring->animationLayer()->maskView());
    EXPECT_EQ(arc->lineWidth(), 5);
}

TEST_F(Ring, PausingTwiceThenResumingOnceLeavesItTurning) {
    auto ring = std::make_shared<KLRoundAnimationView>(gfx::Rect{0, 0, 40, 40});
    window_ = std::make_shared<ui::Window>();
    window_->makeKeyAndVisible();
    window_->addSubview(ring);
    ring->startAnimation();
    // At 0.8 seconds per turn, 0.2 seconds is a quarter turn, which is π/2.
    advance(0.2);
    EXPECT_NEAR(angle(*ring), M_PI / 2, 1e-3);
    ring->pauseAnimation();
    ring->pauseAnimation();
    // Two pauses followed by a full second leave the angle at π/2.
    advance(1.0);
    EXPECT_NEAR(angle(*ring), M_PI / 2, 1e-3);
    // A single resume is enough after two pauses, since pauses do not stack. The next 0.2 seconds
    // adds another quarter turn, reaching π.
    ring->resumeAnimation();
    EXPECT_FALSE(ring->isPause());
    advance(0.2);
    EXPECT_NEAR(angle(*ring), M_PI, 1e-3);
    ring->resumeAnimation();  // not paused: nothing changes
    advance(0.1);
    // The extra resume changes nothing: 0.1 seconds at 0.8 seconds per turn adds π/4, giving
    // 1.25π.
    EXPECT_NEAR(angle(*ring), M_PI * 1.25, 1e-3);
    // A new duration reaches the held animation, not the rotation already turning.
    ring->updateWithConfigure([](KLRoundAnimationViewConfigure& c) { c.duration = 2; });
    EXPECT_EQ(ring->rotationAnimation()->duration, 2);
    advance(0.2);
    // The running rotation keeps its 0.8-second turn even though the held animation now says 2
    // seconds. So 0.2 seconds still adds π/2, giving 1.75π.
    EXPECT_NEAR(angle(*ring), M_PI * 1.75, 1e-3);
}

class TextViews : public UiTest {
protected:
    // Every test gets a page shown in a window, with a 300 x 100 text view placed 100 points down.
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ui::ViewController>();
        showWindow(page);
        view = std::make_shared<PlaceholderTextView>(gfx::Rect{0, 100, 300, 100});
        page->view()->addSubview(view);
    }
    void post(const char* name) {
        // Posts with this view as the notification's object, as its own editing would. The view
        // only reacts to notifications whose object is itself.
        fnd::NotificationCenter::defaultCenter().post(name, std::static_pointer_cast<void>(view->sharedSelf()));
    }
    std::shared_ptr<ui::ViewController> page;
    std::shared_ptr<PlaceholderTextView> view;
};

TEST_F(TextViews, PlaceholderComesAndGoesWithEditing) {
    view->setPlaceholder(std::string("写点什么"));
    // The calls qualified with ui::TextView read what is actually displayed. The placeholder shows
    // there in the placeholder colour, while the view's own text() reports an empty string.
    EXPECT_EQ(view->ui::TextView::text(), "写点什么");
    EXPECT_EQ(view->ui::TextView::textColor(), UIColor::textPlaceholderColor());
    EXPECT_EQ(view->text(), "");

    view->setTextColor(UIColor::textBlackColor());  // stored only while the placeholder shows
    EXPECT_EQ(view->ui::TextView::textColor(), UIColor::textPlaceholderColor());
    // Beginning to edit removes the placeholder and applies the colour stored while it was
    // showing.
    post(ui::kTextViewTextDidBeginEditingNotification);
    EXPECT_EQ(view->ui::TextView::text(), "");
    EXPECT_EQ(view->ui::TextView::textColor(), UIColor::textBlackColor());
    post(ui::kTextViewTextDidEndEditingNotification);
    // Ending an edit with empty text brings the placeholder back.
    EXPECT_EQ(view->ui::TextView::text(), "写点什么");

    post(ui::kTextViewTextDidBeginEditingNotification);
    view->ui::TextView::setText("你好");
    post(ui::kTextViewTextDidEndEditingNotification);
    // Text typed during editing survives the end notification and is reported as the view's text.
    EXPECT_EQ(view->text(), "你好");

    // A text equal to the placeholder reads as empty and is cleared by the next begin.
    view->ui::TextView::setText("写点什么");
    EXPECT_EQ(view->text(), "");
    post(ui::kTextViewTextDidBeginEditingNotification);
    EXPECT_EQ(view->ui::TextView::text(), "");

    // Another view's notifications are not this one's.
    auto other = std::make_shared<PlaceholderTextView>();
    fnd::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidEndEditingNotification,
                                                  std::static_pointer_cast<void>(other->sharedSelf()));
    // The placeholder stays cleared, showing the other view's end notification was ignored.
    EXPECT_EQ(view->ui::TextView::text(), "");
}

TEST_F(TextViews, WithoutAPlaceholderEditingOnlyAppliesTheColour) {
    view->setTextColor(UIColor::textRedColor());
    // With no placeholder, ending an edit leaves the text empty rather than filling anything in.
    post(ui::kTextViewTextDidEndEditingNotification);
    EXPECT_EQ(view->ui::TextView::text(), "");
    post(ui::kTextViewTextDidBeginEditingNotification);
    EXPECT_EQ(view->ui::TextView::textColor(), UIColor::textRedColor());
    view->setChangePlaceholder("请输入");
    // A new placeholder shows at once on the empty view, even though no end-editing notification
    // has come since the last begin.
    EXPECT_EQ(view->ui::TextView::text(), "请输入");
    EXPECT_EQ(view->placeholder(), std::optional<std::string>("请输入"));
}

TEST_F(TextViews, SingleFingerSingleTapsReportTheirPoint) {
    std::vector<gfx::Point> taps;
    // The callback collects every point the view reports, so the test can read the last one.
    view->setTapPoint([&](gfx::Point p) { taps.push_back(p); });
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    view->addGestureRecognizer(doubleTap);
    // A recognizer needing two taps gets no target from the view, while a single-tap recognizer
    // gets exactly one. Removing that recognizer takes its target away again.
    EXPECT_EQ(doubleTap->targetCount(), 0u);
    auto single = std::make_shared<ui::TapGestureRecognizer>();
    view->addGestureRecognizer(single);
    EXPECT_EQ(single->targetCount(), 1u);
    view->removeGestureRecognizer(single);
    EXPECT_EQ(single->targetCount(), 0u);

    window_->layoutIfNeeded();
    // Layout runs first so the view's frame is in place. The point (40, 30) in the view's own
    // coordinates must come back unchanged, even after the single-tap recognizer was removed.
    ui::drive::tap(ui::drive::pointIn(*view, {40, 30}));
    ASSERT_FALSE(taps.empty());
    EXPECT_EQ(taps.back(), (gfx::Point{40, 30}));
}
