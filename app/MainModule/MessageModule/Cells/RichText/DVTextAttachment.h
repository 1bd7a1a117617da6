#pragma once
// An inline image in an editable text: a face (kinds 0 and 1) or an @-mention (kind 2),
// shown as one placeholder character. The text's attachment box carries this object as its
// payload (attachmentForTextAttachment), so readers of the text (the message splitter, copy)
// find the face name and the mention data, and the object goes with the last text that
// holds it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Json.h"
#include "graphics/AttributedString.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"

class DVTextAttachment : public gfx::TextAttachmentPayload, public std::enable_shared_from_this<DVTextAttachment> {
public:
    enum Kind : int64_t { FixedFace = 0, LineFace = 1, Mention = 2 };

    explicit DVTextAttachment(int64_t type = FixedFace) : type(type) {}
    static std::shared_ptr<DVTextAttachment> initWithType(int64_t type) {
        return std::make_shared<DVTextAttachment>(type);
    }

    int64_t type = FixedFace;
    std::string emojiFileName;
    fnd::Json atParamer = fnd::Json::object();  // "UID", "NAME"
    double width = 0;
    // Where the glyph was last placed: the position a text view laid it out at (its own
    // coordinates) with the size last returned for it.
    gfx::Rect gifEmojiFrame;
    gfx::ImagePtr image;

    // The bounds the text system asks for on a line fragment H high, y measured upwards
    // from the baseline; remembers where it was placed in gifEmojiFrame.
    gfx::Rect attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(
        gfx::Rect proposedLineFragment, gfx::Point glyphPosition, size_t characterIndex);
    // A text view laid the glyph out: its top-left becomes the glyph position.
    void didLayOutGlyph(const gfx::Rect& frame) override;

    // The placeholder's box for a line H high, tagged with this attachment.
    gfx::TextAttachment textAttachmentForLineHeight(double lineHeight);
    // The placeholder character with its box, as a one-character text.
    gfx::AttributedString attributedStringForLineHeight(double lineHeight);
    // The attachment a placeholder box stands for; null when it is not one of ours.
    static std::shared_ptr<DVTextAttachment> attachmentForTextAttachment(const gfx::TextAttachment& box);

    // Keyed archive: the last frame and the face name only.
    fnd::Json archive() const;
    static std::shared_ptr<DVTextAttachment> unarchive(const fnd::Json& archive);

private:
    gfx::Size lastSize_;  // the size last returned to the text system
};
