/*
 * Routes the text view's responder-chain work. While the weak inputNextResponder is alive, it
 * becomes the next responder and this view declines every action. Copy is handled here, writing
 * the selection out with its attachments turned into text.
 */
#include "DVAttributedTextView.h"

#include <algorithm>

#include "DVTextAttachment.h"
#include "ui/Pasteboard.h"

namespace {
// U+FFFC, the object replacement character, stands in the text for each attachment.
constexpr char16_t kAttachmentCharacter = 0xFFFC;
}

std::shared_ptr<ui::Responder> DVAttributedTextView::nextResponder() const {
    if (auto next = inputNextResponder()) return next;
    return PlaceholderTextView::nextResponder();
}

bool DVAttributedTextView::canPerformAction(const std::string& action, ui::Responder* sender) {
    // A dead inputNextResponder locks to null, so the view falls back to its base behaviour.
    if (inputNextResponder()) return false;
    return PlaceholderTextView::canPerformAction(action, sender);
}

void DVAttributedTextView::performAction(const std::string& action, ui::Responder* sender) {
    if (action == ui::EditAction::Copy) {
        copy();
        return;
    }
    PlaceholderTextView::performAction(action, sender);
}

std::string DVAttributedTextView::plainTextForCopy(gfx::TextRange range) const {
    const gfx::AttributedString selected = attributedText().substring(range);
    std::string out;
    for (const auto& run : selected.runs()) {
        std::shared_ptr<DVTextAttachment> attachment;
        if (run.attributes.attachment) attachment = DVTextAttachment::attachmentForTextAttachment(*run.attributes.attachment);
        if (!attachment) {
            out += selected.substringUtf8(run.range);
            continue;
        }
        // Runs of equal attributes merge, so one run can hold the same face twice: each
        // placeholder character is one attachment.
        size_t count = 0;
        for (size_t i = run.range.location; i < run.range.end(); ++i)
            if (selected.characterAt(i) == kAttachmentCharacter) ++count;
        std::string piece;
        if (attachment->type == DVTextAttachment::Mention) {
            // A mention with no string NAME writes just "@".
            const auto& name = attachment->atParamer.contains("NAME") && attachment->atParamer.at("NAME").is_string()
                                   ? attachment->atParamer.at("NAME").get<std::string>()
                                   : std::string();
            piece = "@" + name;
        } else {
            piece = attachment->emojiFileName;
        }
        // The piece is written at least once, so an attachment run holding no placeholder still
        // writes it; two equal faces merged into one run write the file name twice.
        for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) out += piece;
    }
    return out;
}

void DVAttributedTextView::copy() {
    const gfx::TextRange range = selectedRange();
    if (range.location == gfx::TextRange::NotFound || range.empty()) return;
    ui::Pasteboard::general().setString(plainTextForCopy(range));
}
