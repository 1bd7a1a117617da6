#pragma once
// The bar under the chat's message table in which the interpreter writes: voice, face and
// more buttons, the input text view in its container, a reply-quote strip above the text,
// a full-screen and a line-feed button for long texts, a separator line along the top and
// the input menu strip. The bar opens no panel and sends nothing: every action changes the
// bar's own state and is reported to its delegate (the chat screen's input-bar layer).
//
// Build order: set the three build options, then add the bar to its superview (the
// subviews are made then, once). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/DelayedCalls.h"
#include "ui/EditMenu.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/TextView.h"
#include "ui/View.h"

class DVAttributedTextView;
class DVMessageInputViewDelegate;
class DVReplayMessageLabel;
class KLInputMenuItem;
class KLInputMenuView;

// The two edit-menu items the chat screen installs over the text; they travel up the
// responder chain to the bar.
inline constexpr const char* kDVOperationLineFeedAction = "operationLineFeed:";
inline constexpr const char* kDVOperationFullScreenItemAction = "operationFullScreenItem:";

class DVMessageInputView : public ui::View, public ui::TextViewDelegate, public ui::EditActionResponder {
public:
    // Button tags, as messageStyleButtonClicked tells the buttons apart.
    enum ButtonTag : int64_t { VoiceTag = 0, FaceTag = 1, MoreTag = 2, FullScreenTag = 3, LineFeedTag = 4 };

    static constexpr size_t kMaxTextLength = 8000;       // UTF-16 units
    static constexpr double kReplyStripHeightChange = 34;
    static constexpr double kHintHideDelay = 5;
    static constexpr double kTextFontSize = 15;
    // The face tokens a backspace removes whole.
    static constexpr const char* kFaceTokenPattern = "\\[[a-zA-Z0-9\\u4e00-\\u9fa5]+\\]";

    explicit DVMessageInputView(gfx::Rect frame = {});
    ~DVMessageInputView() override;
    static std::shared_ptr<DVMessageInputView> initWithFrame(gfx::Rect frame);

    // --- Options (the first three are read when the subviews are built).
    bool allowsSendVoice() const { return allowsSendVoice_; }
    void setAllowsSendVoice(bool allows) { allowsSendVoice_ = allows; }
    bool allowsSendFace() const { return allowsSendFace_; }
    void setAllowsSendFace(bool allows) { allowsSendFace_ = allows; }
    bool allowsSendMultiMedia() const { return allowsSendMultiMedia_; }
    void setAllowsSendMultiMedia(bool allows) { allowsSendMultiMedia_ = allows; }
    bool allowsTopLineView() const { return allowsTopLineView_; }
    void setAllowsTopLineView(bool allows);

    // --- State.
    bool fullScreenInput() const { return fullScreenInput_; }
    bool isReplyMessageState() const { return isReplyMessageState_; }
    bool topMenuDisplay() const { return topMenuDisplay_; }
    // The bracketed face tokens of the bundle's "FaceList" (empty when it is missing).
    const std::vector<std::string>& emojiFetchList() const { return emojiFetchList_; }
    // Replaces the list (tests; a keyboard built from another list).
    void setEmojiFetchList(std::vector<std::string> list) { emojiFetchList_ = std::move(list); }

    std::shared_ptr<DVMessageInputViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<DVMessageInputViewDelegate>& delegate) { delegate_ = delegate; }

    // --- Subviews (null until the bar has entered a superview, or when not built).
    const std::shared_ptr<DVAttributedTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<DVReplayMessageLabel>& replyMessageLabel() const { return replyMessageLabel_; }
    std::shared_ptr<ui::View> topLineView() const { return topLineView_.lock(); }
    std::shared_ptr<KLInputMenuView> topMenuView() const { return topMenuView_.lock(); }
    std::shared_ptr<ui::View> textViewContainer() const { return textViewContainer_.lock(); }
    std::shared_ptr<ui::Button> audioBtn() const { return audioBtn_.lock(); }
    std::shared_ptr<ui::Button> faceBtn() const { return faceBtn_.lock(); }
    std::shared_ptr<ui::Button> moreBtn() const { return moreBtn_.lock(); }
    std::shared_ptr<ui::ImageView> giftView() const { return giftView_.lock(); }
    std::shared_ptr<ui::Button> fullScreenBtn() const { return fullScreenBtn_.lock(); }
    std::shared_ptr<ui::Button> lineFeedBtn() const { return lineFeedBtn_.lock(); }
    std::shared_ptr<ui::Label> lineFeedLabel() const { return lineFeedLabel_.lock(); }

    // --- What the chat screen calls.
    void willMoveToSuperview(ui::View* newSuperview) override;
    // Inserts "[name]" (isEmoji false) or the emoji character at the start of the selection.
    void appenEmojiIsEmoji(const std::string& emoji, bool isEmoji);
    // The emoji keyboard's delete key: a whole listed face token, or the last character.
    void deleteLastText();
    void resetAllButtonSelectStates();
    void resetFullScreenInputStatus();
    // Shows or hides the reply strip; on a change of state the at-least height constraint
    // that the chat keeps on the bar becomes `height` (the bar's current height) ± 34.
    void configComposeApplyMessageStateHeightConstraint(bool show, double height);
    // Items show the strip; none (or nullopt) hide it.
    void configInputTopMenuList(const std::optional<std::vector<std::shared_ptr<KLInputMenuItem>>>& list);
    void operationLineFeed();
    void operationFullScreenItem();
    // Laid-out lines of the text (a final empty line not counted).
    size_t numberOfLinesForTextView(ui::TextView& textView);
    void resetInputViewUserInteractionEnabled(bool enabled);
    void messageStyleButtonClicked(ui::Button& sender);
    void didRecognizedTapReplyMesssageAct();
    void hideLineFeedRemindLabel();
    // Backspace on the system keyboard: false when a face token was removed here.
    bool deleteEmoji();

    // --- The text view's delegate.
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;
    bool textViewShouldChangeText(ui::TextView& textView, gfx::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;

    // --- Edit actions reaching the bar up the responder chain.
    bool canPerformAction(const std::string& action, ui::Responder* sender) override;
    void performAction(const std::string& action, ui::Responder* sender) override;

    // Whether the hint's delayed hiding is pending (tests).
    bool isHintHidingPending() const { return delayed_.isPending("hideLineFeedRemindLabel"); }

private:
    void commonInit();
    void createUI();
    void setupLineFeedView();
    void makeTextContainerConstraints();
    void setReplyStripShown(bool shown);
    // The face token that ends `text` and is listed, as (start, length); nullopt otherwise.
    std::optional<std::pair<size_t, size_t>> trailingFaceToken(const std::u16string& text) const;
    void replaceText(const gfx::AttributedString& text);
    void updateFullScreenButtonForLines();
    std::shared_ptr<ui::Button> makeButton(int64_t tag, const char* normal, const char* high);

    bool allowsSendVoice_ = true;
    bool allowsSendFace_ = true;
    bool allowsSendMultiMedia_ = true;
    bool allowsTopLineView_ = false;
    bool fullScreenInput_ = false;
    bool isReplyMessageState_ = false;
    bool topMenuDisplay_ = false;
    bool built_ = false;
    std::vector<std::string> emojiFetchList_;
    std::weak_ptr<DVMessageInputViewDelegate> delegate_;

    std::shared_ptr<DVAttributedTextView> inputTextView_;
    std::shared_ptr<DVReplayMessageLabel> replyMessageLabel_;
    std::weak_ptr<ui::View> topLineView_;
    std::weak_ptr<KLInputMenuView> topMenuView_;
    std::weak_ptr<ui::View> textViewContainer_;
    std::weak_ptr<ui::Button> audioBtn_, faceBtn_, moreBtn_, fullScreenBtn_, lineFeedBtn_;
    std::weak_ptr<ui::ImageView> giftView_;
    std::weak_ptr<ui::Label> lineFeedLabel_;
    std::weak_ptr<ui::ImageView> inputBackgroundView_;
    ui::DelayedCalls delayed_;
};
