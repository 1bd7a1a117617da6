/*
 * Builds the rich-text board by stacking a caption and white bubbles down the root view, each
 * label set up the same way by contentLabel before its text is set. Column keeps the next free y
 * and only moves it down, so captions and bubbles appear in call order. Each label must have its
 * text before bubble is called, because the bubble's height comes from the label's preferred size.
 * PressedEmojiLabel marks one link active the way a finger would.
 */
#include "RichTextScene.h"

#include <cmath>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "MLEmojiLabel.h"

namespace gallery {
namespace {

// The chat's content label pressed on one of its links, as under a finger.
class PressedEmojiLabel : public MLEmojiLabel {
public:
    using MLEmojiLabel::MLEmojiLabel;
    // The link is found by character index; in "Call 0755-1234567 …" index 6 lands on the second
    // digit of the phone number.
    void pressLinkAt(size_t index) { setActiveLink(linkAtCharacterIndex(index)); }
};

// Colours and fonts of the chat until the theme module provides them by name.
const gfx::Color kChatBackground = gfx::colorWithHexString("F1F1F1");
const gfx::Color kCaption = gfx::colorWithHexString("767977");
const gfx::Color kLinkColor = gfx::colorWithHexString("3478F6");

// The template parameter lets the same setup hand back a PressedEmojiLabel as well as a plain
// label.
template <class T = MLEmojiLabel>
std::shared_ptr<T> contentLabel(double fontSize) {
    auto label = MLEmojiLabel::create<T>();
    label->setFont(gfx::Font::systemFont(fontSize));
    label->setIsMLELabel(true);
    label->isNotLongPG = true;
    label->origin_y = 4;
    label->setLinkBackgroundEdgeInset({-3, -1, -3, -1});
    label->linkColor = kLinkColor;
    return label;
}

// Lays views top to bottom from a starting y; nothing is ever placed above an earlier view.
class Column {
public:
    Column(std::shared_ptr<ui::View> root, double y) : root_(std::move(root)), y_(y) {}

    void caption(const std::string& text) {
        auto l = ui::Label::withText(text, gfx::Font::semiboldSystemFont(13), kCaption);
        l->setFrame({kMargin, y_, width(), 18});
        root_->addSubview(l);
        // The caption is 18 high, so this leaves 2 points before whatever comes next.
        y_ += 20;
    }

    // A white bubble holding the label at its preferred size (or one line high).
    void bubble(const std::shared_ptr<MLEmojiLabel>& label, bool oneLine = false) {
        // 12 points of padding on each side of the label inside the bubble.
        const double w = width() - 24;
        // A one-line label is sized from its font alone (a line height of 16.7 gives 18), so the
        // cut modes apply; otherwise the label is measured with the text it already holds.
        const double h = oneLine ? std::ceil(label->font().lineHeight()) + 1 : label->preferredSizeWithMaxWidth(w).height;
        // The bubble is 20 taller than the label: 10 above and 10 below.
        auto box = std::make_shared<ui::View>(gfx::Rect{kMargin, y_, width(), h + 20});
        box->setBackgroundColor(gfx::Color::white());
        box->setCornerRadius(8);
        label->setFrame({12, 10, w, h});
        box->addSubview(label);
        root_->addSubview(box);
        // Moves past the bubble and leaves a 10-point gap; a label 18 high moves y by 48.
        y_ += h + 20 + 10;
    }

private:
    static constexpr double kMargin = 16;
    // Read from the root's bounds on every call, so root must already have its final size.
    double width() const { return root_->bounds().width() - 2 * kMargin; }
    std::shared_ptr<ui::View> root_;
    double y_;
};

}  // namespace

void buildRichTextScene(const std::shared_ptr<ui::View>& root) {
    root->setBackgroundColor(kChatBackground);
    // Screens under 700 points high start the column at 28 instead of 56.
    const bool compact = root->bounds().height() < 700;
    Column column(root, compact ? 28 : 56);

    column.caption("Faces at 16 pt and 24 pt");
    auto small = contentLabel(16);
    small->setText("Good morning [微笑] see you [再见][OK] [Hi你好]");
    column.bubble(small);
    auto large = contentLabel(24);
    large->setText("[大笑][眨眼][色][鼓掌] [不存在]");
    column.bubble(large);

    column.caption("Every link kind");
    auto links = contentLabel(16);
    // Turns on @ mentions and #topic# runs, which the last two items of this text need.
    links->setIsNeedAtAndPoundSign(true);
    links->setText("Web www.example.com, https://a.example.org/x?y=1 mail bob@host.org phone 138 1234 5678 or "
                   "13812345678, order 2023138123456789, @小明 #话题#");
    column.bubble(links);

    column.caption("A pressed link");
    auto pressed = contentLabel<PressedEmojiLabel>(16);
    pressed->setText("Call 0755-1234567 [咖啡] now");
    pressed->pressLinkAt(6);
    column.bubble(pressed);

    column.caption("One-line cuts: head, middle, tail");
    for (auto mode : {gfx::LineBreakMode::TruncateHead, gfx::LineBreakMode::TruncateMiddle,
                      gfx::LineBreakMode::TruncateTail}) {
        auto cut = contentLabel(14);
        cut->setNumberOfLines(1);
        cut->setLineBreakMode(mode);
        cut->setTextColor(gfx::Color::white(128 / 255.0));
        cut->setText("[太阳] A long quoted reply that does not fit on one line www.example.com [晚安]");
        // Passes true so that each label is held to one line and its cut shows.
        column.bubble(cut, true);
    }
}

}  // namespace gallery
