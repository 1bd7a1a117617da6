// The chat screen's frame (scroll and input bar layers) on a navigation stack in a key
// window, on the virtual clock, for the signed-in interpreter of the local service. A small
// subclass plays the upper layers: it keeps rows of given heights and logs what reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../../../common/ShellTestSupport.h"
#include "DVAttributedTextView.h"
#include "DVMT_BaseChatController.h"
#include "DVMT_InputBarController.h"
#include "DVMessageInputView.h"
#include "DVMoreMenuItem.h"
#include "DVTextAttachment.h"
#include "KLAudioPlayer.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageReadManager.h"
#include "KLVoiceRecorderView.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "media/SystemSound.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/KeyboardManager.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollDriver.h"
#include "ui/TableViewCell.h"

namespace {

// Plays the upper layers of the chat screen for these tests. It overrides the input-bar
// controller's hooks so they record or count instead of acting. It also serves its own rows to the
// message table, so each test controls the content height through rowHeights.
class FrameChat : public DVMT_InputBarController, public ui::TableViewDataSource {
public:
    // One height per row of section 0. Its size is the row count that numberOfRows reports, and
    // heightForRow indexes it by row, so any change must be followed by reloadData.
    std::vector<double> rowHeights;
    // loads counts calls to freshMoreMessages; bottomScrolls counts calls to
    // scrollToBottomAnimated.
    int loads = 0, bottomScrolls = 0;
    std::vector<std::string> log;
    // Each vector keeps the messages handed to the matching hook, in call order. Tests can then
    // compare identities across hooks, for example whether the cancelled row is the same object as
    // the inserted one.
    std::vector<std::shared_ptr<KLMessageItem>> sent, inserted, ended, cancelled;

    // The base viewDidLoad runs first so that the table and the bar exist. Only then does this
    // object register itself as the scroll delegate, the input-bar delegate and the table's data
    // source.
    void viewDidLoad() override {
        DVMT_InputBarController::viewDidLoad();
        auto self = std::static_pointer_cast<FrameChat>(shared_from_this());
        setMt_ScrollVCViewDelegate(self);
        setMt_InputBarControllerDelegate(self);
        messageTableView()->setDataSource(self);
    }
    // Prefix increment means the first call yields 1, so the result converts to true and the count
    // already includes this call.
    bool freshMoreMessages() override { return ++loads; }
    bool scrollToBottomAnimated(bool) override { return ++bottomScrolls; }
    bool sendMessageChatType(const std::shared_ptr<KLMessageItem>& m, int64_t) override {
        sent.push_back(m);
        return true;
    }
    bool insertOneDataMessageIsSend(const std::shared_ptr<KLMessageItem>& m, bool) override {
        inserted.push_back(m);
        return true;
    }
    bool didEndRecordingVoice(const std::shared_ptr<KLMessageItem>& m) override {
        ended.push_back(m);
        return true;
    }
    bool didCancelRecordingVoice(const std::shared_ptr<KLMessageItem>& m) override {
        cancelled.push_back(m);
        return true;
    }
    void didClickMoreTypePhoto() override { log.push_back("photo"); }
    void didClickMoreTypeFile() override { log.push_back("file"); }
    void didClickMoreTypeShortVideo() override { log.push_back("video"); }
    void didClickMoreTypeLocation() override { log.push_back("location"); }

    int64_t numberOfRows(ui::TableView&, int64_t) override { return static_cast<int64_t>(rowHeights.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override {
        return std::make_shared<ui::TableViewCell>();
    }
    // The row must be below rowHeights.size(). numberOfRows reports exactly that size, so the
    // table never asks past it.
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& ip) override {
        return rowHeights[static_cast<size_t>(ip.row)];
    }
};

// Builds one FrameChat for the service conversation inside a navigation stack shown in the key
// window. The inherited showWindow, settle, advance and window_ drive it on the virtual clock.
class ChatFrameTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        ui::Application::shared().becomeActive();
        chat_ = std::make_shared<FrameChat>();
        auto contact = std::make_shared<KLContactItem>();
        // The service uid is used both as the group id and as the contact id of the conversation
        // shown.
        contact->setGroupId(msgtest::kServiceUid);
        contact->setContactId(msgtest::kServiceUid);
        chat_->chatUser = contact;
        chat_->setChatType(1);
        nav_ = std::make_shared<ui::NavigationController>(chat_);
        showWindow(nav_);
        // Settling and then forcing layout makes the frames final before any test reads them.
        settle();
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        // The controller is released before the navigation controller that also holds it.
        chat_.reset();
        nav_.reset();
        ShellServiceTest::TearDown();
    }
    ui::TableView& table() { return *chat_->messageTableView(); }
    // The heights are replaced wholesale, then the table reloads and lays out so contentSize is
    // current. For example, 60 rows of 60 give a content height of 3,600.
    void setRows(size_t count, double height = 60) {
        chat_->rowHeights.assign(count, height);
        table().reloadData();
        window_->layoutIfNeeded();
    }
    // Top edge of the input bar in the chat view's own coordinates.
    double barTop() { return chat_->messageInputView()->frame().y(); }
    // Where the last row ends, in the screen view, once the table shows its end.
    static double lastRowBottom(FrameChat& chat) {
        auto& t = *chat.messageTableView();
        const int64_t last = t.numberOfRowsInSection(0) - 1;
        return t.convertRectTo(t.rectForRow({0, last}), chat.view().get()).maxY();
    }
    // Scrolls without animation, so the new offset holds as soon as the call returns.
    static void showEnd(FrameChat& chat) {
        auto& t = *chat.messageTableView();
        t.scrollToRow({0, t.numberOfRowsInSection(0) - 1}, ui::TableViewScrollPosition::Bottom, false);
    }

    std::shared_ptr<FrameChat> chat_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(ChatFrameTest, ViewsAreBuiltWhereTheScreenNeedsThem) {
    // The width is fixed at 375; the height is read from the laid-out view, so the expectations
    // follow whatever screen profile is active.
    const double W = 375, H = chat_->view()->bounds().height();
    EXPECT_EQ(table().tag(), 100);
    EXPECT_EQ(chat_->chatlistTableView()->tag(), 200);
    // The container is 54 points wider than the screen and starts scrolled 54 to the right, which
    // keeps its leftmost 54-point strip out of view.
    EXPECT_EQ(chat_->tableViewContainer()->contentSize().width, W + 54);
    EXPECT_EQ(chat_->tableViewContainer()->contentOffset().x, 54);
    EXPECT_TRUE(chat_->mSlidingBtn()->isHidden());
    // The bar sits above the home indicator strip; the panels wait wholly below the screen.
    EXPECT_EQ(chat_->messageInputView()->frame().maxY(), H - 34);
    EXPECT_EQ(chat_->homendicatorView()->frame().height(), 34);
    for (auto panel : std::vector<std::shared_ptr<ui::View>>{chat_->voiceRecordView(), chat_->emojiMenuView(),
                                                             chat_->moreMenuView()}) {
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->frame().height(), 240);
        EXPECT_GE(panel->frame().y(), H);
    }
    EXPECT_FALSE(ui::KeyboardManager::shared().isEnabled());
    // One bar per controller: once cleared, none is built again.
    EXPECT_TRUE(chat_->isMessageInputViewInit);
    // The activity view's left edge, not its centre, sits at half the width: 187.5.
    EXPECT_EQ(chat_->freshActiveView()->frame().x(), W / 2);
    EXPECT_EQ(chat_->noMessageLabel()->frame().height(), 40);
}

// Sixty rows of 60 make a 3,600-point table. Dragging the content down by 20 from offset 300 moves
// the offset toward the top, where older messages are.
TEST_F(ChatFrameTest, NearTopDragStartsOneLoadOnlyTowardsOlderMessages) {
    setRows(60);
    ui::drive::ScrollDrag still;
    // The finger rests for 0.2 s before lifting, so the drag ends without a glide that would move
    // the offset further.
    still.restBeforeLift = 0.2;
    table().setContentOffset({0, 300});
    ui::drive::dragScroll(table(), {0, 20}, still);
    EXPECT_EQ(chat_->loads, 1);
    EXPECT_TRUE(chat_->isLoading);
    // More scrolling while the load runs starts nothing.
    ui::drive::dragScroll(table(), {0, 20}, still);
    EXPECT_EQ(chat_->loads, 1);
    // Completing the load clears isLoading, so the next drags are judged afresh.
    chat_->getMoreMsgDoneWithNeedRemeberContentOffset(false);

    chat_->loads = 0;
    // start_y is cleared before the drag in the opposite direction. That drag moves the offset
    // from 280 toward the bottom and must start no load.
    chat_->start_y = 0;
    table().setContentOffset({0, 280});
    ui::drive::dragScroll(table(), {0, -20}, still);
    EXPECT_EQ(chat_->loads, 0);

    // No older messages: neither the near-top trigger nor the pull-down header.
    chat_->isNoMoreChatMsg = true;
    table().setContentOffset({0, 300});
    ui::drive::dragScroll(table(), {0, 20}, still);
    // From offset 0, a 60-point pull past the top, left to settle, must neither load nor attach
    // the header.
    table().setContentOffset({0, 0});
    ui::drive::dragScroll(table(), {0, 60}, still);
    ui::drive::finishScrolling(table());
    EXPECT_EQ(chat_->loads, 0);
    EXPECT_FALSE(table().tableHeaderView());
}

TEST_F(ChatFrameTest, PullPastTheTopShowsTheHeaderAndLoadsWhenTheGlideEnds) {
    setRows(60);
    table().setContentOffset({0, 0});
    ui::drive::ScrollDrag hold;
    // The finger stays down, so the table never decelerates on its own and the test delivers the
    // end of the glide by hand.
    hold.lift = false;
    ui::drive::dragScroll(table(), {0, 80}, hold);
    EXPECT_EQ(table().tableHeaderView(), chat_->freshView());
    EXPECT_TRUE(chat_->freshActiveView()->isAnimating());
    EXPECT_EQ(chat_->freshView()->frame().height(), 40);
    EXPECT_EQ(chat_->loads, 0) << "no load while the finger is down";
    chat_->scrollViewDidEndDecelerating(table());
    EXPECT_EQ(chat_->loads, 1);
    // A second end of deceleration while the first load is still running adds no load.
    chat_->scrollViewDidEndDecelerating(table());
    EXPECT_EQ(chat_->loads, 1);
}

TEST_F(ChatFrameTest, EndOfALoadKeepsTheReadingPosition) {
    // The view keeps the offset of 100 it had before the load. Ten rows of 80 are then put in
    // front: 800 points, for a total of 2,000.
    setRows(20);  // 1,200 high
    table().setContentOffset({0, 100});
    chat_->lastContentSize = table().contentSize();
    chat_->lastContentOffset = table().contentOffset();
    chat_->isLoading = true;
    chat_->rowHeights.insert(chat_->rowHeights.begin(), 10, 80.0);  // 800 more above
    chat_->getMoreMsgDoneWithNeedRemeberContentOffset(false);
    EXPECT_EQ(table().contentSize().height, 2000);
    // The offset moves down by about the added height, from 100 to 864, so the rows being read
    // stay near where they were.
    EXPECT_EQ(table().contentOffset().y, 864);
    EXPECT_FALSE(chat_->isLoading);
    EXPECT_FALSE(chat_->isNeedFreshNow);
}

TEST_F(ChatFrameTest, NearTheBottomTheNewMessageCountResets) {
    // With 60 rows the table can be scrolled far enough from its end to test the 240-point
    // boundary.
    setRows(60);
    auto button = chat_->noRunToBottomMessageButton();
    EXPECT_EQ(button->frame().size, (gfx::Size{36, 33}));
    chat_->noRunBottomMessageNumber = 3;
    // bottomY is the offset at which the table shows its end.
    const double bottomY = table().contentSize().height - table().frame().height();
    table().setContentOffset({0, bottomY - 240});
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(chat_->noRunBottomMessageNumber, 3);
    EXPECT_FALSE(chat_->isShouldRunToBottom);
    // One point closer, 239 from the end, hides the button, zeroes the count and marks the view as
    // following the bottom. So the boundary lies between 239 and 240 points.
    table().setContentOffset({0, bottomY - 239});
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(chat_->noRunBottomMessageNumber, 0);
    EXPECT_TRUE(chat_->isShouldRunToBottom);
}

TEST_F(ChatFrameTest, TheBarFollowsTheKeyboardOnceTheUserTouchedTheInput) {
    const double H = chat_->view()->bounds().height();
    // Just back on the screen: a report is ignored.
    chat_->keyboardReport({0, H - 336, 375, 336}, true, false);
    EXPECT_EQ(chat_->inputViewBottomLayoutConstraint, 0);

    chat_->messageInputView()->inputTextView()->becomeFirstResponder();
    // 302 is the 336-point keyboard less the 34-point strip under the bar, since the bar already
    // sits above that strip.
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 1u);
    EXPECT_EQ(chat_->inputViewBottomLayoutConstraint, 302);
    const double barHeight = chat_->messageInputView()->frame().height();
    // The table's bottom inset covers the bar, the keyboard share and the strip, so the last row
    // can scroll clear of all three.
    EXPECT_EQ(table().contentInset().bottom, barHeight + 302 + 34);
    EXPECT_EQ(chat_->messageInputView()->frame().maxY(), H - 34 - 302);
    // The class-wide largest keyboard height remembers 302 after the keyboard has shown once.
    EXPECT_EQ(DVMT_InputBarController::largestKeyboardHeight(), 302);

    chat_->messageInputView()->inputTextView()->resignFirstResponder();
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 0u);
    EXPECT_EQ(chat_->inputViewBottomLayoutConstraint, 0);
}

TEST_F(ChatFrameTest, TheLastRowEndsJustAboveTheBar) {
    // A long conversation already loaded when the screen first opens, on a phone with a home
    // indicator (the strip under the bar is what the table's end must clear too).
    auto chat = std::make_shared<FrameChat>();
    chat->rowHeights.assign(30, 60);
    nav_->pushViewController(chat, false);
    settle();
    window_->layoutIfNeeded();
    // The lambda re-reads the frame on each call, so every check sees the bar where it is at that
    // moment.
    const auto bar = [&] { return chat->messageInputView()->frame().y(); };
    // Converted frames may differ in the last bits, hence the double comparison.
    EXPECT_DOUBLE_EQ(lastRowBottom(*chat), bar()) << "first open";

    // The keyboard, then a panel, then a message sent with neither: the end stays on the bar.
    chat->messageInputView()->inputTextView()->becomeFirstResponder();
    advance(0.3);
    showEnd(*chat);
    EXPECT_DOUBLE_EQ(lastRowBottom(*chat), bar()) << "keyboard";
    chat->didSelectedMultipleMediaAction(true);
    advance(0.3);
    showEnd(*chat);
    EXPECT_DOUBLE_EQ(lastRowBottom(*chat), bar()) << "panel";
    chat->resetInputView();
    advance(0.3);
    // The appended 80-point row stands for a message just sent; the table reloads before its end
    // is shown.
    chat->rowHeights.push_back(80);
    chat->messageTableView()->reloadData();
    showEnd(*chat);
    EXPECT_DOUBLE_EQ(lastRowBottom(*chat), bar()) << "sent";
}

TEST_F(ChatFrameTest, PanelTransitions) {
    const double H = chat_->view()->bounds().height();
    // The mode codes seen here are 2 for the emoji panel, 1 for the keyboard, 3 for the more-menu,
    // 4 for voice and 0 for none. While a 240-high panel is shown, the bar's bottom is at H minus
    // 34 minus 240.
    chat_->didSendFaceAction(true);
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 2u);
    EXPECT_EQ(chat_->emojiMenuView()->frame().maxY(), H - 34);
    EXPECT_EQ(chat_->emojiMenuView()->alpha(), 1);
    EXPECT_EQ(chat_->messageInputView()->frame().maxY(), H - 34 - 240);
    // The face button again brings the keyboard, not nothing.
    chat_->didSendFaceAction(false);
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 1u);
    EXPECT_GE(chat_->emojiMenuView()->frame().y(), H);

    chat_->didSelectedMultipleMediaAction(true);
    // The mode changes as soon as the call returns; only the frames need the 0.3 s animation.
    EXPECT_EQ(chat_->textViewInputViewType, 3u);
    chat_->didSendVoiceAction(true);
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 4u);
    EXPECT_GE(chat_->moreMenuView()->frame().y(), H);
    EXPECT_EQ(chat_->voiceRecordView()->frame().maxY(), H - 34);
    chat_->resetInputView();
    advance(0.3);
    EXPECT_EQ(chat_->textViewInputViewType, 0u);
    EXPECT_GE(chat_->voiceRecordView()->frame().y(), H);
    EXPECT_EQ(chat_->messageInputView()->frame().maxY(), H - 34);
}

TEST_F(ChatFrameTest, MoreMenuItemsDispatchByType) {
    struct Case {
        int64_t type;
        std::vector<std::string> log;
    };
    for (const Case& c : {Case{0, {"photo"}}, Case{1, {"file"}}, Case{2, {"video"}}, Case{3, {"location"}},
                          Case{4, {}}}) {
        chat_->log.clear();
        // The suggestion view is made visible before each tap. Every item type, including the
        // unknown 4 that logs nothing, must leave it at alpha 0.
        auto suggestion = chat_->sendImageForecastBackground();
        suggestion->setAlpha(1);
        auto item = std::make_shared<DVMoreMenuItem>();
        item->setType(c.type);
        chat_->didClickMoreMenuFunctionItem(item);
        advance(0.3);
        EXPECT_EQ(chat_->log, c.log) << c.type;
        EXPECT_EQ(suggestion->alpha(), 0) << c.type;
    }
}

TEST_F(ChatFrameTest, TheBarGrowsWithItsTextAboveFivePoints) {
    const double start = chat_->inputTextViewConstraintHeight;
    // The content grows by 4, from 36 to 40, and the height stays put. Growth to 42 is 6 and
    // raises the height by exactly 6, so only differences above 5 count.
    chat_->inputTextViewContentSizeChanged(36, 40);
    EXPECT_EQ(chat_->inputTextViewConstraintHeight, start);
    chat_->inputTextViewContentSizeChanged(36, 42);
    EXPECT_EQ(chat_->inputTextViewConstraintHeight, start + 6);
    EXPECT_EQ(chat_->messageInputView()->frame().height(), start + 6);
    // A drop from 300 to 36 brings both the constraint and the bar frame to 53.
    chat_->inputTextViewContentSizeChanged(300, 36);
    EXPECT_EQ(chat_->inputTextViewConstraintHeight, 53);
    EXPECT_EQ(chat_->messageInputView()->frame().height(), 53);
}

TEST_F(ChatFrameTest, FullScreenInputOnAndOff) {
    const int before = chat_->bottomScrolls;
    chat_->inputTextViewDidFullScreenInputChanged(true);
    settle();
    EXPECT_TRUE(chat_->isFullScreenInputState);
    // In full-screen input the bar's top is 44 points below the view's top, and the back-swipe and
    // navigation bar are off.
    EXPECT_EQ(barTop(), 44);
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    EXPECT_TRUE(chat_->interactivePopDisabled());
    EXPECT_FALSE(chat_->fullScreenStatusView()->isHidden());
    EXPECT_EQ(chat_->preferredStatusBarStyle(), ui::StatusBarStyle::Default);

    chat_->inputTextViewDidFullScreenInputChanged(false);
    settle();
    EXPECT_FALSE(nav_->isNavigationBarHidden());
    EXPECT_FALSE(chat_->interactivePopDisabled());
    EXPECT_TRUE(chat_->fullScreenStatusView()->isHidden());
    EXPECT_EQ(chat_->messageInputView()->frame().height(), 53);
    // The scroll to the bottom after leaving full screen comes between 0.29 and 0.31 s later, not
    // at once.
    const int atOff = chat_->bottomScrolls;
    advance(0.29);
    EXPECT_EQ(chat_->bottomScrolls, atOff);
    advance(0.02);
    EXPECT_EQ(chat_->bottomScrolls, atOff + 1);
    EXPECT_GT(atOff + 1, before);
}

TEST_F(ChatFrameTest, BannerStaysFiveSecondsAfterItsLastSlideIn) {
    // Small steps, so each completion runs when it is due (within a step) and schedules
    // from then.
    auto run = [](double seconds) {
        // lround guards against the quotient falling just short of a whole count. For example,
        // 5.45 / 0.01 gives 545 steps rather than 544.
        for (long i = 0; i < std::lround(seconds / 0.01); ++i) advance(0.01);
    };
    auto banner = chat_->mChatReminderView();
    chat_->showChatReminderView(gfx::AttributedString("新消息"));
    // The second call comes 3 s after the first, so the five-second stay is counted from the
    // second call.
    run(3);
    chat_->showChatReminderView(gfx::AttributedString("又一条"));
    run(5.45);
    EXPECT_FALSE(banner->isHidden());
    const double top = 44 + 44;  // status and navigation bars
    EXPECT_EQ(banner->frame().y(), top);
    // At 8.55 s the banner has started sliding out. It is still shown at 8.95 s and hidden by 9.15
    // s.
    run(0.1);
    EXPECT_EQ(banner->frame().y(), top - 44) << "the slide-out begins 5.5 s after the second call";
    EXPECT_FALSE(banner->isHidden());
    run(0.4);
    EXPECT_FALSE(banner->isHidden());
    run(0.2);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(ChatFrameTest, RecordingsHandOverTheirRowByLength) {
    auto panel = chat_->voiceRecordView();
    auto& app = ui::Application::shared();
    // Released at 0.3 s: too short, and no row was made yet.
    panel->beginRecordBlock();
    // The idle timer stays disabled only while recording; it is enabled again after the failed
    // release.
    EXPECT_TRUE(app.isIdleTimerDisabled());
    advance(0.3);
    panel->failRecordBlock();
    advance(1);
    EXPECT_TRUE(chat_->inserted.empty());
    EXPECT_TRUE(chat_->cancelled.empty());
    EXPECT_FALSE(app.isIdleTimerDisabled());

    // Released at 0.7 s: the row came at 0.5 s and goes again.
    panel->beginRecordBlock();
    // The placeholder row arrives exactly at 0.5 s. Nothing comes at 0.49 s, and one row with
    // audio status 1 comes after another 0.01 s.
    advance(0.49);
    EXPECT_TRUE(chat_->inserted.empty());
    advance(0.01);
    ASSERT_EQ(chat_->inserted.size(), 1u);
    EXPECT_EQ(chat_->inserted[0]->audioStatus(), 1u);
    advance(0.2);
    panel->failRecordBlock();
    ASSERT_EQ(chat_->cancelled.size(), 1u);
    // On cancel, the controller hands over the very row object it inserted, not a copy.
    EXPECT_EQ(chat_->cancelled[0], chat_->inserted[0]);

    // Held 3 s: the row is completed and sent.
    panel->beginRecordBlock();
    advance(3);
    ASSERT_EQ(chat_->inserted.size(), 2u);
    panel->finishRecordBlock("/tmp/voice-3s.aac", 3);
    ASSERT_EQ(chat_->ended.size(), 1u);
    // On finishing, the same inserted row comes back, now with audio status 0, sending status and
    // the duration given to finishRecordBlock.
    EXPECT_EQ(chat_->ended[0], chat_->inserted[1]);
    EXPECT_EQ(chat_->ended[0]->audioStatus(), 0u);
    EXPECT_EQ(chat_->ended[0]->status(), KLMessageStatusSending);
    EXPECT_EQ(chat_->ended[0]->duration(), 3);
    EXPECT_FALSE(chat_->isRecordingVoice);
}

TEST_F(ChatFrameTest, ARecordingStopsPlaybackAndASentOneSoundsItsCue) {
    int stops = 0;
    std::vector<uint32_t> played;
    // These hooks are static and outlive the test, so they are restored at the end.
    DVMT_ScrollViewController::stopAudioHook() = [&] { ++stops; };
    DVMT_ScrollViewController::playSoundHook() = [&](uint32_t id) { played.push_back(id); };
    // The cue is the project's own WAV in the bundle, made a system sound with the panel.
    auto soundPath = fnd::Bundle::main().pathForResource("voice_messageSend_done", "wav");
    ASSERT_TRUE(soundPath);
    std::ifstream wav(*soundPath, std::ios::binary);
    // A RIFF WAV file starts with "RIFF", four size bytes, then "WAVE", so the first 12 bytes are
    // enough for this check.
    char head[12] = {};
    wav.read(head, sizeof head);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "WAVE");
    const uint32_t sound = DVMT_ScrollViewController::sendDoneSound();
    EXPECT_NE(sound, 0u);

    auto panel = chat_->voiceRecordView();
    // Preparing to record stops any playback once, before the recording starts.
    panel->preparebeginRecordBlock();
    EXPECT_EQ(stops, 1);
    panel->beginRecordBlock();
    advance(1);
    // No cue sounds while recording; it plays once, with the id sendDoneSound returned, only when
    // the recording is finished.
    EXPECT_TRUE(played.empty());
    panel->finishRecordBlock("/tmp/cue.aac", 1);
    EXPECT_EQ(played, std::vector<uint32_t>{sound});
    // The real player and system sounds again.
    DVMT_ScrollViewController::stopAudioHook() = [] { KLAudioPlayer::stopAudio(); };
    DVMT_ScrollViewController::createSoundHook() = [](const std::string& p) { return media::SystemSound::create(p); };
    DVMT_ScrollViewController::playSoundHook() = [](uint32_t id) { media::SystemSound::play(id); };
}

TEST_F(ChatFrameTest, AFinishBeforeTheDelayedRowStillSendsAFreshRecord) {
    auto panel = chat_->voiceRecordView();
    panel->beginRecordBlock();
    advance(2);
    panel->finishRecordBlock("/tmp/first.aac", 2);
    ASSERT_EQ(chat_->ended.size(), 1u);
    auto first = chat_->ended[0];
    const auto firstPath = first->filepath();

    // The main queue stalls: the 0.5 s step has not run when the finish arrives.
    panel->beginRecordBlock();
    // fnd::Clock::advance only moves the clock, unlike the fixture's advance, so the scheduled 0.5
    // s step stays queued when the finish arrives.
    fnd::Clock::advance(2);
    panel->finishRecordBlock("/tmp/second.aac", 2);
    ASSERT_EQ(chat_->ended.size(), 2u);
    // The second finish gets a new message object with a new guid. The first, already sent,
    // message keeps its file path.
    EXPECT_NE(chat_->ended[1], first);
    EXPECT_NE(chat_->ended[1]->guid(), first->guid());
    EXPECT_EQ(first->filepath(), firstPath) << "the sent message is not rewritten";
    // Draining the main queue now runs whatever was left queued; the inserted count must still be
    // 2 afterwards.
    fnd::RunLoop::main().drain();
    EXPECT_EQ(chat_->inserted.size(), 2u) << "the cancelled step makes no further row";
}

TEST_F(ChatFrameTest, ReadingAMessageOnlyCountsReceivedUnreadOnesOfAOneToOneChat) {
    // Every case uses the same msgid 777; only ownership, read state and chat type vary.
    auto make = [](bool mine, bool read) {
        auto m = std::make_shared<KLMessageItem>();
        m->setIsMyMsg(mine);
        m->setIsRead(read);
        m->setMsgid(777);
        return m;
    };
    struct Case {
        const char* name;
        bool mine, read;
        int64_t chatType;
        bool becomesRead;
    };
    for (const Case& c : {Case{"own", true, false, 1, false}, Case{"already read", false, true, 1, true},
                          Case{"other chat type", false, false, 2, false}, Case{"received", false, false, 1, true}}) {
        // The chat type is changed on the shared controller for each case. Only a received, unread
        // message in chat type 1 turns read; an already read one simply stays read.
        chat_->setChatType(c.chatType);
        auto m = make(c.mine, c.read);
        chat_->readMessageIndex(m, {0, 0});
        EXPECT_EQ(m->isRead(), c.becomesRead) << c.name;
    }
}

TEST_F(ChatFrameTest, ReadAllPostsTheNoticeOnTheMainThread) {
    int posts = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kKLMessageCenterDidMessageReadNotification, [&](const fnd::Notification&) { ++posts; });
    DVMT_ScrollViewController::reqForReadChatUserAllMessage(msgtest::kServiceUid, 0);
    // The observer is counted right after the call returns, without draining the run loop, so the
    // notice must be posted before the call returns.
    EXPECT_EQ(posts, 1);
}

TEST_F(ChatFrameTest, TypedTextIsStoredQueuedAndTheInputEmpties) {
    auto tv = chat_->messageInputView()->inputTextView();
    tv->becomeFirstResponder();
    advance(0.3);
    ui::Keyboard::shared().type("今天 3 点见");
    // Return sends the typed text. The message is queued, stored under its guid with the same
    // content, and the input is emptied.
    ui::Keyboard::shared().pressReturn();
    ASSERT_EQ(chat_->sent.size(), 1u);
    auto m = chat_->sent[0];
    EXPECT_EQ(m->content(), std::optional<std::string>("今天 3 点见"));
    EXPECT_EQ(m->status(), KLMessageStatusQueued);
    auto stored = KLMessageDBHelper::selectMessageWithGuid(m->guid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), m->content());
    EXPECT_EQ(tv->text(), "");
}

TEST_F(ChatFrameTest, AnAttachmentBetweenTwoRunsGivesThreePieces) {
    auto face = DVTextAttachment::initWithType(DVTextAttachment::FixedFace);
    face->emojiFileName = "face微笑";
    gfx::AttributedString text("你好");
    // Line height 18 only sizes the attachment; the sent content is its inline form between the
    // two runs.
    text.append(face->attributedStringForLineHeight(18));
    text.append("再见");
    chat_->sendNormalMessageIsScreenShow(text, false);
    ASSERT_EQ(chat_->sent.size(), 1u);
    EXPECT_EQ(chat_->sent[0]->content(), std::optional<std::string>(R"(你好{"msg":"微笑","type":"2"}.^|再见)"));
    // Nothing to send, nothing sent.
    chat_->sendNormalMessageIsScreenShow(gfx::AttributedString(""), false);
    EXPECT_EQ(chat_->sent.size(), 1u);
}

TEST_F(ChatFrameTest, StatusBarChangeReappliesTheBottomOffset) {
    chat_->didSendVoiceAction(true);
    advance(0.3);
    // The constraint is zeroed by hand so that only the profile change can bring back the 240 of
    // the voice panel.
    chat_->inputViewBottomLayoutConstraint = 0;  // as if the layout had been lost
    ui::Screen::main().setProfile(ui::DeviceProfile::classic());
    EXPECT_EQ(chat_->inputViewBottomLayoutConstraint, 240);
    // The tall profile is set again so later tests do not inherit the classic screen.
    ui::Screen::main().setProfile(ui::DeviceProfile::tall());
}

TEST_F(ChatFrameTest, TheRouterChatIsTheFrame) {
    auto chat = std::make_shared<DVMT_BaseChatController>();
    chat->setAllowsSendVoice(true);
    auto contact = std::make_shared<KLContactItem>();
    contact->setNickname(std::string("客服"));
    // The first configuration does not count as a switch; a second one, even with the same
    // contact, counts once.
    chat->configCurrentChatViewControllerChatType(contact, 1);
    nav_->pushViewController(chat, false);
    settle();
    EXPECT_EQ(chat->conversationSwitchCount(), 0);
    ASSERT_TRUE(chat->messageInputView());
    // The audio button exists because voice was allowed before the screen was built.
    EXPECT_TRUE(chat->messageInputView()->audioBtn());
    chat->configCurrentChatViewControllerChatType(contact, 1);
    EXPECT_EQ(chat->conversationSwitchCount(), 1);
}

}  // namespace
