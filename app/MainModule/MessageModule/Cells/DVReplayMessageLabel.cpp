/*
 * Keeps the replied-to message and its summary; setMessage recomputes and shows the summary, while
 * setContentS changes only the kept summary, not the shown text.
 */
#include "DVReplayMessageLabel.h"

#include "DVMessageUtility.h"
#include "KLMessageItem.h"

void DVReplayMessageLabel::setMessage(const std::shared_ptr<KLMessageItem>& message) {
    message_ = message;
    contentS_ = message ? DVMessageUtility::backMessageIntroduction(*message) : std::string();
    setText(contentS_);
}

std::string DVReplayMessageLabel::contentS() const {
    static const std::string kOpeningQuote = "\u201C";
    // Strips only one leading opening quotation mark; any closing mark stays.
    if (contentS_.compare(0, kOpeningQuote.size(), kOpeningQuote) == 0) return contentS_.substr(kOpeningQuote.size());
    return contentS_;
}
