#include "DVTextAttachment.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr const char* kTagPrefix = "DVTextAttachment#";

struct Registry {
    std::mutex mutex;
    uint64_t next = 1;
    // Strong: the text that shows an attachment owns it, and texts are plain values here.
    std::map<uint64_t, std::shared_ptr<DVTextAttachment>> entries;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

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
    return bounds;
}

gfx::TextAttachment DVTextAttachment::textAttachmentForLineHeight(double lineHeight) {
    const gfx::Rect b =
        attachmentBoundsForTextContainerProposedLineFragmentGlyphPositionCharacterIndex({0, 0, 0, lineHeight}, {}, 0);
    if (registryId_ == 0) {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        registryId_ = r.next++;
        r.entries[registryId_] = shared_from_this();
    }
    gfx::TextAttachment box;
    // y is the bottom edge measured upwards from the baseline.
    box.ascent = std::max(0.0, b.y() + b.height());
    box.descent = std::max(0.0, -b.y());
    box.width = b.width();
    box.name = kTagPrefix + std::to_string(registryId_);
    return box;
}

gfx::AttributedString DVTextAttachment::attributedStringForLineHeight(double lineHeight) {
    gfx::TextAttributes a;
    a.attachment = textAttachmentForLineHeight(lineHeight);
    return gfx::AttributedString("\xEF\xBF\xBC", a);  // U+FFFC
}

std::shared_ptr<DVTextAttachment> DVTextAttachment::attachmentForTextAttachment(const gfx::TextAttachment& box) {
    const std::string prefix = kTagPrefix;
    if (box.name.compare(0, prefix.size(), prefix) != 0) return nullptr;
    uint64_t id = 0;
    for (size_t i = prefix.size(); i < box.name.size(); ++i) {
        const char c = box.name[i];
        if (c < '0' || c > '9') return nullptr;
        id = id * 10 + static_cast<uint64_t>(c - '0');
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(id);
    return it == r.entries.end() ? nullptr : it->second;
}

fnd::Json DVTextAttachment::archive() const {
    return fnd::Json{{"gifEmojiFrame",
                      {gifEmojiFrame.x(), gifEmojiFrame.y(), gifEmojiFrame.width(), gifEmojiFrame.height()}},
                     {"emojiFileName", emojiFileName}};
}

std::shared_ptr<DVTextAttachment> DVTextAttachment::unarchive(const fnd::Json& archive) {
    if (!archive.is_object()) return nullptr;
    auto a = std::make_shared<DVTextAttachment>(FixedFace);
    if (auto it = archive.find("emojiFileName"); it != archive.end() && it->is_string())
        a->emojiFileName = it->get<std::string>();
    if (auto it = archive.find("gifEmojiFrame"); it != archive.end() && it->is_array() && it->size() == 4) {
        double v[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4; ++i) v[i] = fnd::readDouble((*it)[i]).value_or(0);
        a->gifEmojiFrame = {v[0], v[1], v[2], v[3]};
    }
    return a;
}
