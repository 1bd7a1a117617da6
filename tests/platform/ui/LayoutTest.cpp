// The layout helper on two constraint tables of the app (the bubble cell's base layout and
// the placeholder with its switchable constraints), plus update in place, priorities and
// clamps.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"

using namespace ui;
using uitest::UiTest;
using A = LayoutAttribute;

namespace {

// The base bubble cell's views laid out in a row's content view.
struct BubbleRow {
    std::shared_ptr<View> content = View::make(gfx::Rect{0, 0, 375, 78});
    std::shared_ptr<ImageView> avatar = std::make_shared<ImageView>();
    std::shared_ptr<Label> name = std::make_shared<Label>();
    std::shared_ptr<ImageView> bubble = std::make_shared<ImageView>();
    std::shared_ptr<Button> resend = Button::create();
    std::shared_ptr<View> spinner = View::make();
    std::shared_ptr<Label> state = std::make_shared<Label>();
    std::shared_ptr<Label> readTime = std::make_shared<Label>();
    std::shared_ptr<ImageView> checkBox = std::make_shared<ImageView>();
    std::shared_ptr<Button> cancel = Button::create();
    ConstraintPtr checkBoxLeft;

    BubbleRow() {
        for (auto v : std::vector<std::shared_ptr<View>>{avatar, name, bubble, resend, spinner, state, readTime, checkBox})
            content->addSubview(v);
        Layout::make(bubble, [&](ConstraintMaker& m) {
            m.top().equalTo(8);
            m.right().equalTo(avatar, A::Right).offset(-5);
            m.bottom().equalTo(content).offset(-12);
            m.width().equalTo(100);
        });
        Layout::make(resend, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{20, 20});
            m.right().equalTo(bubble, A::Left).offset(-8);
            m.bottom().equalTo(content).offset(-12);
        });
        Layout::make(spinner, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{17, 17});
            m.right().equalTo(bubble, A::Left).offset(-8);
            m.bottom().equalTo(content).offset(-12);
        });
        Layout::make(state, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{25, 15});
            m.right().equalTo(bubble, A::Left).offset(-5);
            m.bottom().equalTo(bubble);
        });
        Layout::make(readTime, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{100, 15});
            m.bottom().equalTo(state, A::Top);
            m.right().equalTo(state);
        });
        checkBoxLeft = Layout::make(checkBox, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{24, 24});
            m.top().equalTo(16);
            m.left().equalTo(-24);
        }).back();
        content->addSubview(cancel);
        Layout::make(cancel, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{28, 28});
            m.center().equalTo(resend);
        });
    }

    // The binding: avatar and name by direction and chat type, then the bubble rule.
    void bind(bool own, int chatType, bool editing) {
        Layout::remake(avatar, [&](ConstraintMaker& m) {
            m.size().equalTo(gfx::Size{40, 40});
            m.top().equalTo(8);
            if (own) m.right().equalTo(content).offset(-8);
            else m.left().equalTo(editing ? 40 : 8);
        });
        Layout::remake(name, [&](ConstraintMaker& m) {
            m.top().equalTo(5);
            m.width().equalTo(200);
            if (chatType == 2) {
                m.height().equalTo(20);
                if (own) m.right().equalTo(avatar, A::Left).offset(-12);
                else m.left().equalTo(avatar, A::Right).offset(12);
            } else {
                m.height().equalTo(0);
                m.left().equalTo(avatar, A::Right).offset(12);
            }
        });
        Layout::remake(bubble, [&](ConstraintMaker& m) {
            m.top().equalTo(chatType == 2 && !own ? 26 : 8);
            if (own) m.right().equalTo(avatar, A::Left).offset(-5);
            else m.left().equalTo(avatar, A::Right).offset(5);
            m.bottom().equalTo(content).offset(-12);
            m.width().equalTo(100);
        });
        checkBoxLeft->setConstant(editing ? 8 : -24);
        content->layoutIfNeeded();
    }
};

}  // namespace

using LayoutHelper = UiTest;

TEST_F(LayoutHelper, BubbleCellBaseLayoutByDirectionChatTypeAndEditing) {
    struct Case {
        const char* what;
        bool own;
        int chatType;
        bool editing;
        gfx::Rect avatar, name, bubble, resend, state, readTime, checkBox, cancel;
    };
    std::vector<Case> cases{
        {"others in a group", false, 2, false, {8, 8, 40, 40}, {60, 5, 200, 20}, {53, 26, 100, 40}, {25, 46, 20, 20},
         {23, 51, 25, 15}, {-52, 36, 100, 15}, {-24, 16, 24, 24}, {21, 42, 28, 28}},
        {"own in a group", true, 2, false, {327, 8, 40, 40}, {115, 5, 200, 20}, {222, 8, 100, 58}, {194, 46, 20, 20},
         {192, 51, 25, 15}, {117, 36, 100, 15}, {-24, 16, 24, 24}, {190, 42, 28, 28}},
        {"others one-to-one", false, 1, false, {8, 8, 40, 40}, {60, 5, 200, 0}, {53, 8, 100, 58}, {25, 46, 20, 20},
         {23, 51, 25, 15}, {-52, 36, 100, 15}, {-24, 16, 24, 24}, {21, 42, 28, 28}},
        {"others while editing", false, 1, true, {40, 8, 40, 40}, {92, 5, 200, 0}, {85, 8, 100, 58}, {57, 46, 20, 20},
         {55, 51, 25, 15}, {-20, 36, 100, 15}, {8, 16, 24, 24}, {53, 42, 28, 28}},
    };
    BubbleRow row;
    for (auto& c : cases) {
        row.bind(c.own, c.chatType, c.editing);
        EXPECT_EQ(row.avatar->frame(), c.avatar) << c.what;
        EXPECT_EQ(row.name->frame(), c.name) << c.what;
        EXPECT_EQ(row.bubble->frame(), c.bubble) << c.what;
        EXPECT_EQ(row.resend->frame(), c.resend) << c.what;
        EXPECT_EQ(row.spinner->frame(), (gfx::Rect{c.resend.maxX() - 17, c.resend.maxY() - 17, 17, 17})) << c.what;
        EXPECT_EQ(row.state->frame(), c.state) << c.what;
        EXPECT_EQ(row.readTime->frame(), c.readTime) << c.what;
        EXPECT_EQ(row.checkBox->frame(), c.checkBox) << c.what;
        EXPECT_EQ(row.cancel->frame(), c.cancel) << c.what;
    }
    // Remaking left one set of constraints per view.
    EXPECT_EQ(row.avatar->constraints().size(), 4u);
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
