// The check that finds cut texts: a label one line too short, a text past a clipping view or
// the screen's edge, a text partly under an opaque view; and what is not a cut.
#include <gtest/gtest.h>

#include <functional>

#include "UiTest.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TextClipping.h"

namespace {

using uitest::UiTest;

constexpr const char* kThreeLines = "第一行的文字\n第二行的文字\n第三行的文字";

// Builds the baseline label: its frame height is exactly what sizeThatFits gives for the
// three-line text at width 200, so the FitsItsLines case expects no finding and the other cases
// change it from there.
std::shared_ptr<ui::Label> threeLineLabel() {
    auto label = std::make_shared<ui::Label>();
    label->setNumberOfLines(0);
    label->setFont(gfx::Font::systemFont(15));
    label->setText(kThreeLines);
    const gfx::Size fits = label->sizeThatFits({200, 1000});
    label->setFrame({20, 100, 200, fits.height});
    return label;
}

// Height of a one-character label in the same font, used as one line's height: subtracting it from
// the label's height leaves room for exactly one line fewer.
double lineHeight() {
    auto one = std::make_shared<ui::Label>();
    one->setFont(gfx::Font::systemFont(15));
    one->setText("一");
    return one->sizeThatFits({200, 1000}).height;
}

// One parameterised case. Its name becomes the test's suffix through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct Case {
    const char* name;
    // Changes the page (a plain 375 x 812 view) holding a label that fits its three lines.
    std::function<void(ui::View& page, ui::Label& label)> arrange;
    // Matched as a prefix of the single finding's problem text, so the text may go on after it.
    const char* problem;  // the start of the one finding; null: none
};

class TextClippingTest : public UiTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TextClippingTest, FindsTheCutAndOnlyTheCut) {
    const Case& c = GetParam();
    // The page matches the rect handed to findCutTexts below, so "past the screen's foot" means
    // below y = 812.
    auto page = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 812});
    page->setBackgroundColor(gfx::Color::white());
    auto label = threeLineLabel();
    page->addSubview(label);
    // The case may add, move or reparent views. Layout runs afterwards so the check sees the final
    // frames.
    c.arrange(*page, *label);
    page->layoutIfNeeded();
    auto cuts = ui::findCutTexts(*page, {0, 0}, {0, 0, 375, 812});
    if (!c.problem) {
        // gtest streams the message only when the expectation fails, that is when cuts is not
        // empty, so front() always has an element here.
        EXPECT_TRUE(cuts.empty()) << cuts.front().problem;
        return;
    }
    // ASSERT stops the test when the count differs, so cuts[0] below is never read from an empty
    // vector.
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].text, kThreeLines);
    // rfind(prefix, 0) returns 0 only if the problem text starts with the prefix. "shows 2 of its
    // 3 lines (…)" against "shows 2 of its 3 lines" gives 0; any other start gives npos.
    EXPECT_EQ(cuts[0].problem.rfind(c.problem, 0), 0u) << cuts[0].problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextClippingTest,
    ::testing::Values(
        Case{"FitsItsLines", [](ui::View&, ui::Label&) {}, nullptr},
        Case{"OneLineTooShort",
             [](ui::View&, ui::Label& l) {
                 auto f = l.frame();
                 // Keeps the origin and width and removes one line's height, so only two of the
                 // three lines fit. That gives the expected "shows 2 of its 3 lines".
                 l.setFrame({f.x(), f.y(), f.width(), f.height() - lineHeight()});
             },
             "shows 2 of its 3 lines"},
        Case{"OneLineCutWithAnEllipsisIsTheLabelsOwn",
             [](ui::View&, ui::Label& l) {
                 l.setNumberOfLines(1);
                 l.setText("一行放不下的很长很长很长很长很长很长很长很长很长很长的文字");
                 // A single-line label 120 wide holding a long text. Cutting it is the label's own
                 // truncation, so no finding is expected.
                 l.setFrame({20, 100, 120, lineHeight()});
             },
             nullptr},
        Case{"PastTheScreensFoot",
             [](ui::View&, ui::Label& l) {
                 auto f = l.frame();
                 // Puts the label's top half a height above 812. For example, with a height of 60
                 // the frame runs from 782 to 842, so its lower half is off the screen.
                 l.setFrame({f.x(), 812 - f.height() / 2, f.width(), f.height()});
             },
             "drawn at"},
        Case{"PastAClippingView",
             [](ui::View& page, ui::Label& l) {
                 // The clipping box is half as tall as the label. Once the label sits at the box's
                 // top, its lower half lies outside the box's bounds.
                 auto box = std::make_shared<ui::View>(gfx::Rect{0, 100, 375, l.frame().height() / 2});
                 box->setClipsToBounds(true);
                 page.addSubview(box);
                 l.removeFromSuperview();
                 l.setFrame({20, 0, l.frame().width(), l.frame().height()});
                 // The test body's `label` pointer keeps the label alive between its removal and
                 // its re-adding.
                 box->addSubview(l.sharedAs<ui::Label>());
             },
             "drawn at"},
        Case{"InAScrollViewThatScrollsToIt",
             [](ui::View& page, ui::Label& l) {
                 // Same geometry as the clipping box, but a content height of 1000 lets the hidden
                 // half be scrolled into view, so no finding is expected.
                 auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 100, 375, l.frame().height() / 2});
                 scroll->setContentSize({375, 1000});
                 page.addSubview(scroll);
                 l.removeFromSuperview();
                 l.setFrame({20, 0, l.frame().width(), l.frame().height()});
                 scroll->addSubview(l.sharedAs<ui::Label>());
             },
             nullptr},
        Case{"InAScrollViewThatDoesNotScroll",
             [](ui::View& page, ui::Label& l) {
                 // With scrolling off and clipping on, the hidden half can never be reached, so it
                 // counts like a plain clipping view.
                 auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{0, 100, 375, l.frame().height() / 2});
                 scroll->setScrollEnabled(false);
                 scroll->setClipsToBounds(true);
                 page.addSubview(scroll);
                 l.removeFromSuperview();
                 l.setFrame({20, 0, l.frame().width(), l.frame().height()});
                 scroll->addSubview(l.sharedAs<ui::Label>());
             },
             "drawn at"},
        Case{"PartlyUnderAnOpaqueButton",
             [](ui::View& page, ui::Label& l) {
                 auto f = l.frame();
                 // The cover starts half a line above the label's bottom. It is opaque and added
                 // after the label, so it is drawn over the last half line.
                 auto cover = std::make_shared<ui::View>(gfx::Rect{0, f.maxY() - lineHeight() / 2, 375, 50});
                 cover->setBackgroundColor(gfx::Color::rgb(200, 50, 50));
                 page.addSubview(cover);
             },
             "partly under"},
        Case{"BesideAListWhoseRowRunsPastItsFoot",
             [](ui::View& page, ui::Label& l) {
                 // The list ends just above the label; its row's opaque field reaches past
                 // the list's foot, where the list clips it away.
                 auto f = l.frame();
                 auto list = std::make_shared<ui::ScrollView>(gfx::Rect{0, 0, 375, f.y()});
                 list->setContentSize({375, 1000});
                 // In page terms the list spans y 0 to f.y(). The field spans f.y() - 20 to f.y()
                 // + 86, so without the list's clipping it would cover 86 points of the label.
                 auto field = std::make_shared<ui::View>(gfx::Rect{0, f.y() - 20, 375, 106});
                 field->setBackgroundColor(gfx::Color::white());
                 list->addSubview(field);
                 page.addSubview(list);
             },
             nullptr},
        Case{"UnderATranslucentView",
             [](ui::View& page, ui::Label& l) {
                 auto f = l.frame();
                 // Same overlap as the opaque button, but with alpha 0.4 the text shows through,
                 // so no finding is expected.
                 auto cover = std::make_shared<ui::View>(gfx::Rect{0, f.maxY() - lineHeight() / 2, 375, 50});
                 cover->setBackgroundColor(gfx::Color{0, 0, 0, 0.4});
                 page.addSubview(cover);
             },
             nullptr},
        Case{"WhollyUnderAPageOverIt",
             [](ui::View& page, ui::Label&) {
                 // A full-page opaque cover hides the whole label, which is not reported as a cut.
                 auto cover = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 812});
                 cover->setBackgroundColor(gfx::Color::white());
                 page.addSubview(cover);
             },
             nullptr},
        Case{"HiddenLabel", [](ui::View&, ui::Label& l) { l.setHidden(true); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
