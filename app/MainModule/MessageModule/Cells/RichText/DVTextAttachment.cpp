/*
 * Sizes an inline face or mention against the line it sits on and turns it into the text system's
 * attachment box, whose payload points back to this object. The bounds call records gifEmojiFrame;
 * didLayOutGlyph later replaces its origin while keeping the last size. Archiving keeps only that
 * frame and the face name.
 */
#include "DVTextAttachment.h"

#include <algorithm>

namespace {

// Marks the boxes this class makes (readers still tell ours by the payload's type).
constexpr const char* kTag = "DVTextAttachment";

}  // namespace

// For H = 20: FixedFace gives {0, -10, 25, 25}, LineFace {0, -4, 20, 20}, Mention {0, -4, width,
// 20}; any other type gives an empty rectangle.
gfx::Rect DVTextAttachment::attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
    gfx::Rect proposedLineFragment, gfx::Point glyphPosition, size_t) {
    const double H = proposedLineFragment.height();
    gfx::Rect bounds;
    switch (type) {
        case FixedFace: bounds = {0, -H / 2, 25, 25}; break;
        case LineFace: bounds = {0, 6 - H / 2, H, H}; break;
        case Mention: bounds = {0, 6 - H / 2, width, H}; break;
        default: bounds = {0, 0, 0, 0}; break;
    }
    gifEmojiFrame = {glyphPosition.x, glyphPosition.y, bounds.width(), bounds.height()};
    lastSize_ = bounds.size;
    return bounds;
}

void DVTextAttachment::didLayOutGlyph(const gfx::Rect& frame) {
    gifEmojiFrame = {frame.x(), frame.y(), lastSize_.width, lastSize_.height};
}

gfx::TextAttachment DVTextAttachment::textAttachmentForLineHeight(double lineHeight) {
    // The zero-origin fragment also resets gifEmojiFrame's origin to 0,0 as a side effect.
    const gfx::Rect b =
        attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex({0, 0, 0, lineHeight}, {}, 0);
    gfx::TextAttachment box;
    // y is the bottom edge measured upwards from the baseline.
    box.ascent = std::max(0.0, b.y() + b.height());
    box.descent = std::max(0.0, -b.y());
    box.width = b.width();
    box.name = kTag;
    // shared_from_this needs the object to be owned by a shared_ptr (initWithType, make_shared);
    // otherwise it throws std::bad_weak_ptr.
    box.payload = shared_from_this();
    return box;
}

gfx::AttributedString DVTextAttachment::attributedStringForLineHeight(double lineHeight) {
    gfx::TextAttributes a;
    a.attachment = textAttachmentForLineHeight(lineHeight);
    return gfx::AttributedString("\xEF\xBF\xBC", a);  // U+FFFC
}

std::shared_ptr<DVTextAttachment> DVTextAttachment::attachmentForTextAttachment(const gfx::TextAttachment& box) {
    // Null for boxes whose payload is another type or missing.
    return std::dynamic_pointer_cast<DVTextAttachment>(box.payload);
}

fnd::Json DVTextAttachment::archive() const {
    return fnd::Json{{"gifEmojiFrame",
                      {gifEmojiFrame.x(), gifEmojiFrame.y(), gifEmojiFrame.width(), gifEmojiFrame.height()}},
                     {"emojiFileName", emojiFileName}};
}

std::shared_ptr<DVTextAttachment> DVTextAttachment::unarchive(const fnd::Json& archive) {
    if (!archive.is_object()) return nullptr;
    // The kind is always FixedFace here; width, atParamer and image are not restored.
    auto a = std::make_shared<DVTextAttachment>(FixedFace);
    if (auto it = archive.find("emojiFileName"); it != archive.end() && it->is_string())
        a->emojiFileName = it->get<std::string>();
    // The frame is read only from an array of exactly four entries; an unreadable entry becomes 0.
    if (auto it = archive.find("gifEmojiFrame"); it != archive.end() && it->is_array() && it->size() == 4) {
        double v[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4; ++i) v[i] = fnd::readDouble((*it)[i]).value_or(0);
        a->gifEmojiFrame = {v[0], v[1], v[2], v[3]};
    }
    return a;
}
