#pragma once
// What the input bar reports to the chat screen. The bar opens no panel and sends nothing
// itself: every user action is reported here and the chat screen acts on it. Each method
// answers false by default ("not implemented"), so a delegate overrides only what it
// handles and the bar still works without any.
#include <memory>

#include "graphics/AttributedString.h"

namespace ui {
class TextView;
}

class DVMessageInputViewDelegate {
public:
    virtual ~DVMessageInputViewDelegate() = default;

    // Editing has begun in the input text view.
    virtual bool inputTextViewDidBeginEditing(ui::TextView& textView) { (void)textView; return false; }
    // The input text view asks to begin editing (before it does).
    virtual bool inputTextViewWillBeginEditing(ui::TextView& textView) { (void)textView; return false; }
    // After every switch of full-screen input, with the new state.
    virtual bool inputTextViewDidFullScreenInputChanged(bool fullScreenInput) { (void)fullScreenInput; return false; }
    // The voice button's new selected state.
    virtual bool didSendVoiceAction(bool selected) { (void)selected; return false; }
    // The return key on a text that is not empty: the text to send.
    virtual bool didSendTextAction(const gfx::AttributedString& text) { (void)text; return false; }
    // An "@" is about to be typed.
    virtual bool didSendATTextViewAction() { return false; }
    // Backspace on an empty text while the reply strip shows.
    virtual bool didTextViewRemoveReplyMessageState() { return false; }
    // The face button's new selected state (right after didRecentEmotionViewShow).
    virtual bool didSendFaceAction(bool selected) { (void)selected; return false; }
    // The more button's new selected state.
    virtual bool didSelectedMultipleMediaAction(bool selected) { (void)selected; return false; }
    // The text changed and is not empty.
    virtual bool didContentConstantlyChange(ui::TextView& textView) { (void)textView; return false; }
    // The face button's new selected state.
    virtual bool didRecentEmotionViewShow(bool selected) { (void)selected; return false; }
    // A tap on the reply strip.
    virtual bool didRecognizedTapReplyMesssageAct() { return false; }
};
