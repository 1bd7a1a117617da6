#pragma once
// The lowest layer of the chat screen. It builds and owns every view of the screen (the
// message table inside a horizontal container beside a hidden chat-list column, the input
// bar, the three input panels parked just below the screen, the strip under the home
// indicator, the two table headers, the reminder views), holds the state the upper layers
// share, asks for older messages as the table nears its top, turns reads into receipts,
// hands a finished voice recording over to sending and shows the reminders.
//
// The layers above (input bar, table, conversation) are subclasses of this one: the two
// delegates below are set to the controller itself, and a delegate operation counts as
// implemented only when the receiving layer overrides it (the defaults answer false).
// Everything runs on the main thread; delayed steps run on the main run loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DVMoreMenuView.h"
#include "KLContactProtocol.h"
#include "graphics/AttributedString.h"
#include "ui/Button.h"
#include "ui/DelayedCalls.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class DVBaseMessageCell;
class DVEmojiMenuView;
class DVMessageInputView;
class KLMessageItem;
class KLVoiceRecorderView;

// Posted (no object, on the main thread) once a conversation's messages were marked read.
inline constexpr const char* kKLMessageCenterDidMessageReadNotification = "KLMessageCenterDidMessageReadNotification";
// User-defaults BOOL: the chat-list column was open when the last chat screen went.
inline constexpr const char* kDVUserDefaultsKeyOfOpenChatSliderView = "DVUserDefaultsKeyOfOpenChatSliderViewNotification";

// Panel and recording events. Each answers whether the receiver implements it.
class DVMT_ScrollViewControllerDelegate {
public:
    virtual ~DVMT_ScrollViewControllerDelegate() = default;
    virtual bool resetInputView() { return false; }
    virtual bool didClickMoreMenuFunctionItemOfScroll(const std::shared_ptr<DVMoreMenuItem>& item) {
        (void)item; return false;
    }
    virtual bool didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& message, bool isSend) {
        (void)message; (void)isSend; return false;
    }
    virtual bool didClickImageForecastBtn() { return false; }
};

// Table-level events; each answers whether the receiver implements it.
class DVMT_ScrollViewControllerViewDelegate {
public:
    virtual ~DVMT_ScrollViewControllerViewDelegate() = default;
    virtual bool scrollViewEditMenuViewClick(ui::Button& button) { (void)button; return false; }
    virtual bool didClickChatReminderView() { return false; }
    virtual bool freshMoreMessages() { return false; }
    // nullopt: not implemented.
    virtual std::optional<bool> isTranslating() { return std::nullopt; }
    virtual bool chatCtlDidSlideChangedWithExpanded(bool expanded) { (void)expanded; return false; }
};

class DVMT_ScrollViewController : public ui::ViewController,
                                  public virtual ui::TableViewDelegate,
                                  public DVMoreMenuViewDelegate,
                                  public DVMT_ScrollViewControllerDelegate,
                                  public DVMT_ScrollViewControllerViewDelegate {
public:
    static constexpr int64_t kMessageTableTag = 100;
    static constexpr int64_t kChatListTableTag = 200;
    static constexpr double kChatListWidth = 54;
    static constexpr double kPanelHeight = 240;
    static constexpr double kBarMinHeight = 53;
    static constexpr double kBarLowestTop = 110;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kNearTopLimit = 500;
    static constexpr double kNearBottom = 240;
    static constexpr double kLoadOffsetAdjust = 36;
    static constexpr double kHintDelay = 0.15;
    static constexpr double kPlaceholderDelay = 0.5;
    static constexpr double kBannerSlide = 0.5;
    static constexpr double kBannerShown = 5.0;
    static constexpr double kBannerHeight = 44;
    static constexpr const char* kSendDoneSoundName = "voice_messageSend_done";

    DVMT_ScrollViewController();
    ~DVMT_ScrollViewController() override;
    void scrollCtlCommonInit();

    // ---- Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // ---- Delegates (the controller itself, set by the upper layers).
    std::shared_ptr<DVMT_ScrollViewControllerDelegate> mt_ScrollVCDelegate() const { return scrollDelegate_.lock(); }
    void setMt_ScrollVCDelegate(const std::shared_ptr<DVMT_ScrollViewControllerDelegate>& d) { scrollDelegate_ = d; }
    std::shared_ptr<DVMT_ScrollViewControllerViewDelegate> mt_ScrollVCViewDelegate() const {
        return viewDelegate_.lock();
    }
    void setMt_ScrollVCViewDelegate(const std::shared_ptr<DVMT_ScrollViewControllerViewDelegate>& d) {
        viewDelegate_ = d;
    }

    // ---- Options and shared state.
    bool allowsSendVoice() const { return allowsSendVoice_; }
    void setAllowsSendVoice(bool allows) { allowsSendVoice_ = allows; }
    bool allowsSendMultiMedia() const { return allowsSendMultiMedia_; }
    void setAllowsSendMultiMedia(bool allows) { allowsSendMultiMedia_ = allows; }
    bool allowsSendFace() const { return allowsSendFace_; }
    void setAllowsSendFace(bool allows) { allowsSendFace_ = allows; }
    bool allowSideMenu = true;
    bool allowsChatlistDisplay() const { return allowsChatlistDisplay_; }
    void setAllowsChatlistDisplay(bool allows);
    bool isChatBackgroundSkinEnable = false;
    std::shared_ptr<KLContactProtocol> chatUser;
    std::shared_ptr<KLContactProtocol> chatReminderUser;
    int64_t chatType() const { return chatType_; }
    void setChatType(int64_t type) { chatType_ = type; }
    std::vector<std::shared_ptr<KLMessageItem>> messageArray;
    std::shared_ptr<DVBaseMessageCell> currentCell;  // the voice cell playing
    std::shared_ptr<DVBaseMessageCell> topAudioCell;  // the cell showing the voice-to-text hint
    std::shared_ptr<KLMessageItem> recordingVoiceMsg;
    // The recent-photo suggestion: whether it may show now, and the photo it offers.
    bool assetShouldDisplay = false;
    std::shared_ptr<const class KLPhotoAsset> topAsset;
    int64_t noRunBottomMessageNumber = 0;
    double velocityX = 0;
    double start_y = 0;
    double inputViewBottomLayoutConstraint = 0;
    double inputTextViewConstraintHeight = kBarMinHeight;
    uint64_t textViewInputViewType = 0;
    bool isUserScrolling = false, isUserDidDragged = false, isViewWillDisappear = false, isViewDidAppear = false;
    bool isNeedRecordRead = false, isEditingState = false, isRecordingVoice = false, isNoMoreChatMsg = false;
    bool isFirstLoadData = false, isNeedFreshNow = false, isLoading = false, isMeetFreshRequire = false;
    bool isShouldRunToBottom = false;
    gfx::Size lastContentSize;
    gfx::Point lastContentOffset;
    bool isMoreMenuInit = false, isMessageInputViewInit = false;
    // The top of the input bar: at least 110 below the view's top, or pinned to the status
    // bar during full-screen input (nullopt: the low-priority limit).
    std::optional<double> fullScreenInputViewTopConstraint;

    // ---- Views.
    const std::shared_ptr<ui::ScrollView>& tableViewContainer() const { return tableViewContainer_; }
    const std::shared_ptr<ui::TableView>& chatlistTableView();
    const std::shared_ptr<ui::TableView>& messageTableView() const { return messageTableView_; }
    // Built once; null once cleared (see dealloc).
    std::shared_ptr<DVMessageInputView> messageInputView();
    const std::shared_ptr<DVMoreMenuView>& moreMenuView() const { return moreMenuView_; }
    const std::shared_ptr<DVEmojiMenuView>& emojiMenuView();
    const std::shared_ptr<KLVoiceRecorderView>& voiceRecordView();
    const std::shared_ptr<ui::View>& homendicatorView() const { return homendicatorView_; }
    const std::shared_ptr<ui::View>& bottomAreaView() const { return bottomAreaView_; }
    const std::shared_ptr<ui::View>& fullScreenStatusView();
    const std::shared_ptr<ui::Button>& mSlidingBtn() const { return mSlidingBtn_; }
    const std::shared_ptr<ui::Label>& noMessageLabel();
    const std::shared_ptr<ui::View>& freshView();
    const std::shared_ptr<ui::ActivityIndicatorView>& freshActiveView();
    const std::shared_ptr<ui::Button>& mChatReminderView();
    const std::shared_ptr<ui::Label>& mChatReminderLabel();
    const std::shared_ptr<ui::Button>& noRunToBottomMessageButton();
    const std::shared_ptr<ui::Button>& sendImageForecastBackground() const { return sendImageForecastBackground_; }
    const std::shared_ptr<ui::ImageView>& sendImageForecastImageView() const { return sendImageForecastImageView_; }

    // ---- Operations for the upper layers.
    void showNoMsgLabel();
    void hideNoMsgLabel();
    void hideFreshView();
    void freshMoreMessage();
    void getMoreMsgDoneWithNeedRemeberContentOffset(bool scrollToEnd);
    int64_t searchMessageIndexWithGuid(const std::optional<std::string>& guid) const;
    void setBackgroundColor(gfx::Color color);
    void setBackgroundImage(gfx::ImagePtr image);
    void configChatBackgroundSkin() {}
    void didUserTouchScreenForReCountTime() {}
    void backToRootViewController();
    // Multi-select is never offered, so its bar is not built.
    void configEditBtnsState(bool dimmed) { (void)dimmed; }
    bool shouldAutorotate() const override { return true; }
    // The chat is laid out for portrait only.
    uint64_t supportedInterfaceOrientations() const override;

    // The more-menu panel's delegate: passed on to the scroll delegate.
    void didClickMoreMenuFunctionItem(const std::shared_ptr<DVMoreMenuItem>& item) override;

    // ---- Scroll callbacks (container and both tables).
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, gfx::Point velocity,
                                   gfx::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void panGestureRecognized(ui::PanGestureRecognizer& pan);

    // ---- Reads.
    void readMessageIndex(const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& indexPath);
    void insertMessageForReadStatus(const std::shared_ptr<KLMessageItem>& message);
    void readChatUserAllMessage();
    // The conversation is the caller's (read before any hop to another thread), so a
    // re-targeted screen never clears another conversation's count.
    static void reqForReadChatUserAllMessage(int32_t conversationId, int64_t messageId);
    void reqForReadChatUserAllMessage(int64_t messageId);

    // ---- Voice-to-text hint.
    void calcuteCurrentUnReadTopAudioCell();
    // How the hint is shown on a voice cell (the voice cell's own; replaceable in tests).
    static std::function<void(DVBaseMessageCell& cell, bool shown)>& translateHintHook();

    // ---- Recording hand-off.
    static void registerVoice();
    // The process-wide sound of a sent recording (0: none); stopping playback, creating and
    // playing the sound go through the player and the system sounds (replaceable in tests).
    static uint32_t sendDoneSound();
    static std::function<void()>& stopAudioHook();
    static std::function<uint32_t(const std::string& path)>& createSoundHook();
    static std::function<void(uint32_t)>& playSoundHook();
    void preCreateRecordingVoice();
    void voiceRecordPrepareBegin();
    void voiceRecordBegan();
    void voiceRecordFinished(const std::string& path, int64_t seconds);
    void voiceRecordCancelled();

    // ---- Reminders.
    void showChatReminderView(const gfx::AttributedString& text);
    void hideChatReminderView();
    void hideChatReminderViewDirect();
    void didClickChatReminderViewAction();
    void didClickRunToBottomBtn();
    void createSendImageForecastBackground();
    void hideSendImageForecastBackground();
    void didClickImageForecastBtnAction();

    ui::DelayedCalls& delayedCalls() { return delayed_; }

protected:
    void initilzer();
    void createTableViewContainer();
    void createMessageTableView();
    void createMoreMenuView();
    void setColors();
    // The views that hang off the input bar's place, after the bar or the offset moved.
    virtual void layoutChatViews();
    double bottomArea() const;
    // Where the content begins: below the status and navigation bars.
    double contentTop();
    void placePanel(ui::View& panel, bool shown);

private:
    std::weak_ptr<DVMT_ScrollViewControllerDelegate> scrollDelegate_;
    std::weak_ptr<DVMT_ScrollViewControllerViewDelegate> viewDelegate_;
    bool allowsChatlistDisplay_ = false;
    bool allowsSendVoice_ = true, allowsSendMultiMedia_ = true, allowsSendFace_ = true;
    int64_t chatType_ = 0;
    std::shared_ptr<ui::ScrollView> tableViewContainer_;
    std::shared_ptr<ui::TableView> chatlistTableView_, messageTableView_;
    std::shared_ptr<DVMessageInputView> messageInputView_;
    std::shared_ptr<DVMoreMenuView> moreMenuView_;
    std::shared_ptr<DVEmojiMenuView> emojiMenuView_;
    std::shared_ptr<KLVoiceRecorderView> voiceRecordView_;
    std::shared_ptr<ui::View> homendicatorView_, bottomAreaView_, fullScreenStatusView_;
    std::shared_ptr<ui::Button> mSlidingBtn_, mChatReminderView_, noRunToBottomMessageButton_;
    std::shared_ptr<ui::Label> mChatReminderLabel_, noMessageLabel_;
    std::shared_ptr<ui::View> freshView_;
    std::shared_ptr<ui::ActivityIndicatorView> freshActiveView_;
    std::shared_ptr<ui::Button> sendImageForecastBackground_;
    std::shared_ptr<ui::ImageView> sendImageForecastImageView_;
    bool bannerShown_ = false;
    ui::DelayedCalls delayed_;
};
