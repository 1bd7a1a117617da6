#include "DVMessageTextLabel.h"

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

gfx::Size DVMeasureMessageText(const std::string& text, double maxWidth, double fontSize) {
    if (text.empty()) return {0, 0};
    auto label = DVMakeMessageTextLabel(fontSize);
    label->setText(text);
    return label->preferredSizeWithMaxWidth(maxWidth);
}
