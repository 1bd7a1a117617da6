/*
 * Exercises the rich-text label: fitted size by line limit, vertical placement of the text rect,
 * character and link hit testing with and without the extended touch area, truncation modes, link
 * attribute swaps, long-press gating, accessibility elements, strike-out drawing and marking for
 * redisplay. Most tests follow one path: build the label, ask
 * textRectForBoundsLimitedToNumberOfLines for the drawing rect, lay out for that rect with
 * layoutForDrawing, then add the rect's origin to layout coordinates to get label coordinates.
 * Touch and compositor tests first put the label in a shown window, so events and screen frames
 * reach it.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "graphics/Surface.h"
#include "ui/LayerCompositor.h"
#include "ui/TouchDriver.h"
#include "DVTTTAttributedLabel.h"
#include "RichTextTestSupport.h"

namespace {

// Shared fixture.
class DVTTTAttributedLabelTest : public uitest::UiTest {};

// One 16-point font for every label, so line heights taken from kFont16 match what the labels lay
// out.
const gfx::Font kFont16 = gfx::Font::systemFont(16);

// Font and line limit are set before the text, so the text takes them as label attributes. A limit
// of 0 means no limit.
std::shared_ptr<DVTTTAttributedLabel> label16(const std::string& text, gfx::Rect frame, int lines = 0) {
    auto label = DVTTTAttributedLabel::create(frame);
    label->setFont(kFont16);
    label->setNumberOfLines(lines);
    label->setText(text);
    return label;
}

// Records long-pressed URLs and tapped URLs in separate lists, and returns true from both.
class LongPressDelegate : public DVTTTAttributedLabelDelegate {
public:
    bool attributedLabelDidLongPressLinkWithURLAtPoint(DVTTTAttributedLabel&, const std::string& url, gfx::Point) override {
        urls.push_back(url);
        return true;
    }
    bool attributedLabelDidSelectLinkWithURL(DVTTTAttributedLabel&, const std::string& url) override {
        taps.push_back(url);
        return true;
    }
    std::vector<std::string> urls, taps;
};

TEST_F(DVTTTAttributedLabelTest, FittingSizeByNumberOfLines) {
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    // L is one line height. Fitted heights are rounded up, so one line is ceil(L) and two are
    // ceil(2L).
    const double L = kFont16.lineHeight();
    auto unlimited = label16(text, {0, 0, 100, 10}, 0);
    // With no line limit, a 100-point width wraps the twelve words onto at least four lines.
    const gfx::Size all = unlimited->sizeThatFits({100, 0});
    EXPECT_LE(all.width, 100);
    EXPECT_GE(all.height, 4 * L);

    auto oneLine = label16(text, {0, 0, 100, 10}, 1);
    // With one line the text is not wrapped, and the fitted width is the whole line, wider than
    // the 100 asked for.
    const gfx::Size one = oneLine->sizeThatFits({100, 0});
    EXPECT_GT(one.width, 100) << "one unconstrained line";
    EXPECT_EQ(one.height, std::ceil(L));

    auto twoLines = label16(text, {0, 0, 100, 10}, 2);
    EXPECT_EQ(twoLines->sizeThatFits({100, 0}).height, std::ceil(2 * L));

    twoLines->setTextInsets({1, 2, 3, 4});
    // The insets add 4 points to the fitted height of two lines.
    EXPECT_EQ(twoLines->sizeThatFits({100, 0}).height, std::ceil(2 * L) + 4);
    // Empty text fits to zero in both dimensions, whatever width is offered.
    EXPECT_EQ(label16("", {0, 0, 100, 10})->sizeThatFits({100, 0}), gfx::Size(0, 0));
}

TEST_F(DVTTTAttributedLabelTest, TextRectIsAtLeastTwoLinesAndAlignedVertically) {
    const double L = kFont16.lineHeight();
    auto label = label16("short", {0, 0, 200, 60});
    // The rect keeps the full 60-point height; centred, its y is floor((60 − ceil(L)) / 2). Top
    // puts it at 0, and bottom at 60 − ceil(L).
    gfx::Rect r = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    EXPECT_EQ(r.height(), 60);
    EXPECT_EQ(r.y(), std::floor((60 - std::ceil(L)) / 2)) << "centred";
    label->setVerticalAlignment(TTTAttributedLabelVerticalAlignment::Top);
    EXPECT_EQ(label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0).y(), 0);
    label->setVerticalAlignment(TTTAttributedLabelVerticalAlignment::Bottom);
    EXPECT_EQ(label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0).y(), 60 - std::ceil(L));

    auto shortLabel = label16("short", {0, 0, 200, 21});
    // A 21-point label still gets a rect 2L high, taller than its own bounds.
    r = shortLabel->textRectForBoundsLimitedToNumberOfLines(shortLabel->bounds(), 0);
    EXPECT_DOUBLE_EQ(r.height(), 2 * L) << "a label shorter than two lines still lays out in two";
}

TEST_F(DVTTTAttributedLabelTest, CharacterIndexAtLineEdges) {
    // A 200-point width keeps both lines of "abc\ndefgh" unwrapped, so the layout has exactly the
    // two hard lines.
    auto label = label16("abc\ndefgh", {0, 0, 200, 0});
    label->setLineSpacing(10);
    label->setText("abc\ndefgh");  // the spacing is a label attribute: set the text again
    // The frame is resized to the fitted height and the text is top aligned, so each line's
    // baseline in label coordinates is the rect's y plus its baselineY.
    label->setFrame({0, 0, 200, label->sizeThatFits({200, 0}).height});
    label->setVerticalAlignment(TTTAttributedLabelVerticalAlignment::Top);
    const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layoutPtr = label->layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *layoutPtr;
    ASSERT_EQ(layout.lines().size(), 2u);
    const gfx::TextLine& first = layout.lines()[0];
    const gfx::TextLine& second = layout.lines()[1];
    const double y1 = textRect.y() + first.baselineY, y2 = textRect.y() + second.baselineY;
    struct Case {
        const char* name;
        gfx::Point p;
        size_t index;
    };
    // NotFound is expected past a line's drawn width, in the line-spacing gap between lines, left
    // of the label and below it. "abc\n" takes indices 0 to 3, so the second line runs from 4 for
    // 'd' to 8 for 'h'.
    const size_t none = gfx::TextRange::NotFound;
    const std::vector<Case> cases = {
        {"first character", {first.x + 1, y1}, 0},
        {"just inside the first line's end", {first.x + first.width - 0.5, y1}, 2},
        {"beyond the first line's width", {first.x + first.width + 5, y1}, none},
        {"top of the first line", {1, textRect.y() + first.top() + 0.5}, 0},
        {"between the lines", {1, textRect.y() + (first.bottom() + second.top()) / 2}, none},
        {"second line start", {second.x + 1, y2}, 4},
        {"second line end", {second.x + second.width - 0.5, y2}, 8},
        {"outside the label", {-1, y1}, none},
        {"below the label", {1, label->bounds().height() + 1}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label->characterIndexAtPoint(c.p), c.index);
    }
}

TEST_F(DVTTTAttributedLabelTest, LinksAddAttributesAndTheLastAddedWins) {
    auto label = label16("hello world", {0, 0, 200, 40});
    // Both links cover "hello". The lookup returns the one added last, and index 11, equal to the
    // text length, finds none.
    auto first = label->addLinkToURL("https://a", {0, 5});
    auto second = label->addLinkToURL("https://b", {0, 5});
    EXPECT_EQ(label->linkAtCharacterIndex(2), second);
    EXPECT_EQ(label->linkAtCharacterIndex(11), nullptr) << "past the end";
    EXPECT_EQ(label->attributedText()->attributesAt(0).underline, true);
    EXPECT_EQ(label->links().size(), 2u);
    (void)first;

    // The same text again changes nothing in the text but still empties the links.
    const auto text = label->attributedText();
    label->setText(text);
    EXPECT_EQ(label->attributedText(), text);
    EXPECT_TRUE(label->links().empty());

    // Link runs of a new text become links.
    gfx::TextAttributes linkRun;
    linkRun.link = "https://c";
    gfx::AttributedString withLink("go ");
    withLink.append("there", linkRun);
    label->setText(std::optional<gfx::AttributedString>(withLink));
    ASSERT_EQ(label->links().size(), 1u);
    EXPECT_EQ(label->links()[0].URL, "https://c");
    EXPECT_EQ(label->links()[0].range, (gfx::TextRange{3, 5}));
}

TEST_F(DVTTTAttributedLabelTest, ExtendedTouchAreaFindsTheNearestLinkWithinFifteenPoints) {
    auto label = label16("go here or there now", {0, 0, 300, 60});
    label->setVerticalAlignment(TTTAttributedLabelVerticalAlignment::Top);
    // The links cover "here" at 3 to 6 and "there" at 11 to 15. Boxes are taken from the layout
    // and shifted by the rect's origin into label coordinates.
    auto here = label->addLinkToURL("https://here", {3, 4});
    auto there = label->addLinkToURL("https://there", {11, 5});
    const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layout = label->layoutForDrawing(textRect);
    const gfx::Rect hereBox = layout->rectsForRange({3, 4}).front().offset(textRect.x(), textRect.y());
    const gfx::Rect thereBox = layout->rectsForRange({11, 5}).front().offset(textRect.x(), textRect.y());
    struct Case {
        const char* name;
        gfx::Point p;
        DVTTTAttributedLabelLinkPtr plain, extended;
    };
    // With the extended area, a point 10 points below a link or 4 points past its end still finds
    // it, while 20 points below, or 40 past the line's end, finds nothing. Without the extended
    // area, only a point on the link itself finds one.
    const std::vector<Case> cases = {
        {"on the link", {hereBox.midX(), hereBox.midY()}, here, here},
        {"10 points below it", {hereBox.midX(), hereBox.maxY() + 10}, nullptr, here},
        {"past the line's end, near the second link", {thereBox.maxX() + 30 + 10, thereBox.midY()}, nullptr, nullptr},
        {"just past the second link's end, on plain text", {thereBox.maxX() + 4, thereBox.midY()}, nullptr, there},
        {"20 points below the text", {hereBox.midX(), hereBox.maxY() + 20}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is switched within each case, so both lookups see the same layout and point.
        label->extendsLinkTouchArea = false;
        EXPECT_EQ(label->linkAtPoint(c.p), c.plain);
        label->extendsLinkTouchArea = true;
        EXPECT_EQ(label->linkAtPoint(c.p), c.extended);
    }
}

TEST_F(DVTTTAttributedLabelTest, TruncationOneLineUsesTheModeSeveralLinesCutAtTheEnd) {
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    // For one line, head truncation puts the token first among the runs, tail truncation puts it
    // last, and middle truncation puts it in neither place.
    for (auto mode : {gfx::LineBreakMode::TruncateHead, gfx::LineBreakMode::TruncateMiddle, gfx::LineBreakMode::TruncateTail}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto one = label16("", {0, 0, 120, 30}, 1);
        one->setLineBreakMode(mode);
        gfx::TextAttributes red;
        red.foregroundColor = gfx::Color::rgb(255, 0, 0);
        // Colouring the last three characters red splits the text into several runs, so the
        // token's place among the runs tells the modes apart.
        one->setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(text, [&](gfx::AttributedString s) {
            s.addAttributes(red, {s.length() - 3, 3});
            return s;
        });
        // The frame is only 120 wide, so the text cannot fit on one line, and the line must be
        // marked truncated.
        const gfx::Rect r = one->textRectForBoundsLimitedToNumberOfLines(one->bounds(), 1);
        const auto layoutPtr = one->layoutForDrawing(r);
        const gfx::TextLayout& layout = *layoutPtr;
        ASSERT_EQ(layout.lines().size(), 1u);
        EXPECT_TRUE(layout.lines()[0].truncated);
        const auto& runs = layout.lines()[0].runs;
        auto token = std::find_if(runs.begin(), runs.end(), [](const gfx::TextRun& run) { return run.isTruncationToken; });
        ASSERT_NE(token, runs.end());
        if (mode == gfx::LineBreakMode::TruncateHead) {
            EXPECT_EQ(token, runs.begin());
        }
        if (mode == gfx::LineBreakMode::TruncateTail) {
            EXPECT_EQ(token, runs.end() - 1);
        }
        if (mode == gfx::LineBreakMode::TruncateMiddle) {
            EXPECT_NE(token, runs.begin());
            EXPECT_NE(token, runs.end() - 1);
        }
    }
    // Two lines: always at the end, whatever the mode.
    auto two = label16(text, {0, 0, 120, 60}, 2);
    two->setLineBreakMode(gfx::LineBreakMode::TruncateHead);
    two->setText(text);
    const gfx::Rect r = two->textRectForBoundsLimitedToNumberOfLines(two->bounds(), 2);
    const auto layoutPtr = two->layoutForDrawing(r);
    const gfx::TextLayout& layout = *layoutPtr;
    ASSERT_EQ(layout.lines().size(), 2u);
    EXPECT_TRUE(layout.lines()[1].runs.back().isTruncationToken);
    // Mode 1 never truncates.
    auto wrap = label16(text, {0, 0, 120, 60}, 2);
    wrap->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    // Nothing is marked truncated here, even though the text overflows two lines at 120 points.
    const auto plainPtr = wrap->layoutForDrawing(wrap->textRectForBoundsLimitedToNumberOfLines(wrap->bounds(), 2));
    const gfx::TextLayout& plain = *plainPtr;
    for (const auto& line : plain.lines()) EXPECT_FALSE(line.truncated);
}

TEST_F(DVTTTAttributedLabelTest, ActiveLinkBackgroundIsGrownByTheInset) {
    auto label = richtext::chatLabel("www.example.com", 200);
    // The negative insets grow the active link's fill box: 3 points above and below the line, and
    // 1 point at each side.
    label->setLinkBackgroundEdgeInset({-3, -1, -3, -1});
    label->setBackgroundColor(gfx::Color::white());
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    root->view()->addSubview(label);
    label->setFrame({0, 100, 200, 40});
    const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layoutPtr = label->layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *layoutPtr;
    const gfx::TextLine& line = layout.lines()[0];
    // A touch down at x 5 on the first line's baseline makes the link active without lifting, so
    // the snapshot shows its fill.
    ui::drive::touchDown(ui::drive::pointIn(*label, {5, textRect.y() + line.baselineY}));
    ASSERT_TRUE(label->activeLink());
    auto image = gfx::snapshotImage(*label, NAN, 1);
    const double top = textRect.y() + line.top();
    // Inside the grown box above the line: grey; just beyond it: the white background.
    const gfx::Color inside = image->pixelAt(1, static_cast<int>(std::floor(top - 2)));
    const gfx::Color outside = image->pixelAt(1, static_cast<int>(std::floor(top - 5)));
    EXPECT_NEAR(inside.r, 0.631, 0.02);
    EXPECT_NEAR(outside.r, 1.0, 0.02);
    // Cancelling the touch clears the active link and removes the fill attribute from the text, so
    // no fill stays behind after the touch.
    ui::drive::touchCancel();
    EXPECT_FALSE(label->activeLink());
    EXPECT_FALSE(label->attributedText()->attributesAt(0).customValue(kTTTBackgroundFillColorAttributeName));
}

// While isNotLongPG is false, a long press on a link reaches the long-press callback. Once it is
// true, the long-press callback is skipped and the press still ends as a tap on the link.
TEST_F(DVTTTAttributedLabelTest, LongPressIsGatedByIsNotLongPG) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto label = label16("open www.a.com", {0, 100, 250, 40});
    root->view()->addSubview(label);
    label->addLinkToURL("https://a.com", {5, 9});
    auto delegate = std::make_shared<LongPressDelegate>();
    label->delegate = delegate;
    const gfx::Rect textRect = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layoutPtr = label->layoutForDrawing(textRect);
    const gfx::TextLayout& layout = *layoutPtr;
    const gfx::Rect box = layout.rectsForRange({5, 9}).front();
    // The point is the middle of the link's box, shifted by the rect's y into label coordinates
    // and then converted to window coordinates.
    const gfx::Point p = ui::drive::pointIn(*label, {box.midX(), textRect.y() + box.midY()});

    ui::drive::longPress(p);
    EXPECT_EQ(delegate->urls, std::vector<std::string>{"https://a.com"});
    label->isNotLongPG = true;
    delegate->taps.clear();
    ui::drive::longPress(p);
    EXPECT_EQ(delegate->urls.size(), 1u) << "the long press belongs to the cell";
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"https://a.com"}) << "a held press still taps";

    // A label made without create() is gated the same once it is on screen.
    auto plain = std::make_shared<DVTTTAttributedLabel>(gfx::Rect{0, 300, 250, 40});
    plain->setFont(kFont16);
    plain->setNumberOfLines(0);
    plain->setText("open www.a.com");
    plain->addLinkToURL("https://a.com", {5, 9});
    plain->isNotLongPG = true;
    plain->delegate = delegate;
    // The flag and delegate are set before the label is added to the window, and the gating still
    // holds once it is on screen.
    root->view()->addSubview(plain);
    delegate->taps.clear();
    ui::drive::longPress(ui::drive::pointIn(*plain, {box.midX(), textRect.y() + box.midY()}));
    EXPECT_EQ(delegate->urls.size(), 1u);
    EXPECT_EQ(delegate->taps, std::vector<std::string>{"https://a.com"});
}

TEST_F(DVTTTAttributedLabelTest, DimmedTintSwapsLinkAttributes) {
    auto label = label16("visit www", {0, 0, 200, 40});
    label->addLinkToURL("https://w", {6, 3});
    EXPECT_EQ(label->attributedText()->attributesAt(6).underline, true);
    // Dimmed replaces the link run's attributes with the inactive ones, with no underline. Normal
    // puts back the underline and the link colour. The link list is never touched.
    label->setTintAdjustmentMode(DVTintAdjustmentMode::Dimmed);
    const auto& dimmed = label->attributedText()->attributesAt(6);
    EXPECT_EQ(dimmed.underline, false);
    EXPECT_EQ(dimmed.foregroundColor, label->inactiveLinkAttributes()->foregroundColor);
    EXPECT_EQ(label->links().size(), 1u) << "links survive";
    label->setTintAdjustmentMode(DVTintAdjustmentMode::Normal);
    EXPECT_EQ(label->attributedText()->attributesAt(6).underline, true);
    EXPECT_EQ(label->attributedText()->attributesAt(6).foregroundColor, label->linkAttributes()->foregroundColor);
}

TEST_F(DVTTTAttributedLabelTest, AccessibilityElementsPerLinkThenTheLabel) {
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    auto label = label16("call me at home", {10, 200, 200, 40});
    root->view()->addSubview(label);
    label->accessibilityHint = "hint";
    label->addLinkToURL("https://home", {11, 4});
    // One element per link, then one for the whole label, and the label itself is not an
    // accessibility element. The link element carries the linked words and the URL, and its screen
    // frame is at least at y 200, because the label sits at y 200.
    auto elements = label->accessibilityElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_FALSE(label->isAccessibilityElement());
    EXPECT_EQ(elements[0].accessibilityLabel, "home");
    EXPECT_EQ(elements[0].accessibilityValue, "https://home");
    EXPECT_TRUE(elements[0].accessibilityTraits & TTTAccessibilityTraitLink);
    EXPECT_GT(elements[0].boundingRect.width(), 0);
    EXPECT_GE(elements[0].accessibilityFrame().y(), 200);
    EXPECT_EQ(elements[1].accessibilityLabel, "call me at home");
    EXPECT_EQ(elements[1].accessibilityHint, "hint");
    EXPECT_EQ(elements[1].boundingRect, label->bounds());
    // Rebuilt after the links change.
    label->addLinkToURL("https://call", {0, 4});
    EXPECT_EQ(label->accessibilityElements().size(), 3u);
}

TEST_F(DVTTTAttributedLabelTest, StrikeOutsAreDrawn) {
    auto label = label16("", {0, 0, 200, 40});
    label->setBackgroundColor(gfx::Color::white());
    gfx::TextAttributes strike;
    strike.custom[kTTTStrikeOutAttributeName] = true;
    strike.foregroundColor = gfx::Color::rgb(0, 0, 255);
    // Six spaces draw no glyph ink, so any coloured pixel in the run can only come from the strike
    // line.
    label->setTextAfterInheritingLabelAttributesAndConfiguringWithBlock("      ", [&](gfx::AttributedString s) {
        s.addAttributes(strike);
        return s;
    });
    const gfx::Rect r = label->textRectForBoundsLimitedToNumberOfLines(label->bounds(), 0);
    const auto layoutPtr = label->layoutForDrawing(r);
    const gfx::TextLayout& layout = *layoutPtr;
    const gfx::TextLine& line = layout.lines()[0];
    const auto& run = line.runs[0];
    // The stroke is expected half the run's ascent minus descent above the baseline, rounded to a
    // pixel row, and sampled at the middle of the run.
    const int y = static_cast<int>(std::round(r.y() + line.baselineY - (run.ascent - run.descent) / 2));
    auto image = gfx::snapshotImage(*label, NAN, 1);
    // The line straddles two pixel rows: the darker of them shows the stroke's colour.
    gfx::Color c = image->pixelAt(static_cast<int>(run.width / 2), y);
    const gfx::Color above = image->pixelAt(static_cast<int>(run.width / 2), y - 1);
    if (above.r < c.r) c = above;
    EXPECT_GT(c.b, 0.9);
    EXPECT_LT(c.r, 0.7);
    // Four rows below, the pixel is plain white, so the stroke is only a line a few pixels thick.
    EXPECT_EQ(image->pixelAt(static_cast<int>(run.width / 2), y + 4), gfx::Color::white());
}


// Pixels more than one step apart in a channel (-1 when the sizes differ).
int pixelsApart(const gfx::ImagePtr& a, const gfx::ImagePtr& b) {
    // Counts pixels that differ by more than one step in any channel, reading both cairo surfaces
    // in place. It reads the dimensions of the first surface and compares them with the second's.
    cairo_surface_t* sa = a->surface();
    cairo_surface_t* sb = b->surface();
    const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    // On a size mismatch it returns −1, so a check for 0 fails instead of reading past the smaller
    // buffer.
    if (w != cairo_image_surface_get_width(sb) || h != cairo_image_surface_get_height(sb)) return -1;
    int apart = 0;
    for (int y = 0; y < h; ++y) {
        // Rows are addressed through each surface's stride, since a row's bytes may be wider than
        // its pixels.
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sa) + y * cairo_image_surface_get_stride(sa));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sb) + y * cairo_image_surface_get_stride(sb));
        // Each 32-bit pixel is compared one 8-bit channel at a time, at shifts 0, 8, 16 and 24.
        // Equal pixels skip the loop, and a pixel is counted once, at its first channel off by
        // more than one, so differences of one step are tolerated.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 32 && ra[x] != rb[x]; c += 8)
                if (std::abs(int((ra[x] >> c) & 255) - int((rb[x] >> c) & 255)) > 1) {
                    ++apart;
                    break;
                }
    }
    return apart;
}

// The label keeps its drawn picture between frames: each setting it draws with must mark it
// for display, so that the window's compositor draws it again rather than the old picture.
TEST_F(DVTTTAttributedLabelTest, DrawingSettingsMarkTheLabelForDisplay) {
    auto label = label16("Call 138 1234 5678 or see https://example.com", {20, 200, 300, 80}, 0);
    label->setIsMLELabel(true);
    auto root = std::make_shared<ui::ViewController>();
    showWindow(root);
    root->view()->setBackgroundColor(gfx::Color::white());
    root->view()->addSubview(label);
    label->addLinkToURL("https://example.com", {26, 19});
    window_->layoutIfNeeded();
    gfx::TextAttributes green;
    green.foregroundColor = gfx::Color::rgb(0, 160, 0);
    gfx::TextAttributes filled;
    filled.custom[kTTTBackgroundFillColorAttributeName] = gfx::Color::rgb(255, 230, 0);
    // Each entry changes one setting the label draws with. Every one must bump displaySerial, and
    // the next composed frame must then match a fresh screenshot.
    const std::vector<std::pair<const char*, std::function<void()>>> settings = {
        {"insets", [&] { label->setTextInsets({10, 20, 0, 0}); }},
        {"alignment", [&] { label->setVerticalAlignment(TTTAttributedLabelVerticalAlignment::Bottom); }},
        {"line spacing", [&] { label->setLineSpacing(8); }},
        {"link background inset", [&] { label->setLinkBackgroundEdgeInset({-3, -1, -3, -1}); }},
        {"link attributes", [&] { label->setLinkAttributes(green); }},
        {"active link attributes", [&] { label->setActiveLinkAttributes(filled); }},
        {"inactive link attributes", [&] { label->setInactiveLinkAttributes(green); }},
        {"kern", [&] { label->setKern(1); }},
        {"truncation token", [&] { label->setTruncationTokenString(std::string("…more")); }},
    };
    ui::LayerCompositor compositor;
    // The first composition, at scale 2, runs before any change, so the compositor already holds a
    // picture of the label. A setting that failed to mark the label would leave that stale picture
    // on screen.
    compositor.composeScreen(NAN, 2);
    for (const auto& [name, change] : settings) {
        // The serial is read just before each change, so each setting is checked on its own rather
        // than against the first.
        const uint64_t serial = label->displaySerial();
        change();
        EXPECT_NE(label->displaySerial(), serial) << name;
        window_->layoutIfNeeded();
        const gfx::Surface& frame = compositor.composeScreen(NAN, 2);
        // The composed frame and a direct screenshot taken at the same scale must agree to within
        // one step per channel at every pixel.
        EXPECT_EQ(pixelsApart(frame.makeImage(), gfx::snapshotScreenImage(NAN, 2)), 0) << name;
    }
}

}  // namespace
