#pragma once
// The input bar's text view. It behaves as a plain text view, except that its copy turns
// inline attachments back into text (a mention into "@name", a face into its file name)
// and that a responder set as `inputNextResponder` takes over the responder chain and
// every edit action.
#include <memory>
#include <string>

#include "PlaceholderTextView.h"

class DVAttributedTextView : public PlaceholderTextView {
public:
    explicit DVAttributedTextView(gfx::Rect frame = {}) : PlaceholderTextView(frame) {}

    std::shared_ptr<ui::Responder> inputNextResponder() const { return inputNextResponder_.lock(); }
    void setInputNextResponder(const std::shared_ptr<ui::Responder>& responder) { inputNextResponder_ = responder; }

    std::shared_ptr<ui::Responder> nextResponder() const override;
    bool canPerformAction(const std::string& action, ui::Responder* sender) override;
    void performAction(const std::string& action, ui::Responder* sender) override;

    // The selection as text, attachments written out; nothing on the pasteboard changes
    // when the selection is empty.
    void copy();
    // What copy() puts on the pasteboard for `range` of the text.
    std::string plainTextForCopy(gfx::TextRange range) const;

private:
    std::weak_ptr<ui::Responder> inputNextResponder_;
};
