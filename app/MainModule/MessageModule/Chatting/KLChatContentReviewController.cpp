/*
 * Drives the review page. viewDidLoad builds the views, sets the edit menu's single item and
 * observes the menu's show and hide notifications, which keep isMenuShow_ current for tapHandle.
 * Slider changes go through applyStep, which renders the message text again at the step's size,
 * stores the fitted size and forces a layout. viewDidLayoutSubviews then places the bar and the
 * slider, and centres the text between the status bar and the bar. Closures and observers capture
 * the page weakly, and the destructor removes both observers.
 */
#include "KLChatContentReviewController.h"

#include <cmath>

#include "DVMessageUtility.h"
#include "KLMessageDisplayView.h"
#include "KLMessageItem.h"
#include "KLPageRegistry.h"
#include "KLScreenMetrics.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "ui/EditMenu.h"
#include "ui/NavigationController.h"

namespace {

// Text sizes for steps 0 to 3, in the slider's label order.
constexpr double kStepSizes[] = {18, 23, 28, 49};

}  // namespace

KLChatContentReviewController::KLChatContentReviewController() = default;

KLChatContentReviewController::~KLChatContentReviewController() {
    // Unregisters both menu observers when the page goes away.
    showToken_.remove();
    hideToken_.remove();
}

std::shared_ptr<KLChatContentReviewController> KLChatContentReviewController::initWithChatMessage(
    std::shared_ptr<KLMessageItem> message) {
    // Only the message is set here; the views come later, in viewDidLoad.
    auto page = std::make_shared<KLChatContentReviewController>();
    page->message_ = std::move(message);
    return page;
}

void KLChatContentReviewController::registerPage() {
    KLPageRegistry::registerPlain<KLChatContentReviewController>("KLChatContentReviewController");
}

double KLChatContentReviewController::fontSizeForStep(int step) {
    // For example, step 2 gives 28, while step 7 or -1 falls back on 18.
    return step >= 0 && step < 4 ? kStepSizes[step] : kStepSizes[0];
}

gfx::AttributedString KLChatContentReviewController::messageAttributedContent() const {
    if (!message_) return {};
    // With no message the result is empty, so the page shows no text.
    return gfx::AttributedString(DVMessageUtility::backMessageIntroduction(*message_));
}

// ---------------------------------------------------------------------------------------
// Opening

void KLChatContentReviewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::white());
    // The edge-swipe pop is disabled; a tap on the page is what closes it.
    setInteractivePopDisabled(true);
    setPrefersNavigationBarHidden(true);
    createViews();
    configMenuItem();
    // shared_from_this needs the page to be owned by a shared_ptr already, as initWithChatMessage
    // arranges.
    std::weak_ptr<KLChatContentReviewController> weak =
        std::static_pointer_cast<KLChatContentReviewController>(shared_from_this());
    showToken_ = fnd::NotificationCenter::defaultCenter().addObserver(ui::kEditMenuDidShowNotification,
                                                                      [weak](const fnd::Notification&) {
                                                                          if (auto self = weak.lock()) self->menuControllerDidShow();
                                                                      });
    hideToken_ = fnd::NotificationCenter::defaultCenter().addObserver(ui::kEditMenuDidHideNotification,
                                                                      [weak](const fnd::Notification&) {
                                                                          if (auto self = weak.lock()) self->menuControllerDidHide();
                                                                      });
}

void KLChatContentReviewController::createViews() {
    std::weak_ptr<KLChatContentReviewController> weak =
        std::static_pointer_cast<KLChatContentReviewController>(shared_from_this());
    contentView_ = std::make_shared<ui::View>();
    view()->addSubview(contentView_);
    // Touches are not cancelled, so they still reach the text view for selection.
    tap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->tapHandle();
    });
    tap_->setCancelsTouchesInView(false);
    tap_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    contentView_->addGestureRecognizer(tap_);

    // The page holds the text view only weakly, so textView() may return null; applyStep and the
    // layout check for that.
    auto text = std::make_shared<KLMessageDisplayView>();
    text->setTextAlignment(gfx::TextAlignment::Center);
    text->setFont(gfx::Font::systemFont(20));
    text->setEditable(false);
    text->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(weak.lock()));
    text->forwardingClickedHandle = [weak](KLMessageDisplayView& v) {
        if (auto self = weak.lock()) self->forwarding(v);
    };
    contentView_->addSubview(text);
    textView_ = text;

    bottomBar_ = std::make_shared<ui::View>();
    bottomBar_->setBackgroundColor(UIColor::colorWithHexString("#fafafa"));
    view()->addSubview(bottomBar_);

    // The width taken here is provisional; viewDidLayoutSubviews sets the real frame.
    slider_ = std::make_shared<ui::StepSlider>(gfx::Rect{0, 0, view()->bounds().width(), kSliderHeight});
    slider_->setTrackHeight(1);
    slider_->setNumberOfSteps(4);
    slider_->setLabels({KLLocalizedString("小"), KLLocalizedString("标准"), KLLocalizedString("大"),
                        KLLocalizedString("超大")});
    slider_->setTrackColor(UIColor::colorWithHexString("#e5e5e5"));
    slider_->setSelectedTrackColor(UIColor::colorWithHexString("#e5e5e5"));
    slider_->setKnobColor(UIColor::textGreenColor());
    slider_->setStepDotRadius(3);
    slider_->setKnobRadius(8);
    slider_->setLabelColor(gfx::Color::black());
    slider_->setLabelOffset(10);
    slider_->setLabelFont(gfx::Font::systemFont(16));
    slider_->setLabelsAboveTrack(true);
    // 20 - 8 = 12: labels may extend 12 points past the slider's ends, which stops them 8 from the
    // screen's edges.
    slider_->setLabelOverhang(kSliderInset - kSizeLabelMargin);
    slider_->setKnobImage(gfx::Image::named(kKnobImage));
    slider_->setIndex(kInitialStep);
    slider_->addTarget(
        [weak](ui::Control& c) {
            if (auto self = weak.lock()) self->slideValueChangedHandle(static_cast<ui::StepSlider&>(c));
        },
        ui::ValueChanged);
    bottomBar_->addSubview(slider_);

    // Applies the initial step (23 points) so the text and its size exist before the first layout.
    applyStep(kInitialStep);
}

void KLChatContentReviewController::applyStep(int step) {
    auto text = textView();
    if (!text) return;
    // Starts from plain content each time, so attributes from an earlier step do not pile up.
    auto content = messageAttributedContent();
    gfx::TextAttributes font;
    font.font = gfx::Font::systemFont(fontSizeForStep(step));
    // The text's own attributes would otherwise put the lines back to the left.
    gfx::ParagraphStyle centred;
    centred.alignment = gfx::TextAlignment::Center;
    font.paragraphStyle = centred;
    content.addAttributes(font);
    text->setAttributedText(content);
    // Must be set before the forced layout, because viewDidLayoutSubviews reads textSize_.
    textSize_ = fittingTextSize();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

gfx::Size KLChatContentReviewController::fittingTextSize() {
    auto text = textView();
    const auto page = view()->bounds();
    // A height of 1e9 leaves the text unbounded before the cap below.
    const gfx::Size fit = text->sizeThatFits({page.width(), 1e9});
    // For example, a page 812 high with a 44-point status bar and a home indicator gives 812 - 44
    // - 80 - 34 = 654 as the cap.
    double limit = page.height() - KLStatusBarHeight() - kTextMargin;
    if (KLHasBottomSafeArea()) limit -= kHomeIndicator;
    // A negative limit clamps to 0; the fitted height is rounded up before the cap.
    return {fit.width, std::min(std::ceil(fit.height), std::max(0.0, limit))};
}

void KLChatContentReviewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!bottomBar_) return;
    const auto page = view()->bounds();
    const bool home = KLHasBottomSafeArea();
    const double barHeight = home ? kBarHeightWithHomeIndicator : kBarHeight;
    bottomBar_->setFrame({0, page.height() - barHeight, page.width(), barHeight});
    const double top = KLStatusBarHeight();
    // The content area runs from the status bar down to the top of the bar, never negative.
    contentView_->setFrame({0, top, page.width(), std::max(0.0, bottomBar_->frame().y() - top)});
    // Both cases centre the slider 40 into the bar: 114 / 2 - 17 = 40 and 80 / 2 = 40.
    const double centreY = barHeight / 2 - (home ? kSliderRaiseWithHomeIndicator : 0);
    // Inset 20 on each side and 60 high, so it starts at y = 40 - 30 = 10 within the bar.
    slider_->setFrame({kSliderInset, centreY - kSliderHeight / 2, page.width() - 2 * kSliderInset, kSliderHeight});
    if (auto text = textView()) {
        const auto box = contentView_->bounds();
        text->setFrame({(box.width() - textSize_.width) / 2, (box.height() - textSize_.height) / 2, textSize_.width,
                        textSize_.height});
    }
}

// ---------------------------------------------------------------------------------------
// Actions

void KLChatContentReviewController::configMenuItem() {
    // Replaces the shared menu's items with this single forward entry.
    ui::EditMenu::shared().setMenuItems({{KLLocalizedString(kForwardTitle), KLMessageDisplayView::kForwardingAction}});
}

void KLChatContentReviewController::slideValueChangedHandle(ui::StepSlider& slider) { applyStep(slider.index()); }

void KLChatContentReviewController::tapHandle() {
    // With the menu up, a tap hides it with animation and clears the selection, but does not leave
    // the page.
    if (isMenuShow_) {
        ui::EditMenu::shared().setMenuVisible(false, true);
        if (auto text = textView()) text->setSelectedRange({0, 0});
        return;
    }
    // Otherwise the tap pops the page without animation.
    if (auto nav = navigationController()) nav->popViewController(false);
}

void KLChatContentReviewController::forwarding(KLMessageDisplayView& view) {
    if (!message_) return;
    // The selected part of the shown text is split into items, which become the copy's content.
    const auto range = view.selectedRange();
    const auto selected = view.attributedText().substring(range);
    const auto items = DVMessageUtility::splitMessageContentWithInputText(selected);
    // The chat's own record (its bubble, its draft) must not change: the content goes on a copy.
    forwarded_ = std::make_shared<KLMessageItem>(*message_);
    forwarded_->setContent(DVMessageUtility::messageContentWithSplitItems(items));
}

// ---------------------------------------------------------------------------------------
// Gestures and text

bool KLChatContentReviewController::isTextViewLongPress(ui::GestureRecognizer& other) const {
    auto text = textView();
    // True only for a long-press recognizer attached to this page's text view.
    return text && other.view().get() == text.get() && dynamic_cast<ui::LongPressGestureRecognizer*>(&other);
}

bool KLChatContentReviewController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                                                   ui::GestureRecognizer& other) {
    // The page's tap never runs together with the text view's long press.
    return !isTextViewLongPress(other);
}

bool KLChatContentReviewController::gestureRecognizerShouldRequireFailureOf(ui::GestureRecognizer&,
                                                                            ui::GestureRecognizer& other) {
    return isTextViewLongPress(other);
}

bool KLChatContentReviewController::textViewShouldChangeText(ui::TextView& textView, gfx::TextRange range,
                                                             const std::string&) {
    // Every attempted change is refused. If the menu is not already up, the range is selected and
    // the menu is shown over the text view instead.
    if (!ui::EditMenu::shared().isMenuVisible()) {
        textView.setSelectedRange(range);
        textView.becomeFirstResponder();
        auto asView = std::static_pointer_cast<ui::View>(textView.shared_from_this());
        ui::EditMenu::shared().showMenu(asView, textView.bounds());
    }
    return false;
}
