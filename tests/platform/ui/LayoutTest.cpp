// The layout helper: remaking a view's constraints, the placeholder with its switchable
// constraints, update in place, priorities and clamps.
#include <gtest/gtest.h>

#include <functional>

#include "UiTest.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"

using namespace ui;
using uitest::UiTest;
using A = LayoutAttribute;

using LayoutHelper = UiTest;

TEST_F(LayoutHelper, RemakeReplacesEveryConstraintOfTheView) {
    auto content = View::make(gfx::Rect{0, 0, 375, 78});
    auto avatar = std::make_shared<ImageView>();
    content->addSubview(avatar);
    for (bool own : {false, true, false}) {
        Layout::remake(avatar, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{40, 40});
            m.top().equalTo(8);
            if (own) m.right().equalTo(content).offset(-8);
            else m.left().equalTo(8);
        });
        content->layoutIfNeeded();
        EXPECT_EQ(avatar->frame(), (gfx::Rect{own ? 327.0 : 8.0, 8, 40, 40})) << own;
    }
    // One set of constraints per view, whatever was made before.
    EXPECT_EQ(avatar->constraints().size(), 4u);
}

TEST_F(LayoutHelper, PlaceholderSizesItselfFromItsContentAndSwitchesConstraints) {
    // Container > content view (edges + insets) > placeholder centred, sized by its subviews.
    auto container = View::make(gfx::Rect{0, 0, 375, 600});
    auto contentView = View::make();
    auto placeholder = View::make();
    auto indicator = std::make_shared<ImageView>(gfx::Image::solidColor(gfx::Color::black(), {100, 80}));
    auto title = Label::withText("暂无数据", gfx::Font::systemFont(16));
    title->setNumberOfLines(0);
    title->setTextAlignment(gfx::TextAlignment::Center);
    auto animation = std::make_shared<ImageView>(gfx::Image::solidColor(gfx::Color::black(), {40, 60}));
    auto button = Button::create(ButtonType::System);
    container->addSubview(contentView);
    contentView->addSubview(placeholder);
    for (auto v : std::vector<std::shared_ptr<View>>{indicator, title, animation, button}) placeholder->addSubview(v);

    Layout::make(indicator, [&](ConstraintMaker& m) {
        m.top().equalTo(placeholder);
        m.centerX().equalTo(placeholder);
        m.left().greaterThanOrEqualTo(placeholder).offset(0);
    });
    Layout::make(title, [&](ConstraintMaker& m) {
        m.top().equalTo(indicator, A::Bottom).offset(25);
        m.centerX().equalTo(placeholder);
        m.left().equalTo(placeholder).offset(5);
        m.right().equalTo(placeholder).offset(-5);
    });
    ConstraintPtr animationTop, expandTop;
    Layout::make(animation, [&](ConstraintMaker& m) {
        animationTop = m.top().equalTo(title, A::Bottom).offset(25).constraint();
        m.centerX().equalTo(placeholder);
        m.left().greaterThanOrEqualTo(placeholder).offset(0);
        m.bottom().equalTo(placeholder);
    });
    Layout::make(button, [&](ConstraintMaker& m) {
        expandTop = m.top().equalTo(title, A::Bottom).offset(25).constraint();
        m.centerX().equalTo(placeholder);
        m.height().equalTo(40);
        m.width().equalTo(130);
        m.left().greaterThanOrEqualTo(placeholder).offset(0);
        m.bottom().equalTo(placeholder);
    });
    animationTop->deactivate();
    Layout::make(contentView, [&](ConstraintMaker& m) {
        m.top().equalTo(container).offset(10);
        m.left().equalTo(container).offset(0);
        m.bottom().equalTo(container).offset(0);
        m.right().equalTo(container).offset(0);
    });
    Layout::make(placeholder, [&](ConstraintMaker& m) { m.center().equalTo(contentView); });

    container->layoutIfNeeded();
    double th = title->intrinsicContentSize().height;
    EXPECT_EQ(contentView->frame(), (gfx::Rect{0, 10, 375, 590}));
    // 130 wide (the button), indicator 80 + 25 + title + 25 + button 40 high.
    double h = 80 + 25 + th + 25 + 40;
    EXPECT_EQ(placeholder->frame(), (gfx::Rect{(375 - 130) / 2.0, (590 - h) / 2, 130, h}));
    EXPECT_EQ(indicator->frame(), (gfx::Rect{15, 0, 100, 80}));
    EXPECT_EQ(title->frame(), (gfx::Rect{5, 105, 120, th}));
    EXPECT_EQ(button->frame(), (gfx::Rect{0, 105 + th + 25, 130, 40}));

    // The loading state: the animation takes the button's place below the title.
    expandTop->deactivate();
    animationTop->activate();
    container->layoutIfNeeded();
    double h2 = 80 + 25 + th + 25 + 60;
    EXPECT_EQ(placeholder->frame().height(), h2);
    EXPECT_EQ(animation->frame(), (gfx::Rect{45, 105 + th + 25, 40, 60}));
    EXPECT_EQ(button->frame().maxY(), h2);
}

TEST_F(LayoutHelper, UpdateInPlacePrioritiesAndClamps) {
    auto root = View::make(gfx::Rect{0, 0, 300, 300});
    auto v = View::make();
    root->addSubview(v);
    auto made = Layout::make(v, [&](ConstraintMaker& m) {
        m.left().top().equalTo(root).offset(10);
        m.size().equalTo(gfx::Size{50, 50});
    });
    auto widthConstraint = made[2];
    // Update keeps the constraint object and changes its constant.
    auto updated = Layout::update(v, [&](ConstraintMaker& m) { m.width().equalTo(80); });
    EXPECT_EQ(updated.front(), widthConstraint);
    EXPECT_EQ(v->constraints().size(), 4u);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (gfx::Rect{10, 10, 80, 50}));
    // A required edge pair beats a low-priority width.
    Layout::make(v, [&](ConstraintMaker& m) { m.right().equalTo(root).offset(-10); });
    widthConstraint->setPriority(LayoutPriority::Low);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame(), (gfx::Rect{10, 10, 280, 50}));

    // Clamps: a long label capped in width, a view kept at least 20 from the left edge, a
    // multiplied width.
    auto label = Label::withText("A long line of text that does not fit", gfx::Font::systemFont(17));
    auto pushed = View::make();
    auto half = View::make();
    root->addSubview(label);
    root->addSubview(pushed);
    root->addSubview(half);
    Layout::make(label, [&](ConstraintMaker& m) {
        m.left().top().equalTo(root);
        m.width().lessThanOrEqualTo(100);
    });
    Layout::make(pushed, [&](ConstraintMaker& m) {
        m.right().equalTo(label, A::Left).offset(-5);
        m.width().height().equalTo(30);
        m.left().greaterThanOrEqualTo(root).offset(20);
    });
    Layout::make(half, [&](ConstraintMaker& m) {
        m.width().equalTo(root).multipliedBy(0.5);
        m.height().equalTo(10);
        m.centerX().equalTo(root);
        m.bottom().equalTo(root);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame().width(), 100);
    EXPECT_EQ(label->frame().height(), label->intrinsicContentSize().height);
    EXPECT_EQ(pushed->frame().x(), 20);
    EXPECT_EQ(half->frame(), (gfx::Rect{75, 290, 150, 10}));
}

// A layout pass walks down only to views marked for layout; a mark made while the pass
// walks, below a view it already laid out, is taken by the next pass rather than lost.
TEST_F(LayoutHelper, ThePassReachesMarkedViewsAndKeepsLateMarksForTheNext) {
    struct Counting : View {
        int laidOut = 0;
        std::function<void()> during;
        void layoutSubviews() override {
            ++laidOut;
            if (during) during();
            View::layoutSubviews();
        }
    };
    auto root = std::make_shared<Counting>(), a = std::make_shared<Counting>(), b = std::make_shared<Counting>(),
         deep = std::make_shared<Counting>();
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(deep);
    root->layoutIfNeeded();
    for (auto* v : {root.get(), a.get(), b.get(), deep.get()}) EXPECT_EQ(v->laidOut, 1);

    deep->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(deep->laidOut, 2);
    EXPECT_EQ(root->laidOut + a->laidOut + b->laidOut, 3) << "only the marked view";

    // b, laid out after a, marks deep (under a, already walked): the next pass lays it out.
    b->during = [&] { deep->setFrame({0, 0, 10 + deep->laidOut, 10}); };
    b->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(b->laidOut, 2);
    EXPECT_EQ(deep->laidOut, 2);
    b->during = nullptr;
    root->layoutIfNeeded();
    EXPECT_EQ(deep->laidOut, 3);

    // A subtree added whole is laid out with the next pass.
    auto added = std::make_shared<Counting>(), inner = std::make_shared<Counting>();
    added->addSubview(inner);
    deep->addSubview(added);
    root->layoutIfNeeded();
    EXPECT_EQ(added->laidOut, 1);
    EXPECT_EQ(inner->laidOut, 1);
}
