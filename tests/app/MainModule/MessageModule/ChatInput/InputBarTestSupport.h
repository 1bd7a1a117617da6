#pragma once
// A bar at the foot of a page in a key window, with a delegate that writes every report
// into one log ("send(hi)", "fullScreen(0)", ...).
#include <memory>
#include <string>
#include <vector>

#include "DVAttributedTextView.h"
#include "DVMessageInputView.h"
#include "DVMessageInputViewDelegate.h"
#include "platform/ui/UiTest.h"

class RecordingInputDelegate : public DVMessageInputViewDelegate {
public:
    std::vector<std::string> log;
    std::weak_ptr<DVMessageInputView> bar;

    bool inputTextViewDidBeginEditing(ui::TextView&) override { return note("didBegin"); }
    bool inputTextViewWillBeginEditing(ui::TextView&) override { return note("willBegin"); }
    bool inputTextViewDidFullScreenInputChanged(bool on) override { return note("fullScreen(" + flag(on) + ")"); }
    bool didSendVoiceAction(bool on) override { return note("voice(" + flag(on) + ")"); }
    bool didSendTextAction(const gfx::AttributedString& text) override { return note("send(" + text.string() + ")"); }
    // The text as it stands when the report comes: "@" typed is not in it yet.
    bool didSendATTextViewAction() override {
        auto b = bar.lock();
        return note("at(" + (b ? b->inputTextView()->text() : std::string("?")) + ")");
    }
    bool didTextViewRemoveReplyMessageState() override { return note("removeReply"); }
    bool didSendFaceAction(bool on) override { return note("face(" + flag(on) + ")"); }
    bool didSelectedMultipleMediaAction(bool on) override { return note("more(" + flag(on) + ")"); }
    bool didContentConstantlyChange(ui::TextView&) override { return note("change"); }
    bool didRecentEmotionViewShow(bool on) override { return note("recent(" + flag(on) + ")"); }
    bool didRecognizedTapReplyMesssageAct() override { return note("tapReply"); }

private:
    static std::string flag(bool b) { return b ? "1" : "0"; }
    bool note(std::string s) {
        log.push_back(std::move(s));
        return true;
    }
};

class InputBarTest : public uitest::UiTest {
protected:
    static constexpr double kBarHeight = 53;

    void SetUp() override {
        uitest::UiTest::SetUp();
        page_ = std::make_shared<ui::ViewController>();
        showWindow(page_);
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        if (bar_) bar_->removeFromSuperview();
        bar_.reset();
        uitest::UiTest::TearDown();
    }
    // A new bar (options set before it is placed), laid out at the foot of the page.
    std::shared_ptr<DVMessageInputView> placeBar(bool voice = true, bool face = true, bool more = true,
                                                 double height = kBarHeight) {
        if (bar_) bar_->removeFromSuperview();
        bar_ = DVMessageInputView::initWithFrame({0, 812 - 34 - height, 375, height});
        bar_->setAllowsSendVoice(voice);
        bar_->setAllowsSendFace(face);
        bar_->setAllowsSendMultiMedia(more);
        delegate_ = std::make_shared<RecordingInputDelegate>();
        delegate_->bar = bar_;
        bar_->setDelegate(delegate_);
        page_->view()->addSubview(bar_);
        window_->layoutIfNeeded();
        return bar_;
    }
    // Focuses the text view with `text` and the caret (or selection) given, log cleared.
    void focus(const std::string& text, gfx::TextRange selection = {gfx::TextRange::NotFound, 0}) {
        auto tv = bar_->inputTextView();
        ASSERT_TRUE(tv->becomeFirstResponder());
        tv->setText(text);
        if (selection.location != gfx::TextRange::NotFound) tv->setSelectedRange(selection);
        window_->layoutIfNeeded();
        delegate_->log.clear();
    }
    std::string text() const { return bar_->inputTextView()->text(); }
    size_t caret() const { return bar_->inputTextView()->selectedRange().location; }

    std::shared_ptr<ui::ViewController> page_;
    std::shared_ptr<DVMessageInputView> bar_;
    std::shared_ptr<RecordingInputDelegate> delegate_;
};
