/*
 * Drives the chat screen's input layer. textViewInputViewType records which input is up, and most
 * changes to it, keyboard reports and growth of the bar's text end in
 * setToolbarBottomLayoutGuideConstantForceLayout. That call stores the bar's bottom offset, relays
 * out and gives both tables the matching bottom inset. foregroundStep and backgroundStep come from
 * both the life cycle and the app notifications; they add and drop the keyboard tracker and the
 * status-bar observer, and isDidEnterBackgroundOrDisappear stops the add step from running twice.
 * Sent text is split into pieces, gets a reply piece in front when one is quoted, is stored as a
 * record and goes to the upper layer's sendMessageChatType.
 */
#include "DVMT_InputBarController.h"

#include <algorithm>
#include <cmath>

#include "DVAttributedTextView.h"
#include "DVEmoji.h"
#include "DVMessageInputView.h"
#include "DVMessageUtility.h"
#include "DVReplayMessageLabel.h"
#include "KLEmojiDBHelper.h"
#include "KLMessageItem.h"
#include "KLScreenMetrics.h"
#include "KLVoiceRecorderView.h"
#include "NSAttributedString+NSStringHelper.h"
#include "UIColor+Theme.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {
// Keys for delayedCalls. The face-caret and full-screen-off calls cancel their pending call under
// the same key before scheduling, so repeated triggers run one call; the @ call is scheduled
// without a cancel.
constexpr const char* kCallFaceCaret = "faceCaret";
constexpr const char* kCallFullScreenOff = "fullScreenOff";
constexpr const char* kCallPresentAT = "presentATUser";
// Seconds between the @ action and presentATUser.
constexpr double kATDelay = 0.1;
}  // namespace

// A function-local static, so one value is shared by every instance. viewDidLoad sets it to 0 and
// keyboardReport only ever raises it.
double& DVMT_InputBarController::largestKeyboardHeight() {
    static double height = 0;
    return height;
}

DVMT_InputBarController::DVMT_InputBarController() = default;

// Stops the keyboard and status-bar observation. The content-size observer is detached only when
// viewDidLoad registered one, because the id stays 0 otherwise.
DVMT_InputBarController::~DVMT_InputBarController() {
    removeObservers();
    if (contentSizeObserver_) {
        if (auto bar = messageInputView(); bar && bar->inputTextView())
            static_cast<ui::ScrollView&>(*bar->inputTextView()).removeObserver(contentSizeObserver_);
    }
}

// ---------------------------------------------------------------------------------------
// Life cycle

void DVMT_InputBarController::viewDidLoad() {
    // The base load runs first so the bar and panels exist. isFirstInit lets the first
    // viewWillAppear scroll to the end. Setting the background flag to true lets that first
    // foregroundStep pass its guard and install the observers.
    DVMT_ScrollViewController::viewDidLoad();
    isFirstInit = true;
    isDidEnterBackgroundOrDisappear = true;
    // shared_from_this needs the controller to be owned by a shared_ptr. The controller registers
    // itself as the scroll layer's, the bar's and the face panel's delegate.
    auto self = std::static_pointer_cast<DVMT_InputBarController>(shared_from_this());
    setMt_ScrollVCDelegate(self);
    auto bar = messageInputView();
    bar->setDelegate(self);
    emojiMenuView()->setDelegate(std::static_pointer_cast<DVEmojiMenuViewDelegate>(self));
    // The layout runs before configToolbarBottomLayoutGuide so that the bar's frame height, which
    // tableBottomInsetForOffset reads, is laid out.
    view()->layoutIfNeeded();
    largestKeyboardHeight() = 0;
    configToolbarBottomLayoutGuide();
    if (bar->inputTextView()) {
        std::weak_ptr<DVMT_InputBarController> weak = self;
        // Captured weakly so the observer never keeps the controller alive. Only the heights are
        // passed on.
        contentSizeObserver_ = bar->inputTextView()->addContentSizeObserver([weak](gfx::Size o, gfx::Size n) {
            if (auto s = weak.lock()) s->inputTextViewContentSizeChanged(o.height, n.height);
        });
    }
    // Opens with the voice panel already raised: the state is set, the bar is lifted by
    // kPanelHeight and the panel is placed up without a tap.
    if (isShowVoiceDefalut) {
        textViewInputViewType = PanelVoice;
        setToolbarBottomLayoutGuideConstantForceLayout(kPanelHeight, false);
        placePanel(*voiceRecordView(), true);
    }
}

void DVMT_InputBarController::viewWillAppear(bool animated) {
    DVMT_ScrollViewController::viewWillAppear(animated);
    // Reinstalls the observers that viewWillDisappear's backgroundStep removed. When the keyboard
    // was up, it also refocuses the text view.
    foregroundStep();
    if (isFirstInit) {
        isFirstInit = false;
        firstScrollToBottomAnimated(false);
    }
}

void DVMT_InputBarController::viewDidAppear(bool animated) {
    DVMT_ScrollViewController::viewDidAppear(animated);
    // A one-shot request: the flag is cleared before focusing, so later appearances leave the
    // keyboard alone.
    if (isBecomeFirstResponder) {
        isBecomeFirstResponder = false;
        if (auto bar = messageInputView(); bar && bar->inputTextView()) bar->inputTextView()->becomeFirstResponder();
    }
}

void DVMT_InputBarController::viewWillDisappear(bool animated) {
    DVMT_ScrollViewController::viewWillDisappear(animated);
    backgroundStep();
}

void DVMT_InputBarController::addForeBackgroundChangeNoti() {
    // Registers only once, since non-empty tokens mean the handlers are already in place. The
    // tokens live as long as the controller.
    if (!lifeTokens_.empty()) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto& nc = fnd::NotificationCenter::defaultCenter();
    // Builds one handler per direction. weak.lock checks that the controller still exists before
    // the captured this is used. Both foreground notifications lead to foregroundStep, and its
    // flag turns the second call into a no-op.
    auto onMain = [this, weak](bool foreground) {
        return [this, weak, foreground](const fnd::Notification&) {
            if (!weak.lock()) return;
            foreground ? foregroundStep() : backgroundStep();
        };
    };
    lifeTokens_.push_back(nc.addObserver(ui::kApplicationWillResignActiveNotification, onMain(false)));
    lifeTokens_.push_back(nc.addObserver(ui::kApplicationWillEnterForegroundNotification, onMain(true)));
    lifeTokens_.push_back(nc.addObserver(ui::kApplicationDidBecomeActiveNotification, onMain(true)));
}

void DVMT_InputBarController::backgroundStep() {
    isDidEnterBackgroundOrDisappear = true;
    removeObservers();
}

void DVMT_InputBarController::foregroundStep() {
    if (!isDidEnterBackgroundOrDisappear) return;
    isDidEnterBackgroundOrDisappear = false;
    // Keyboard reports are ignored again until editing starts, which sets the flag in
    // inputTextViewWillBeginEditing or layoutOtherMenuViewHiden.
    isUserOperateWithKeyboard = false;
    addObservers();
    // When the keyboard was up before leaving, the text view is refocused and the bar is put back
    // at the largest keyboard height less the bottom area, followed by a scroll to the end.
    if (textViewInputViewType == PanelKeyboard) {
        if (auto bar = messageInputView(); bar && bar->inputTextView()) bar->inputTextView()->becomeFirstResponder();
        if (inputViewBottomLayoutConstraint != largestKeyboardHeight()) {
            setToolbarBottomLayoutGuideConstantForceLayout(largestKeyboardHeight() - bottomArea(), false);
            if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
        }
    }
}

void DVMT_InputBarController::addObservers() {
    // Does nothing when already observing, or when the view is not loaded, because the tracker is
    // built on view(). A change of the status bar's frame re-runs configToolbarBottomLayoutGuide.
    if (isObserving || !isViewLoaded()) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    statusBarToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationDidChangeStatusBarFrameNotification, [this, weak](const fnd::Notification&) {
            if (weak.lock()) configToolbarBottomLayoutGuide();
        });
    tracker_ = std::make_unique<ui::KeyboardTracker>(view(), [this, weak](gfx::Rect f, bool opening, bool closing) {
        if (weak.lock()) keyboardReport(f, opening, closing);
    });
    isObserving = true;
}

void DVMT_InputBarController::removeObservers() {
    if (!isObserving) return;
    // Releases the token and the tracker, then clears the flag so that addObservers can install
    // fresh ones.
    statusBarToken_ = fnd::ObserverToken();
    tracker_.reset();
    isObserving = false;
}

// ---------------------------------------------------------------------------------------
// Keyboard and layout

void DVMT_InputBarController::keyboardReport(gfx::Rect frame, bool opening, bool closing) {
    // Only the user's own keyboard use moves the bar. Opening subtracts 34 on devices with a
    // bottom safe area: a 336-point frame gives 302. Reports that neither open nor close are
    // dropped. Closing clears only the keyboard state and leaves a raised panel's state as it is.
    if (!isUserOperateWithKeyboard) return;
    double height;
    if (opening) {
        height = frame.height() - (KLHasBottomSafeArea() ? 34 : 0);
    } else if (closing) {
        height = 0;
        if (textViewInputViewType == PanelKeyboard) textViewInputViewType = PanelNone;
    } else {
        return;
    }
    // Only grows the shared maximum.
    if (height > largestKeyboardHeight()) largestKeyboardHeight() = height;
    setToolbarBottomLayoutGuideConstantForceLayout(height, false);
    // layoutOtherMenuViewHiden sets this flag. Until the first panel switch, the table's own
    // end-scroll is used.
    if (isShouldScrollWithDelegateMethod) {
        if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
    } else {
        firstScrollToBottomAnimated(false);
    }
}

// The face, more and voice states take the fixed panel height. Keyboard takes the largest keyboard
// height seen, and none leaves the offset at 0.
void DVMT_InputBarController::configToolbarBottomLayoutGuide() {
    double offset = 0;
    if (textViewInputViewType >= 2 && textViewInputViewType <= 5) offset = kPanelHeight;
    else if (textViewInputViewType == PanelKeyboard) offset = largestKeyboardHeight();
    setToolbarBottomLayoutGuideConstantForceLayout(offset, false);
}

// Relays out only on a new offset or when forced. The forced case is used when the bar's height
// changed but its offset did not. The inset is refreshed every time because the bar's height may
// differ.
void DVMT_InputBarController::setToolbarBottomLayoutGuideConstantForceLayout(double offset, bool force) {
    if (offset != inputViewBottomLayoutConstraint || force) {
        inputViewBottomLayoutConstraint = offset;
        layoutChatViews();
    }
    setTableViewInsetsTopValueBottomValue(0, tableBottomInsetForOffset(offset));
}

double DVMT_InputBarController::tableBottomInsetForOffset(double offset) {
    // The table runs to the view's foot, under the strip that lifts the bar off the home
    // indicator too: without that strip the last row would end behind the bar.
    auto bar = messageInputView();
    // Example: a 50-point bar, offset 300 and a bottom area of 34 give an inset of 384.
    // kBarMinHeight stands in when there is no bar.
    return (bar ? bar->frame().height() : kBarMinHeight) + offset + bottomArea();
}

// The top value is ignored. Both tables get the same bottom inset for their content and their
// scroll indicators.
void DVMT_InputBarController::setTableViewInsetsTopValueBottomValue(double, double bottom) {
    gfx::EdgeInsets insets{0, 0, bottom, 0};
    for (const auto& table : {messageTableView(), chatlistTableView()}) {
        if (!table) continue;
        table->setContentInset(insets);
        table->setScrollIndicatorInsets(insets);
    }
    // Keeps the sliding button's centre halfway up the band above the bar. Example: screen 812,
    // status bar 44, bottom area 34 and inset 384 give y = 175.
    if (auto btn = mSlidingBtn()) {
        double H = ui::Screen::main().bounds().height();
        btn->setCenter({btn->center().x, (H - KLStatusBarHeight() - bottomArea() - bottom) * 0.5});
    }
}

void DVMT_InputBarController::firstScrollToBottomAnimated(bool animated) {
    auto table = messageTableView();
    // Does nothing on a table without sections.
    if (!table || table->numberOfSections() < 1) return;
    double extra = kBarMinHeight + KLStatusBarHeight();
    double content = table->contentSize().height;
    // The table already stops at the navigation bar and its inset covers the input bar, so the
    // end of the content is the place: scrolling the extra past it would leave a blank band
    // between the last row and the bar.
    if (content + extra > table->frame().height())
        table->setContentOffset(
            {0, std::max(0.0, content - table->bounds().height() + table->contentInset().bottom)}, animated);
}

void DVMT_InputBarController::layoutChatViews() {
    // A table showing its end keeps showing it when its frame changes (the first layout under
    // the navigation bar takes the bar's height off a table already scrolled to its end):
    // otherwise the last rows would sink under the input bar.
    auto table = messageTableView();
    // The offset at which the last row sits just above the bar.
    const auto endOffset = [](const ui::ScrollView& t) {
        return t.contentSize().height - t.bounds().height() + t.contentInset().bottom;
    };
    const double oldHeight = table ? table->bounds().height() : 0;
    // Measured before the base layout changes the frame. The 0.5 tolerance absorbs fractional
    // offsets. A positive endOffset means the content is longer than the visible area.
    const bool atEnd = table && endOffset(*table) > 0 && std::fabs(table->contentOffset().y - endOffset(*table)) < 0.5;
    DVMT_ScrollViewController::layoutChatViews();
    // The base layout may run before the view loads, so the return comes before the table is
    // touched.
    if (!isViewLoaded()) return;
    // The end is restored only when the height really changed and the user is not scrolling.
    if (atEnd && table->bounds().height() != oldHeight && !isUserScrolling)
        table->setContentOffset({0, std::max(0.0, endOffset(*table))}, false);
    // Panels follow the state (the switch sets them; a new view size keeps them in place).
    for (uint64_t s : {PanelFace, PanelMore, PanelVoice})
        if (auto p = panelForState(s)) placePanel(*p, textViewInputViewType == s);
}

// Panel states map to their views; none and keyboard give null, so callers skip them.
std::shared_ptr<ui::View> DVMT_InputBarController::panelForState(uint64_t state) {
    switch (state) {
        case PanelFace: return emojiMenuView();
        case PanelMore: return moreMenuView();
        case PanelVoice: return voiceRecordView();
        default: return nullptr;
    }
}

void DVMT_InputBarController::layoutOtherMenuViewHiden(bool hide) {
    // Both flags are set so the keyboard reports that follow move the bar and scroll through the
    // delegate.
    isUserOperateWithKeyboard = true;
    isShouldScrollWithDelegateMethod = true;
    auto bar = messageInputView();
    auto textView = bar ? bar->inputTextView() : nullptr;
    // Read before the animation because the hide path resets the state. Example: going from more
    // to face hides the recent-photo suggestion, while face to voice leaves it alone.
    const bool moreWasUp = textViewInputViewType == PanelMore;
    ui::animate(kSwitchDuration, [&] {
        // Hide lowers the current panel, the suggestion and the keyboard and leaves state none.
        // Keyboard lowers every panel and focuses the text view. A panel state raises only its own
        // panel and shows the suggestion only for more.
        if (hide) {
            if (auto p = panelForState(textViewInputViewType)) placePanel(*p, false);
            if (textViewInputViewType == PanelMore && sendImageForecastBackground())
                sendImageForecastBackground()->setHidden(true);
            if (textView) textView->resignFirstResponder();
            textViewInputViewType = PanelNone;
        } else if (textViewInputViewType == PanelKeyboard) {
            for (uint64_t s : {PanelFace, PanelMore, PanelVoice})
                if (auto p = panelForState(s)) placePanel(*p, false);
            if (sendImageForecastBackground()) sendImageForecastBackground()->setHidden(true);
            if (textView && !textView->isFirstResponder()) textView->becomeFirstResponder();
        } else if (textViewInputViewType >= PanelFace && textViewInputViewType <= PanelVoice) {
            for (uint64_t s : {PanelFace, PanelMore, PanelVoice})
                if (auto p = panelForState(s)) placePanel(*p, s == textViewInputViewType);
            if (sendImageForecastBackground())
                sendImageForecastBackground()->setHidden(textViewInputViewType != PanelMore);
            if (textView) textView->resignFirstResponder();
        }
        // In the keyboard state, keyboardReport supplies the offset once the keyboard frame is
        // known.
        if (textViewInputViewType != PanelKeyboard) configToolbarBottomLayoutGuide();
    });
    const bool moreIsUp = textViewInputViewType == PanelMore;
    if (moreIsUp || moreWasUp) readPhotoFromSystemPhotoGroupWithHidden(!moreIsUp);
    if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
}

bool DVMT_InputBarController::resetInputView() {
    // Reports success in both cases. The bar's buttons are reset first so that their toggles match
    // the lowered panels.
    if (textViewInputViewType == PanelNone) return true;
    if (auto bar = messageInputView()) bar->resetAllButtonSelectStates();
    layoutOtherMenuViewHiden(true);
    return true;
}

void DVMT_InputBarController::inputTextViewContentSizeChanged(double oldHeight, double newHeight) {
    double diff = newHeight - oldHeight;
    // Changes of 5 points or less are ignored. Example: 36 to 58 adds 22, and the result is
    // floored at 93 with the top strip, otherwise at kBarMinHeight.
    if (std::fabs(diff) <= kResizeThreshold) return;
    auto bar = messageInputView();
    if (!bar) return;
    inputTextViewConstraintHeight += diff;
    double floor = bar->topMenuDisplay() ? kBarMinHeightWithStrip : kBarMinHeight;
    inputTextViewConstraintHeight = std::max(inputTextViewConstraintHeight, floor);
    // Forced because the offset is unchanged while the bar's height is not.
    setToolbarBottomLayoutGuideConstantForceLayout(inputViewBottomLayoutConstraint, true);
    if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
}

void DVMT_InputBarController::refreshInputMenuViewStatus() {
    auto bar = messageInputView();
    if (!bar) return;
    bool was = bar->topMenuDisplay();
    bar->configInputTopMenuList(std::nullopt);
    if (moreMenuView()) moreMenuView()->collectionView()->reloadData();
    bool now = bar->topMenuDisplay();
    // Only a change in the strip's visibility moves the bar, by 40 up or down. The scroll to the
    // end happens only when the strip appears and the user has not dragged.
    if (was == now) return;
    inputTextViewConstraintHeight += now ? kTopStripHeight : -kTopStripHeight;
    setToolbarBottomLayoutGuideConstantForceLayout(inputViewBottomLayoutConstraint, true);
    if (now && !isUserDidDragged)
        if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
}

int32_t DVMT_InputBarController::currentUserID() const {
    // The chat user's group id narrowed to 32 bits, or 0 without a chat user.
    return chatUser ? static_cast<int32_t>(chatUser->groupId()) : 0;
}

bool DVMT_InputBarController::isVoiceRead(const KLMessageItem& message) { return message.isRead(); }

std::shared_ptr<ui::AlertController> DVMT_InputBarController::factoryCommonAlertCtl(const std::string& text) {
    const double W = ui::Screen::main().bounds().width();
    // Example: a 375-point screen gives a 215-point label and a 275-point header, with 30 points
    // of inset on each side. The height comes from sizeThatFits with a 10000-point cap.
    const double labelWidth = W - 160;
    auto label = std::make_shared<ui::Label>();
    label->setNumberOfLines(0);
    auto styled = NSAttributedString::attributedStringWithStringFontOfSizeLineSpacing(text, 16, 6);
    gfx::TextAttributes colour;
    colour.foregroundColor = UIColor::textBlackColor();
    styled.addAttributes(colour);
    label->setAttributedText(styled);
    gfx::Size size = label->sizeThatFits({labelWidth, 10000});
    label->setFrame({kAlertLabelInset, kAlertLabelInset, labelWidth, size.height});
    auto header = std::make_shared<ui::View>(
        gfx::Rect{0, 0, labelWidth + 2 * kAlertLabelInset, size.height + 2 * kAlertLabelInset});
    header->addSubview(label);
    auto alert = ui::AlertController::withCustomHeader(header, ui::AlertStyle::Alert, 5);
    alert->setAutomaticallySetsModalPresentationStyle(false);
    alert->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    // The alert can only be closed through its own actions, not by tapping the background.
    alert->setTapBackgroundToDismiss(false);
    alert->setMinDistanceToEdges(50);
    return alert;
}

// ---------------------------------------------------------------------------------------
// The input bar's reports

bool DVMT_InputBarController::inputTextViewWillBeginEditing(ui::TextView&) {
    // Runs before the keyboard opens, so its first report already passes keyboardReport's guard.
    textViewInputViewType = PanelKeyboard;
    isUserOperateWithKeyboard = true;
    if (auto d = mt_InputBarControllerDelegate()) d->chatCtlShouldReconfigMenuItems();
    return true;
}

bool DVMT_InputBarController::inputTextViewDidBeginEditing(ui::TextView&) {
    layoutOtherMenuViewHiden(false);
    return true;
}

bool DVMT_InputBarController::inputTextViewDidFullScreenInputChanged(bool on) {
    isFullScreenInputState = on;
    // Full-screen input blocks the swipe-back, hides the navigation bar and pins the bar below the
    // status bar. Leaving it undoes these steps.
    setInteractivePopDisabled(on);
    auto nav = navigationController();
    if (on) {
        if (nav) nav->setNavigationBarHidden(true, true);
        setPrefersNavigationBarHidden(true);
        fullScreenInputViewTopConstraint = KLStatusBarHeight();
        view()->setNeedsLayout();
        layoutChatViews();
        fullScreenStatusView()->setHidden(false);
        view()->bringSubviewToFront(fullScreenStatusView().get());
        statusBarStyle_ = ui::StatusBarStyle::Default;
    } else {
        if (nav) nav->setNavigationBarHidden(false, true);
        setPrefersNavigationBarHidden(false);
        fullScreenInputViewTopConstraint.reset();
        layoutChatViews();
        fullScreenStatusView()->setHidden(true);
        statusBarStyle_ = ui::StatusBarStyle::Default;
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        delayedCalls().cancel(kCallFullScreenOff);
        // Runs after the navigation bar's animation: it shows the caret, re-applies the inset and
        // scrolls to the end. A pending earlier run is cancelled first.
        delayedCalls().perform(kCallFullScreenOff, kSwitchDuration, [this, weak] {
            if (!weak.lock()) return;
            scrollCaretToVisible();
            setTableViewInsetsTopValueBottomValue(0, tableBottomInsetForOffset(inputViewBottomLayoutConstraint));
            if (auto d = mt_InputBarControllerDelegate()) d->scrollToBottomAnimated(false);
        });
    }
    return true;
}

void DVMT_InputBarController::scrollCaretToVisible() {
    auto bar = messageInputView();
    if (!bar || !bar->inputTextView()) return;
    auto& tv = *bar->inputTextView();
    // Scrolls to the caret at the start of the selection.
    tv.scrollRectToVisible(tv.caretRectForIndex(tv.selectedRange().location), true);
}

bool DVMT_InputBarController::didSendVoiceAction(bool selected) {
    // The voice panel is unhidden before the switch so it can be placed. Deselecting goes back to
    // the keyboard.
    voiceRecordView()->setHidden(false);
    textViewInputViewType = selected ? PanelVoice : PanelKeyboard;
    layoutOtherMenuViewHiden(false);
    return true;
}

bool DVMT_InputBarController::didSendFaceAction(bool selected) {
    textViewInputViewType = selected ? PanelFace : PanelKeyboard;
    layoutOtherMenuViewHiden(false);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    delayedCalls().cancel(kCallFaceCaret);
    // Delayed until the switch animation ends, so the caret is scrolled within the text view's
    // final size.
    delayedCalls().perform(kCallFaceCaret, kSwitchDuration, [this, weak] {
        if (weak.lock()) scrollCaretToVisible();
    });
    return true;
}

bool DVMT_InputBarController::didSelectedMultipleMediaAction(bool selected) {
    textViewInputViewType = selected ? PanelMore : PanelKeyboard;
    layoutOtherMenuViewHiden(false);
    return true;
}

bool DVMT_InputBarController::didRecentEmotionViewShow(bool selected) {
    if (auto d = mt_InputBarControllerDelegate()) d->inputBarClickResentEmojiShow(selected);
    return true;
}

bool DVMT_InputBarController::didSendTextAction(const gfx::AttributedString& text) {
    sendNormalMessageIsScreenShow(text, false);
    return true;
}

bool DVMT_InputBarController::didSendATTextViewAction() {
    // Only chat type 2 schedules presentATUser. The method returns true whatever the type.
    if (chatType() == 2) {
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        delayedCalls().perform(kCallPresentAT, kATDelay, [this, weak] {
            if (weak.lock()) presentATUser();
        });
    }
    return true;
}

void DVMT_InputBarController::presentATUser() {
    // At this layer, presentATUser only lowers the keyboard.
    if (auto bar = messageInputView(); bar && bar->inputTextView()) bar->inputTextView()->resignFirstResponder();
}

bool DVMT_InputBarController::didContentConstantlyChange(ui::TextView&) {
    auto bar = messageInputView();
    if (bar && bar->inputTextView())
        if (auto d = mt_InputBarControllerDelegate()) d->inputBarContentConstantlyChange(*bar->inputTextView());
    return true;
}

bool DVMT_InputBarController::didTextViewRemoveReplyMessageState() {
    // Takes the 34-point reply strip off the bar's height and passes the new height to the bar.
    inputTextViewConstraintHeight -= kReplyStripHeight;
    if (auto bar = messageInputView()) bar->configComposeApplyMessageStateHeightConstraint(false, inputTextViewConstraintHeight);
    return true;
}

bool DVMT_InputBarController::didRecognizedTapReplyMesssageAct() {
    auto bar = messageInputView();
    auto label = bar ? bar->replyMessageLabel() : nullptr;
    if (label && label->message())
        if (auto d = mt_InputBarControllerDelegate()) d->scrollToMessageWithMsgid(label->message()->msgid());
    return true;
}

// ---------------------------------------------------------------------------------------
// Face panel

void DVMT_InputBarController::afterTextChanged() {
    auto bar = messageInputView();
    if (!bar || !bar->inputTextView()) return;
    auto tv = bar->inputTextView();
    // Forwards textViewDidChange to the text view's delegate after text is changed from here. The
    // delete key is shown only while text remains.
    if (auto d = tv->delegate()) d->textViewDidChange(*tv);
    emojiMenuView()->configEmojiDeleteBtnShow(!tv->text().empty());
}

void DVMT_InputBarController::emojiKeyboardDidSelectedEmojiItem(DVEmojiMenuView&, const std::shared_ptr<DVEmoji>& item) {
    auto bar = messageInputView();
    if (!item || !bar) return;
    // Face items are appended by name and emoji items by path. Any other type returns early and is
    // not recorded as recently used. A missing name or path appends an empty string.
    if (item->type() == DVEmojiTypeFace) {
        bar->appenEmojiIsEmoji(item->emojiName().value_or(""), false);
    } else if (item->type() == DVEmojiTypeEmoji) {
        bar->appenEmojiIsEmoji(item->emojiPath().value_or(""), true);
    } else {
        return;
    }
    afterTextChanged();
    KLEmojiDBHelper::insertOneEmoji(item);
}

void DVMT_InputBarController::emojiKeyboardDidClickDeleteBtn() {
    auto bar = messageInputView();
    if (!bar || !bar->inputTextView()) return;
    bar->deleteLastText();
    emojiMenuView()->configEmojiDeleteBtnShow(!bar->inputTextView()->text().empty());
}

void DVMT_InputBarController::emojiKeyboardSendButtonDown() {
    auto bar = messageInputView();
    if (!bar || !bar->inputTextView()) return;
    // Leaves full-screen input before sending what was typed.
    bar->resetFullScreenInputStatus();
    sendNormalMessageIsScreenShow(bar->inputTextView()->attributedText(), false);
}

// ---------------------------------------------------------------------------------------
// More menu

bool DVMT_InputBarController::didClickMoreMenuFunctionItemOfScroll(const std::shared_ptr<DVMoreMenuItem>& item) {
    // The photo suggestion is hidden first. Types 0 to 3 open photo, file, short video and
    // location, and other types are ignored.
    hideSendImageForecastBackground();
    if (!item) return true;
    switch (item->type()) {
        case 0: didClickMoreTypePhoto(); break;
        case 1: didClickMoreTypeFile(); break;
        case 2: didClickMoreTypeShortVideo(); break;
        case 3: didClickMoreTypeLocation(); break;
        default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Sending text

void DVMT_InputBarController::sendNormalMessageIsScreenShow(const gfx::AttributedString& text, bool) {
    // Empty text sends nothing and leaves the input as it is.
    if (text.string().empty()) return;
    auto pieces = DVMessageUtility::splitMessageContentWithInputText(text);
    auto bar = messageInputView();
    // In reply state, the reply piece goes first and carries the quoted sender, msgid and time as
    // decimal strings plus the label's text. The reply state is then removed, even when the label
    // holds no message, and the table inset shrinks by 34 when it is larger than that.
    if (bar && bar->isReplyMessageState()) {
        auto label = bar->replyMessageLabel();
        if (label && label->message()) {
            const auto& quoted = label->message();
            DVMessageSplitItem reply;
            reply.messageSplitType = DVMessageSplitTypeReply;
            reply.atUid = std::to_string(quoted->fromId());
            reply.applyMsgid = std::to_string(quoted->msgid());
            reply.applyTime = std::to_string(quoted->msgTime());
            reply.content = label->contentS();
            pieces.insert(pieces.begin(), reply);
        }
        didTextViewRemoveReplyMessageState();
        double inset = messageTableView()->contentInset().bottom;
        if (inset > kReplyStripHeight) setTableViewInsetsTopValueBottomValue(0, inset - kReplyStripHeight);
    }
    std::string content = DVMessageUtility::messageContentWithSplitItems(pieces);
    // The record is built and stored as text with no file fields, then handed to the delegate with
    // the chat type.
    auto message =
        KLMessageItem::factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
            KLMessageTypeText, chatUser, content, std::nullopt, std::nullopt, 0, 0, 0, std::nullopt, false,
            std::nullopt);
    if (auto d = mt_InputBarControllerDelegate()) d->sendMessageChatType(message, chatType());
    if (bar && bar->inputTextView()) {
        // Clears the input with an empty 15-point string, and afterTextChanged then hides the
        // delete key.
        bar->inputTextView()->setAttributedText(NSAttributedString::attributedStringWithStringFontOfSize("", 15));
        afterTextChanged();
    }
}
