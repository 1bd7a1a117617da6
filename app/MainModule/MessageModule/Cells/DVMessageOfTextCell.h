#pragma once
// A text message in the chat: the text with faces and tappable web addresses and phone
// numbers inside the bubble, and, when the message quotes an earlier one, the dimmed
// quoted-reply header above it (a tap on it is reported to the gesture delegate).
//
// Text is measured at 16 pt within W = ⌊S − 153⌋ through the chat's size cache, the same
// measurement the row height uses, so the bubble (at most S − 126 wide) fits the text.
#include <functional>
#include <memory>
#include <string>

#include "DVBaseMessageCell.h"
#include "MLEmojiLabel.h"

class DVMessageOfTextCell : public DVBaseMessageCell, public MLEmojiLabelDelegate {
public:
    explicit DVMessageOfTextCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 const std::string& reuseIdentifier = "DVMessageOfTextCell");

    void configChateMessageCellMsgIndexPathChatTypeIsEditing(const std::shared_ptr<KLMessageItem>& message,
                                                             const ui::IndexPath& msgIndexPath, int64_t chatType,
                                                             bool isEditing) override;
    void prepareForReuse() override;

    // Link taps: a web address opens the web page, a phone number is dialled.
    bool mlEmojiLabelDidSelectLinkWithType(MLEmojiLabel& label, const std::string& link, MLEmojiLinkKind kind) override;
    void didRecgnizedApplyTap(ui::GestureRecognizer& recognizer);

    const std::shared_ptr<MLEmojiLabel>& labelMessageContent() const { return labelMessageContent_; }
    const std::shared_ptr<MLEmojiLabel>& labelApplyMessageContent() const { return labelApplyMessageContent_; }

    // The text width for a screen width: ⌊S − 153⌋.
    static int32_t textMaxWidth(double screenWidth);
    // A web link as the web page loads it: "http://" in front when it names no scheme.
    static std::string webPageURLForLink(const std::string& link);
    // Shows the web page of a link on the navigation of the page on screen.
    static void openWebPageWithURL(const std::string& url);

protected:
    void layoutBubbleContent() override;

private:
    static std::shared_ptr<MLEmojiLabel> makeContentLabel();
    gfx::EdgeInsets textInsets() const;

    std::shared_ptr<MLEmojiLabel> labelMessageContent_;
    std::shared_ptr<MLEmojiLabel> labelApplyMessageContent_;
    bool quoted_ = false;
    gfx::Size textSize_;
    gfx::Size quoteSize_;
};
