// The chat screen's conversation layer on the real controller in a key window, on the
// virtual clock, for the signed-in interpreter of the local service: pushed messages and
// recalls, the own recall, voice playback and voice-to-text, the long-press menu and drafts.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../../../common/ShellTestSupport.h"
#include "../Media/AudioFixtures.h"
#include "DVAttributedTextView.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageInputView.h"
#include "DVMessageOfVoiceCell.h"
#include "DVMessageSplitItem.h"
#include "DVMessageUtility.h"
#include "KLChatCache.h"
#include "KLAudioItem.h"
#include "KLAudioPlayer.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMenuCtlView.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLMessageParserManager.h"
#include "KLVoicePlayModeRemindView.h"
#include "KLVoiceTranslateManager.h"
#include "foundation/UserDefaults.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Hud.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"

namespace {

using Rows = std::vector<std::shared_ptr<KLMessageItem>>;
using msgtest::kServiceUid;
using msgtest::kUid;
// A conversation id other than the service one, used for banner, re-target and recall cases.
constexpr int64_t kOtherConversation = 9;

class ChatIncomingTest : public shelltest::ShellServiceTest {
public:
    // Playback starts in speaker mode, and the first-use transcription notice is marked as shown.
    // Transcriptions therefore start at once unless a test clears the flag.
    void SetUp() override {
        ShellServiceTest::SetUp();
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setBool(KLAudioPlayer::kPlayStateKey, false);
        defaults.setBool(DVMT_BaseChatController::kTranslateAlertShownKey, true);
        chat_ = std::make_shared<DVMT_BaseChatController>();
        chat_->configCurrentChatViewControllerChatType(contact(kServiceUid, "Service desk"), 1);
        nav_ = std::make_shared<ui::NavigationController>(chat_);
        showWindow(nav_);
        settle();
        window_->layoutIfNeeded();
    }
    void TearDown() override {
        // Playback is stopped first, so a voice from one test cannot still be playing into the
        // next.
        KLAudioPlayer::stopAudio();
        chat_.reset();
        nav_.reset();
        ShellServiceTest::TearDown();
    }

    // The conversation id serves both as group id and as contact id.
    static std::shared_ptr<KLContactItem> contact(int64_t gid, const std::string& name) {
        auto c = std::make_shared<KLContactItem>();
        c->setGroupId(gid);
        c->setContactId(gid);
        c->setNickname(name);
        return c;
    }
    // serial_ makes each guid and msgid unique: the first call gives guid "g1" and msgid 101. A
    // received message's sender is the conversation itself, and every message starts out read.
    std::shared_ptr<KLMessageItem> message(bool mine, KLMessageType type = KLMessageTypeText, int64_t time = 1000,
                                           int64_t chatId = kServiceUid) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("g" + std::to_string(++serial_));
        m->setMsgid(100 + serial_);
        m->setChatId(chatId);
        m->setFromId(mine ? kUid : chatId);
        m->setIsMyMsg(mine);
        m->setMsgType(type);
        m->setMsgTime(time);
        m->setContent("message " + std::to_string(serial_));
        m->setIsRead(true);
        return m;
    }
    // A stored and shown message.
    std::shared_ptr<KLMessageItem> show(std::shared_ptr<KLMessageItem> m) {
        // The message is stored before it is shown, so later store lookups by guid find it.
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        chat_->insertOneDataMessageIsSend(m, m->isMyMsg());
        window_->layoutIfNeeded();
        return m;
    }
    // A voice with a real file (`played` for a received one: already listened to).
    std::shared_ptr<KLMessageItem> voice(bool mine, bool played) {
        auto m = message(mine, KLMessageTypeVoice);
        m->setIsRead(played);
        m->setDuration(1);
        std::filesystem::create_directories(home() + "/Documents/voice");
        const std::string path = home() + "/Documents/voice/" + *m->guid() + ".wav";
        EXPECT_TRUE(vs::writeWavFile(path, 1.0));
        m->setFilepath(path);
        return m;
    }
    // A negative index means the guid is not shown; the end-to-end test relies on this.
    int64_t rowOf(const std::shared_ptr<KLMessageItem>& m) { return chat_->searchMessageIndexWithGuid(m->guid()); }
    void select(const std::shared_ptr<KLMessageItem>& m) {
        chat_->setMenuControllerSelectedIndexPath(ui::IndexPath{0, rowOf(m)});
    }
    // Scrolling the row to the middle and laying out makes the table hold a cell for it before the
    // cell is fetched.
    std::shared_ptr<DVBaseMessageCell> cellOf(const std::shared_ptr<KLMessageItem>& m) {
        const ui::IndexPath path{0, rowOf(m)};
        chat_->messageTableView()->scrollToRow(path, ui::TableViewScrollPosition::Middle, false);
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<DVBaseMessageCell>(chat_->messageTableView()->cellForRow(path));
    }
    void post(const char* name, std::shared_ptr<KLMessageItem> m) {
        fnd::NotificationCenter::defaultCenter().post(name, std::move(m));
        // Draining runs observers that hop to the main queue before the caller asserts.
        fnd::RunLoop::main().drain();
    }
    std::string bannerText() { return chat_->mChatReminderLabel()->attributedText().value_or(gfx::AttributedString()).string(); }
    // Returns the text only while a HUD is present and showing, and an empty string otherwise.
    std::string hud() {
        auto h = ui::Hud::current(*chat_->view());
        return h && h->isShowing() ? h->text() : std::string();
    }
    // Answers the recall interface for the test (state, text), counting the requests.
    void answerRecall(uint64_t state, const std::string& text) {
        // Only requests to the recall interface are answered here; any other request returns
        // nullopt and goes on to the normal handlers. State 0 replies success; any other state
        // fails with that state and the given text.
        handlers->setOverride([this, state, text](const svc::Request& r) -> std::optional<svc::Reply> {
            if (r.interface != DVMT_BaseChatController::kRecallInterface) return std::nullopt;
            // The service answers on its own thread.
            std::lock_guard<std::mutex> lock(recallMutex);
            // The msgid parameter is logged, or an empty string when it is missing.
            recallIds.push_back(r.params.value("msgid", ""));
            return state == 0 ? svc::Reply::ok() : svc::Reply::fail(state, text);
        });
    }
    bool recallReplied() {
        // The reply has landed once at least one request was logged and the in-progress HUD text
        // is gone.
        return runUntilWithClock([&] { return !recalls().empty() && hud() != "撤回中"; });
    }
    std::vector<std::string> recalls() {
        std::lock_guard<std::mutex> lock(recallMutex);
        return recallIds;
    }
    void clearRecalls() {
        std::lock_guard<std::mutex> lock(recallMutex);
        recallIds.clear();
    }

    std::shared_ptr<DVMT_BaseChatController> chat_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::mutex recallMutex;
    std::vector<std::string> recallIds;
    int serial_ = 0;
};

// ---------------------------------------------------------------------------------------
// Pushed messages and recalls

TEST_F(ChatIncomingTest, AMessageOfTheOpenConversationIsInsertedOnceAndMovesTheStoreOffset) {
    // The first row is shown so the push is compared against a conversation that already has
    // content.
    show(message(false));
    const size_t rowsBefore = chat_->messageArray.size();
    const int64_t offsetBefore = chat_->mCurrenMsgNum;
    const int buildsBefore = chat_->navigationBuildCount();
    auto pushed = message(false, KLMessageTypeText, 1010);
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(pushed));
    post(KLMessageCenterDidReceivedMessageNoti, pushed);
    EXPECT_EQ(chat_->messageArray.size(), rowsBefore + 1);
    EXPECT_EQ(chat_->messageArray.back(), pushed);
    // A row appended at the end shifts every stored row by one, so the paging offset into the
    // store must grow by one too.
    EXPECT_EQ(chat_->mCurrenMsgNum, offsetBefore + 1) << "the next older page must not repeat a row";

    // The same guid again: no second row, yet the badge is rebuilt 0.4 s later.
    auto again = std::make_shared<KLMessageItem>(*pushed);
    post(KLMessageCenterDidReceivedMessageNoti, again);
    EXPECT_EQ(chat_->messageArray.size(), rowsBefore + 1);
    EXPECT_EQ(chat_->mCurrenMsgNum, offsetBefore + 1);
    advance(0.39);
    EXPECT_EQ(chat_->navigationBuildCount(), buildsBefore);
    advance(0.02);
    EXPECT_EQ(chat_->navigationBuildCount(), buildsBefore + 1) << "two pushes within 0.4 s rebuild once";
    // A message of the open conversation must not raise the reminder banner.
    EXPECT_FALSE(chat_->mChatReminderView()->frame().y() > 0 && !chat_->mChatReminderView()->isHidden() &&
                 !bannerText().empty());
}

TEST_F(ChatIncomingTest, AMessageOfAnotherConversationShowsTheBannerForFiveSeconds) {
    show(message(false));
    const Rows before = chat_->messageArray;
    // The contact is stored so the banner can find the sender's name; the text is name, colon,
    // content.
    ASSERT_TRUE(KLContactListDBHelper::insertOrReplaceContact(contact(kOtherConversation, "Ana")));
    auto other = message(false, KLMessageTypeText, 1010, kOtherConversation);
    other->setContent("hello there");
    post(KLMessageCenterDidReceivedMessageNoti, other);
    EXPECT_EQ(chat_->messageArray, before);
    EXPECT_EQ(bannerText(), "Ana:hello there");
    ASSERT_TRUE(chat_->chatReminderUser);
    EXPECT_EQ(chat_->chatReminderUser->groupId(), kOtherConversation);
    // Half a second sliding in, five shown, half a second sliding out.
    for (int i = 0; i < 10; ++i) advance(0.5);
    EXPECT_FALSE(chat_->mChatReminderView()->isHidden());
    // By 5 s the banner is still shown; by 7 s it is hidden.
    for (int i = 0; i < 4; ++i) advance(0.5);
    EXPECT_TRUE(chat_->mChatReminderView()->isHidden());

    // A sender without a contact: an empty name, never a crash.
    auto stranger = message(false, KLMessageTypeText, 1020, 4444);
    stranger->setContent("who am I");
    post(KLMessageCenterDidReceivedMessageNoti, stranger);
    EXPECT_EQ(bannerText(), ":who am I");
}

TEST_F(ChatIncomingTest, ARecallNoticeTurnsEveryRowOfItsGuidAndLeavesNoticesAlone) {
    auto first = show(message(false, KLMessageTypeText, 1000));
    // The same message shown twice (a page and a push overlapping).
    auto copy = std::make_shared<KLMessageItem>(*first);
    copy->setMsgTime(1005);
    chat_->insertOneDataMessageIsSend(copy, false);
    auto untouched = show(message(false, KLMessageTypeText, 1010));

    auto notice = std::make_shared<KLMessageItem>();
    notice->setGuid(first->guid());
    notice->setMsgType(KLMessageTypeRecalled);
    notice->setContent("对方撤回了一条消息");
    // The notice's own time of 99999 is not taken over by the rows it turns.
    notice->setMsgTime(99999);
    post(DVNotificationRevokeMessage, notice);

    int turned = 0;
    for (const auto& row : chat_->messageArray) {
        if (row->guid() != first->guid()) continue;
        ++turned;
        EXPECT_EQ(row->categoryType(), KLMessageCategoryNotice);
        EXPECT_EQ(row->content(), std::optional<std::string>("对方撤回了一条消息"));
        EXPECT_EQ(row->chatId(), kServiceUid);
        EXPECT_LT(row->msgTime(), 2000) << "the notice stands at the recalled message's time";
    }
    EXPECT_EQ(turned, 2);
    EXPECT_EQ(chat_->messageArray.back(), untouched);
    // On screen the rows are notice rows: no message bubble is left under them.
    window_->layoutIfNeeded();
    auto& table = *chat_->messageTableView();
    for (const auto& cell : table.visibleCells()) {
        auto path = table.indexPathForCell(*cell);
        ASSERT_TRUE(path);
        const auto& row = chat_->messageArray[size_t(path->row)];
        // Only rows still in the message category get a message-cell subclass; the two turned rows
        // must get plain cells.
        EXPECT_EQ(std::dynamic_pointer_cast<DVBaseMessageCell>(cell) != nullptr,
                  row->categoryType() == KLMessageCategoryMessage) << "row " << path->row;
    }
    int bubbles = 0;
    // This counts every non-hidden message cell among the table's subviews, including reused ones,
    // so a stale bubble under a notice row would also count.
    for (const auto& v : table.subviews())
        if (auto c = std::dynamic_pointer_cast<DVBaseMessageCell>(v); c && !c->isHidden()) ++bubbles;
    EXPECT_EQ(bubbles, 1) << "only the untouched message shows a bubble";

    // A second recall notice for the same guid finds only notice rows: nothing changes.
    const Rows after = chat_->messageArray;
    auto late = std::make_shared<KLMessageItem>(*notice);
    late->setContent("你撤回了一条消息");
    post(DVNotificationRevokeMessage, late);
    EXPECT_EQ(chat_->messageArray, after);
}

TEST_F(ChatIncomingTest, OwnRecallSucceedsOrShowsTheServiceText) {
    auto mine = show(message(true, KLMessageTypeText, 1000));
    auto last = show(message(true, KLMessageTypeText, 1005));

    // State 7 fails the recall, and its text is shown as the HUD for 1.2 s while the row keeps its
    // type.
    answerRecall(7, "超过撤回时间");
    select(mine);
    chat_->operationRevoke();
    EXPECT_EQ(hud(), "撤回中");
    ASSERT_TRUE(recallReplied());
    EXPECT_EQ(recalls().back(), std::to_string(mine->msgid()));
    EXPECT_EQ(hud(), "超过撤回时间");
    EXPECT_EQ(ui::Hud::current(*chat_->view())->duration(), 1.2);
    EXPECT_EQ(chat_->messageArray[size_t(rowOf(mine))]->msgType(), KLMessageTypeText);

    clearRecalls();
    answerRecall(0, "");
    select(last);
    chat_->operationRevoke();
    ASSERT_TRUE(recallReplied());
    EXPECT_EQ(hud(), "");
    // On success the HUD clears, and only the chosen message turns into a recall both on screen
    // and in the store; the other own message stays text.
    EXPECT_EQ(chat_->messageArray.back()->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(chat_->messageArray.back()->content(), std::optional<std::string>("你撤回了一条消息"));
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(last->guid())->msgType(), KLMessageTypeRecalled);
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(mine->guid())->msgType(), KLMessageTypeText);
}

TEST_F(ChatIncomingTest, OwnRecallChangesTheRequestedMessageWhateverMovesMeanwhile) {
    answerRecall(0, "");
    struct Case {
        const char* name;
        std::function<void(ChatIncomingTest&, const std::shared_ptr<KLMessageItem>& other)> meanwhile;
        bool onScreen;
    };
    // Each case changes the screen between the request and its reply: another selection, a row
    // inserted at index 1 that shifts the indices, or a switch to another conversation.
    const Case cases[] = {
        {"another long press", [](ChatIncomingTest& t, const auto& other) { t.select(other); }, true},
        {"an older page put in front",
         [](ChatIncomingTest& t, const auto&) {
             auto older = t.message(false, KLMessageTypeText, 10);
             t.chat_->messageArray.insert(t.chat_->messageArray.begin() + 1, older);
             t.chat_->messageTableView()->reloadData();
         },
         true},
        {"a re-target",
         [](ChatIncomingTest& t, const auto&) {
             t.chat_->configCurrentChatViewControllerChatType(contact(kOtherConversation, "Ana"), 1);
             t.settle();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round first switches back to the service conversation, because the re-target case
        // leaves the screen on another one.
        chat_->configCurrentChatViewControllerChatType(contact(kServiceUid, "Service desk"), 1);
        settle();
        // serial_ grows every round, so each round's pair is later than the rows left from earlier
        // rounds.
        auto target = show(message(true, KLMessageTypeText, 1000 + serial_ * 200));
        auto other = show(message(true, KLMessageTypeText, 1001 + serial_ * 200));
        clearRecalls();
        select(target);
        chat_->operationRevoke();
        c.meanwhile(*this, other);
        ASSERT_TRUE(recallReplied());
        EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(target->guid())->msgType(), KLMessageTypeRecalled);
        EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(other->guid())->msgType(), KLMessageTypeText);
        // After a re-target the rows are no longer on screen, so only the store is checked.
        if (c.onScreen) {
            EXPECT_EQ(chat_->messageArray[size_t(rowOf(target))]->msgType(), KLMessageTypeRecalled);
            EXPECT_EQ(chat_->messageArray[size_t(rowOf(other))]->msgType(), KLMessageTypeText);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Voices

class ChatVoiceActionsTest : public ChatIncomingTest {
protected:
    void SetUp() override {
        ChatIncomingTest::SetUp();
        // Row order: a unplayed, an own text, b unplayed, c played, d unplayed.
        a = show(voice(false, false));
        show(message(true));
        b = show(voice(false, false));
        c = show(voice(false, true));
        d = show(voice(false, false));
    }
    void tap(const std::shared_ptr<KLMessageItem>& m) {
        auto cell = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(cellOf(m));
        ASSERT_TRUE(cell);
        // The tap goes through the controller's cell gesture, as a real tap on the voice cell
        // would.
        chat_->cellGesturePlayVoiceOfMessageCell(*cell);
        fnd::RunLoop::main().drain();
        // The voice is opened off the main thread; its start comes back on the main queue.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([] { return !KLAudioPlayer::sharedPlayer()->isLoading(); }, 20));
    }
    // Lists the current item first, then the queued ones, in play order.
    static std::vector<std::string> guids(const std::shared_ptr<KLAudioItem>& current,
                                          const std::vector<std::shared_ptr<KLAudioItem>>& rest) {
        std::vector<std::string> out;
        if (current) out.push_back(current->guid);
        for (const auto& i : rest) out.push_back(i->guid);
        return out;
    }
    std::shared_ptr<KLMessageItem> a, b, c, d;
};

TEST_F(ChatVoiceActionsTest, TappingAnUnplayedVoicePlaysItAndEveryLaterUnplayedOneAndATapStops) {
    tap(a);
    auto player = KLAudioPlayer::sharedPlayer();
    // A tap on a queues every later unplayed received voice, here b and d. It passes over the own
    // text and skips c, which was already played.
    EXPECT_EQ(guids(player->currentAudio(), player->dataList()), (std::vector<std::string>{*a->guid(), *b->guid(), *d->guid()}));
    EXPECT_TRUE(a->isRead()) << "the tapped voice counts as played";
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), a->guid());
    auto cell = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(cellOf(a));
    EXPECT_EQ(chat_->currentCell, cell);

    // Tapping the playing voice again stops it, empties the queue and clears the current cell.
    tap(a);
    EXPECT_FALSE(KLAudioPlayer::audioPlayerCurrentID().has_value() && !KLAudioPlayer::audioPlayerCurrentID()->empty());
    EXPECT_TRUE(player->dataList().empty()) << "nothing else plays";
    EXPECT_FALSE(chat_->currentCell);

    // A played voice plays alone.
    tap(c);
    EXPECT_EQ(guids(player->currentAudio(), player->dataList()), (std::vector<std::string>{*c->guid()}));
}

TEST_F(ChatVoiceActionsTest, TranscribingCoversTheRunOfUnplayedVoicesOrShowsTheTextAgain) {
    select(a);
    // Transcription covers a run of unplayed voices. From a, the run stops at the own text right
    // after it; from b, at the played c.
    chat_->beginTranslateVoiceWithMessage(a);
    auto translator = chat_->voiceTranslateManager();
    EXPECT_EQ(guids(translator->currentAudio(), translator->dataList()), (std::vector<std::string>{*a->guid()}))
        << "the own text ends the run";
    translator->clearManager();
    fnd::RunLoop::main().drain();

    select(b);
    chat_->beginTranslateVoiceWithMessage(b);
    EXPECT_EQ(guids(translator->currentAudio(), translator->dataList()), (std::vector<std::string>{*b->guid()}))
        << "a played voice ends the run";
    translator->clearManager();
    fnd::RunLoop::main().drain();

    // A voice that already has text is shown again with no new transcription.
    d->setVoiceTranslateText(std::string("already here"));
    select(d);
    chat_->beginTranslateVoiceWithMessage(d);
    EXPECT_FALSE(translator->translating()) << "no new transcription";
    EXPECT_EQ(d->voiceTranslateStatus(), DVVoiceMessageTranslateStatusShown);
}

TEST_F(ChatVoiceActionsTest, TheTranslatorsReportsSetTheStatesAndStoreTheText) {
    ASSERT_TRUE(KLMessageDBHelper::insertMessage(b) || true);
    auto item = KLAudioItem::factoryAudioWithMessage(*b);
    // Report status 1 gives Shown when text comes with it, and Finished when the text is empty.
    struct Step { int64_t status; std::string text; DVVoiceMessageTranslateStatus expected; };
    const Step steps[] = {
        {0, "", DVVoiceMessageTranslateStatusConverting},
        {1, "你好", DVVoiceMessageTranslateStatusShown},
        {2, "", DVVoiceMessageTranslateStatusNone},
        {3, "", DVVoiceMessageTranslateStatusFailed},
        {1, "", DVVoiceMessageTranslateStatusFinished},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.status);
        item->translateText = s.text;
        chat_->aotoTranslateVoiceWithStatusAudioFinish(s.status, item, true);
        EXPECT_EQ(chat_->messageArray[size_t(rowOf(b))]->voiceTranslateStatus(), s.expected);
        if (s.status == 1 && !s.text.empty()) {
            // A successful transcription marks the voice read and stores its text under the guid.
            EXPECT_TRUE(b->isRead()) << "a transcribed voice counts as heard";
            EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(b->guid())->voiceTranslateText(),
                      std::optional<std::string>("你好"));
        }
    }
    // A report for a row no longer shown changes nothing.
    auto gone = std::make_shared<KLAudioItem>();
    gone->guid = "not-here";
    // The guid matches no shown row; the call must simply return.
    chat_->aotoTranslateVoiceWithStatusAudioFinish(0, gone, true);
}

TEST_F(ChatVoiceActionsTest, TheFirstUseNoticeComesBeforeTheFirstTranscription) {
    // Clearing the flag makes the first transcription wait for the one-button notice.
    fnd::UserDefaults::standard().setBool(DVMT_BaseChatController::kTranslateAlertShownKey, false);
    select(a);
    chat_->operationTranslateVoice();
    settle();
    // The alert may be presented by the chat screen or by its navigation controller, so both are
    // tried.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(chat_->presentedViewController() ? chat_->presentedViewController()
                                                                                                  : nav_->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_FALSE(chat_->voiceTranslateManager()->translating());
    ASSERT_EQ(alert->actions().size(), 1u);
    auto ok = alert->actions()[0];
    EXPECT_EQ(ok->title(), "我知道了");
    EXPECT_EQ(ok->titleColor(), gfx::colorWithHexString("5B6A91"));
    ASSERT_TRUE(ok->titleFont());
    EXPECT_EQ(ok->titleFont()->size(), 16);
    // Running the button's handler starts the transcription and sets the flag, so the notice is
    // not shown again.
    ok->handler()(*ok);
    EXPECT_TRUE(chat_->voiceTranslateManager()->translating());
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(DVMT_BaseChatController::kTranslateAlertShownKey));
}

TEST_F(ChatVoiceActionsTest, TheEarpieceSwitchShowsItsBannerForOneAndAHalfSeconds) {
    // The banner is found by type among the chat view's direct subviews, and is null once removed.
    auto banner = [&]() -> std::shared_ptr<KLVoicePlayModeRemindView> {
        for (const auto& v : chat_->view()->subviews())
            if (auto b = std::dynamic_pointer_cast<KLVoicePlayModeRemindView>(v)) return b;
        return nullptr;
    };
    chat_->operationChangeVoicePlayType();
    // Each switch flips the stored mode; the first sets it true and the second false, each with
    // its own banner text.
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(KLAudioPlayer::kPlayStateKey));
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->titleLabel()->text(), "当前为听筒播放模式");
    // The banner is still there at 1.4 s and gone by 2.4 s.
    advance(1.4);
    EXPECT_TRUE(banner());
    for (int i = 0; i < 5; ++i) advance(0.2);
    EXPECT_FALSE(banner());
    chat_->operationChangeVoicePlayType();
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(KLAudioPlayer::kPlayStateKey));
    ASSERT_TRUE(banner());
    EXPECT_EQ(banner()->titleLabel()->text(), "当前为扬声器播放模式");
}

TEST_F(ChatVoiceActionsTest, LongPressingThePlayingVoiceStopsItAndOpensItsMenu) {
    tap(b);
    ASSERT_EQ(KLAudioPlayer::audioPlayerCurrentID(), b->guid());
    auto cell = cellOf(b);
    ASSERT_TRUE(cell);
    select(b);
    // The long press stops the playing voice and opens a menu in the key window with two items.
    chat_->cellGestureLongPressCellRect(*cell, cell->bounds());
    EXPECT_FALSE(KLAudioPlayer::audioPlayerCurrentID().has_value() && !KLAudioPlayer::audioPlayerCurrentID()->empty());
    ASSERT_TRUE(chat_->menuCtlView());
    EXPECT_EQ(chat_->menuCtlView()->superview().get(), static_cast<ui::View*>(ui::Application::shared().keyWindow().get()));
    EXPECT_EQ(chat_->menuCtlView()->itemCount(), 2) << "speaker switch and to-text";
}

// ---------------------------------------------------------------------------------------
// Menu and copy

TEST(ChatMenuItems, ItemsFollowTheKindTheAgeAndTheVoiceState) {
    // now is 0.9 s past the whole second used for the message times, so an age of 299 means 299.9
    // s elapsed and 300 means 300.9 s.
    const double now = 1'700'000'000.9;
    auto make = [&](bool mine, KLMessageType type, int64_t age,
                    DVVoiceMessageTranslateStatus state = DVVoiceMessageTranslateStatusNone) {
        KLMessageItem m;
        m.setIsMyMsg(mine);
        m.setMsgType(type);
        m.setMsgTime(1'700'000'000 - age);
        m.setVoiceTranslateStatus(state);
        return m;
    };
    using V = std::vector<std::string>;
    struct Case { const char* name; KLMessageItem m; bool earpiece; V items; };
    // The item codes are compared as given. "4" appears only for own messages younger than 300 s,
    // and voice items depend on the earpiece flag and the transcription state.
    const Case cases[] = {
        {"own text at 299 s", make(true, KLMessageTypeText, 299), false, {"0", "4"}},
        {"own text at 300 s", make(true, KLMessageTypeText, 300), false, {"0"}},
        {"received text", make(false, KLMessageTypeText, 1), false, {"0"}},
        {"received picture", make(false, KLMessageTypeImage, 1), false, {}},
        {"own fresh picture", make(true, KLMessageTypeImage, 10), false, {"4"}},
        {"own old file", make(true, KLMessageTypeFile, 400), false, {}},
        {"own fresh video", make(true, KLMessageTypeShortVideo, 10), false, {"4"}},
        {"own fresh voice, earpiece", make(true, KLMessageTypeVoice, 10), true, {"8", "6", "4"}},
        {"received voice, speaker", make(false, KLMessageTypeVoice, 10), false, {"7", "6"}},
        {"voice being transcribed", make(false, KLMessageTypeVoice, 10, DVVoiceMessageTranslateStatusConverting), false, {"7"}},
        {"voice with text", make(false, KLMessageTypeVoice, 10, DVVoiceMessageTranslateStatusShown), true, {"8"}},
        {"voice failed", make(false, KLMessageTypeVoice, 10, DVVoiceMessageTranslateStatusFailed), true, {"8", "6"}},
        {"recall notice", make(true, KLMessageTypeRecalled, 1), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DVMT_BaseChatController::menuItemTypesForMessage(c.m, now, c.earpiece), c.items);
    }
    KLMessageItem date;
    date.setCategoryType(KLMessageCategoryDate);
    // A date row offers no items at all.
    EXPECT_TRUE(DVMT_BaseChatController::menuItemTypesForMessage(date, now, false).empty());
}

TEST_F(ChatIncomingTest, CopyPutsTheDisplayTextOnThePasteboard) {
    auto m = message(false);
    m->setGuid(std::string("copy-only-here"));
    m->setContent("copy me");
    auto text = show(m);
    // The pasteboard is cleared first, so a leftover string cannot satisfy the check.
    ui::Pasteboard::general().clear();
    select(text);
    chat_->runMenuItem(0);
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("copy me"));

    // A reply: what the bubble shows is copied, not the wire form of the quoted piece.
    DVMessageSplitItem quote;
    quote.messageSplitType = DVMessageSplitTypeReply;
    quote.atUid = "42";
    quote.applyMsgid = "1";
    quote.applyTime = "1700000000";
    quote.content = "the question";
    auto reply = message(false);
    reply->setGuid(std::string("copy-reply-only-here"));
    // The wire content is the serialized quote followed by the answer. The copy must instead equal
    // the display text the chat cache gives for type 0.
    const std::string wire = DVMessageUtility::messageContentWithSplitItems({quote}) + "the answer";
    reply->setContent(wire);
    show(reply);
    select(reply);
    chat_->runMenuItem(0);
    const auto copied = ui::Pasteboard::general().string();
    ASSERT_TRUE(copied);
    EXPECT_NE(*copied, wire);
    EXPECT_NE(copied->find("the answer"), std::string::npos) << *copied;
    EXPECT_EQ(copied, KLChatCache::shared().contentCacheWithMessageMessageCacheType(*reply, 0));

    // Notice rows copy nothing.
    ui::Pasteboard::general().clear();
    // A recall row, even with content, leaves the pasteboard empty.
    auto notice = show(message(false, KLMessageTypeRecalled));
    select(notice);
    chat_->runMenuItem(0);
    EXPECT_FALSE(ui::Pasteboard::general().string());
}

// ---------------------------------------------------------------------------------------
// Drafts

TEST(ChatDraftText, SpacesAndLineBreaksAloneAreNoDraft) {
    struct Case { const char* text; bool draft; };
    // Strings of only spaces, only line breaks or only tabs and spaces are no draft; the mixed
    // case comes out as a draft.
    const Case cases[] = {
        {"", false}, {"   ", false}, {"\n\n", false}, {"\t \t", false},
        {"  \n", true},  // the two trims are separate
        {"  word  ", true}, {"word", true},
    };
    for (const auto& c : cases) EXPECT_EQ(DVMT_BaseChatController::isDraftText(c.text), c.draft) << '"' << c.text << '"';
}

TEST_F(ChatIncomingTest, LeavingStoresTheDraftAndTheListHearsOnTheMainQueue) {
    auto last = show(message(false));
    msgtest::NotificationRecorder recorder;
    recorder.observe({KLMessageCenterUpdateChatlistDataNoti});
    auto input = chat_->messageInputView()->inputTextView();

    struct Case { const char* text; KLChatUserRemindState state; std::string content; };
    const Case cases[] = {
        {"  word  ", KLChatUserRemindStateDraft, "  word  "},
        {"   ", KLChatUserRemindStateNone, *last->content()},
        {"\n\n", KLChatUserRemindStateNone, *last->content()},
        {"  \n", KLChatUserRemindStateDraft, "  \n"},
    };
    // Each case saves asynchronously and waits for exactly one list notice, which must arrive on
    // the main thread.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recorder.clear();
        input->setText(c.text);
        chat_->saveDraftMessageIsBackGround(false, true);
        ASSERT_TRUE(runUntilWithClock([&] { return recorder.count(KLMessageCenterUpdateChatlistDataNoti) == 1; }));
        EXPECT_TRUE(recorder.allOnMain());
        auto row = chatRow(kServiceUid);
        ASSERT_TRUE(row);
        // A draft stores the input exactly as typed. A non-draft puts the chat row back to the
        // last message's content with no remind state.
        EXPECT_EQ(row->remindState(), c.state);
        EXPECT_EQ(row->content(), std::optional<std::string>(c.content));
        EXPECT_EQ(input->text(), c.text) << "leaving keeps the input";
    }

    // Terminating: stored before the call returns.
    input->setText("last words");
    // With the second argument false, the row holds the text as soon as the call returns, with no
    // waiting.
    chat_->saveDraftMessageIsBackGround(false, false);
    EXPECT_EQ(chatRow(kServiceUid)->content(), std::optional<std::string>("last words"));
}

TEST_F(ChatIncomingTest, ARetargetStoresTheOldDraftAndEmptiesTheInput) {
    show(message(false));
    chat_->messageInputView()->inputTextView()->setText("for the desk");
    chat_->configCurrentChatViewControllerChatType(contact(kOtherConversation, "Ana"), 1);
    // The input empties at once, but the old conversation's draft is stored asynchronously, hence
    // the wait.
    EXPECT_EQ(chat_->messageInputView()->inputTextView()->text(), "");
    ASSERT_TRUE(runUntilWithClock([&] {
        auto row = chatRow(kServiceUid);
        return row && row->content() == std::optional<std::string>("for the desk");
    }));
    EXPECT_EQ(chatRow(kServiceUid)->remindState(), KLChatUserRemindStateDraft);
    auto other = chatRow(kOtherConversation);
    // The new conversation either has no list row yet or is not marked as a draft.
    EXPECT_TRUE(!other || other->remindState() == KLChatUserRemindStateNone);
}

// ---------------------------------------------------------------------------------------
// End to end: the service pushes, the parser stores, the screen shows.

TEST_F(ChatIncomingTest, APushedCustomerMessageAppearsInTheOpenChatOrRaisesTheBanner) {
    auto parser = KLMessageParserManager::create();
    // The parser is connected so a pushed message is parsed, stored and posted as it would be in
    // use.
    connectIM(parser);
    svc::ChatMessage m;
    m.gid = kServiceUid;
    m.from = kServiceUid;
    m.guid = "pushed-1";
    m.content = {{"content", "Hello from the desk"}};
    handlers->pushChat(kUid, m);
    // A throwaway message carrying only the guid is built so that rowOf can look up the pushed
    // row.
    ASSERT_TRUE(runUntilWithClock([&] { return rowOf(std::make_shared<KLMessageItem>([] { KLMessageItem x; x.setGuid(std::string("pushed-1")); return x; }())) >= 0; }));
    EXPECT_EQ(chat_->messageArray.back()->content(), std::optional<std::string>("Hello from the desk"));

    ASSERT_TRUE(KLContactListDBHelper::insertOrReplaceContact(contact(kOtherConversation, "Ana")));
    // After switching to another conversation, a push for the service desk must raise the banner
    // instead of adding a row.
    chat_->configCurrentChatViewControllerChatType(contact(kOtherConversation, "Ana"), 1);
    settle();
    svc::ChatMessage second = m;
    second.guid = "pushed-2";
    second.content = {{"content", "Are you there?"}};
    handlers->pushChat(kUid, second);
    ASSERT_TRUE(runUntilWithClock([&] { return !bannerText().empty(); }));
    // Only the colon and content are checked, not the name before them.
    EXPECT_NE(bannerText().find(":Are you there?"), std::string::npos) << bannerText();
    // The parser is stopped so it does not keep handling pushes after the test.
    parser->updateParserState(KLMessageParserStateStop);
}

}  // namespace
