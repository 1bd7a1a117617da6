/*
 * Runs a chat screen that holds a recent-chats column and the message table side by side in one
 * horizontal container, with an input bar pinned to the foot and the emoji, more-menu and voice
 * panels parked below it. The container never scrolls on its own: a content offset of 0 shows the
 * column and an offset of kChatListWidth shows the message table. The same object is the scroll
 * delegate for the container and both tables. Dragging the message table near or past its top asks
 * the view delegate for older messages, and getMoreMsgDoneWithNeedRemeberContentOffset puts the
 * reading position back once they are loaded. Voice recorder callbacks build a placeholder message
 * row after a delay and hand the finished message to the delegate. A reminder banner slides down
 * below the navigation bar and hides itself later; delayed_ holds each timed call under one of the
 * keys below.
 */
#include "DVMT_ScrollViewController.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "DVAttributedTextView.h"
#include "DVBaseMessageCell.h"
#include "DVEmojiDataManager.h"
#include "DVEmojiMenuView.h"
#include "DVMessageInputView.h"
#include "DVMessageOfVoiceCell.h"
#include "KLAudioPlayer.h"
#include "KLChatListItem.h"
#include "KLMenuCtlView.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageReadManager.h"
#include "KLScreenMetrics.h"
#include "KLVoiceRecorderView.h"
#include "UIColor+Theme.h"
#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "media/SystemSound.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/KeyboardManager.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "KLLocalizedString.h"
#include "KLNavigationController.h"
#include "ui/InterfaceOrientation.h"

namespace {

// Keys for delayed_: scheduling under a key after cancelling that key keeps at most one pending
// call per key.
constexpr const char* kCallHint = "calcuteCurrentUnReadTopAudioCell";
constexpr const char* kCallPlaceholder = "preCreateRecordingVoice";
constexpr const char* kCallHideBanner = "hideChatReminderView";

// Process-wide state of the sound played when a voice message is sent.
struct SoundState {
    // Id returned by createSoundHook; 0 means no sound is registered, and registerVoice tries
    // again on its next call.
    uint32_t id = 0;
    bool registered = false;
    // The cue's file as found below the bundle's roots of `generation` (nullopt: none
    // there); looked for again only when the roots move.
    std::optional<std::string> path;
    // Bundle roots generation in force at the last lookup; a different value forces a new lookup.
    uint64_t generation = 0;
    // False until the first lookup, so a generation that happens to match the default 0 still
    // triggers one.
    bool looked = false;
};
// Function-local static: it is built on the first call and shared by every controller.
SoundState& sound() {
    static SoundState s;
    return s;
}

// Does nothing when the controller is not inside a navigation controller.
void applyNavigationColours(ui::ViewController& vc) {
    if (auto nav = vc.navigationController())
        KLNavigationController::configTitleColorBarTintColor(*nav, UIColor::textBlackColor(),
                                                             UIColor::navBackgroundColor());
}

}  // namespace

// The allow flags are set before any view exists, so messageInputView copies these values when it
// builds the bar.
DVMT_ScrollViewController::DVMT_ScrollViewController() { scrollCtlCommonInit(); }

// An offset other than kChatListWidth means the column was showing; initilzer reads this key back
// on the next screen.
DVMT_ScrollViewController::~DVMT_ScrollViewController() {
    // The column's open state outlives the screen.
    bool open = tableViewContainer_ && tableViewContainer_->contentOffset().x != kChatListWidth;
    // synchronize flushes the value straight away instead of waiting for the defaults store.
    fnd::UserDefaults::standard().setBool(kDVUserDefaultsKeyOfOpenChatSliderView, open);
    fnd::UserDefaults::standard().synchronize();
    // The views go with the root view. Nothing here touches the view tree: the controller
    // may be going with its window, which cannot be asked about its first responder then.
    messageInputView_.reset();
    // A non-zero state means a recording is under way and is cancelled before release. The
    // recorder's callbacks hold only a weak reference, which no longer locks while the destructor
    // runs, so the cancel does not reach this object.
    if (voiceRecordView_ && voiceRecordView_->voiceRecordState() != 0) voiceRecordView_->cancelRecordVoice();
    voiceRecordView_.reset();
}

void DVMT_ScrollViewController::scrollCtlCommonInit() {
    // All three sending features start enabled and the column starts hidden.
    allowsSendVoice_ = allowsSendMultiMedia_ = allowsSendFace_ = true;
    allowSideMenu = true;
    allowsChatlistDisplay_ = false;
}

// Reserves 34 points at the foot when KLHasBottomSafeArea reports one, and 0 otherwise.
double DVMT_ScrollViewController::bottomArea() const { return KLHasBottomSafeArea() ? 34 : 0; }

// ---------------------------------------------------------------------------------------
// Views

void DVMT_ScrollViewController::viewDidLoad() {
    // The base class's viewDidLoad runs first, and then the whole view tree is built once.
    ui::ViewController::viewDidLoad();
    initilzer();
}

// Order matters here. The container must exist before the tables go into it. setColors
// dereferences messageTableView_ and the container. layoutChatViews, which runs last, uses the
// tables, bottomAreaView_ and homendicatorView_ without null checks.
void DVMT_ScrollViewController::initilzer() {
    const auto screen = ui::Screen::main().bounds();
    const double W = screen.width(), H = screen.height();
    createTableViewContainer();
    view()->addSubview(tableViewContainer_);
    // Provisional frame only; layoutChatViews replaces it with one that starts at contentTop.
    tableViewContainer_->setFrame({0, 0, W, H - KLStatusBarHeight()});
    inputViewBottomLayoutConstraint = 0;

    // chatlistTableView() builds the table on first use, so adding it here also creates it.
    tableViewContainer_->addSubview(chatlistTableView());
    createMessageTableView();
    tableViewContainer_->addSubview(messageTableView_);
    // Both tables report their scrolling here; the table layer adds rows and cells.
    auto asDelegate = std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this());
    messageTableView_->setDelegate(asDelegate);
    chatlistTableView_->setDelegate(asDelegate);
    // At x = kChatListWidth in container coordinates, the button sits at the left edge of the
    // message table.
    mSlidingBtn_ = ui::Button::create(ui::ButtonType::Custom, {kChatListWidth, 0, 25, 50});
    mSlidingBtn_->setImage(gfx::Image::named("btn_addressBook_left_expanded_close"), ui::ControlStateNormal);
    mSlidingBtn_->setImage(gfx::Image::named("btn_addressBook_left_expanded_open"), ui::ControlStateSelected);
    // setAllowsChatlistDisplay keeps this in step later; until then the button follows the flag
    // set at construction.
    mSlidingBtn_->setHidden(!allowsChatlistDisplay_);
    tableViewContainer_->addSubview(mSlidingBtn_);
    setColors();

    // Fills the gap between the input bar's foot and the view's foot; layoutChatViews sizes it.
    bottomAreaView_ = std::make_shared<ui::View>();
    bottomAreaView_->setBackgroundColor(UIColor::chatBackgroundColor());
    view()->addSubview(bottomAreaView_);
    view()->addSubview(voiceRecordView());
    auto bar = messageInputView();
    // A 55-point bar at the foot until layoutChatViews recomputes its frame from the height and
    // bottom constraints.
    bar->setFrame({0, view()->bounds().height() - 55, view()->bounds().width(), 55});
    view()->addSubview(bar);
    // The bar goes above the voice recorder panel and the bottom area added before it.
    view()->bringSubviewToFront(bar.get());
    // The text area starts at the bar's least height; layoutChatViews never lets the bar get
    // shorter than kBarMinHeight.
    inputTextViewConstraintHeight = kBarMinHeight;
    // Covers the bottom safe-area strip that layoutChatViews sizes from bottomArea().
    homendicatorView_ = std::make_shared<ui::View>();
    homendicatorView_->setBackgroundColor(UIColor::chatBackgroundColor());
    view()->addSubview(homendicatorView_);

    // The column stays shut: nothing in this app opens it, but a stored open state is kept.
    bool open = allowSideMenu && fnd::UserDefaults::standard().boolForKey(kDVUserDefaultsKeyOfOpenChatSliderView);
    // Offset 0 shows the column across x 0 to kChatListWidth; offset kChatListWidth scrolls it out
    // so the message table fills the width. The destructor stores whichever state is left.
    tableViewContainer_->setContentOffset({open ? 0.0 : kChatListWidth, 0});
    mSlidingBtn_->setSelected(open);
    if (!allowSideMenu) mSlidingBtn_->setHidden(true);
    layoutChatViews();
}

// Idempotent. The content width is the screen width plus the column width, so offsets 0 and
// kChatListWidth are its two ends. A content height of 0 leaves nothing to scroll vertically.
void DVMT_ScrollViewController::createTableViewContainer() {
    if (tableViewContainer_) return;
    const double W = ui::Screen::main().bounds().width();
    tableViewContainer_ = std::make_shared<ui::ScrollView>();
    // With scrolling off, only setContentOffset moves the container.
    tableViewContainer_->setScrollEnabled(false);
    tableViewContainer_->setBounces(false);
    tableViewContainer_->setShowsHorizontalScrollIndicator(false);
    tableViewContainer_->setShowsVerticalScrollIndicator(false);
    tableViewContainer_->setContentSize({W + kChatListWidth, 0});
    // The scroll callbacks tell the container apart from the tables by comparing pointers.
    tableViewContainer_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
    tableViewContainer_->setBackgroundColor(gfx::Color::white());
}

// Lazy getter. The returned reference is the member itself and stays valid while the controller
// lives.
const std::shared_ptr<ui::TableView>& DVMT_ScrollViewController::chatlistTableView() {
    if (!chatlistTableView_) {
        chatlistTableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
        // The tag lets scrollViewDidScroll tell the tables apart without comparing pointers.
        chatlistTableView_->setTag(kChatListTableTag);
        chatlistTableView_->setShowsVerticalScrollIndicator(false);
        chatlistTableView_->setShowsHorizontalScrollIndicator(false);
        chatlistTableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
        chatlistTableView_->setEstimatedRowHeight(0);
        chatlistTableView_->setEstimatedSectionHeaderHeight(0);
        chatlistTableView_->setEstimatedSectionFooterHeight(0);
    }
    return chatlistTableView_;
}

// Idempotent. kMessageTableTag is the tag scrollViewDidScroll checks in its pull-to-load and
// near-bottom branches.
void DVMT_ScrollViewController::createMessageTableView() {
    if (messageTableView_) return;
    messageTableView_ = std::make_shared<ui::TableView>(gfx::Rect{}, ui::TableViewStyle::Plain);
    messageTableView_->setTag(kMessageTableTag);
    messageTableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    messageTableView_->setEstimatedRowHeight(0);
    messageTableView_->setEstimatedSectionHeaderHeight(0);
    messageTableView_->setEstimatedSectionFooterHeight(0);
}

std::shared_ptr<DVMessageInputView> DVMT_ScrollViewController::messageInputView() {
    // isMessageInputViewInit allows a single creation: once the bar has been built, a reset member
    // is not rebuilt and this returns null.
    if (!messageInputView_ && !isMessageInputViewInit) {
        isMessageInputViewInit = true;
        messageInputView_ = DVMessageInputView::initWithFrame({});
        messageInputView_->setAllowsTopLineView(true);
        // The allow flags are copied only here; changing them after the bar exists does not reach
        // it.
        messageInputView_->setAllowsSendFace(allowsSendFace_);
        messageInputView_->setAllowsSendVoice(allowsSendVoice_);
        messageInputView_->setAllowsSendMultiMedia(allowsSendMultiMedia_);
    }
    return messageInputView_;
}

const std::shared_ptr<DVEmojiMenuView>& DVMT_ScrollViewController::emojiMenuView() {
    if (!emojiMenuView_) {
        const auto b = view()->bounds();
        // Starts just below the view's bottom edge; placePanel then parks it hidden.
        emojiMenuView_ = std::make_shared<DVEmojiMenuView>(gfx::Rect{0, b.height(), b.width(), kPanelHeight});
        // The group is set only when the shared manager has a default face group.
        if (auto group = DVEmojiDataManager::sharedEmojiManager().defaultFaceGroup())
            emojiMenuView_->setEmojiGroupData({group});
        view()->addSubview(emojiMenuView_);
        placePanel(*emojiMenuView_, false);
    }
    return emojiMenuView_;
}

// Built on first use, one panel height below the screen foot. registerVoice runs here so the send
// sound is ready before the first recording.
const std::shared_ptr<KLVoiceRecorderView>& DVMT_ScrollViewController::voiceRecordView() {
    if (!voiceRecordView_) {
        const auto screen = ui::Screen::main().bounds();
        voiceRecordView_ = KLVoiceRecorderView::initWithFrame({0, screen.height(), screen.width(), kPanelHeight});
        registerVoice();
        // Every callback captures only a weak pointer, so the recorder, which this controller
        // owns, does not keep the controller alive through its blocks.
        std::weak_ptr<DVMT_ScrollViewController> weak =
            std::static_pointer_cast<DVMT_ScrollViewController>(shared_from_this());
        voiceRecordView_->preparebeginRecordBlock = [weak] {
            if (auto self = weak.lock()) self->voiceRecordPrepareBegin();
        };
        voiceRecordView_->beginRecordBlock = [weak] {
            if (auto self = weak.lock()) self->voiceRecordBegan();
        };
        voiceRecordView_->finishRecordBlock = [weak](const std::string& path, int64_t seconds) {
            if (auto self = weak.lock()) self->voiceRecordFinished(path, seconds);
        };
        voiceRecordView_->cancelRecordBlock = [weak] {
            if (auto self = weak.lock()) self->voiceRecordCancelled();
        };
        // The copy is taken after cancelRecordBlock is set, so a failed recording goes through
        // voiceRecordCancelled as well.
        voiceRecordView_->failRecordBlock = voiceRecordView_->cancelRecordBlock;
    }
    return voiceRecordView_;
}

// Built once, on the first viewDidAppear.
void DVMT_ScrollViewController::createMoreMenuView() {
    if (moreMenuView_) return;
    const auto b = view()->bounds();
    moreMenuView_ = std::make_shared<DVMoreMenuView>(gfx::Rect{0, b.height(), b.width(), kPanelHeight});
    auto& data = DVEmojiDataManager::sharedEmojiManager();
    // The shared manager's list is filled only when it is empty. If it already holds a list, this
    // controller's chatType_ is not applied.
    if (data.moreMenuDataSource().empty()) data.configMoreMenuViewDataSourceIsStaff(chatType_, false);
    moreMenuView_->setDataSource(data.moreMenuDataSource());
    moreMenuView_->setDelegate(std::dynamic_pointer_cast<DVMoreMenuViewDelegate>(shared_from_this()));
    view()->addSubview(moreMenuView_);
    placePanel(*moreMenuView_, false);
}

// Hidden at first. layoutChatViews runs straight away so the strip gets its status-bar-height
// frame at the top.
const std::shared_ptr<ui::View>& DVMT_ScrollViewController::fullScreenStatusView() {
    if (!fullScreenStatusView_) {
        fullScreenStatusView_ = std::make_shared<ui::View>();
        fullScreenStatusView_->setBackgroundColor(UIColor::chatBackgroundColor());
        fullScreenStatusView_->setHidden(true);
        view()->addSubview(fullScreenStatusView_);
        layoutChatViews();
    }
    return fullScreenStatusView_;
}

const std::shared_ptr<ui::Label>& DVMT_ScrollViewController::noMessageLabel() {
    if (!noMessageLabel_) {
        // Uses the table footer's width when a footer exists, and the screen width otherwise.
        double width = messageTableView_ && messageTableView_->tableFooterView()
                           ? messageTableView_->tableFooterView()->frame().width()
                           : ui::Screen::main().bounds().width();
        noMessageLabel_ = std::make_shared<ui::Label>(gfx::Rect{0, 0, width, kHeaderHeight});
        noMessageLabel_->setTextAlignment(gfx::TextAlignment::Center);
        noMessageLabel_->setFont(gfx::Font::systemFont(14));
        noMessageLabel_->setTextColor(gfx::Color::rgb(182, 181, 188));
        noMessageLabel_->setBackgroundColor(gfx::Color::clear());
        // The label becomes the message table's header through showNoMsgLabel once no older
        // messages remain.
        noMessageLabel_->setText(KLLocalizedString("没有更多消息了"));
    }
    return noMessageLabel_;
}

// Header of kHeaderHeight that scrollViewDidScroll installs while older messages load; it holds
// the spinner.
const std::shared_ptr<ui::View>& DVMT_ScrollViewController::freshView() {
    if (!freshView_) {
        freshView_ = std::make_shared<ui::View>(gfx::Rect{0, 0, ui::Screen::main().bounds().width(), kHeaderHeight});
        freshView_->addSubview(freshActiveView());
    }
    return freshView_;
}

const std::shared_ptr<ui::ActivityIndicatorView>& DVMT_ScrollViewController::freshActiveView() {
    if (!freshActiveView_) {
        freshActiveView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Medium);
        freshActiveView_->setColor(gfx::Color::rgb(142, 142, 147));
        // The spinner's left edge is at half the screen width, 15 points from the top.
        freshActiveView_->setFrame({ui::Screen::main().bounds().width() * 0.5, 15, 20, 20});
    }
    return freshActiveView_;
}

// Needs messageTableView_ and the container to exist already, so it can run only after they are
// created in initilzer.
void DVMT_ScrollViewController::setColors() {
    view()->setBackgroundColor(UIColor::commonBackgroundColor());
    messageTableView_->setBackgroundColor(UIColor::commonBackgroundColor());
    messageTableView_->setTintColor(UIColor::commonBackgroundColor());
    chatlistTableView()->setBackgroundColor(UIColor::commonBackgroundColor());
    tableViewContainer_->setBackgroundColor(gfx::Color::white());
}

// Can be called before the view loads: the button may not exist yet, and initilzer reads the flag
// when it creates it.
void DVMT_ScrollViewController::setAllowsChatlistDisplay(bool allows) {
    allowsChatlistDisplay_ = allows;
    if (mSlidingBtn_) mSlidingBtn_->setHidden(!allows);
}

// Shown, the panel's foot sits on the bottom safe area; hidden, the panel sits fully below the
// view. For example, with a view height of 800 and bottomArea 34, shown y is 766 − kPanelHeight
// and hidden y is 800.
void DVMT_ScrollViewController::placePanel(ui::View& panel, bool shown) {
    const auto b = view()->bounds();
    panel.setAlpha(shown ? 1 : 0);
    double bottom = shown ? b.height() - bottomArea() : b.height() + kPanelHeight;
    panel.setFrame({0, bottom - kPanelHeight, b.width(), kPanelHeight});
}

void DVMT_ScrollViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    layoutChatViews();
}

// Returns early until the view and container exist. After that the two tables and
// homendicatorView_ must exist, because they are dereferenced without checks.
void DVMT_ScrollViewController::layoutChatViews() {
    if (!isViewLoaded() || !tableViewContainer_) return;
    const auto b = view()->bounds();
    const double W = b.width(), H = b.height();
    // The content starts below the bars (no extended edges), the input bar stays pinned to
    // the foot.
    const double top = contentTop();
    tableViewContainer_->setFrame({0, top, W, H - top});
    tableViewContainer_->setContentSize({W + kChatListWidth, 0});
    // The column takes x 0 to kChatListWidth, and the message table starts where the column ends
    // with the full width W. Together they match the W + kChatListWidth content width.
    chatlistTableView_->setFrame({0, 0, kChatListWidth, H - top});
    messageTableView_->setFrame({kChatListWidth, 0, W, H - top});

    const double area = bottomArea();
    if (messageInputView_ && messageInputView_->superview()) {
        // The bar's foot is raised by inputViewBottomLayoutConstraint and by the safe area. For
        // example, H 800, constraint 0 and area 34 give a bottom of 766.
        double bottom = H - inputViewBottomLayoutConstraint - area;
        double height = std::max(kBarMinHeight, inputTextViewConstraintHeight);
        double top = bottom - height;
        // A full-screen top wins outright. Otherwise, if the top would rise above kBarLowestTop it
        // is held there, unless that leaves less than kBarMinHeight, in which case the top becomes
        // bottom − kBarMinHeight.
        if (fullScreenInputViewTopConstraint) {
            top = *fullScreenInputViewTopConstraint;
        } else if (top < kBarLowestTop) {
            // The low-priority limit gives way to the bar's least height.
            top = std::min(kBarLowestTop, bottom - kBarMinHeight);
        }
        messageInputView_->setFrame({0, top, W, bottom - top});
        // Clamped at 0 so a bar pushed below the view never gives a negative height.
        bottomAreaView_->setFrame({0, bottom, W, std::max(0.0, H - bottom)});
    }
    // Always laid out, so homendicatorView_ must exist whenever the view and container do.
    homendicatorView_->setFrame({0, H - area, W, area});
    if (fullScreenStatusView_) fullScreenStatusView_->setFrame({0, 0, W, KLStatusBarHeight()});
    // A 70 × 105 box 10 points from the right edge, with its top 56 + 105 points above the bar's
    // foot.
    if (sendImageForecastBackground_ && messageInputView_)
        sendImageForecastBackground_->setFrame({W - 10 - 70, messageInputView_->frame().maxY() - 56 - 105, 70, 105});
    if (noRunToBottomMessageButton_ && messageInputView_) {
        // Default spot: 36 × 33, 16 points from the right edge, with its foot 67 points above the
        // bar's foot.
        double y = messageInputView_->frame().maxY() - 67 - 33;
        // Both sit at the right edge above the input bar: while the photo suggestion shows,
        // the new-messages button stands above it rather than over its caption.
        if (sendImageForecastBackground_ && !sendImageForecastBackground_->isHidden() &&
            sendImageForecastBackground_->alpha() > 0.01)
            y = std::min(y, sendImageForecastBackground_->frame().minY() - 8 - 33);
        noRunToBottomMessageButton_->setFrame({W - 16 - 36, y, 36, 33});
    }
}

// Returns 0 before the view loads; otherwise the offset just below the navigation bar.
double DVMT_ScrollViewController::contentTop() {
    if (!isViewLoaded()) return 0;
    double top = contentTopBelowNavigationBar();
    return top;
}

void DVMT_ScrollViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The shared keyboard manager is off from viewWillAppear until viewWillDisappear turns it back
    // on, so the two must stay paired.
    ui::KeyboardManager::shared().setEnabled(false);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    applyNavigationColours(*this);
    isViewWillDisappear = false;
}

void DVMT_ScrollViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    applyNavigationColours(*this);
    isViewDidAppear = true;
    // The more menu and the photo suggestion are built on the first appearance only;
    // isMoreMenuInit blocks repeats on later appearances.
    if (!isMoreMenuInit) {
        isMoreMenuInit = true;
        createMoreMenuView();
        createSendImageForecastBackground();
    }
}

void DVMT_ScrollViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::KeyboardManager::shared().setEnabled(true);
    applyNavigationColours(*this);
    isViewWillDisappear = true;
}

void DVMT_ScrollViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    isViewDidAppear = false;
}

// ---------------------------------------------------------------------------------------
// Operations

void DVMT_ScrollViewController::showNoMsgLabel() { messageTableView_->setTableHeaderView(noMessageLabel()); }

// The label is dropped as well, so the next noMessageLabel() builds a new one with the width in
// force at that moment. Clearing the header also removes the spinner header if that is what is
// showing.
void DVMT_ScrollViewController::hideNoMsgLabel() {
    if (noMessageLabel_) noMessageLabel_->removeFromSuperview();
    noMessageLabel_.reset();
    messageTableView_->setTableHeaderView(nullptr);
}

// Clears both loading flags so the next pull can start another load. This also removes whatever
// header the table has.
void DVMT_ScrollViewController::hideFreshView() {
    messageTableView_->setTableHeaderView(nullptr);
    freshActiveView()->stopAnimating();
    isLoading = false;
    isMeetFreshRequire = false;
}

void DVMT_ScrollViewController::freshMoreMessage() {
    // Does nothing without a view delegate.
    if (auto d = mt_ScrollVCViewDelegate()) d->freshMoreMessages();
}

// Runs once older messages are in. The loading state is reset before anything else, so the early
// return for isNoMoreChatMsg still ends the load.
void DVMT_ScrollViewController::getMoreMsgDoneWithNeedRemeberContentOffset(bool scrollToEnd) {
    hideFreshView();
    isNeedFreshNow = false;
    if (isNoMoreChatMsg) return;
    messageTableView_->reloadData();
    double C = messageTableView_->contentSize().height;
    // The offset moves down by however much content grew, so the same message stays in view. For
    // example, size 1000 → 1600 with a saved y of 50 gives a new y of 650 − kLoadOffsetAdjust.
    // Nothing moves when the content did not grow.
    if (C > lastContentSize.height) {
        lastContentOffset.y = C - lastContentSize.height - kLoadOffsetAdjust + lastContentOffset.y;
        messageTableView_->setContentOffset({lastContentOffset.x, lastContentOffset.y}, false);
    }
    // When asked, jumps without animation to the last row of section 0, provided that section has
    // rows.
    if (scrollToEnd && messageTableView_->numberOfSections() > 0) {
        int64_t rows = messageTableView_->numberOfRowsInSection(0);
        if (rows > 0) messageTableView_->scrollToRow({0, rows - 1}, ui::TableViewScrollPosition::Bottom, false);
    }
}

// Linear search that returns the first matching index, skipping null entries. It returns -1 for a
// missing or empty guid and when nothing matches.
int64_t DVMT_ScrollViewController::searchMessageIndexWithGuid(const std::optional<std::string>& guid) const {
    if (!guid || guid->empty()) return -1;
    for (size_t i = 0; i < messageArray.size(); ++i)
        if (messageArray[i] && messageArray[i]->guid() == guid) return static_cast<int64_t>(i);
    return -1;
}

void DVMT_ScrollViewController::setBackgroundColor(gfx::Color color) {
    view()->setBackgroundColor(color);
    messageTableView_->setBackgroundColor(color);
}

void DVMT_ScrollViewController::setBackgroundImage(gfx::ImagePtr image) {
    // The old background view is always removed first; a null image leaves none and clears the
    // skin flag.
    messageTableView_->setBackgroundView(nullptr);
    if (image) {
        auto iv = std::make_shared<ui::ImageView>(image);
        iv->setContentMode(ui::ContentMode::ScaleAspectFill);
        messageTableView_->setBackgroundView(iv);
        isChatBackgroundSkinEnable = true;
    } else {
        isChatBackgroundSkinEnable = false;
    }
}

// Dismisses with animation and an empty completion.
void DVMT_ScrollViewController::backToRootViewController() { dismiss(true, [] {}); }

void DVMT_ScrollViewController::didClickMoreMenuFunctionItem(const std::shared_ptr<DVMoreMenuItem>& item) {
    if (auto d = mt_ScrollVCDelegate()) d->didClickMoreMenuFunctionItemOfScroll(item);
}

// ---------------------------------------------------------------------------------------
// Scrolling

void DVMT_ScrollViewController::panGestureRecognized(ui::PanGestureRecognizer& pan) {
    // Velocity is recorded only while the pan is Began or Changed, so after it ends the last value
    // remains.
    auto state = pan.state();
    if (state == ui::GestureState::Began || state == ui::GestureState::Changed)
        velocityX = pan.velocityInView(view().get()).x;
}

// One handler serves the container and both tables; the container branch reads the pan only while
// it is not decelerating.
void DVMT_ScrollViewController::scrollViewDidScroll(ui::ScrollView& s) {
    const bool isContainer = &s == tableViewContainer_.get();
    const bool isTable = &s == messageTableView_.get();
    if (isContainer && !s.isDecelerating()) panGestureRecognized(*s.panGestureRecognizer());
    const double y = s.contentOffset().y;
    // Near the top (0 < y < kNearTopLimit) with more messages left and no first load under way,
    // the size and offset are saved for the later restore. If the table moved up since the drag
    // began (start_y > y), one load starts; isLoading stops repeats.
    if (isTable && !isNoMoreChatMsg && y > 0 && y < kNearTopLimit && !isFirstLoadData) {
        lastContentSize = s.contentSize();
        lastContentOffset = s.contentOffset();
        if (start_y > y) {
            isNeedFreshNow = true;
            if (!isLoading) {
                isLoading = true;
                freshMoreMessage();
            }
        }
    } else if (!isNoMoreChatMsg && s.tag() == kMessageTableTag && y <= -1 && !isMeetFreshRequire) {
        lastContentSize = s.contentSize();
        lastContentOffset = s.contentOffset();
        isMeetFreshRequire = true;
        messageTableView_->setTableHeaderView(freshView());
        freshActiveView()->startAnimating();
        isNeedFreshNow = true;
    }
    if (s.tag() == kMessageTableTag) {
        // D is the distance left to the bottom. For example, content 2000, frame 700 and y 1250
        // give D = 50; below kNearBottom, the new-message button hides, its count resets to 0, and
        // the table counts as following the bottom.
        double D = s.contentSize().height - s.frame().height() - y;
        if (D < kNearBottom) {
            if (noRunToBottomMessageButton_ && !noRunToBottomMessageButton_->isHidden()) {
                noRunToBottomMessageButton_->setHidden(true);
                noRunBottomMessageNumber = 0;
            }
            if (!isShouldRunToBottom) isShouldRunToBottom = true;
        } else if (isShouldRunToBottom) {
            isShouldRunToBottom = false;
        }
    }
    // Any scroll asks an open menu to close.
    if (KLMenuCtlViewShowing) fnd::NotificationCenter::defaultCenter().post(kKLMenuCtlViewShouldHideWhenScrollViewDidScrollNoti);
    if (isTable) {
        // Debounce: every scroll cancels and reschedules the hint check, so it runs only after
        // kHintDelay passes with no scrolling. The weak lock stops a run after the controller is
        // gone.
        delayed_.cancel(kCallHint);
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        delayed_.perform(kCallHint, kHintDelay, [this, weak] {
            if (weak.lock()) calcuteCurrentUnReadTopAudioCell();
        });
    }
}

// Only the message table counts. start_y is the reference that scrollViewDidScroll compares
// against to see upward movement.
void DVMT_ScrollViewController::scrollViewWillBeginDragging(ui::ScrollView& s) {
    if (&s != messageTableView_.get()) return;
    isUserDidDragged = true;
    isUserScrolling = true;
    isFirstLoadData = false;
    start_y = s.contentOffset().y;
}

void DVMT_ScrollViewController::scrollViewWillEndDragging(ui::ScrollView& s, gfx::Point, gfx::Point&) {
    // The container reads its pan velocity when a drag ends as well as while it scrolls.
    if (&s == tableViewContainer_.get()) panGestureRecognized(*s.panGestureRecognizer());
}

void DVMT_ScrollViewController::scrollViewDidEndDragging(ui::ScrollView& s, bool) {
    if (&s == messageTableView_.get()) {
        isUserScrolling = false;
        isFirstLoadData = false;
    }
    // The container never scrolls, so its snapping never comes into play.
}

void DVMT_ScrollViewController::scrollViewDidEndDecelerating(ui::ScrollView& s) {
    if (&s != messageTableView_.get()) return;
    isFirstLoadData = false;
    // Starts the load that a pull past the top left pending, unless one is already running.
    if (isNeedFreshNow && !isLoading) {
        isLoading = true;
        freshMoreMessage();
    }
}

// The screen supports portrait only.
uint64_t DVMT_ScrollViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMaskPortrait;
}

// ---------------------------------------------------------------------------------------
// Reads

void DVMT_ScrollViewController::readMessageIndex(const std::shared_ptr<KLMessageItem>& message,
                                                 const ui::IndexPath&) {
    // Only messages with chatType_ 1 that were received and are still unread count. Marking the
    // message read first makes a second call for it return early.
    if (!message || chatType_ != 1 || message->isMyMsg() || message->isRead()) return;
    message->setIsRead(true);
    insertMessageForReadStatus(message);
}

void DVMT_ScrollViewController::insertMessageForReadStatus(const std::shared_ptr<KLMessageItem>& message) {
    // Hands the message to the shared read manager to record.
    KLMessageReadManager::shared().insertRecordForRead(message);
}

void DVMT_ScrollViewController::readChatUserAllMessage() {
    // Uses chat id 0 when there is no chatUser; groupId() is narrowed to int32.
    KLMessageDBHelper::updateMessagesViewedWithChatId(chatUser ? static_cast<int32_t>(chatUser->groupId()) : 0);
}

void DVMT_ScrollViewController::reqForReadChatUserAllMessage(int32_t conversationId, int64_t messageId) {
    // Clears the received-message count with category 0, then posts the read notification on the
    // main thread.
    KLMessageReadManager::shared().clearChatUserReceivedMessageCountWithContactIdMessageIdCategoryType(
        conversationId, messageId, 0);
    fnd::NotificationCenter::defaultCenter().postOnMain(kKLMessageCenterDidMessageReadNotification);
}

void DVMT_ScrollViewController::reqForReadChatUserAllMessage(int64_t messageId) {
    // Uses chatUser's group id, or 0 when chatUser is null.
    reqForReadChatUserAllMessage(chatUser ? static_cast<int32_t>(chatUser->groupId()) : 0, messageId);
}

// ---------------------------------------------------------------------------------------
// Voice-to-text hint

std::function<void(DVBaseMessageCell&, bool)>& DVMT_ScrollViewController::translateHintHook() {
    // Static and replaceable through the returned reference. The default shows or hides the
    // translate status on voice cells and ignores every other cell type.
    static std::function<void(DVBaseMessageCell&, bool)> hook = [](DVBaseMessageCell& cell, bool shown) {
        auto* voice = dynamic_cast<DVMessageOfVoiceCell*>(&cell);
        if (!voice) return;
        if (shown) voice->showTranslateStatusView();
        else voice->hideTranslateStatusView();
    };
    return hook;
}

// Any hint is hidden when there are no visible cells, the delegate reports translating, or
// currentCell is set.
void DVMT_ScrollViewController::calcuteCurrentUnReadTopAudioCell() {
    auto& hint = translateHintHook();
    auto hideTop = [&] {
        if (topAudioCell && hint) hint(*topAudioCell, false);
        topAudioCell.reset();
    };
    if (!messageTableView_) return;
    auto cells = messageTableView_->visibleCells();
    std::optional<bool> translating;
    if (auto d = mt_ScrollVCViewDelegate()) translating = d->isTranslating();
    if (cells.empty() || translating.value_or(false) || currentCell) {
        hideTop();
        return;
    }
    const gfx::Rect bounds = messageTableView_->bounds();
    // Picks the first cell in visibleCells order that holds a received, unread, category-0 voice
    // message and is fully on screen. The hint moves there, and a cell for the same guid is left
    // as it is. When no cell qualifies, topAudioCell is left untouched.
    for (const auto& c : cells) {
        auto cell = std::dynamic_pointer_cast<DVBaseMessageCell>(c);
        if (!cell || !cell->message()) continue;
        const auto& m = cell->message();
        if (m->categoryType() != 0 || m->msgType() != KLMessageTypeVoice || m->isMyMsg() || m->isRead()) continue;
        auto path = messageTableView_->indexPathForCell(*cell);
        if (!path) continue;
        gfx::Rect r = messageTableView_->rectForRow(*path);
        // Fully visible test against the table's bounds. For example, with bounds y 300 and height
        // 600, a row spanning 280–360 is skipped and one spanning 320–400 is kept.
        if (r.y() < bounds.y() || r.maxY() > bounds.maxY()) continue;
        if (!topAudioCell || !topAudioCell->message() || topAudioCell->message()->guid() != m->guid()) {
            hideTop();
            if (hint) hint(*cell, true);
            topAudioCell = cell;
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Recording

std::function<void()>& DVMT_ScrollViewController::stopAudioHook() {
    // Static, replaceable hooks; their callers check that a hook is non-empty before calling it.
    static std::function<void()> hook = [] { KLAudioPlayer::stopAudio(); };
    return hook;
}

std::function<uint32_t(const std::string&)>& DVMT_ScrollViewController::createSoundHook() {
    static std::function<uint32_t(const std::string&)> hook = [](const std::string& path) {
        return media::SystemSound::create(path);
    };
    return hook;
}

std::function<void(uint32_t)>& DVMT_ScrollViewController::playSoundHook() {
    static std::function<void(uint32_t)> hook = [](uint32_t id) { media::SystemSound::play(id); };
    return hook;
}

// Once an id exists, this does nothing. The file is looked up again only on the first call or
// after the bundle roots change, and a missing file is cached as nullopt so repeat calls skip the
// filesystem.
void DVMT_ScrollViewController::registerVoice() {
    auto& s = sound();
    if (s.id) return;
    auto& bundle = fnd::Bundle::main();
    const uint64_t generation = bundle.rootsGeneration();
    if (!s.looked || s.generation != generation) {
        auto path = bundle.pathForResource(kSendDoneSoundName, "wav");
        s.path = path && std::filesystem::exists(*path) ? path : std::nullopt;
        s.generation = generation;
        s.looked = true;
    }
    if (!s.path || !createSoundHook()) return;
    // A returned id of 0 leaves the sound unregistered, so a later call tries to create it again.
    s.id = createSoundHook()(*s.path);
}

// Returns 0 while no sound is registered.
uint32_t DVMT_ScrollViewController::sendDoneSound() { return sound().id; }

void DVMT_ScrollViewController::voiceRecordPrepareBegin() {
    // Playback is stopped before recording starts.
    if (auto& stop = stopAudioHook()) stop();
}

void DVMT_ScrollViewController::voiceRecordBegan() {
    didUserTouchScreenForReCountTime();
    isRecordingVoice = true;
    // The idle timer stays off until the recording finishes or is cancelled.
    ui::Application::shared().setIdleTimerDisabled(true);
    // This recording has no row yet: a finish before the delayed creation makes its own.
    recordingVoiceMsg.reset();
    delayed_.cancel(kCallPlaceholder);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The placeholder row appears only after kPlaceholderDelay, so a recording that ends first
    // gets its row from voiceRecordFinished.
    delayed_.perform(kCallPlaceholder, kPlaceholderDelay, [this, weak] {
        if (weak.lock()) preCreateRecordingVoice();
    });
}

void DVMT_ScrollViewController::preCreateRecordingVoice() {
    // Builds the recording placeholder for chatUser and has the delegate insert it as sent.
    recordingVoiceMsg = KLMessageItem::factoryRecordingAudioMessageWithContactItem(chatUser);
    if (auto d = mt_ScrollVCDelegate()) d->insertOneDataMessageIsSend(recordingVoiceMsg, true);
}

void DVMT_ScrollViewController::voiceRecordFinished(const std::string& path, int64_t seconds) {
    ui::Application::shared().setIdleTimerDisabled(false);
    // The pending state must be read before the cancel, because after it the call no longer counts
    // as pending.
    const bool placeholderDue = delayed_.isPending(kCallPlaceholder);
    delayed_.cancel(kCallPlaceholder);
    isRecordingVoice = false;
    if (sound().id && playSoundHook()) playSoundHook()(sound().id);
    // Guarantees a message object before the factory fills it with the file path and the duration,
    // narrowed to int32 seconds.
    if (placeholderDue || !recordingVoiceMsg) preCreateRecordingVoice();
    KLMessageItem::factorySendingAudioMessageWithAudioMsgContactItemRecordPathDuration(
        recordingVoiceMsg, chatUser, path, static_cast<int32_t>(seconds));
    if (auto d = mt_ScrollVCDelegate()) d->didEndRecordingVoice(recordingVoiceMsg);
    didUserTouchScreenForReCountTime();
}

void DVMT_ScrollViewController::voiceRecordCancelled() {
    delayed_.cancel(kCallPlaceholder);
    isRecordingVoice = false;
    // The delegate hears of the cancel only when a placeholder exists and its audioStatus() is 1.
    // Failed recordings come here too, through failRecordBlock.
    if (recordingVoiceMsg && recordingVoiceMsg->audioStatus() == 1)
        if (auto d = mt_ScrollVCDelegate()) d->didCancelRecordingVoice(recordingVoiceMsg);
    ui::Application::shared().setIdleTimerDisabled(false);
    didUserTouchScreenForReCountTime();
}

// ---------------------------------------------------------------------------------------
// Reminders

const std::shared_ptr<ui::Button>& DVMT_ScrollViewController::mChatReminderView() {
    // Built hidden, one banner height above the top. A tap goes to didClickChatReminderViewAction,
    // and a half-point separator rule sits at y 43.5.
    if (!mChatReminderView_) {
        const double W = ui::Screen::main().bounds().width();
        mChatReminderView_ = ui::Button::create(ui::ButtonType::Custom, {0, -kBannerHeight, W, kBannerHeight});
        mChatReminderView_->setBackgroundColor(gfx::Color::white());
        mChatReminderView_->setHidden(true);
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        mChatReminderView_->addTarget(
            [this, weak](ui::Control&) {
                if (weak.lock()) didClickChatReminderViewAction();
            },
            ui::TouchUpInside);
        mChatReminderView_->addSubview(mChatReminderLabel());
        auto rule = std::make_shared<ui::View>(gfx::Rect{0, 43.5, W, 0.5});
        rule->setBackgroundColor(UIColor::tableViewSeparatorColor());
        mChatReminderView_->addSubview(rule);
        view()->addSubview(mChatReminderView_);
    }
    return mChatReminderView_;
}

const std::shared_ptr<ui::Label>& DVMT_ScrollViewController::mChatReminderLabel() {
    if (!mChatReminderLabel_) {
        const double W = ui::Screen::main().bounds().width();
        mChatReminderLabel_ = std::make_shared<ui::Label>(gfx::Rect{10, 12, W - 20, 20});
        mChatReminderLabel_->setTextAlignment(gfx::TextAlignment::Center);
        mChatReminderLabel_->setFont(gfx::Font::systemFont(14));
        mChatReminderLabel_->setTextColor(UIColor::buttonNormalBackgroundColor());
    }
    return mChatReminderLabel_;
}

// Showing cancels any pending hide first. The font is set again after the attributed text, and the
// banner slides to contentTop.
void DVMT_ScrollViewController::showChatReminderView(const gfx::AttributedString& text) {
    auto banner = mChatReminderView();
    banner->setHidden(false);
    view()->bringSubviewToFront(banner.get());
    delayed_.cancel(kCallHideBanner);
    mChatReminderLabel()->setAttributedText(text);
    mChatReminderLabel()->setFont(gfx::Font::systemFont(14));
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ui::animate(
        kBannerSlide, [banner, top = contentTop()] { banner->setFrame({0, top, banner->frame().width(), kBannerHeight}); },
        [this, weak](bool) {
            if (!weak.lock()) return;
            // A later show restarts the five seconds.
            delayed_.cancel(kCallHideBanner);
            delayed_.perform(kCallHideBanner, kBannerShown, [this, weak] {
                if (weak.lock()) hideChatReminderView();
            });
        });
}

// The top is captured when the call starts. The completion hides the banner only if it is still at
// or above the hidden position, so a show that moved it down in between leaves it visible.
void DVMT_ScrollViewController::hideChatReminderView() {
    auto banner = mChatReminderView();
    std::weak_ptr<ui::Button> weakBanner = banner;
    ui::animate(
        kBannerSlide, [banner, top = contentTop()] { banner->setFrame({0, top - kBannerHeight, banner->frame().width(), kBannerHeight}); },
        [weakBanner, top = contentTop()](bool) {
            auto b = weakBanner.lock();
            // A show during the slide-out keeps the banner.
            if (b && b->frame().y() <= top - kBannerHeight) b->setHidden(true);
        });
}

// Hides at once without animation and cancels the timed hide, so it cannot fire later.
void DVMT_ScrollViewController::hideChatReminderViewDirect() {
    delayed_.cancel(kCallHideBanner);
    auto banner = mChatReminderView();
    banner->setFrame({0, contentTop() - kBannerHeight, banner->frame().width(), kBannerHeight});
    banner->setHidden(true);
}

void DVMT_ScrollViewController::didClickChatReminderViewAction() {
    if (auto d = mt_ScrollVCViewDelegate()) d->didClickChatReminderView();
}

const std::shared_ptr<ui::Button>& DVMT_ScrollViewController::noRunToBottomMessageButton() {
    // Starts with a zero origin; layoutChatViews runs right after insertion to place it.
    if (!noRunToBottomMessageButton_) {
        noRunToBottomMessageButton_ = ui::Button::create(ui::ButtonType::Custom, {0, 0, 36, 33});
        noRunToBottomMessageButton_->setBackgroundImage(gfx::Image::named("icon_chat_new_message_remind"),
                                                        ui::ControlStateNormal);
        noRunToBottomMessageButton_->titleLabel()->setFont(gfx::Font::systemFont(16));
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        noRunToBottomMessageButton_->addTarget(
            [this, weak](ui::Control&) {
                if (weak.lock()) didClickRunToBottomBtn();
            },
            ui::TouchUpInside);
        view()->addSubview(noRunToBottomMessageButton_);
        layoutChatViews();
    }
    return noRunToBottomMessageButton_;
}

void DVMT_ScrollViewController::didClickRunToBottomBtn() {
    // Scrolls with animation to the last row of section 0; does nothing when there is no section
    // or row.
    if (messageTableView_->numberOfSections() < 1) return;
    int64_t rows = messageTableView_->numberOfRowsInSection(0);
    if (rows > 0) messageTableView_->scrollToRow({0, rows - 1}, ui::TableViewScrollPosition::Bottom, true);
}

void DVMT_ScrollViewController::createSendImageForecastBackground() {
    if (sendImageForecastBackground_) return;
    // Created hidden and fully transparent.
    sendImageForecastBackground_ = ui::Button::create(ui::ButtonType::Custom, {0, 0, 70, 105});
    auto bg = gfx::Image::named("icon_chat_recent_photo_bg");
    sendImageForecastBackground_->setBackgroundImage(bg, ui::ControlStateNormal);
    sendImageForecastBackground_->setBackgroundImage(bg, ui::ControlStateHighlighted);
    sendImageForecastBackground_->setHidden(true);
    sendImageForecastBackground_->setAlpha(0);
    auto caption = std::make_shared<ui::Label>(gfx::Rect{5, 3, 60, 34});
    caption->setNumberOfLines(2);
    caption->setFont(gfx::Font::systemFont(12));
    caption->setTextAlignment(gfx::TextAlignment::Left);
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setText(KLLocalizedString("您可能要发送的照片:"));
    // English and Thai captions need more than the two lines of 12 pt the box holds: the
    // font steps down until two lines do.
    const auto inTwoLines = [&caption] {
        caption->setNumberOfLines(0);
        const double all = caption->sizeThatFits({60, 0}).height;
        caption->setNumberOfLines(2);
        const double two = caption->sizeThatFits({60, 0}).height;
        return all <= two + 0.5 && two <= 34;
    };
    // Steps the font down in half points: 12 → 11.5 → 11 and so on. It stops once two lines fit,
    // or after 8 pt has been applied, since the loop leaves when size reaches 8.
    for (double size = 12; size > 8 && !inTwoLines(); size -= 0.5) caption->setFont(gfx::Font::systemFont(size - 0.5));
    sendImageForecastBackground_->addSubview(caption);
    sendImageForecastImageView_ = std::make_shared<ui::ImageView>();
    sendImageForecastImageView_->setFrame({3, 40, 64, 58});
    sendImageForecastImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    sendImageForecastImageView_->setClipsToBounds(true);
    sendImageForecastBackground_->addSubview(sendImageForecastImageView_);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    sendImageForecastBackground_->addTarget(
        [this, weak](ui::Control&) {
            if (weak.lock()) didClickImageForecastBtnAction();
        },
        ui::TouchUpInside);
    view()->addSubview(sendImageForecastBackground_);
    layoutChatViews();
}

void DVMT_ScrollViewController::hideSendImageForecastBackground() {
    if (!sendImageForecastBackground_) return;
    auto b = sendImageForecastBackground_;
    // Fades over 0.3 s without setting hidden. layoutChatViews runs straight after, so the
    // new-messages button is placed again against the suggestion's state.
    ui::animate(0.3, [b] { b->setAlpha(0); });
    layoutChatViews();
}

void DVMT_ScrollViewController::didClickImageForecastBtnAction() {
    // Forwards the tap to the scroll delegate, if any.
    if (auto d = mt_ScrollVCDelegate()) d->didClickImageForecastBtn();
}
