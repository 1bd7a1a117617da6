/*
 * Builds and drives the chat input bar. Its subviews are created once, on the first move into a
 * superview. Button taps and text-view delegate calls change the bar's own flags and are passed on
 * to the delegate, and constraints are remade when the menu strip or the reply strip toggles. Face
 * tokens come from a bundle list that is read once per bundle-roots generation and shared by every
 * bar; this list decides which trailing "[...]" runs a backspace deletes whole. Full-screen mode,
 * the line-feed button with its hint, and the full-screen button's line-count visibility are kept
 * in step by operationFullScreenItem and textViewDidChange, and callbacks held by buttons,
 * gestures and delayed calls capture only weak pointers to the bar.
 */
#include "DVMessageInputView.h"

#include <algorithm>
#include <mutex>

#include "DVAttributedTextView.h"
#include "DVMessageInputViewDelegate.h"
#include "DVReplayMessageLabel.h"
#include "KLInputMenuItem.h"
#include "KLInputMenuView.h"
#include "KLLocalizedString.h"
#include "KLRegularExpression.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "foundation/PropertyList.h"
#include "graphics/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Pasteboard.h"
#include "ui/TextInput.h"

namespace {

// Layout sizes. The voice and face buttons are kButtonSize square and centred vertically on the
// more button, which is kMoreButtonHeight tall and pinned to the bar's bottom.
constexpr double kButtonSize = 40;
constexpr double kMoreButtonHeight = 51;
constexpr double kSideButtonInset = 4;
constexpr double kSmallButtonSize = 29;
constexpr double kSmallButtonGap = 6;
constexpr double kMenuStripHeight = 40;
// Key under which the hint-hiding delayed call is queued and cancelled. The header's
// isHintHidingPending spells the same text as a literal, so the two must change together.
constexpr const char* kHintHidingCall = "hideLineFeedRemindLabel";

// Returns an empty list when the resource is missing, unreadable or not an array. Entries that are
// not strings are skipped rather than failing the read, so an array of three strings and a number
// yields three tokens.
std::vector<std::string> readFaceList() {
    std::vector<std::string> list;
    auto path = fnd::Bundle::main().pathForResource("FaceList", "plist");
    auto plist = path ? fnd::PropertyList::readFile(*path) : std::nullopt;
    if (!plist || !plist->is_array()) return list;
    for (const auto& entry : *plist)
        if (entry.is_string()) list.push_back(entry.get<std::string>());
    return list;
}

// Every chat's bar shows the same list, from a file of the bundle that does not change
// while the app runs: read once, again only when the bundle's roots move.
std::vector<std::string> loadFaceList() {
    static std::mutex mutex;
    static std::vector<std::string> list;
    static uint64_t generation = 0;
    static bool read = false;
    // The generation is read before the lock is taken and compared under it. Two callers that saw
    // the same new generation therefore cause a single reread: the second finds generation already
    // equal.
    const uint64_t now = fnd::Bundle::main().rootsGeneration();
    std::lock_guard<std::mutex> lock(mutex);
    if (!read || generation != now) {
        list = readFaceList();
        generation = now;
        read = true;
    }
    // Returns a copy made under the lock, so each caller keeps its own list even if a later call
    // rereads the file.
    return list;
}

// Where the bar inserts: the start of the selection, or the end when there is none.
size_t insertionPoint(const ui::TextView& textView) {
    const auto selection = textView.selectedRange();
    const size_t length = textView.attributedText().length();
    // With no selection, insertion goes at the end. A location past the text, for example 12 in a
    // 10-unit text, is clamped to 10, so an insert never starts out of range.
    if (selection.location == gfx::TextRange::NotFound) return length;
    return std::min(selection.location, length);
}

}  // namespace

// No subviews are made here. createUI waits for the first superview and reads the three allows
// options then, so those options must be set before the bar is added.
DVMessageInputView::DVMessageInputView(gfx::Rect frame) : ui::View(frame) { commonInit(); }

DVMessageInputView::~DVMessageInputView() {
    // The text view may outlive the bar (the chat screen holds it); it must not call back.
    if (inputTextView_) inputTextView_->setDelegate(nullptr);
}

// The bar is created owned by a shared_ptr, so the weak references its callbacks later take
// through sharedSelf have an owner to lock.
std::shared_ptr<DVMessageInputView> DVMessageInputView::initWithFrame(gfx::Rect frame) {
    return std::make_shared<DVMessageInputView>(frame);
}

void DVMessageInputView::commonInit() {
    emojiFetchList_ = loadFaceList();
}

void DVMessageInputView::setAllowsTopLineView(bool allows) {
    allowsTopLineView_ = allows;
    // Before createUI the line does not exist yet. Only the flag is stored, and createUI applies
    // it when it builds the line.
    if (auto line = topLineView()) line->setHidden(!allows);
}

// Removal passes a null superview and is ignored, so only the first move into a real superview
// builds.
void DVMessageInputView::willMoveToSuperview(ui::View* newSuperview) {
    ui::View::willMoveToSuperview(newSuperview);
    // Built once: moving the bar to another superview keeps its subviews (building again
    // would stack a second set of controls over the first).
    if (newSuperview && !built_) createUI();
}

// ---------------------------------------------------------------- building

std::shared_ptr<ui::Button> DVMessageInputView::makeButton(int64_t tag, const char* normal, const char* high) {
    // The highlighted and disabled states share the high image; with high null, as for the
    // full-screen button, only the normal image is set. The handler routes through the tag so that
    // messageStyleButtonClicked picks the action. It holds a weak bar pointer, so a button kept
    // alive elsewhere neither keeps the bar alive nor calls a destroyed one.
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setTag(tag);
    button->setImage(gfx::Image::named(normal), ui::ControlStateNormal);
    if (high) {
        button->setImage(gfx::Image::named(high), ui::ControlStateHighlighted);
        button->setImage(gfx::Image::named(high), ui::ControlStateDisabled);
    }
    std::weak_ptr<DVMessageInputView> weak = std::dynamic_pointer_cast<DVMessageInputView>(sharedSelf());
    button->addTarget(
        [weak](ui::Control& control) {
            if (auto self = weak.lock()) self->messageStyleButtonClicked(static_cast<ui::Button&>(control));
        },
        ui::TouchUpInside);
    return button;
}

void DVMessageInputView::createUI() {
    built_ = true;
    auto self = std::dynamic_pointer_cast<DVMessageInputView>(sharedSelf());
    setBackgroundColor(UIColor::chatBackgroundColor());

    // Separator half a unit tall across the top. It is added before the menu strip, so the strip,
    // when visible, draws over it.
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(gfx::colorWithHexString("#D8D8D8"));
    line->setHidden(!allowsTopLineView_);
    addSubview(line);
    ui::Layout::make(line, [](ui::ConstraintMaker& m) {
        m.top().left().right().equalToSuperview();
        m.height().equalTo(0.5);
    });
    topLineView_ = line;

    // The menu strip takes the top kMenuStripHeight of the bar. The text container sits below it
    // only while topMenuDisplay_ is set (see makeTextContainerConstraints).
    auto menu = KLInputMenuView::init();
    menu->setBackgroundColor(UIColor::chatBackgroundColor());
    addSubview(menu);
    ui::Layout::make(menu, [](ui::ConstraintMaker& m) {
        m.top().left().right().equalToSuperview();
        m.height().equalTo(kMenuStripHeight);
    });
    topMenuView_ = menu;

    auto more = makeButton(MoreTag, "icon_chatting_input_more_normal", "icon_chatting_input_more_high");
    addSubview(more);
    ui::Layout::make(more, [this](ui::ConstraintMaker& m) {
        m.right().equalToSuperview().offset(-kSideButtonInset);
        m.bottom().equalToSuperview();
        m.height().equalTo(kMoreButtonHeight);
        // The width is fixed at build time. Without multimedia the more button collapses to zero
        // width but stays in the hierarchy as the anchor that the face button, the small buttons
        // and the text container align to.
        m.width().equalTo(allowsSendMultiMedia_ ? kButtonSize : 0.0);
    });
    moreBtn_ = more;
    // Badge in the more button's top-right corner. It starts hidden, and configInputTopMenuList
    // hides it again on each menu update.
    auto gift = std::make_shared<ui::ImageView>(gfx::Image::named("icon_chatting_input_more_gift"));
    gift->setHidden(true);
    more->addSubview(gift);
    ui::Layout::make(gift, [](ui::ConstraintMaker& m) {
        m.top().equalToSuperview().offset(7);
        m.right().equalToSuperview().offset(-3);
        m.size().equalTo(gfx::Size{16, 16});
    });
    giftView_ = gift;

    // Voice and face buttons exist only when allowed at build time. Otherwise their weak slots
    // stay empty, and every later user checks for null.
    if (allowsSendVoice_) {
        auto voice = makeButton(VoiceTag, "icon_chatting_input_voice_normal", "icon_chatting_input_voice_high");
        addSubview(voice);
        ui::Layout::make(voice, [&](ui::ConstraintMaker& m) {
            m.left().equalToSuperview().offset(kSideButtonInset);
            m.size().equalTo(gfx::Size{kButtonSize, kButtonSize});
            m.centerY().equalTo(more, ui::LayoutAttribute::CenterY);
        });
        audioBtn_ = voice;
    }
    if (allowsSendFace_) {
        auto face = makeButton(FaceTag, "icon_chatting_input_face_normal", "icon_chatting_input_face_high");
        addSubview(face);
        ui::Layout::make(face, [&](ui::ConstraintMaker& m) {
            // The face button sits directly left of the more button, so with a zero-width more
            // button it hugs the right inset.
            m.right().equalTo(more, ui::LayoutAttribute::Left);
            m.size().equalTo(gfx::Size{kButtonSize, kButtonSize});
            m.centerY().equalTo(more, ui::LayoutAttribute::CenterY);
        });
        faceBtn_ = face;
    }

    auto container = std::make_shared<ui::View>();
    container->setBackgroundColor(gfx::Color::clear());
    addSubview(container);
    textViewContainer_ = container;
    // Called after the buttons exist, because the container's edges attach to whichever of them
    // were built.
    makeTextContainerConstraints();

    auto background = gfx::Image::named("bg_chat_input_container");
    // Its rounded corners stay as drawn however tall the text grows.
    if (background) background = background->resizable({8, 8, 8, 8});
    auto backgroundView = std::make_shared<ui::ImageView>(background);
    backgroundView->setUserInteractionEnabled(true);
    container->addSubview(backgroundView);
    ui::Layout::make(backgroundView, [](ui::ConstraintMaker& m) {
        m.left().right().equalToSuperview();
        // The background is inset 6 above and below inside the container; the text view uses the
        // same 6 inset on its sides and bottom.
        m.top().equalToSuperview().offset(6);
        m.bottom().equalToSuperview().offset(-6);
    });
    inputBackgroundView_ = backgroundView;

    replyMessageLabel_ = DVReplayMessageLabel::make();
    container->addSubview(replyMessageLabel_);
    // The strip starts collapsed: height 0 at offset 6. The text view's top, tied to the strip's
    // bottom plus 1, therefore sits 7 below the container's top.
    setReplyStripShown(false);

    inputTextView_ = std::make_shared<DVAttributedTextView>();
    inputTextView_->setFont(gfx::Font::systemFont(kTextFontSize));
    inputTextView_->setBackgroundColor(gfx::Color::clear());
    inputTextView_->setReturnKeyType(ui::ReturnKeyType::Send);
    // Every editing callback below, from textViewShouldBeginEditing to textViewDidChange, arrives
    // through this delegate link.
    inputTextView_->setDelegate(self);
    container->addSubview(inputTextView_);
    ui::Layout::make(inputTextView_, [this](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(6);
        m.right().bottom().equalToSuperview().offset(-6);
        // The text view hangs from the reply strip's bottom, so showing the strip pushes the text
        // down by the strip's extra height and offset.
        m.top().equalTo(replyMessageLabel_, ui::LayoutAttribute::Bottom).offset(1);
    });

    // The full-screen and line-feed buttons are anchored above the face or more button. With
    // neither face nor multimedia allowed they are never made, and full-screen toggling then only
    // flips flags and informs the delegate.
    if (allowsSendFace_ || allowsSendMultiMedia_) setupLineFeedView();

    auto& reply = *replyMessageLabel_;
    reply.setNumberOfLines(1);
    reply.setLineBreakMode(gfx::LineBreakMode::TruncateTail);
    reply.setFont(gfx::Font::systemFont(14));
    reply.setTextColor(gfx::Color::white(128 / 255.0));
    reply.setBackgroundColor(gfx::Color::white(247 / 255.0));
    reply.setBorderColor(gfx::Color::white(247 / 255.0));
    reply.setBorderWidth(0.5);
    reply.setCornerRadius(7);
    reply.setClipsToBounds(true);
    reply.setIsNeedAtAndPoundSign(false);
    reply.setIsMLELabel(true);
    reply.origin_y = 4;
    reply.setUserInteractionEnabled(true);
    std::weak_ptr<DVMessageInputView> weak = self;
    // Only the recognized state forwards, so one tap reaches the delegate once. The weak capture
    // keeps the label's gesture from owning the bar.
    reply.addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureRecognized) return;
        if (auto bar = weak.lock()) bar->didRecognizedTapReplyMesssageAct();
    }));
    inputTextView_->setContentInset({3, 0, 0, 0});
}

void DVMessageInputView::setupLineFeedView() {
    // The small buttons stack in the column above the face button when there is one, else above
    // the more button.
    auto anchorButton = faceBtn() ? faceBtn() : moreBtn();
    auto fullScreen = makeButton(FullScreenTag, "icon_inputibox_fullscreen", nullptr);
    fullScreen->setHidden(true);
    addSubview(fullScreen);
    ui::Layout::make(fullScreen, [&](ui::ConstraintMaker& m) {
        m.size().equalTo(gfx::Size{kSmallButtonSize, kSmallButtonSize});
        m.centerX().equalTo(anchorButton, ui::LayoutAttribute::CenterX);
        m.bottom().equalTo(anchorButton, ui::LayoutAttribute::Top).offset(-kSmallButtonGap);
    });
    fullScreenBtn_ = fullScreen;

    // Built by hand rather than with makeButton because it carries no image of its own. Its icon
    // and hint label are subviews, and it gets the same weak, tag-routed handler.
    auto lineFeed = ui::Button::create(ui::ButtonType::Custom);
    lineFeed->setTag(LineFeedTag);
    std::weak_ptr<DVMessageInputView> weak = std::dynamic_pointer_cast<DVMessageInputView>(sharedSelf());
    lineFeed->addTarget(
        [weak](ui::Control& control) {
            if (auto self = weak.lock()) self->messageStyleButtonClicked(static_cast<ui::Button&>(control));
        },
        ui::TouchUpInside);
    lineFeed->setHidden(true);
    addSubview(lineFeed);
    // Sits above the full-screen button, starting at that button's left edge and stretching to the
    // bar's right edge, which leaves room for the icon and the hint text beside it.
    ui::Layout::make(lineFeed, [&](ui::ConstraintMaker& m) {
        m.bottom().equalTo(fullScreen, ui::LayoutAttribute::Top).offset(-kSmallButtonGap);
        m.height().equalTo(kSmallButtonSize);
        m.left().equalTo(fullScreen, ui::LayoutAttribute::Left);
        m.right().equalToSuperview();
    });
    lineFeedBtn_ = lineFeed;

    auto icon = std::make_shared<ui::ImageView>(gfx::Image::named("icon_inputibox_linefeed"));
    lineFeed->addSubview(icon);
    ui::Layout::make(icon, [](ui::ConstraintMaker& m) {
        m.left().bottom().equalToSuperview();
        m.size().equalTo(gfx::Size{kSmallButtonSize, kSmallButtonSize});
    });
    // The hint sits just right of the icon. hideLineFeedRemindLabel hides only this label, so the
    // icon stays visible and tappable.
    auto hint = std::make_shared<ui::Label>();
    hint->setFont(gfx::Font::systemFont(11));
    hint->setTextColor(UIColor::textBlackColor());
    hint->setText(KLLocalizedString("换行"));
    lineFeed->addSubview(hint);
    ui::Layout::make(hint, [](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(kSmallButtonSize);
        m.centerY().equalToSuperview();
    });
    lineFeedLabel_ = hint;
}

// Remakes rather than updates the constraints, so switching between the menu and the top leaves
// nothing stale. With a voice button, the container runs from 4 past that button to 4 before the
// face (or more) button. Without one, it starts 8 from the left edge and ends 4 before the face
// button. If there is no face button either, it ends at the more button's left edge when
// multimedia is on, or 8 before the zero-width more button when it is off.
void DVMessageInputView::makeTextContainerConstraints() {
    auto container = textViewContainer();
    if (!container) return;
    auto voice = audioBtn(), face = faceBtn(), more = moreBtn();
    auto menu = topMenuView();
    // The menu pushes the container down only while items are showing; otherwise the container
    // starts at the bar's top.
    const bool belowMenu = topMenuDisplay_ && menu;
    ui::Layout::remake(container, [&](ui::ConstraintMaker& m) {
        if (belowMenu)
            m.top().equalTo(menu, ui::LayoutAttribute::Bottom);
        else
            m.top().equalToSuperview();
        m.bottom().equalToSuperview();
        if (voice) {
            m.left().equalTo(voice, ui::LayoutAttribute::Right).offset(4);
            m.right().equalTo(face ? face : more, ui::LayoutAttribute::Left).offset(-4);
        } else {
            m.left().equalToSuperview().offset(8);
            if (face)
                m.right().equalTo(face, ui::LayoutAttribute::Left).offset(-4);
            else
                m.right().equalTo(more, ui::LayoutAttribute::Left).offset(allowsSendMultiMedia_ ? 0.0 : -8.0);
        }
    });
    setNeedsLayout();
}

void DVMessageInputView::setReplyStripShown(bool shown) {
    if (!replyMessageLabel_) return;
    // Shown, the strip is 28 tall at offset 12; hidden, it is 0 tall at offset 6. The text moves
    // by (12+28)-(6+0)=34, which matches kReplyStripHeightChange applied to the bar's height.
    ui::Layout::remake(replyMessageLabel_, [shown](ui::ConstraintMaker& m) {
        m.left().equalToSuperview().offset(8);
        m.right().equalToSuperview().offset(-8);
        m.top().equalToSuperview().offset(shown ? 12.0 : 6.0);
        m.height().equalTo(shown ? 28.0 : 0.0);
    });
    if (auto container = textViewContainer()) container->setNeedsLayout();
}

// ---------------------------------------------------------------- buttons

void DVMessageInputView::messageStyleButtonClicked(ui::Button& sender) {
    // Keeps the bar alive while delegate calls run, in case a delegate drops its last reference
    // mid-handler.
    auto keepAlive = sharedSelf();
    auto voice = audioBtn(), face = faceBtn(), more = moreBtn();
    auto deselect = [](const std::shared_ptr<ui::Button>& b) {
        if (b) b->setSelected(false);
    };
    // Voice, face and more act as a radio group that may be all off: the tapped button toggles and
    // the other two are cleared.
    switch (sender.tag()) {
    case VoiceTag: {
        sender.setSelected(!sender.isSelected());
        deselect(face);
        deselect(more);
        // Voice and more leave full-screen input first; face leaves it as it is.
        if (fullScreenInput_) operationFullScreenItem();
        if (auto d = delegate()) d->didSendVoiceAction(sender.isSelected());
        break;
    }
    case FaceTag: {
        sender.setSelected(!sender.isSelected());
        deselect(voice);
        deselect(more);
        const bool selected = sender.isSelected();
        // Both calls get the same post-toggle state. The delegate is fetched again for each call
        // because it is held weakly.
        if (auto d = delegate()) d->didRecentEmotionViewShow(selected);
        if (auto d = delegate()) d->didSendFaceAction(selected);
        break;
    }
    case MoreTag: {
        sender.setSelected(!sender.isSelected());
        deselect(face);
        deselect(voice);
        if (fullScreenInput_) operationFullScreenItem();
        if (auto d = delegate()) d->didSelectedMultipleMediaAction(sender.isSelected());
        break;
    }
    case FullScreenTag: operationFullScreenItem(); break;
    case LineFeedTag: operationLineFeed(); break;
    default: break;
    }
}

// Only the three mode buttons are reset; the full-screen and line-feed buttons keep their state.
void DVMessageInputView::resetAllButtonSelectStates() {
    for (const auto& b : {audioBtn(), faceBtn(), moreBtn()})
        if (b) b->setSelected(false);
}

// Typing and the three mode buttons are switched together; the full-screen and line-feed buttons
// are left untouched.
void DVMessageInputView::resetInputViewUserInteractionEnabled(bool enabled) {
    if (inputTextView_) inputTextView_->setUserInteractionEnabled(enabled);
    if (auto container = textViewContainer()) container->setUserInteractionEnabled(enabled);
    for (const auto& b : {audioBtn(), moreBtn(), faceBtn()})
        if (b) b->setEnabled(enabled);
}

void DVMessageInputView::didRecognizedTapReplyMesssageAct() {
    if (auto d = delegate()) d->didRecognizedTapReplyMesssageAct();
}

// ---------------------------------------------------------------- full-screen input

void DVMessageInputView::operationFullScreenItem() {
    // Entering full-screen hides the separator, shows the exit icon, and reveals the line-feed
    // button with its hint for kHintHideDelay. Leaving restores the separator per
    // allowsTopLineView_, lets the line count decide the full-screen button, hides the line-feed
    // button and cancels the hint timer. The delegate is told last, with the new state.
    auto keepAlive = sharedSelf();
    fullScreenInput_ = !fullScreenInput_;
    auto line = topLineView();
    auto fullScreen = fullScreenBtn();
    auto lineFeed = lineFeedBtn();
    auto hint = lineFeedLabel();
    if (fullScreenInput_) {
        if (line) line->setHidden(true);
        if (fullScreen) {
            fullScreen->setImage(gfx::Image::named("icon_inputibox_exit_fullscreen"), ui::ControlStateNormal);
            fullScreen->setHidden(false);
        }
        // The hint reappears and the timer restarts only when the line-feed button was hidden.
        // Cancelling first keeps at most one pending call under the key.
        if (lineFeed && lineFeed->isHidden()) {
            lineFeed->setHidden(false);
            if (hint) hint->setHidden(false);
            std::weak_ptr<DVMessageInputView> weak = std::dynamic_pointer_cast<DVMessageInputView>(keepAlive);
            delayed_.cancel(kHintHidingCall);
            delayed_.perform(kHintHidingCall, kHintHideDelay, [weak] {
                if (auto self = weak.lock()) self->hideLineFeedRemindLabel();
            });
        }
    } else {
        if (line) line->setHidden(!allowsTopLineView_);
        if (fullScreen) fullScreen->setImage(gfx::Image::named("icon_inputibox_fullscreen"), ui::ControlStateNormal);
        // After leaving, the button shows only for three or more lines, so a 2-line text hides the
        // very button just tapped.
        updateFullScreenButtonForLines();
        if (lineFeed && !lineFeed->isHidden()) {
            lineFeed->setHidden(true);
            delayed_.cancel(kHintHidingCall);
        }
    }
    if (auto d = delegate()) d->inputTextViewDidFullScreenInputChanged(fullScreenInput_);
}

void DVMessageInputView::resetFullScreenInputStatus() {
    // Does nothing when full-screen is already off; otherwise runs the full toggle, delegate call
    // included.
    if (fullScreenInput_) operationFullScreenItem();
}

void DVMessageInputView::hideLineFeedRemindLabel() {
    if (auto hint = lineFeedLabel()) hint->setHidden(true);
}

void DVMessageInputView::updateFullScreenButtonForLines() {
    auto fullScreen = fullScreenBtn();
    if (!fullScreen || !inputTextView_) return;
    // The button is shown from the third line on; 0, 1 or 2 lines hide it.
    fullScreen->setHidden(numberOfLinesForTextView(*inputTextView_) < 3);
}

size_t DVMessageInputView::numberOfLinesForTextView(ui::TextView& textView) {
    // Empty text returns 0 without asking the layout, which may still report one empty line.
    if (textView.attributedText().empty()) return 0;
    return textView.textLayout().lines().size();
}

// ---------------------------------------------------------------- the reply strip and the menu strip

void DVMessageInputView::configComposeApplyMessageStateHeightConstraint(bool show, double height) {
    // The strip is laid out again on every call, but the height constraint moves only when the
    // state flips. Showing at height 60 sets 94, and hiding at 94 sets 60, so repeated shows never
    // stack 34 more.
    setReplyStripShown(show);
    if (show == isReplyMessageState_) return;
    isReplyMessageState_ = show;
    const double atLeast = show ? height + kReplyStripHeightChange : height - kReplyStripHeightChange;
    // Only the chat screen's own at-least height changes: a bar placed by its frame alone
    // gets no constraint it would then be laid out by.
    for (const auto& c : constraints()) {
        // Takes the first active height at-least constraint that has no second view. If none
        // exists, the height is left alone.
        if (c->isActive() && c->firstAttribute() == ui::LayoutAttribute::Height &&
            c->relation() == ui::LayoutRelation::GreaterOrEqual && !c->secondView()) {
            c->setConstant(atLeast);
            break;
        }
    }
}

void DVMessageInputView::configInputTopMenuList(const std::optional<std::vector<std::shared_ptr<KLInputMenuItem>>>& list) {
    if (auto gift = giftView()) gift->setHidden(true);
    // nullopt and an empty vector both count as no items.
    std::vector<std::shared_ptr<KLInputMenuItem>> items = list ? *list : std::vector<std::shared_ptr<KLInputMenuItem>>{};
    auto menu = topMenuView();
    topMenuDisplay_ = !items.empty();
    if (menu) {
        menu->setHidden(!topMenuDisplay_);
        // Items are passed on only when the strip is shown; hiding leaves the strip's old data in
        // place.
        if (topMenuDisplay_) menu->configDataList(std::move(items));
    }
    makeTextContainerConstraints();
}

// ---------------------------------------------------------------- editing

bool DVMessageInputView::textViewShouldBeginEditing(ui::TextView& textView) {
    auto keepAlive = sharedSelf();
    // Empties the shared edit menu's custom items and shows it before the delegate hears that
    // editing will begin.
    auto& menu = ui::EditMenu::shared();
    menu.setMenuItems({});
    menu.setMenuVisible(true, true);
    if (auto d = delegate()) d->inputTextViewWillBeginEditing(textView);
    // Any mode button still selected is cleared as the keyboard takes over, without a delegate
    // call for each deselection.
    for (const auto& b : {moreBtn(), faceBtn(), audioBtn()})
        if (b && b->isSelected()) b->setSelected(false);
    return true;
}

void DVMessageInputView::textViewDidBeginEditing(ui::TextView& textView) {
    if (auto d = delegate()) d->inputTextViewDidBeginEditing(textView);
}

void DVMessageInputView::textViewDidEndEditing(ui::TextView& textView) { textView.resignFirstResponder(); }

bool DVMessageInputView::textViewShouldChangeText(ui::TextView& textView, gfx::TextRange, const std::string& replacement) {
    auto keepAlive = sharedSelf();
    // The return key sends. With text present, full-screen is left first and the delegate gets a
    // copy of the text. Either way false keeps the newline out, and nothing here empties the text
    // after sending.
    if (replacement == "\n") {
        if (!textView.attributedText().empty()) {
            if (fullScreenInput_) operationFullScreenItem();
            const gfx::AttributedString text = textView.attributedText();
            if (auto d = delegate()) d->didSendTextAction(text);
        }
        return false;
    }
    if (replacement.empty()) {
        // Judged on the text as the key was pressed: a face token removed by this very key
        // does not also drop the reply strip.
        const bool wasEmpty = textView.text().empty();
        const bool answer = deleteEmoji();
        if (wasEmpty && isReplyMessageState_)
            if (auto d = delegate()) d->didTextViewRemoveReplyMessageState();
        // False means a whole face token was just removed, which cancels the key's own
        // one-character delete.
        return answer;
    }
    // The delegate is told of the '@', and the character is still inserted.
    if (replacement == "@") {
        if (auto d = delegate()) d->didSendATTextViewAction();
        return true;
    }
    return true;
}

void DVMessageInputView::textViewDidChange(ui::TextView& textView) {
    auto keepAlive = sharedSelf();
    if (!textView.text().empty())
        if (auto d = delegate()) d->didContentConstantlyChange(textView);
    if (textView.attributedText().length() > kMaxTextLength) {
        // Cut at a character boundary, so no surrogate pair or combined emoji is split.
        const std::u16string units = textView.attributedText().utf16();
        const size_t cut = ui::previousGraphemeBoundary(units, kMaxTextLength + 1);
        textView.setAttributedText(textView.attributedText().substring({0, cut}));
    }
    const double contentHeight = textView.contentSize().height;
    const double frameHeight = textView.frame().height();
    // Only when the text view is not editing (a paste or line feed made from code) does this
    // scroll to the last line. With content 300, frame 100 and offset 150, 300 > 250, so the
    // offset becomes 200.
    if (!textView.isFirstResponder() && contentHeight > textView.contentOffset().y + frameHeight)
        textView.setContentOffset({textView.contentOffset().x, contentHeight - frameHeight}, false);
    // In full-screen the button stays shown as the exit control, whatever the line count.
    if (!fullScreenInput_) {
        if (auto fullScreen = fullScreenBtn()) fullScreen->setHidden(numberOfLinesForTextView(textView) < 3);
    }
}

std::optional<std::pair<size_t, size_t>> DVMessageInputView::trailingFaceToken(const std::u16string& text) const {
    // Cheap checks come first: the text must end with ']' and the list must be non-empty.
    if (text.empty() || text.back() != u']' || emojiFetchList_.empty()) return std::nullopt;
    const auto matches = KLRegularExpression::matchRanges(kFaceTokenPattern, text, true);
    if (matches.empty()) return std::nullopt;
    const auto last = matches.back();
    // The last match must end exactly at the text's end. In "[a]]" the match "[a]" ends at 3 of 4,
    // so nothing is returned.
    if (last.first + last.second != text.size()) return std::nullopt;
    const std::string token = gfx::utf16ToUtf8(std::u16string_view(text).substr(last.first, last.second));
    // The bracketed text, for example "[abc]", is looked up as is, so list entries must include
    // their brackets.
    if (std::find(emojiFetchList_.begin(), emojiFetchList_.end(), token) == emojiFetchList_.end()) return std::nullopt;
    return last;
}

void DVMessageInputView::replaceText(const gfx::AttributedString& text) {
    if (inputTextView_) inputTextView_->setAttributedText(text);
}

// Acts only on a bare caret at the very end. A selection or a caret mid-text returns true and lets
// the key delete normally.
bool DVMessageInputView::deleteEmoji() {
    if (!inputTextView_) return true;
    const auto& storage = inputTextView_->attributedText();
    const size_t length = storage.length();
    const auto selection = inputTextView_->selectedRange();
    const size_t caret = selection.location == gfx::TextRange::NotFound ? length : selection.location;
    const bool selectionEmpty = selection.location == gfx::TextRange::NotFound || selection.empty();
    if (!selectionEmpty || caret != length) return true;
    const auto token = trailingFaceToken(storage.utf16());
    if (!token) return true;
    gfx::AttributedString copy = storage;
    // Removes the whole token, so "hi[abc]" becomes "hi", and returns false so the key's own
    // single delete does not also run.
    copy.deleteCharacters({token->first, token->second});
    replaceText(copy);
    return false;
}

void DVMessageInputView::deleteLastText() {
    if (!inputTextView_) return;
    auto& textView = *inputTextView_;
    const size_t length = textView.attributedText().length();
    // The caret moves to the end first, so this always deletes from the tail, wherever the user
    // was.
    textView.setSelectedRange({length, 0});
    gfx::AttributedString copy = textView.attributedText();
    const std::u16string units = copy.utf16();
    if (auto token = trailingFaceToken(units)) {
        copy.deleteCharacters({token->first, token->second});
    } else if (!units.empty()) {
        // Otherwise one grapheme is removed, so an emoji made of several UTF-16 units goes in one
        // press. Empty text is left as it is.
        const size_t start = ui::previousGraphemeBoundary(units, units.size());
        copy.deleteCharacters({start, units.size() - start});
    }
    replaceText(copy);
}

void DVMessageInputView::appenEmojiIsEmoji(const std::string& emoji, bool isEmoji) {
    if (!inputTextView_) return;
    auto& textView = *inputTextView_;
    // Named faces are wrapped in brackets so that a later backspace finds them as a listed token.
    const gfx::AttributedString inserted(isEmoji ? emoji : "[" + emoji + "]");
    const size_t at = insertionPoint(textView);
    gfx::AttributedString copy = textView.attributedText();
    copy.insert(at, inserted);
    textView.setAttributedText(copy);
    // The caret goes just after the insertion, counted in the inserted text's length: at 5,
    // inserting "[abc]" puts it at 10.
    textView.setSelectedRange({at + inserted.length(), 0});
    textView.setFont(gfx::Font::systemFont(kTextFontSize));
}

void DVMessageInputView::operationLineFeed() {
    if (!inputTextView_) return;
    auto keepAlive = sharedSelf();
    auto& textView = *inputTextView_;
    const size_t at = insertionPoint(textView);
    gfx::AttributedString copy = textView.attributedText();
    copy.insert(at, gfx::AttributedString("\n"));
    textView.setAttributedText(copy);
    textView.setFont(gfx::Font::systemFont(kTextFontSize));
    textView.setSelectedRange({at + 1, 0});
    // Called directly so that the length cap, the scrolling and the full-screen button update
    // apply to the inserted newline as they do to typing.
    textViewDidChange(textView);
}

// ---------------------------------------------------------------- edit actions

bool DVMessageInputView::canPerformAction(const std::string& action, ui::Responder*) {
    // Copy needs text, and paste needs a non-empty pasteboard string. The two custom items are
    // always allowed, and every other action, cut and select-all included, is refused.
    if (action == ui::EditAction::Copy) return inputTextView_ && !inputTextView_->text().empty();
    if (action == ui::EditAction::Paste) {
        auto s = ui::Pasteboard::general().string();
        return s && !s->empty();
    }
    if (action == kDVOperationLineFeedAction || action == kDVOperationFullScreenItemAction) return true;
    return false;
}

void DVMessageInputView::performAction(const std::string& action, ui::Responder*) {
    if (action == ui::EditAction::Copy) {
        if (inputTextView_) ui::Pasteboard::general().setString(inputTextView_->text());
    } else if (action == ui::EditAction::Paste) {
        auto s = ui::Pasteboard::general().string();
        if (!s || s->empty() || !inputTextView_) return;
        // The pasted string is appended to the end of the text, regardless of where the caret or
        // selection is.
        inputTextView_->setText(inputTextView_->text() + *s);
        // A paste is an edit like any other: the length cap and the line count follow it.
        textViewDidChange(*inputTextView_);
    } else if (action == kDVOperationLineFeedAction) {
        operationLineFeed();
    } else if (action == kDVOperationFullScreenItemAction) {
        operationFullScreenItem();
    }
}
