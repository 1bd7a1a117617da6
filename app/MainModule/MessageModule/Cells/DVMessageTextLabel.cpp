/*
 * Builds every chat text label from one factory and measures a text in a fresh label from that
 * same factory, always after cutting the text to what a bubble shows, so measured sizes and drawn
 * bubbles agree.
 */
#include "DVMessageTextLabel.h"

#include "foundation/UnicodeText.h"
#include "graphics/Font.h"

std::shared_ptr<MLEmojiLabel> DVMakeMessageTextLabel(double fontSize) {
    auto label = MLEmojiLabel::make();
    label->setIsNeedAtAndPoundSign(false);
    label->isMLELabel = true;
    label->setFont(gfx::Font::systemFont(fontSize));
    label->setNumberOfLines(0);
    label->setLineBreakMode(gfx::LineBreakMode::CharWrap);
    label->isNotLongPG = true;
    label->origin_y = 4;
    label->linkBackgroundEdgeInset = {-3, -1, -3, -1};
    return label;
}

std::string DVBubbleText(const std::string& text) {
    // A character takes at most 4 bytes: a shorter text cannot pass the bound.
    if (text.size() <= kDVBubbleTextMaxCharacters) return text;
    // Walks whole code points until the limit; if that walk reaches the end the text is kept
    // whole. For example, 1000 characters taking more than 1000 bytes stop with characters at 1000
    // and i at the end, so no "…" is added.
    size_t i = 0, characters = 0;
    while (i < text.size() && characters < kDVBubbleTextMaxCharacters) {
        fnd::nextCodePoint(text, i);
        ++characters;
    }
    if (i >= text.size()) return text;
    return text.substr(0, i) + "\u2026";
}

gfx::Size DVMeasureMessageText(const std::string& text, double maxWidth, double fontSize) {
    if (text.empty()) return {0, 0};
    // A new label per call, so no settings of a label already on screen can change the measure.
    auto label = DVMakeMessageTextLabel(fontSize);
    label->setText(DVBubbleText(text));
    return label->preferredSizeWithMaxWidth(maxWidth);
}
