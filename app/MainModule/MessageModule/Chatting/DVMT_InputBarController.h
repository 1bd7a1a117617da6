#pragma once
// The second layer of the chat screen: which input is up (none, keyboard, face, more-menu
// or voice panel), how the input bar and the panels move with it and with the keyboard,
// the bar's growth with its text, full-screen input, the return from the background, the
// face panel's keys, the more-menu's items, and turning typed text into an outgoing
// message. Upper layers receive what it hands on through DVMT_InputBarControllerDelegate
// (the controller itself); an operation counts only when a layer overrides it.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "DVEmojiMenuView.h"
#include "DVMT_ScrollViewController.h"
#include "DVMessageInputViewDelegate.h"
#include "foundation/NotificationCenter.h"
#include "kits/KLFilePickerControllerDataSource.h"
#include "kits/KLFilePickerControllerDelegate.h"
#include "kits/KLPhotoPickerPicListVCDelegate.h"
#include "ui/Alert.h"
#include "ui/Keyboard.h"

// Each answers whether the receiver implements it.
class DVMT_InputBarControllerDelegate {
public:
    virtual ~DVMT_InputBarControllerDelegate() = default;
    virtual bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& message, int64_t chatType) {
        (void)message; (void)chatType; return false;
    }
    virtual bool scrollToBottomAnimated(bool animated) { (void)animated; return false; }
    virtual bool deleteOneMessage(const std::shared_ptr<KLMessageItem>& message) { (void)message; return false; }
    virtual bool scrollToMessageWithMsgid(int64_t msgid) { (void)msgid; return false; }
    virtual bool chatCtlShouldReconfigMenuItems() { return false; }
    virtual bool inputBarContentConstantlyChange(ui::TextView& textView) { (void)textView; return false; }
    virtual bool inputBarClickResentEmojiShow(bool show) { (void)show; return false; }
};

struct DVCaptureMediaItem;
class KLPhotoItem;

class DVMT_InputBarController : public DVMT_ScrollViewController,
                                public DVMessageInputViewDelegate,
                                public DVEmojiMenuViewDelegate,
                                public DVMT_InputBarControllerDelegate,
                                public KLPhotoPickerPicListVCDelegate,
                                public KLFilePickerControllerDelegate,
                                public KLFilePickerControllerDataSource {
public:
    enum PanelState : uint64_t { PanelNone = 0, PanelKeyboard = 1, PanelFace = 2, PanelMore = 3, PanelVoice = 4 };
    static constexpr double kSwitchDuration = 0.3;
    static constexpr double kTopStripHeight = 40;
    static constexpr double kBarMinHeightWithStrip = 93;
    static constexpr double kResizeThreshold = 5;
    static constexpr double kReplyStripHeight = 34;
    static constexpr double kAlertLabelInset = 30;

    DVMT_InputBarController();
    ~DVMT_InputBarController() override;

    std::shared_ptr<DVMT_InputBarControllerDelegate> mt_InputBarControllerDelegate() const {
        return inputDelegate_.lock();
    }
    void setMt_InputBarControllerDelegate(const std::shared_ptr<DVMT_InputBarControllerDelegate>& d) {
        inputDelegate_ = d;
    }

    bool isObserving = false;
    bool isShouldScrollWithDelegateMethod = false;
    bool isShowVoiceDefalut = false;
    bool isBecomeFirstResponder = false;
    bool isFullScreenInputState = false;
    bool isFirstInit = false;
    bool isDidEnterBackgroundOrDisappear = false;
    bool isUserOperateWithKeyboard = false;

    // The largest keyboard height seen (less the bottom area), shared by all chat screens
    // and reset at each chat screen's load.
    static double& largestKeyboardHeight();

    // ---- Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return statusBarStyle_; }

    // ---- Layout.
    void layoutOtherMenuViewHiden(bool hide);
    bool resetInputView() override;
    void configToolbarBottomLayoutGuide();
    void setToolbarBottomLayoutGuideConstantForceLayout(double offset, bool force);
    void setTableViewInsetsTopValueBottomValue(double top, double bottom);
    // The table's bottom inset that keeps its last row just above the bar at bottom offset X.
    double tableBottomInsetForOffset(double offset);
    void firstScrollToBottomAnimated(bool animated);
    void refreshInputMenuViewStatus();
    void configisUserOperateWithKeyboardState() { isUserOperateWithKeyboard = true; }
    int32_t currentUserID() const;
    static bool isVoiceRead(const KLMessageItem& message);
    void addForeBackgroundChangeNoti();
    void addObservers();
    void removeObservers();
    void foregroundStep();
    void backgroundStep();
    std::shared_ptr<ui::AlertController> factoryCommonAlertCtl(const std::string& text);

    // The bar's content height changed (old and new).
    void inputTextViewContentSizeChanged(double oldHeight, double newHeight);
    // One keyboard report in the view's coordinates.
    void keyboardReport(gfx::Rect frameInView, bool opening, bool closing);

    // ---- Sending text.
    void sendNormalMessageIsScreenShow(const gfx::AttributedString& text, bool isScreenShow);
    void presentATUser();

    // ---- DVMessageInputViewDelegate.
    bool inputTextViewWillBeginEditing(ui::TextView& textView) override;
    bool inputTextViewDidBeginEditing(ui::TextView& textView) override;
    bool inputTextViewDidFullScreenInputChanged(bool fullScreenInput) override;
    bool didSendVoiceAction(bool selected) override;
    bool didSendFaceAction(bool selected) override;
    bool didSelectedMultipleMediaAction(bool selected) override;
    bool didRecentEmotionViewShow(bool selected) override;
    bool didSendTextAction(const gfx::AttributedString& text) override;
    bool didSendATTextViewAction() override;
    bool didContentConstantlyChange(ui::TextView& textView) override;
    bool didTextViewRemoveReplyMessageState() override;
    bool didRecognizedTapReplyMesssageAct() override;

    // ---- DVEmojiMenuViewDelegate.
    void emojiKeyboardDidSelectedEmojiItem(DVEmojiMenuView& keyboard, const std::shared_ptr<DVEmoji>& item) override;
    void emojiKeyboardDidClickDeleteBtn() override;
    void emojiKeyboardSendButtonDown() override;

    // ---- The scroll layer's panel events.
    bool didClickMoreMenuFunctionItemOfScroll(const std::shared_ptr<DVMoreMenuItem>& item) override;
    // ---- Media, file and location sending (DVMT_InputBarController+Media.cpp). Every
    // record is built and stored queued by the record factories, then handed to the
    // delegate's sendMessageChatType, one at a time in order.
    // The four more-menu operations: the photo and video picker, the received-file picker,
    // the camera page and the place picker.
    virtual void didClickMoreTypePhoto();
    virtual void didClickMoreTypeFile();
    virtual void didClickMoreTypeShortVideo();
    virtual void didClickMoreTypeLocation();
    // Pictures above this many bytes go as files.
    static constexpr int64_t kMaxImageBytes = 8388608;
    // The recent-photo suggestion offers a photo younger than this (seconds).
    static constexpr double kForecastMaxAge = 1800;
    static constexpr double kForecastSide = 140;
    // Picker results.
    bool photoPickerFinishSelectPhotosWithoutOperationIsOriginal(const std::vector<std::shared_ptr<KLPhotoItem>>& photos,
                                                                 bool isOriginal) override;
    bool photoPickerFinishEditPhoto(const std::shared_ptr<KLPhotoItem>& photo) override;
    void didSendPhotoListMessageTypeIsOriginal(const std::vector<std::shared_ptr<KLPhotoItem>>& photos,
                                               uint64_t messageType, bool isOriginal);
    void didSendEditPhotoMessageType(const std::shared_ptr<KLPhotoItem>& photo, uint64_t messageType);
    // The current user's received files: the first entry of each folder of the file folder.
    std::vector<std::shared_ptr<KLFilePickerDataItem>> dataListWithFilePickerCtl(KLFilePickerController& picker) override;
    void filePickerDidChooseList(KLFilePickerController& picker,
                                 const std::vector<std::shared_ptr<KLFilePickerDataItem>>& list) override;
    // The camera page's result. A photo whose JPEG cannot be written sends nothing and
    // shows "图片保存失败".
    void sendMessage(const std::shared_ptr<DVCaptureMediaItem>& item);
    // The place picker's choice (coordinates as the page reports them).
    void sendLocation(const std::string& name, const std::string& address, double latitude, double longitude);
    // Recordings (the scroll layer's hand-off).
    bool didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;
    bool didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& message) override;
    // The recent-photo suggestion, shown while the more-menu panel is up.
    void readPhotoFromSystemPhotoGroupWithHidden(bool hide);
    bool didClickImageForecastBtn() override;
    void hiddenForecastBackgroud();
    // A captured photo's base name before hashing: "IMG_000%d.JPG" with `random` mod 9.
    static std::string captureBaseName(uint32_t random);
    // The random value behind it; replaceable in tests.
    static std::function<uint32_t()>& captureRandomHook();

protected:
    void layoutChatViews() override;

private:
    void afterTextChanged();
    void scrollCaretToVisible();
    std::shared_ptr<ui::View> panelForState(uint64_t state);

    std::weak_ptr<DVMT_InputBarControllerDelegate> inputDelegate_;
    std::unique_ptr<ui::KeyboardTracker> tracker_;
    fnd::ObserverToken statusBarToken_;
    std::vector<fnd::ObserverToken> lifeTokens_;
    uint64_t contentSizeObserver_ = 0;
    // The app's bars are light, so the status bar stays dark outside full-screen input too.
    ui::StatusBarStyle statusBarStyle_ = ui::StatusBarStyle::Default;
};
