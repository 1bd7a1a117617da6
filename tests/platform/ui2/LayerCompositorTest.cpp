// The compositor keeps each view's drawn content between frames: what it lays down must be
// what drawing everything again gives, after a change of text, a scroll, a fade or a move
// off the pixel grid, and only what changed may be drawn again. Frames are drawn again only
// where something changed: each step below changes the screen in one way a damage area can
// miss (order, removal, hiding, colour, a view that hides others) and checks the frame
// against drawing everything.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "Ui2Test.h"
#include "platform/ui/FramePixels.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "ui/Button.h"
#include "ui/CountdownButton.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/ShapeView.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

using namespace ui2test;

namespace {

class Rows : public ui::TableViewDataSource {
public:
    int64_t numberOfRows(ui::TableView&, int64_t) override { return 200; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("row", ip);
        cell->textLabel()->setText("第 " + std::to_string(ip.row + 1) + " 行 · row " + std::to_string(ip.row + 1));
        return cell;
    }
};

}  // namespace

class LayerCompositorTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        content = std::make_shared<ui::View>(ui::Screen::main().bounds());
        content->setBackgroundColor(gfx::Color::white());
        table = std::make_shared<ui::TableView>(gfx::Rect{0, 100, 375, 500});
        table->registerCellClass<ui::TableViewCell>("row");
        table->setDataSource(rows);
        content->addSubview(table);
        title = std::make_shared<ui::Label>(gfx::Rect{16, 50, 200, 30});
        title->setText("消息 Messages");
        title->setShadowColor(gfx::Color::rgb(200, 0, 0));
        content->addSubview(title);
        faded = std::make_shared<ui::View>(gfx::Rect{220, 40, 140, 50});
        faded->setAlpha(0.5);
        auto inner = std::make_shared<ui::Label>(gfx::Rect{0, 0, 140, 50});
        inner->setText("ยินดีต้อนรับ 😀");
        faded->addSubview(inner);
        content->addSubview(faded);
        picture = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(0, 120, 255), {64, 64}));
        picture->setFrame({300, 640, 40, 40});
        picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        content->addSubview(picture);
        show(content);
        table->reloadData();
        window_->layoutIfNeeded();
    }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<ui::View> content, faded;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::ImageView> picture;
    ui::LayerCompositor compositor;
};

TEST_F(LayerCompositorTest, KeptPicturesComposeTheSameScreenAsDrawingEverything) {
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    const size_t kept = compositor.picturesKept();
    EXPECT_GT(kept, 10u);
    EXPECT_EQ(compositor.picturesMadeLastFrame(), kept);

    // Nothing changed: nothing is drawn again.
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_EQ(compositor.picturesMadeLastFrame(), 0u);

    // One label changed: that one only.
    title->setText("通知 Notices");
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_EQ(compositor.picturesMadeLastFrame(), 1u);

    // Changed in frame after frame: drawn straight into the frame, no picture made to be
    // thrown away; held still, it is kept again when next drawn.
    for (const char* text : {"一 One", "二 Two", "三 Three"}) {
        title->setText(text);
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << text;
        EXPECT_EQ(compositor.picturesMadeLastFrame(), 0u) << text;
    }
    compositor.composeScreen(NAN, 2);
    title->setShadowColor(gfx::Color::rgb(0, 0, 200));
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_EQ(compositor.picturesMadeLastFrame(), 1u);

    // A scroll of whole pixels moves the kept rows; only rows that came into view are new.
    table->setContentOffset({0, 88}, false);
    window_->layoutIfNeeded();
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_LT(compositor.picturesMadeLastFrame(), kept / 2);

    // Off the pixel grid, a fade and a new picture: drawn again where they lie now.
    table->setContentOffset({0, 88.25}, false);
    faded->setAlpha(0.3);
    picture->setImage(gfx::Image::solidColor(gfx::Color::rgb(255, 120, 0), {64, 32}));
    window_->layoutIfNeeded();
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);

    // Views that left the screen leave no picture behind.
    table->removeFromSuperview();
    compositor.composeScreen(NAN, 2);
    EXPECT_LT(compositor.picturesKept(), 5u);
}

TEST_F(LayerCompositorTest, ViewsThatCannotSayWhenTheyChangeAreDrawnEveryFrame) {
    struct Counting : ui::View {
        using ui::View::View;
        int drawn = 0;
        void drawContent(gfx::Canvas& canvas, const gfx::Rect& r) override {
            ++drawn;
            canvas.fillRect(r, gfx::Color::rgb(0, 200, 0));
        }
    };
    auto custom = std::make_shared<Counting>(gfx::Rect{10, 700, 50, 50});
    content->addSubview(custom);
    compositor.composeScreen(NAN, 2);
    compositor.composeScreen(NAN, 2);
    EXPECT_EQ(custom->drawn, 2);
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
}

// Views that say when they change are left alone while something else changes: a label
// without text, frames given but not started, a button subclass that draws as a button, a
// view masked by a shape; and a view just outside a clip stays when a view inside changes.
TEST_F(LayerCompositorTest, ViewsThatSayWhenTheyChangeAreLeftAloneByOtherChanges) {
    auto empty = std::make_shared<ui::Label>(gfx::Rect{20, 620, 80, 20});
    content->addSubview(empty);
    auto voice = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(0, 0, 0), {12, 12}));
    voice->setFrame({110, 620, 12, 12});
    voice->setAnimationImages({gfx::Image::solidColor(gfx::Color::rgb(250, 0, 0), {12, 12})});
    content->addSubview(voice);
    auto countdown = ui::CountdownButton::create({140, 610, 80, 30});
    countdown->setBackgroundImage(gfx::Image::solidColor(gfx::Color::rgb(0, 150, 0), {8, 8}));
    countdown->setTitle("获取 Code");
    content->addSubview(countdown);
    auto map = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(200, 220, 180), {64, 64}));
    map->setFrame({20, 700, 200, 80});
    map->setClipsToBounds(true);
    auto shape = std::make_shared<ui::ShapeView>(gfx::Rect{0, 0, 200, 80});
    gfx::Path corners;
    corners.addRoundedRect({0, 0, 200, 80}, 10, gfx::CornerBottomLeft | gfx::CornerBottomRight);
    shape->setPath(corners);
    map->setMaskView(shape);
    auto pin = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(255, 0, 0), {10, 10}));
    pin->setFrame({95, 35, 10, 10});
    map->addSubview(pin);
    content->addSubview(map);
    // Just above the list, whose top row changes.
    auto strip = std::make_shared<ui::View>(gfx::Rect{0, 90, 375, 10});
    strip->setBackgroundColor(gfx::Color::rgb(20, 20, 200));
    content->addSubview(strip);
    window_->layoutIfNeeded();
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    compositor.composeScreen(NAN, 2);
    EXPECT_LE(compositor.pixelsDrawnLastFrame(), int64_t(375 * 2) * (44 * 2 + 2));

    table->visibleCells().at(0)->textLabel()->setText("改了 changed");
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    for (const gfx::Rect& r : compositor.changedPixelsLastFrame()) {
        EXPECT_GE(r.minY(), 200) << "the strip above the list";
        EXPECT_LT(r.maxY(), 1200) << "the views below the list";
    }

    // Their own changes still show, the mask's too.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"text", [&] { empty->setText("有了 Text"); }},
        {"frames started", [&] { voice->startAnimating(); }},
        {"frames stopped", [&] { voice->stopAnimating(); }},
        {"tick", [&] { countdown->setTitle("59 s"); }},
        {"mask path", [&] {
             gfx::Path round;
             round.addRoundedRect({0, 0, 200, 80}, 30);
             shape->setPath(round);
         }},
        {"mask moved", [&] { shape->setFrame({10, 5, 200, 80}); }},
        {"under the mask", [&] { pin->setFrame({5, 5, 10, 10}); }},
        {"masked picture", [&] { map->setImage(gfx::Image::solidColor(gfx::Color::rgb(90, 0, 160), {64, 64})); }},
    };
    for (const auto& [name, change] : steps) {
        change();
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << name;
    }
}

TEST_F(LayerCompositorTest, FramesAreDrawnAgainOnlyWhereTheyChanged) {
    const int64_t whole = int64_t(375 * 2) * (812 * 2);
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_EQ(compositor.pixelsDrawnLastFrame(), whole);

    // Nothing changed: the status bar (its clock) and nothing else.
    compositor.composeScreen(NAN, 2);
    EXPECT_LE(compositor.pixelsDrawnLastFrame(), int64_t(375 * 2) * (44 * 2 + 2));

    // One label: a small part of the screen, and no other view looked at again.
    title->setText("通知 Notices");
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_LT(compositor.pixelsDrawnLastFrame(), whole / 8);
    EXPECT_EQ(compositor.viewsSurveyedLastFrame(), 1u);

    // Two overlapping views that change order, then one hidden, one removed, a colour.
    auto a = std::make_shared<ui::View>(gfx::Rect{40, 650, 120, 80});
    a->setBackgroundColor(gfx::Color::rgb(200, 30, 30));
    auto b = std::make_shared<ui::View>(gfx::Rect{100, 680, 120, 80});
    b->setBackgroundColor(gfx::Color::rgb(30, 30, 200));
    b->setAlpha(0.8);
    content->addSubview(a);
    content->addSubview(b);
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"added", [] {}},
        {"order", [&] { content->bringSubviewToFront(a.get()); }},
        {"hidden", [&] { a->setHidden(true); }},
        {"shown", [&] { a->setHidden(false); }},
        {"removed", [&] { b->removeFromSuperview(); }},
        {"colour", [&] { content->setBackgroundColor(gfx::Color::rgb(240, 240, 230)); }},
        {"moved", [&] { a->setFrame({60, 600, 120, 80}); }},
    };
    for (const auto& step : steps) {
        step.change();
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << step.name;
    }

    // An opaque view over the whole screen: what lies beneath is not drawn at all, and the
    // screen is right again when it goes.
    auto cover = std::make_shared<ui::View>(ui::Screen::main().bounds());
    cover->setBackgroundColor(gfx::Color::rgb(250, 250, 250));
    auto note = std::make_shared<ui::Label>(gfx::Rect{20, 300, 300, 40});
    note->setText("在上面 On top");
    cover->addSubview(note);
    window_->addSubview(cover);
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    compositor.composeScreen(NAN, 2);
    title->setText("看不见 Hidden");
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_GT(compositor.viewsHiddenLastFrame(), 0u);
    cover->removeFromSuperview();
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
}

TEST_F(LayerCompositorTest, ScrollingByWholePixelsMovesTheFramesPixels) {
    const int64_t list = int64_t(375 * 2) * (500 * 2);
    auto bar = std::make_shared<ui::View>(gfx::Rect{0, 560, 375, 60});
    bar->setBackgroundColor(gfx::Color::rgb(20, 20, 20).withAlpha(0.4));
    auto backdrop = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(0, 160, 90), {8, 8}));
    backdrop->setFrame({0, 300, 200, 200});
    struct Step {
        const char* name;
        std::function<void()> change;
        double offset;
        bool moves;  // the list's pixels move instead of being drawn again
    };
    const std::vector<Step> steps = {
        {"its own background", [] {}, 24, true},
        {"down again", [] {}, 48, true},
        {"up", [] {}, 36, true},
        {"a bar over the list", [&] { content->addSubview(bar); }, 60, true},
        {"the bar moves", [&] { bar->setFrame({0, 540, 375, 60}); }, 72, true},
        // Opaque across the list's foot: the pixels beneath it stay, the bar is not drawn again.
        {"an opaque bar", [&] { bar->setBackgroundColor(gfx::Color::rgb(20, 20, 20)); }, 76, true},
        {"under the opaque bar", [] {}, 80, true},
        {"up under it", [] {}, 64, true},
        {"the opaque bar moves", [&] { bar->setFrame({0, 560, 375, 60}); }, 72, true},
        {"translucent again", [&] { bar->setBackgroundColor(gfx::Color::rgb(20, 20, 20).withAlpha(0.4)); }, 76, true},
        {"a row's text", [&] { table->visibleCells().at(3)->textLabel()->setText("改了 changed"); }, 84, true},
        {"clear, over a flat view", [&] { table->setBackgroundColor(gfx::Color::clear()); }, 84, false},
        {"over a flat view, moved", [] {}, 100, true},
        {"off the pixel grid", [] {}, 100.25, false},
        {"back on it", [] {}, 112, false},
        {"on it again", [] {}, 120, true},
        {"its indicators showing", [&] { table->flashScrollIndicators(); }, 96, true},
        {"they move", [] {}, 80, true},
        {"they fade", [] { fnd::Clock::advance(0.6); }, 92, true},
        {"gone", [] { fnd::Clock::advance(1); }, 120, true},
        {"over a small picture", [&] { content->insertSubviewBelow(backdrop, table.get()); }, 124, true},
        {"still over it", [] {}, 132, true},
        {"over a large one", [&] { backdrop->setFrame({0, 150, 375, 400}); }, 140, false},
        {"still over the large one", [] {}, 152, false},
    };
    compositor.composeScreen(NAN, 2);
    compositor.composeScreen(NAN, 2);
    for (const auto& step : steps) {
        step.change();
        table->setContentOffset({0, step.offset}, false);
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << step.name;
        if (step.moves) EXPECT_LT(compositor.pixelsDrawnLastFrame(), list / 2) << step.name;
        else EXPECT_GE(compositor.pixelsDrawnLastFrame(), list) << step.name;
    }
}

// Bars that end where the list begins and begin where it ends (a navigation bar above, an
// input bar with a hairline on its top edge below): a scroll by whole pixels draws the strip
// it uncovers and nothing at the list's other end.
TEST_F(LayerCompositorTest, BarsBesideAScrollCostNothingWhileItScrolls) {
    title->setHidden(true);
    faded->setHidden(true);
    auto header = std::make_shared<ui::View>(gfx::Rect{0, 40, 375, 60});
    header->setBackgroundColor(gfx::Color::rgb(245, 245, 245));
    auto heading = std::make_shared<ui::Label>(gfx::Rect{16, 8, 200, 30});
    heading->setText("会话 Chat");
    header->addSubview(heading);
    auto footer = std::make_shared<ui::View>(gfx::Rect{0, 600, 375, 60});
    footer->setBackgroundColor(gfx::Color::rgb(250, 250, 250));
    auto hairline = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 0.5});
    hairline->setBackgroundColor(gfx::Color::rgb(200, 200, 200));
    footer->addSubview(hairline);
    content->addSubview(header);
    content->addSubview(footer);
    window_->layoutIfNeeded();
    compositor.composeScreen(NAN, 2);
    compositor.composeScreen(NAN, 2);
    for (double offset : {4.0, 8.0, 12.0, 8.0, 4.0}) {
        table->setContentOffset({0, offset}, false);
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << offset;
        EXPECT_EQ(compositor.pixelsDrawnLastFrame(), 750 * 8) << offset;
    }
}

// While a list scrolls by whole pixels, the rows that did not change keep their last records
// placed where they lie now rather than being looked at again. Each step makes one of those
// placed records wrong if it were only copied or only moved (a label changed in the same
// frame, a row clipped at the list's edge and back, a cell taken for another row, an opaque
// row that moved off a picture beneath the list, indicators making every frame look again)
// and checks the frame against drawing everything.
TEST_F(LayerCompositorTest, RowsThatDidNotChangeAreMovedWithTheList) {
    struct Striped : ui::TableViewDataSource {
        int64_t numberOfRows(ui::TableView&, int64_t) override { return 200; }
        std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
            auto cell = tv.dequeueReusableCell("row", ip);
            cell->textLabel()->setText("行 row " + std::to_string(ip.row + 1));
            // Row 6 lets what lies beneath the list show through.
            cell->setBackgroundColor(ip.row == 5 ? gfx::Color::clear() : gfx::Color::rgb(250, 248, 240));
            cell->setClipsToBounds(true);
            return cell;
        }
    };
    auto striped = std::make_shared<Striped>();
    table->setDataSource(striped);
    table->setBackgroundColor(gfx::Color::clear());
    table->reloadData();
    // Beneath row 5 near its foot: hidden by it until the list moves up past it.
    auto beneath = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::rgb(220, 0, 120), {8, 8}));
    beneath->setFrame({20, 300, 40, 18});
    content->insertSubviewBelow(beneath, table.get());
    window_->layoutIfNeeded();
    auto row = [&](int64_t i) { return table->cellForRow(ui::IndexPath{0, i}); };
    struct Step {
        const char* name;
        std::function<void()> change;
        double offset;
    };
    const std::vector<Step> steps = {
        {"rows moved", [] {}, 0},
        {"a row off the picture beneath", [] {}, 4},
        {"further off it", [] {}, 8},
        {"back over it", [] {}, 0},
        {"a row's text as it moves", [&] { row(2)->textLabel()->setText("改了 changed"); }, 4},
        {"a row's colour as it moves", [&] { row(3)->setBackgroundColor(gfx::Color::rgb(200, 230, 255)); }, 8},
        {"a row half out at the top", [] {}, 22},
        {"further out", [] {}, 30},
        {"back in", [] {}, 12},
        {"cells taken for other rows", [] {}, 100},
        {"and back", [] {}, 12},
        {"indicators showing", [&] { table->flashScrollIndicators(); }, 16},
        {"a label as they show", [&] { row(4)->textLabel()->setText("又改 again"); }, 20},
        {"they fade", [] { fnd::Clock::advance(2); }, 24},
    };
    compositor.composeScreen(NAN, 2);
    compositor.composeScreen(NAN, 2);
    for (const auto& step : steps) {
        step.change();
        table->setContentOffset({0, step.offset}, false);
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << step.name;
    }
    // A plain scroll looks again at the views on the way down to the list and the row that
    // comes in, not at the rows already showing.
    table->setContentOffset({0, 28}, false);
    window_->layoutIfNeeded();
    EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0);
    EXPECT_LT(compositor.viewsSurveyedLastFrame(), table->visibleCells().size());
}

namespace {

// Memory of views that, once they are destroyed, is filled with a pattern and kept until the
// test ends: anything that asks a destroyed view something reads a broken object (its
// class pointer among the pattern) and the test crashes, with or without memory checks.
std::vector<std::pair<void*, size_t>>& brokenViews() {
    static std::vector<std::pair<void*, size_t>> kept;
    return kept;
}
template <class T>
struct Breaking {
    using value_type = T;
    Breaking() = default;
    template <class U>
    Breaking(const Breaking<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, size_t n) {
        std::memset(static_cast<void*>(p), 0xA5, n * sizeof(T));
        brokenViews().emplace_back(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const Breaking<U>&) const { return true; }
};

// Draws a colour it cannot say it changed: surveyed in every frame.
struct Chip : ui::View {
    using ui::View::View;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& r) override { canvas.fillRect(r, gfx::Color::rgb(0, 150, 90)); }
};

// Makes its subviews anew each time it draws, as a label laying pictures over its text does:
// the views of the frame before are destroyed while the frame is drawn.
struct Remaking : ui::View {
    Remaking(gfx::Rect frame, bool keeps) : ui::View(frame), keeps(keeps) {}
    bool keeps;
    bool keepsDrawnContent() const override { return keeps; }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& r) override {
        for (const auto& s : std::vector(subviews())) s->removeFromSuperview();
        canvas.fillRect(r, gfx::Color::rgb(250, 240, 200));
        for (int i = 0; i < 4; ++i)
            addSubview(std::allocate_shared<Chip>(Breaking<Chip>{}, gfx::Rect{6 + i * 34.0, 8, 26, 26}));
    }
};

}  // namespace

// Views destroyed between frames or while a frame is drawn: the compositor asks them nothing
// again (a destroyed view here crashes the test when asked), and each frame still shows what
// drawing everything shows, while the views around them and a list beside them change.
TEST_F(LayerCompositorTest, ViewsDestroyedBetweenOrDuringFramesAreNeverAskedAgain) {
    struct Case {
        const char* name;
        bool keeps;  // the view that remakes its subviews keeps its drawn content
        std::function<void(Remaking&)> betweenFrames;
    };
    std::shared_ptr<ui::View> spare;
    const Case cases[] = {
        {"drawn in every frame", false, [](Remaking&) {}},
        {"drawn again when its content changes", true, [](Remaking& v) { v.setNeedsDisplay(); }},
        {"subviews also released between frames, new ones in their place",
         true,
         [&](Remaking& v) {
             for (const auto& s : std::vector(v.subviews())) s->removeFromSuperview();
             spare = std::allocate_shared<Chip>(Breaking<Chip>{}, gfx::Rect{6, 8, 26, 26});
             v.addSubview(spare);
             v.setNeedsDisplay();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto remaking = std::make_shared<Remaking>(gfx::Rect{20, 612, 150, 42}, c.keeps);
        content->addSubview(remaking);
        window_->layoutIfNeeded();
        for (int frame = 0; frame < 6; ++frame) {
            SCOPED_TRACE(frame);
            c.betweenFrames(*remaking);
            // The list beside it scrolls in every other frame: rows are placed again from
            // their records.
            if (frame % 2) table->setContentOffset({0, 4.0 * frame}, false);
            window_->layoutIfNeeded();
            const double at = 100 + frame * 0.1;
            EXPECT_EQ(uitest::framePixelsOffExact(compositor, at), 0);
        }
        remaking->removeFromSuperview();
        remaking.reset();
        spare.reset();
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor, 101), 0);
    }
    for (auto [p, n] : brokenViews()) ::operator delete(p);
    brokenViews().clear();
}

// Changes a compositor must see although nothing moved, or that each frame walks past: each
// step is followed by a frame checked against drawing everything, so a picture kept past
// its change, or a change of look that makes no damage, shows as differing pixels.
TEST_F(LayerCompositorTest, EveryKindOfChangeShowsInTheNextFrame) {
    auto box = std::make_shared<ui::View>(gfx::Rect{40, 620, 120, 60});
    box->setBackgroundColor(gfx::Color::rgb(230, 240, 250));
    content->addSubview(box);
    auto caption = std::make_shared<ui::Label>(gfx::Rect{10, 10, 100, 40});
    caption->setText("标题 Caption");
    box->addSubview(caption);
    auto frames = std::vector<gfx::ImagePtr>{gfx::Image::solidColor(gfx::Color::rgb(250, 0, 0), {64, 64}),
                                             gfx::Image::solidColor(gfx::Color::rgb(0, 200, 0), {64, 64})};
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}},
        // The same size: the kept picture is drawn again in place.
        {"picture of the same size", [&] { picture->setImage(gfx::Image::solidColor(gfx::Color::rgb(90, 0, 160), {64, 64})); }},
        {"highlighted picture", [&] {
             picture->setHighlightedImage(gfx::Image::solidColor(gfx::Color::rgb(255, 220, 0), {64, 64}));
             picture->setHighlighted(true);
         }},
        {"frames animate", [&] {
             picture->setAnimationImages(frames);
             picture->setAnimationDuration(1);
             picture->startAnimating();
         }},
        {"a frame later", [] { fnd::Clock::advance(0.5); }},
        {"stopped", [&] { picture->stopAnimating(); }},
        {"label colour", [&] { caption->setTextColor(gfx::Color::rgb(200, 0, 90)); }},
        {"label alignment", [&] { caption->setTextAlignment(gfx::TextAlignment::Right); }},
        {"label shadow", [&] { caption->setShadowColor(gfx::Color::rgb(0, 0, 255)); }},
        {"label font", [&] { caption->setFont(gfx::Font::boldSystemFont(15)); }},
        {"border", [&] { box->setBorderWidth(3); }},
        {"border colour", [&] { box->setBorderColor(gfx::Color::rgb(255, 0, 0)); }},
        {"corners", [&] { box->setCornerRadius(12); }},
        {"fewer corners", [&] { box->setMaskedCorners(ui::CornerTopLeft); }},
        {"clips", [&] { caption->setFrame({60, 30, 100, 40}); box->setClipsToBounds(true); }},
        {"shadow", [&] {
             ui::View::Shadow s;
             s.opacity = 0.5;
             s.radius = 4;
             box->setShadow(s);
         }},
        {"no shadow", [&] { box->setShadow({}); }},
        {"moved", [&] { box->setFrame({30, 600, 140, 70}); }},
        {"hidden", [&] { box->setHidden(true); }},
        {"changed while hidden", [&] { caption->setText("藏 Hidden"); }},
        {"shown", [&] { box->setHidden(false); }},
        {"scrolled", [&] { table->setContentOffset({0, 40}, false); }},
        {"a row's text", [&] { table->visibleCells().at(2)->textLabel()->setText("改了 changed"); }},
        {"removed and gone", [&] {
             box->removeFromSuperview();
             box.reset();
             caption.reset();
         }},
    };
    compositor.composeScreen(NAN, 2);
    for (const auto& step : steps) {
        step.change();
        window_->layoutIfNeeded();
        EXPECT_EQ(uitest::framePixelsOffExact(compositor.composeScreen(NAN, 2)), 0) << step.name;
    }
}

// What changes what a view draws marks it: its content serial, or its look's stamp for its
// place and look, and the stamps of the subtrees above it. A compositor that misses either
// shows an old picture.
TEST_F(LayerCompositorTest, ChangesToWhatIsDrawnMarkTheView) {
    auto image = std::make_shared<ui::ImageView>(gfx::Image::solidColor(gfx::Color::white(), {8, 8}));
    const auto frames = std::vector<gfx::ImagePtr>{gfx::Image::solidColor(gfx::Color::black(), {8, 8})};
    const std::vector<std::pair<const char*, std::function<void()>>> content = {
        {"image", [&] { image->setImage(gfx::Image::solidColor(gfx::Color::black(), {8, 8})); }},
        {"highlighted", [&] { image->setHighlighted(true); }},
        {"animation images", [&] { image->setAnimationImages(frames); }},
        {"start", [&] { image->startAnimating(); }},
        {"stop", [&] { image->stopAnimating(); }},
        {"content mode", [&] { image->setContentMode(ui::ContentMode::Center); }},
        {"resized", [&] { image->setFrame({0, 0, 20, 20}); }},
    };
    auto holder = std::make_shared<ui::View>();
    holder->addSubview(image);
    for (const auto& [name, change] : content) {
        const uint64_t serial = image->displaySerial(), epoch = ui::View::advanceDrawingEpoch();
        change();
        EXPECT_NE(image->displaySerial(), serial) << name;
        EXPECT_GT(holder->subtreeStamp(), epoch) << name;
    }
    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, 10, 10});
    auto child = std::make_shared<ui::View>(gfx::Rect{0, 0, 5, 5});
    struct Change {
        const char* name;
        std::function<void()> change;
        bool ofParent;  // the parent's order of subviews changed, not the view
    };
    const std::vector<Change> look = {
        {"added", [&] { view->addSubview(child); }, true},
        {"moved", [&] { child->setFrame({1, 1, 5, 5}); }, false},
        {"centre", [&] { child->setCenter({3, 3}); }, false},
        {"transform", [&] { child->setTransform(ui::Transform::scale(2, 2)); }, false},
        {"hidden", [&] { child->setHidden(true); }, false},
        {"alpha", [&] { child->setAlpha(0.5); }, false},
        {"background", [&] { child->setBackgroundColor(gfx::Color::white()); }, false},
        {"clips", [&] { child->setClipsToBounds(true); }, false},
        {"corner radius", [&] { child->setCornerRadius(2); }, false},
        {"corners", [&] { child->setMaskedCorners(ui::CornerTopLeft); }, false},
        {"border width", [&] { child->setBorderWidth(1); }, false},
        {"border colour", [&] { child->setBorderColor(gfx::Color::white()); }, false},
        {"shadow", [&] { child->setShadow({}); }, false},
        {"mask", [&] { child->setMaskView(std::make_shared<ui::View>()); }, false},
        {"speed", [&] { child->setSpeed(0); }, false},
        {"to the back", [&] { view->sendSubviewToBack(child.get()); }, true},
        {"removed", [&] { child->removeFromSuperview(); }, true},
    };
    // Stamped after the epoch moved on, with the parent's subtree.
    for (const auto& c : look) {
        const uint64_t epoch = ui::View::advanceDrawingEpoch();
        c.change();
        EXPECT_GT((c.ofParent ? view : child)->lookStamp(), epoch) << c.name;
        EXPECT_GT(view->subtreeStamp(), epoch) << c.name;
    }
    // A mask stands outside the tree: a change in it is one of the look of the view it masks.
    auto mask = std::make_shared<ui::View>(gfx::Rect{0, 0, 5, 5});
    auto inMask = std::make_shared<ui::View>(gfx::Rect{0, 0, 2, 2});
    mask->addSubview(inMask);
    view->setMaskView(mask);
    for (const auto& [name, change] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"mask moved", [&] { mask->setFrame({1, 1, 5, 5}); }},
             {"in the mask", [&] { inMask->setBackgroundColor(gfx::Color::white()); }},
         }) {
        const uint64_t epoch = ui::View::advanceDrawingEpoch();
        change();
        EXPECT_GT(view->lookStamp(), epoch) << name;
    }
    view->setMaskView(nullptr);
    const uint64_t epoch = ui::View::advanceDrawingEpoch();
    mask->setFrame({2, 2, 5, 5});
    EXPECT_LE(view->lookStamp(), epoch) << "a mask no longer used";
}

// A square clip whose edges fall between device pixels softens the kept picture's edge the
// same way drawing everything does, on both axes, for a fresh picture and a kept one.
TEST_F(LayerCompositorTest, KeptPicturesUnderAnOffGridSquareClipMatchDrawingEverything) {
    auto redToBlue = [](gfx::Size size) {
        return gfx::Image::linearGradient(size, {{0, gfx::Color::rgb(255, 0, 0)}, {1, gfx::Color::rgb(0, 0, 255)}});
    };
    struct Row {
        const char* name;
        std::function<std::shared_ptr<ui::View>()> make;
    };
    const Row rows[] = {
        {"button with a background image",
         [&] {
             auto b = ui::Button::create(ui::ButtonType::Custom, {15.7, 300.15, 300, 44});
             b->setTitle("Charge");
             b->setBackgroundImage(redToBlue({8, 8}));
             return std::static_pointer_cast<ui::View>(b);
         }},
        {"button with a background colour",
         [&] {
             auto b = ui::Button::create(ui::ButtonType::Custom, {40.35, 420.8, 120.3, 30.1});
             b->setTitle("Charge");
             b->setBackgroundColor(gfx::Color::rgb(250, 200, 0));
             return std::static_pointer_cast<ui::View>(b);
         }},
        {"image view scaled to fill",
         [&] {
             auto iv = std::make_shared<ui::ImageView>(redToBlue({60, 30}));
             iv->setFrame({20.3, 500.15, 80.4, 80.3});
             iv->setContentMode(ui::ContentMode::ScaleToFill);
             return std::static_pointer_cast<ui::View>(iv);
         }},
        {"image view aspect fill",
         [&] {
             auto iv = std::make_shared<ui::ImageView>(redToBlue({60, 30}));
             iv->setFrame({150.7, 500.6, 80.4, 80.3});
             iv->setContentMode(ui::ContentMode::ScaleAspectFill);
             return std::static_pointer_cast<ui::View>(iv);
         }},
    };
    table->removeFromSuperview();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto v = r.make();
        v->setCornerRadius(0);
        v->setClipsToBounds(true);
        content->addSubview(v);
        window_->layoutIfNeeded();
        ui::LayerCompositor fresh;
        EXPECT_EQ(uitest::framePixelsOffExact(fresh.composeScreen(NAN, 2)), 0);
        EXPECT_TRUE(v->keepsDrawnContent());
        EXPECT_EQ(uitest::framePixelsOffExact(fresh.composeScreen(NAN, 2)), 0);
        EXPECT_EQ(fresh.picturesMadeLastFrame(), 0u);
        v->removeFromSuperview();
    }
}
