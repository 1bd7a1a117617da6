/*
 * Inserts attachment placeholders into attributed text: named images, and @-mention chips drawn as
 * a snapshot of a label. Each placeholder is sized for the line height at its insertion point. An
 * index past the end is clamped to the text's length, so it appends.
 */
#include "NSMutableAttributedString+AttachmentHelper.h"

#include <algorithm>
#include <cmath>

#include "graphics/TextLayout.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"

namespace {

// The line height at `index`: the font of the character there, or of the one before it.
double lineHeightAt(const gfx::AttributedString& text, size_t index) {
    // Empty text has no attributes to read, so the default attributes' font gives the height.
    if (text.empty()) return gfx::TextAttributes{}.effectiveFont().lineHeight();
    // Inserting at the end reads the last character: for length 5 and index 5, index 4 is used.
    const size_t at = std::min(index, text.length() - 1);
    return text.attributesAt(at).effectiveFont().lineHeight();
}

}  // namespace

std::shared_ptr<DVTextAttachment> attachImageNamedAtIndexOfType(gfx::AttributedString& text, const std::string& name,
                                                                size_t index, int64_t type) {
    auto attachment = DVTextAttachment::initWithType(type);
    attachment->emojiFileName = name;
    attachment->image = gfx::Image::named(name + ".png");
    const size_t at = std::min(index, text.length());
    text.insert(at, attachment->attributedStringForLineHeight(lineHeightAt(text, at)));
    return attachment;
}

std::shared_ptr<DVTextAttachment> attachImageNamedOfType(gfx::AttributedString& text, const std::string& name,
                                                         int64_t type) {
    return attachImageNamedAtIndexOfType(text, name, text.length(), type);
}

std::shared_ptr<DVTextAttachment> attachATContentAtIndexOfTypeIsNeedReplace(gfx::AttributedString& text,
                                                                            const fnd::Json& atContent, size_t index,
                                                                            int64_t type, bool isNeedReplace) {
    std::string name;
    // A missing NAME, or content that is not an object, leaves the name empty, so the chip reads
    // "@ ".
    if (atContent.is_object())
        if (auto it = atContent.find("NAME"); it != atContent.end()) name = fnd::readString(*it).value_or("");
    const std::string mention = "@" + name + " ";
    const gfx::Font font = gfx::Font::systemFont(15);
    gfx::TextAttributes attrs;
    attrs.font = font;
    // Measured on one line at most the screen width less 140 points (235 on a 375-point screen),
    // with the height capped at 20.
    const double maxWidth = ui::Screen::main().bounds().width() - 140;
    gfx::Size size = gfx::TextLayout::measure(gfx::AttributedString(mention, attrs), maxWidth, 1);
    size.height = std::min(size.height, 20.0);

    auto attachment = DVTextAttachment::initWithType(type);
    attachment->width = size.width;
    // Content that is not an object is stored as an empty object.
    attachment->atParamer = atContent.is_object() ? atContent : fnd::Json::object();
    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, size.width, size.height});
    auto label = ui::Label::withText(mention, font);
    label->setFrame({0, 0, size.width, size.height});
    view->addSubview(label);
    attachment->image = getImageFromView(*view);

    const size_t at = std::min(index, text.length());
    const gfx::AttributedString placeholder = attachment->attributedStringForLineHeight(lineHeightAt(text, at));
    // With isNeedReplace, the character just before the index gives way to the chip. At index 0
    // nothing precedes it, so the chip is inserted instead.
    if (isNeedReplace && at > 0)
        text.replace({at - 1, 1}, placeholder);
    else
        text.insert(at, placeholder);
    return attachment;
}

gfx::ImagePtr getImageFromView(const ui::View& view) {
    return gfx::snapshotImage(view, NAN, ui::Screen::main().scale());
}
