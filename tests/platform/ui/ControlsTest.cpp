// Controls: button looks per state and control events from touches, labels (measuring,
// truncation, shrinking, defaults under attributed text), image views (content modes,
// GIF frames), page control and step slider.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <vector>

#include "UiTest.h"
#include "graphics/Image.h"
#include "graphics/TextLayout.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Control+KLBaseKit.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Snapshot.h"
#include "ui/StepSlider.h"
#include "ui/TouchDriver.h"

using namespace ui;
using uitest::UiTest;

namespace {

// The fixture shows a root controller, so controls added to its view are in a window and reachable
// by driven touches.
class ControlsOnScreen : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        showWindow(root);
    }
    std::shared_ptr<ViewController> root;
};

}  // namespace

TEST_F(ControlsOnScreen, ButtonShowsTheValueOfItsStateOrTheNormalOne) {
    auto b = Button::create(ButtonType::Custom, {0, 0, 100, 40});
    auto normal = gfx::Image::solidColor(gfx::Color::black(), {10, 10});
    auto disabled = gfx::Image::solidColor(gfx::Color::white(), {10, 10});
    b->setTitle("立即充值");
    b->setTitle("已选", ControlStateSelected);
    b->setTitleColor(gfx::Color::white());
    b->setTitleColor(gfx::Color::rgb(170, 170, 170), ControlStateDisabled);
    // Values are set only for the normal state, for the selected title and for disabled. Every
    // other state falls back to these.
    b->setBackgroundImage(normal);
    b->setBackgroundImage(disabled, ControlStateDisabled);
    struct Case {
        bool enabled, selected, highlighted;
        std::string title;
        gfx::Color color;
        gfx::ImagePtr background;
    };
    std::vector<Case> cases{
        {true, false, false, "立即充值", gfx::Color::white(), normal},
        {true, false, true, "立即充值", gfx::Color::white(), normal},     // no highlighted values: normal
        {true, true, false, "已选", gfx::Color::white(), normal},
        {false, false, false, "立即充值", gfx::Color::rgb(170, 170, 170), disabled},
        {false, true, false, "已选", gfx::Color::rgb(170, 170, 170), disabled},  // the parts of a combined state
    };
    // All three flags are set in every case, so no case inherits state from the one before.
    for (auto& c : cases) {
        b->setEnabled(c.enabled);
        b->setSelected(c.selected);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentTitle(), c.title);
        EXPECT_EQ(b->currentTitleColor(), c.color);
        EXPECT_EQ(b->currentBackgroundImage(), c.background);
        // The title label's text always follows the current title.
        EXPECT_EQ(b->titleLabel()->text(), c.title);
    }
    // A system button takes the tint, dimmed while pressed.
    auto sys = Button::create(ButtonType::System);
    sys->setTintColor(gfx::Color::rgb(102, 220, 121));
    // With no title colour set, a system button's title takes the tint.
    EXPECT_EQ(sys->currentTitleColor(), gfx::Color::rgb(102, 220, 121));
    sys->setHighlighted(true);
    // Highlighting keeps the tint but sets its alpha to 0.2.
    EXPECT_EQ(sys->currentTitleColor().a, 0.2);
}

TEST_F(ControlsOnScreen, TouchesBecomeControlEvents) {
    auto b = Button::create(ButtonType::Custom, {50, 200, 100, 40});
    root->view()->addSubview(b);
    std::vector<std::string> events;
    // record builds a handler that captures events by reference and name by value, and appends the
    // name on each event.
    auto record = [&](const char* name) { return [&events, name](Control&) { events.push_back(name); }; };
    b->addTarget(record("down"), TouchDown);
    b->addTarget(record("up-inside"), TouchUpInside);
    b->addTarget(record("up-outside"), TouchUpOutside);
    // The category helper registers the handler the way addTarget does.
    kl_addEventHandlerForControlEvents(*b, record("exit"), TouchDragExit);
    // The returned id is kept so the target can be removed later.
    auto cancelId = b->addTarget(record("cancel"), TouchCancel);
    // A tap inside sends down and then up-inside, and clears the highlight on release.
    drive::tap(*b);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
    EXPECT_FALSE(b->isHighlighted());
    // Out beyond the slop and let go there.
    events.clear();
    gfx::Point c = drive::centerOf(*b);
    drive::touchDown(c);
    EXPECT_TRUE(b->isHighlighted());
    // Moving 150 points down goes past the slop. The highlight drops and drag-exit fires, and
    // releasing out there sends up-outside instead of up-inside.
    drive::touchMove({c.x, c.y + 150});
    EXPECT_FALSE(b->isHighlighted());
    drive::touchUp({c.x, c.y + 150});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "up-outside"}));
    // Disabled: the touch goes to what lies beneath; removed targets stay silent.
    events.clear();
    b->removeTarget(cancelId);
    b->setEnabled(false);
    drive::tap(*b);
    // The disabled button sends nothing at all, not even down.
    EXPECT_TRUE(events.empty());
}

TEST_F(ControlsOnScreen, LabelMeasuresTruncatesAndShrinks) {
    auto font = gfx::Font::systemFont(16);
    auto l = Label::withText("第一行 first line", font);
    gfx::Size one = l->intrinsicContentSize();
    // One line measures as the ceiling of the font's line height.
    EXPECT_EQ(one.height, std::ceil(font.lineHeight()));
    // Wrapping needs lines; a single-line label keeps one.
    l->setText("一段很长的文字需要换行才能放得下 A long text that wraps onto several lines");
    // The default limit is one line, so the long text still measures one line at width 120.
    EXPECT_EQ(l->sizeThatFits({120, 0}).height, std::ceil(font.lineHeight()));
    // Zero lifts the line limit, so the text wraps to more than three lines within the 120 width.
    l->setNumberOfLines(0);
    gfx::Size wrapped = l->sizeThatFits({120, 0});
    EXPECT_GT(wrapped.height, 3 * font.lineHeight());
    EXPECT_LE(wrapped.width, 120);
    l->setNumberOfLines(2);
    // A limit of two caps the height at the ceiling of two line heights.
    EXPECT_EQ(l->sizeThatFits({120, 0}).height, std::ceil(2 * font.lineHeight()));
    // Cut at the end with a tail truncation; shrunk to fit with shrinking on.
    l->setNumberOfLines(1);
    l->setFrame({0, 0, 120, 20});
    EXPECT_TRUE(l->layoutInBounds().isTruncated());
    // The single line is cut at its tail, and both the layout and its line report it.
    EXPECT_TRUE(l->layoutInBounds().lines().front().truncated);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumScaleFactor(0.5);
    EXPECT_DOUBLE_EQ(l->fontScaleInBounds(), 0.5);  // far too long: held at the minimum
    l->setText("Fits");
    // Short text needs no shrinking and keeps scale 1.0.
    EXPECT_DOUBLE_EQ(l->fontScaleInBounds(), 1.0);
    // An empty label measures as zero.
    EXPECT_EQ(Label().intrinsicContentSize(), (gfx::Size{0, 0}));
    // Runs of an attributed text keep their own font; the label fills the rest.
    gfx::TextAttributes big;
    big.font = gfx::Font::systemFont(30);
    gfx::AttributedString as("大", big);
    as.append(" small");
    l->setAttributedText(as);
    auto eff = l->effectiveText();
    // Index 0 lies in the 30-point run. Index 2 lies in the appended text, which gets the label's
    // 16-point font.
    EXPECT_EQ(eff.attributesAt(0).font->size(), 30);
    EXPECT_EQ(eff.attributesAt(2).font->size(), 16);
    // text() gives the plain string of the attributed text.
    EXPECT_EQ(l->text(), "大 small");
    EXPECT_FALSE(l->hasMissingGlyphs());
}

TEST_F(ControlsOnScreen, ImageViewContentModesAndGifFrames) {
    gfx::Rect box{0, 0, 100, 50};
    struct Case {
        ContentMode mode;
        gfx::Rect expected;
    };
    // Each case places a 20×20 image in 100×50. Fit scales by 50 / 20 = 2.5, giving 50×50 at x 25.
    // Fill scales by 100 / 20 = 5, giving 100×100 at y −25. Center places it at ((100−20)/2,
    // (50−20)/2) = (40, 15), and BottomRight at (80, 30).
    for (auto c : {Case{ContentMode::ScaleToFill, {0, 0, 100, 50}}, Case{ContentMode::ScaleAspectFit, {25, 0, 50, 50}},
                   Case{ContentMode::ScaleAspectFill, {0, -25, 100, 100}}, Case{ContentMode::Center, {40, 15, 20, 20}},
                   Case{ContentMode::BottomRight, {80, 30, 20, 20}}})
        EXPECT_EQ(rectForContentMode(c.mode, {20, 20}, box), c.expected) << static_cast<int>(c.mode);

    auto gif = gfx::Image::named("ui_sample_ring");
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->frames().size(), 8u);
    auto iv = std::make_shared<ImageView>(gif);
    // The view's intrinsic size is the 48×48 image size.
    EXPECT_EQ(iv->intrinsicContentSize(), (gfx::Size{48, 48}));
    root->view()->addSubview(iv);
    // Frame times are offsets from the media time just after the view goes on screen. At 0.85 s,
    // eight frames of 0.1 s have taken 0.8 s, so the animation is back at frame 0.
    double t0 = mediaTime();
    // Eight frames of 0.1 s, looping.
    for (auto [t, frame] : {std::pair<double, size_t>{0.05, 0}, {0.15, 1}, {0.75, 7}, {0.85, 0}})
        EXPECT_EQ(iv->gifFrameIndexAt(t0 + t), frame) << t;
    EXPECT_EQ(iv->displayedImageAt(t0 + 0.15), gif->frames()[1].image);
    // The dot moves: frame 0 has it at the top, frame 2 at the right.
    EXPECT_EQ(gif->frames()[0].image->pixelAt(24, 9), gfx::Color::rgb(102, 220, 121));
    EXPECT_EQ(gif->frames()[2].image->pixelAt(39, 24), gfx::Color::rgb(102, 220, 121));
}

TEST_F(ControlsOnScreen, PageControlAndStepSliderFollowTouches) {
    auto pages = std::make_shared<PageControl>(gfx::Rect{0, 300, 375, 37});
    pages->setNumberOfPages(3);
    int changes = 0;
    pages->addTarget([&](Control&) { ++changes; }, ValueChanged);
    root->view()->addSubview(pages);
    // x 300 lies right of the control's centre, and each tap there moves one page forward. The
    // third tap, on the last page, sends no ValueChanged, so changes stays at 2.
    drive::tap(drive::pointIn(*pages, {300, 18}));
    drive::tap(drive::pointIn(*pages, {300, 18}));
    drive::tap(drive::pointIn(*pages, {300, 18}));  // already at the last page
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);

    auto slider = std::make_shared<StepSlider>(gfx::Rect{20, 400, 335, 60});
    slider->setNumberOfSteps(4);
    slider->setKnobRadius(8);
    slider->setIndex(1);
    std::vector<int> seen;
    slider->addTarget([&](Control& c) { seen.push_back(static_cast<StepSlider&>(c).index()); }, ValueChanged);
    root->view()->addSubview(slider);
    gfx::Point s1 = drive::pointIn(*slider, slider->stepCenter(1));
    gfx::Point s3 = drive::pointIn(*slider, slider->stepCenter(3));
    // The drag goes from step 1 to 40 points past step 3 in 6 moves over 0.2 s. ValueChanged fires
    // once for each step reached (2, then 3), and going past the last step leaves the index at 3.
    drive::drag(s1, {s3.x + 40, s3.y}, 6, 0.2);
    EXPECT_EQ(slider->index(), 3);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    // No step has index 9, and the index stays 3.
    slider->setIndex(9);
    EXPECT_EQ(slider->index(), 3);

    auto bar = std::make_shared<ProgressView>();
    bar->setProgress(1.7);
    // A progress above 1 is held at 1.0.
    EXPECT_EQ(bar->progress(), 1.0);
    bar->setProgress(0.5, true);
    // This is animated from 1.0 to 0.5. The 0.2 tolerance around 0.75 accepts anything between
    // 0.55 and 0.95, so the exact curve does not matter.
    EXPECT_NEAR(bar->presentationValue("progress", mediaTime() + 0.125)->number(), 0.75, 0.2);
}

// A label measures and draws with one kept layout: whatever changed between measuring and
// drawing (its text, width, colour, font, line limit), it draws what a label set up that
// way from the start draws.
TEST_F(ControlsOnScreen, LabelDrawsItsTextAsItIsNowAfterBeingMeasured) {
    // set configures the measured label and the fresh one identically before either change is
    // applied.
    auto set = [](Label& l) {
        l.setFont(gfx::Font::systemFont(16));
        l.setTextAlignment(gfx::TextAlignment::Center);
        l.setText("客户 Customer 12");
        l.setFrame({0, 0, 220, 30});
    };
    // Each change touches one input of the layout or the drawing.
    const std::vector<std::pair<const char*, std::function<void(Label&)>>> changes = {
        {"text", [](Label& l) { l.setText("客户 Customer 123"); }},
        {"narrower", [](Label& l) { l.setFrame({0, 0, 60, 30}); }},
        {"wider", [](Label& l) { l.setFrame({0, 0, 300, 30}); }},
        {"colour", [](Label& l) { l.setTextColor(gfx::Color::rgb(200, 0, 0)); }},
        {"disabled", [](Label& l) { l.setEnabled(false); }},
        {"font", [](Label& l) { l.setFont(gfx::Font::systemFont(20, gfx::FontWeight::Bold)); }},
        {"attributed", [](Label& l) {
             gfx::TextAttributes red;
             red.foregroundColor = gfx::Color::rgb(255, 0, 0);
             l.setAttributedText(gfx::AttributedString("红 red", red));
         }},
        {"two lines, taller", [](Label& l) {
             l.setText("第一行 one\n第二行 two");
             l.setNumberOfLines(2);
             l.setFrame({0, 0, 220, 50});
         }},
    };
    // Renders the label at scale 2 and copies the Cairo pixel data, stride × height bytes.
    // cairo_surface_flush must come before reading the surface's data directly.
    auto pixels = [](const Label& l) {
        auto image = gfx::snapshotImage(l, NAN, 2);
        cairo_surface_t* s = image->surface();
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
    };
    for (const auto& [name, change] : changes) {
        auto shared = std::make_shared<Label>();
        set(*shared);
        (void)shared->intrinsicContentSize();
        (void)pixels(*shared);  // laid out in its bounds and kept
        // The change comes after the layout has been kept. The second measurement happens after
        // the change, so the kept layout is what gets drawn next.
        change(*shared);
        (void)shared->intrinsicContentSize();
        // The fresh label gets the same set and change without any earlier measuring or drawing.
        // Its pixels and text rect must match exactly.
        auto fresh = std::make_shared<Label>();
        set(*fresh);
        change(*fresh);
        EXPECT_TRUE(pixels(*shared) == pixels(*fresh)) << name;
        EXPECT_EQ(shared->textRectInBounds(), fresh->textRectInBounds()) << name;
    }
}

// A page may start with a button that only a later step shows: hidden, it does not measure
// its title; shown, it places title and image as a button shown from the start does.
TEST_F(ControlsOnScreen, AHiddenButtonPlacesItsTitleOnceItShows) {
    // Builds identical system buttons with a long title, a 14-point font and a 12×12 image.
    auto make = [&] {
        auto b = Button::create(ButtonType::System, {20, 100, 240, 30});
        b->setTitle("收不到验证码？试试语音验证码");
        b->titleLabel()->setFont(gfx::Font::systemFont(14));
        b->setImage(gfx::Image::solidColor(gfx::Color::black(), {12, 12}), ControlStateNormal);
        root->view()->addSubview(b);
        return b;
    };
    auto shown = make();
    auto hidden = make();
    hidden->setHidden(true);
    root->view()->layoutIfNeeded();
    // The global layout counter is held by reference, so later reads see its current value.
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    hidden->setFrame({20, 140, 240, 30});
    root->view()->layoutIfNeeded();
    // Resizing the hidden button and laying out did no text layout at all.
    EXPECT_EQ(units, before);

    hidden->setHidden(false);
    root->view()->layoutIfNeeded();
    EXPECT_EQ(hidden->titleLabel()->frame(), shown->titleLabel()->frame());
    EXPECT_EQ(hidden->imageView()->frame(), shown->imageView()->frame());
    EXPECT_EQ(hidden->titleLabel()->textColor(), shown->titleLabel()->textColor());
    // A nonzero width shows the title was really measured, rather than both frames being empty.
    EXPECT_GT(hidden->titleLabel()->frame().width(), 0);
}
