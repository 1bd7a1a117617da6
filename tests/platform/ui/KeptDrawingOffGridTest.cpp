// Views whose edges fall between device pixels, under their own clips: what the compositor
// lays down from their kept drawing must be what drawing everything gives (the edge softened
// once, by the clip), for buttons with background images or colours, image views in their
// content modes, text fields with their borders and shape views, through state changes and
// edits, a clip taken away and set again, and a move by a third of a point.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>

#include "FramePixels.h"
#include "UiTest.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/LayerCompositor.h"
#include "ui/ShapeView.h"
#include "ui/Snapshot.h"
#include "ui/TextField.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Pixels of the compositor's frame (2x) off the exact rendering at the same instant.
int pixelsOffExact(LayerCompositor& compositor) { return uitest::framePixelsOffExact(compositor, 10); }

gfx::ImagePtr redToBlue(gfx::Size size) {
    return gfx::Image::linearGradient(size, {{0, gfx::Color::rgb(255, 0, 0)}, {1, gfx::Color::rgb(0, 0, 255)}});
}

class KeptDrawingOffGrid : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto root = std::make_shared<ViewController>();
        showWindow(root);
        root->view()->setBackgroundColor(gfx::Color::white());
        content = root->view();
    }

    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // Each step, then a frame that must match the exact rendering.
    void expectFramesExact(LayerCompositor& compositor, const std::vector<Step>& steps) {
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            s.apply();
            window_->layoutIfNeeded();
            EXPECT_EQ(pixelsOffExact(compositor), 0);
        }
    }

    std::shared_ptr<View> content;
};

}  // namespace

// The recharge alert's button is the first row: a background image under a rounded clip.
TEST_F(KeptDrawingOffGrid, PlainButtonsMatchTheExactRenderingThroughTheirChanges) {
    struct Row {
        const char* name;
        gfx::Rect frame;
        bool clips;
        double radius;
        bool image, colour, resizable;
        bool kept;  // whether its drawing is kept at first
    };
    const Row rows[] = {
        {"image, rounded clip", {15.7, 300.15, 300, 44}, true, 22, true, false, false, true},
        {"image over a colour, rounded clip", {40.35, 120.8, 120.3, 30.1}, true, 8, true, true, false, true},
        {"image, unclipped", {15.7, 400.15, 300, 44}, false, 22, true, false, false, true},
        {"colour, rounded clip", {20.4, 500.6, 200.2, 40}, true, 20, false, true, false, true},
        {"image, square clip", {15.7, 300.15, 300, 44}, true, 0, true, false, false, true},
        {"resizable image, rounded clip", {20.6, 600.3, 250.1, 44.3}, true, 12, true, false, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto b = Button::create(ButtonType::Custom, r.frame);
        b->setTitle("Charge");
        if (r.image) {
            auto normal = redToBlue({8, 8});
            b->setBackgroundImage(r.resizable ? normal->resizable({3, 3, 3, 3}) : normal);
            b->setBackgroundImage(gfx::Image::solidColor(gfx::Color::rgb(0, 150, 0)), ControlStateHighlighted);
            b->setBackgroundImage(gfx::Image::solidColor(gfx::Color::rgb(120, 120, 120)), ControlStateDisabled);
        }
        if (r.colour) b->setBackgroundColor(gfx::Color::rgb(250, 200, 0));
        b->setCornerRadius(r.radius);
        b->setClipsToBounds(r.clips);
        content->addSubview(b);
        window_->layoutIfNeeded();
        LayerCompositor compositor;
        EXPECT_EQ(pixelsOffExact(compositor), 0);
        EXPECT_EQ(b->keepsDrawnContent(), r.kept);
        expectFramesExact(compositor, {
            {"highlighted", [&] { b->setHighlighted(true); }},
            {"disabled", [&] { b->setHighlighted(false); b->setEnabled(false); }},
            {"clip toggled", [&] { b->setClipsToBounds(!r.clips); }},
            {"enabled, clip toggled", [&] { b->setEnabled(true); }},
            {"clip toggled back", [&] { b->setClipsToBounds(r.clips); }},
            {"moved by a third of a point", [&] { b->setFrame(b->frame().offset(1.0 / 3, 1.0 / 3)); }},
        });
        b->removeFromSuperview();
    }
}

// Image views with their corners rounded and clipped: a picture that covers the bounds or
// keeps clear of the clip is kept; one whose edge meets the clip's softened edge is drawn
// each frame.
TEST_F(KeptDrawingOffGrid, ClippedImageViewsMatchTheExactRenderingThroughTheirChanges) {
    struct Row {
        const char* name;
        ContentMode mode;
        gfx::ImagePtr image;
        bool clips;
        bool kept;
    };
    const Row rows[] = {
        {"scaled to fill", ContentMode::ScaleToFill, redToBlue({60, 30}), true, true},
        {"aspect fill", ContentMode::ScaleAspectFill, redToBlue({60, 30}), true, true},
        {"aspect fit, edges inside", ContentMode::ScaleAspectFit, redToBlue({60, 30}), true, false},
        {"centred, clear of the clip", ContentMode::Center, redToBlue({40, 30}), true, true},
        {"resizable", ContentMode::ScaleToFill, redToBlue({60, 30})->resizable({5, 5, 5, 5}), true, false},
        {"scaled to fill, unclipped", ContentMode::ScaleToFill, redToBlue({60, 30}), false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto iv = std::make_shared<ImageView>(r.image);
        iv->setFrame({20.3, 100.15, 80.4, 80.3});
        iv->setContentMode(r.mode);
        iv->setCornerRadius(10);
        iv->setClipsToBounds(r.clips);
        iv->setHighlightedImage(gfx::Image::solidColor(gfx::Color::rgb(0, 150, 0), {60, 30}));
        content->addSubview(iv);
        window_->layoutIfNeeded();
        LayerCompositor compositor;
        EXPECT_EQ(pixelsOffExact(compositor), 0);
        EXPECT_EQ(iv->keepsDrawnContent(), r.kept);
        expectFramesExact(compositor, {
            {"highlighted", [&] { iv->setHighlighted(true); }},
            {"clip toggled", [&] { iv->setClipsToBounds(!r.clips); }},
            {"not highlighted, clip toggled", [&] { iv->setHighlighted(false); }},
            {"clip toggled back", [&] { iv->setClipsToBounds(r.clips); }},
            {"moved by a third of a point", [&] { iv->setFrame(iv->frame().offset(1.0 / 3, 1.0 / 3)); }},
        });
        iv->removeFromSuperview();
    }
}

// Text fields under their own clips, with a border drawn to their bounds or none: the field's
// look carried to the clip's edge, its text, caret, selection and clear button inside.
TEST_F(KeptDrawingOffGrid, ClippedTextFieldsMatchTheExactRenderingThroughTheirEdits) {
    struct Row {
        const char* name;
        TextBorderStyle border;
        double radius;
        bool clips;
        bool kept;
    };
    const Row rows[] = {
        {"rounded border, rounded clip", TextBorderStyle::RoundedRect, 8, true, true},
        {"rounded border, square clip", TextBorderStyle::RoundedRect, 0, true, true},
        {"rounded border, small rounded clip", TextBorderStyle::RoundedRect, 3, true, true},
        {"rounded border, unclipped", TextBorderStyle::RoundedRect, 8, false, true},
        {"line border, rounded clip", TextBorderStyle::Line, 8, true, true},
        {"line border, square clip", TextBorderStyle::Line, 0, true, true},
        {"no border, rounded clip", TextBorderStyle::None, 8, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = std::make_shared<TextField>(gfx::Rect{20.3, 200.15, 200, 40});
        f->setBorderStyle(r.border);
        f->setPlaceholder("Phone number");
        f->setBackgroundColor(gfx::Color::rgb(250, 200, 0));
        f->setCornerRadius(r.radius);
        f->setClipsToBounds(r.clips);
        content->addSubview(f);
        window_->layoutIfNeeded();
        LayerCompositor compositor;
        EXPECT_EQ(pixelsOffExact(compositor), 0);
        EXPECT_EQ(f->keepsDrawnContent(), r.kept);
        expectFramesExact(compositor, {
            {"focused", [&] { ASSERT_TRUE(f->becomeFirstResponder()); }},
            {"typed", [&] { f->insertText("138 0000 0000 0000 0000 0000"); }},
            {"selected", [&] { f->setSelectedRange({0, 3}); }},
            {"clear button", [&] { f->setClearButtonMode(TextFieldViewMode::Always); }},
            {"clip toggled", [&] { f->setClipsToBounds(!r.clips); }},
            {"clip toggled back", [&] { f->setClipsToBounds(r.clips); }},
            {"ended", [&] { f->resignFirstResponder(); }},
            {"moved by a third of a point", [&] { f->setFrame(f->frame().offset(1.0 / 3, 1.0 / 3)); }},
        });
        f->removeFromSuperview();
    }
}

// Shape views under their own clips: a fill that covers the clip is carried to its edge; a
// path whose edge meets the clip's softened edge is drawn each frame.
TEST_F(KeptDrawingOffGrid, ClippedShapeViewsMatchTheExactRenderingThroughTheirChanges) {
    const gfx::Rect frame{20.3, 300.15, 200, 40};
    const gfx::Rect bounds{0, 0, frame.width(), frame.height()};
    auto path = [](auto add) {
        gfx::Path p;
        add(p);
        return p;
    };
    struct Row {
        const char* name;
        gfx::Path path;
        double radius;
        bool clips, stroked;
        bool kept;
    };
    const Row rows[] = {
        {"rectangle of the bounds, rounded clip", path([&](gfx::Path& p) { p.addRect(bounds); }), 8, true, false, true},
        {"rounded as the clip", path([&](gfx::Path& p) { p.addRoundedRect(bounds, 8); }), 8, true, false, true},
        {"less rounded than the clip", path([&](gfx::Path& p) { p.addRoundedRect(bounds, 4); }), 8, true, false, true},
        {"more rounded than the clip", path([&](gfx::Path& p) { p.addRoundedRect(bounds, 12); }), 8, true, false, false},
        {"past the bounds, square clip", path([&](gfx::Path& p) { p.addRect(bounds.inset({-5, -5, -5, -5})); }), 0, true, false, true},
        {"clear of the clip", path([&](gfx::Path& p) { p.addEllipse(bounds.inset({12, 20, 12, 20})); }), 8, true, false, true},
        {"stroked at the edge", path([&](gfx::Path& p) { p.addRect(bounds); }), 8, true, true, false},
        {"rectangle of the bounds, unclipped", path([&](gfx::Path& p) { p.addRect(bounds); }), 8, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = std::make_shared<ShapeView>(frame);
        s->setPath(r.path);
        s->setFillColor(gfx::Color::rgb(0, 120, 220));
        if (r.stroked) s->setStrokeColor(gfx::Color::rgb(200, 0, 0));
        s->setLineWidth(3);
        s->setCornerRadius(r.radius);
        s->setClipsToBounds(r.clips);
        content->addSubview(s);
        window_->layoutIfNeeded();
        LayerCompositor compositor;
        EXPECT_EQ(pixelsOffExact(compositor), 0);
        EXPECT_EQ(s->keepsDrawnContent(), r.kept);
        expectFramesExact(compositor, {
            {"recoloured", [&] { s->setFillColor(gfx::Color::rgb(0, 160, 60)); }},
            {"clip toggled", [&] { s->setClipsToBounds(!r.clips); }},
            {"recoloured, clip toggled", [&] { s->setFillColor(gfx::Color::rgb(90, 0, 160)); }},
            {"clip toggled back", [&] { s->setClipsToBounds(r.clips); }},
            {"moved by a third of a point", [&] { s->setFrame(s->frame().offset(1.0 / 3, 1.0 / 3)); }},
            {"corners less rounded", [&] { s->setCornerRadius(r.radius / 4); }},
        });
        s->removeFromSuperview();
    }
}

// A fill carried out to the clip's pixels looks as the clip's shape filled: its edge is
// softened once, not by its own edge and again by the clip.
TEST_F(KeptDrawingOffGrid, AShapeFillingItsClipLooksAsTheClipsShape) {
    auto at = [](std::shared_ptr<View> v) {
        auto holder = View::make(gfx::Rect{0, 0, 120, 60});
        holder->setBackgroundColor(gfx::Color::white());
        v->setFrame({10.3, 10.15, 100, 40});
        holder->addSubview(v);
        return gfx::snapshotImage(*holder, 10, 2);
    };
    auto clipped = std::make_shared<ShapeView>();
    gfx::Path square;
    square.addRect({0, 0, 100, 40});
    clipped->setPath(square);
    clipped->setCornerRadius(8);
    clipped->setClipsToBounds(true);
    auto shaped = std::make_shared<ShapeView>();
    gfx::Path rounded;
    rounded.addRoundedRect({0, 0, 100, 40}, 8);
    shaped->setPath(rounded);
    EXPECT_EQ(uitest::differingPixels(at(clipped)->surface(), at(shaped)->surface()), 0);
}
