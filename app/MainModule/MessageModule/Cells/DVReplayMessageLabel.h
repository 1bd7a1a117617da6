#pragma once
// The input bar's one-line preview of the message being replied to: shows the message's
// summary and keeps it for the reply piece of the text that is then sent.
#include <memory>
#include <string>

#include "MLEmojiLabel.h"

class KLMessageItem;

class DVReplayMessageLabel : public MLEmojiLabel {
public:
    using MLEmojiLabel::MLEmojiLabel;
    static std::shared_ptr<DVReplayMessageLabel> make() { return create<DVReplayMessageLabel>(); }

    const std::shared_ptr<KLMessageItem>& message() const { return message_; }
    // Stores the message and shows its summary.
    void setMessage(const std::shared_ptr<KLMessageItem>& message);
    // The summary for the reply piece: the stored summary without the opening quotation mark
    // that the summaries of locations and files begin with.
    std::string contentS() const;
    void setContentS(const std::string& s) { contentS_ = s; }

private:
    std::shared_ptr<KLMessageItem> message_;
    std::string contentS_;
};
