#pragma once
// The full-screen review of a text message: the text centred on a white page in one of
// four sizes picked with a step slider at the foot, selectable and copyable, closed by a
// tap. A tap while the edit menu is up only hides the menu and clears the selection; the
// text view's long press (selecting, then the menu) goes before the page's tap.
//
// The menu's "转发" builds the selection's text content on a copy of the message
// (`forwardedMessage()`); the reviewed record itself never changes, and nothing here sends
// or stores the copy. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/NotificationCenter.h"
#include "graphics/AttributedString.h"
#include "ui/GestureRecognizer.h"
#include "ui/StepSlider.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class KLMessageDisplayView;
class KLMessageItem;

class KLChatContentReviewController : public ui::ViewController,
                                      public ui::GestureRecognizerDelegate,
                                      public ui::TextViewDelegate {
public:
    static constexpr int kInitialStep = 1;
    static constexpr double kBarHeightWithHomeIndicator = 114, kBarHeight = 80;
    static constexpr double kSliderRaiseWithHomeIndicator = 17;
    static constexpr double kSliderHeight = 60, kSliderInset = 20;
    // The size labels keep this far from the screen's edges: a long one ("Extra large")
    // ends there instead of centring on its step past the edge.
    static constexpr double kSizeLabelMargin = 8;
    static constexpr double kTextMargin = 80, kHomeIndicator = 34;
    static constexpr const char* kForwardTitle = "转发";
    static constexpr const char* kKnobImage = "icon_common_roundCircle";

    KLChatContentReviewController();
    ~KLChatContentReviewController() override;
    static std::shared_ptr<KLChatContentReviewController> initWithChatMessage(std::shared_ptr<KLMessageItem> message);
    static void registerPage();

    const std::shared_ptr<KLMessageItem>& message() const { return message_; }
    std::shared_ptr<KLMessageDisplayView> textView() const { return textView_.lock(); }
    const std::shared_ptr<ui::StepSlider>& slider() const { return slider_; }
    const std::shared_ptr<ui::View>& bottomBar() const { return bottomBar_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }
    bool isMenuShow() const { return isMenuShow_; }
    // What the last "转发" made: a copy of the message carrying the selection's content.
    const std::shared_ptr<KLMessageItem>& forwardedMessage() const { return forwarded_; }

    // The text size of a slider step (any other step: the smallest).
    static double fontSizeForStep(int step);
    // The message's text, without attributes.
    gfx::AttributedString messageAttributedContent() const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    void slideValueChangedHandle(ui::StepSlider& slider);
    void tapHandle();
    void forwarding(KLMessageDisplayView& view);
    void configMenuItem();
    void menuControllerDidShow() { isMenuShow_ = true; }
    void menuControllerDidHide() { isMenuShow_ = false; }

    // The text view's size now (width of the page, height capped).
    gfx::Size textSize() const { return textSize_; }

    // ---- Gesture rules.
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    bool gestureRecognizerShouldRequireFailureOf(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

    // ---- Text view: no change is taken.
    bool textViewShouldChangeText(ui::TextView& textView, gfx::TextRange range, const std::string& replacement) override;

private:
    void createViews();
    void applyStep(int step);
    gfx::Size fittingTextSize();
    bool isTextViewLongPress(ui::GestureRecognizer& other) const;

    std::shared_ptr<KLMessageItem> message_;
    std::weak_ptr<KLMessageDisplayView> textView_;
    std::shared_ptr<ui::View> contentView_, bottomBar_;
    std::shared_ptr<ui::StepSlider> slider_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<KLMessageItem> forwarded_;
    gfx::Size textSize_;
    bool isMenuShow_ = false;
    fnd::ObserverToken showToken_, hideToken_;
};
