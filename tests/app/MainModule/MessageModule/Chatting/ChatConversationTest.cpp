// The chat screen's conversation layer on a navigation stack, on the virtual clock, against
// the local service: the first page, older pages from the store and the service's history,
// re-targeting, the draft, and the navigation bar.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "ChatScreenTestSupport.h"
#include "KLChatListItem.h"
#include "ui/BarItems.h"
#include "ui/ImageCache.h"
#include "ui/InterfaceOrientation.h"

namespace {

using chattest::ChatScreenTest;
using chattest::kGid;
using chattest::kOtherGid;

class ChatConversationTest : public ChatScreenTest {};

// Ids of the message rows in display order (date rows left out).
std::vector<std::string> guids(const std::vector<std::shared_ptr<KLMessageItem>>& rows) {
    std::vector<std::string> out;
    for (const auto& m : rows)
        if (m->categoryType() == KLMessageCategoryMessage) out.push_back(m->guid().value_or("?"));
    return out;
}

TEST_F(ChatConversationTest, FirstPageShowsUnsentRowsBelowTheTwentyNewestSent) {
    for (int i = 1; i <= 25; ++i) stored("s" + std::to_string(i), i, 1000 + i * 10);
    // Unsent rows by status, each group written out of time order.
    stored("q2", 0, 2020, KLMessageStatusQueued);
    stored("q1", 0, 2010, KLMessageStatusQueued);
    stored("w1", 0, 2015, KLMessageStatusSending);
    stored("f2", 0, 2030, KLMessageStatusFailed);
    stored("f1", 0, 2005, KLMessageStatusFailed);
    open();

    std::vector<std::string> expected;
    for (int i = 6; i <= 25; ++i) expected.push_back("s" + std::to_string(i));
    for (const char* g : {"q1", "q2", "w1", "f1", "f2"}) expected.push_back(g);
    EXPECT_EQ(guids(chat->messageArray), expected);
    EXPECT_EQ(chat->mCurrenMsgNum, 25);
    EXPECT_EQ(chat->messageArray.front()->categoryType(), KLMessageCategoryDate);
}

TEST_F(ChatConversationTest, OlderPagesComeFromTheStoreThenFromTheServiceHistory) {
    for (int i = 1; i <= 23; ++i) stored("s" + std::to_string(i), 100 + i, 1000 + i * 10);
    for (int64_t id : {97, 98, 99}) keepHistory(kGid, id, 900 + id);
    open();
    ASSERT_EQ(guids(chat->messageArray).size(), 20u);

    pullOlder();
    auto rows = guids(chat->messageArray);
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows.front(), "s1");
    EXPECT_EQ(chat->mCurrenMsgNum, 23);
    EXPECT_TRUE(historyRequests().empty()) << "the store still had rows";

    pullOlder();  // the store is exhausted: the service is asked, anchored on the oldest id shown
    ASSERT_TRUE(runUntilWithClock([&] { return guids(chat->messageArray).size() == 26; }, 0.0));
    auto asked = historyRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (fnd::Json{{"srcid", std::to_string(kGid)}, {"code", "5"}, {"msgid", "101"}, {"num", "15"}}));
    rows = guids(chat->messageArray);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
              (std::vector<std::string>{"push-97", "push-98", "push-99"}));
    EXPECT_TRUE(chat->isPersonMessageFreshed);
    EXPECT_EQ(chat->historyAnchor(), 97) << "after a merge: the first row's id";

    pullOlder();
    ASSERT_TRUE(runUntilWithClock([&] { return historyRequests().size() == 2 && !chat->isLoading; }, 0.0));
    EXPECT_EQ(historyRequests()[1]["msgid"], "97");
    EXPECT_TRUE(chat->isNoMoreChatMsg) << "an empty reply ends loading";
    ASSERT_TRUE(chat->messageTableView()->tableHeaderView());
    EXPECT_EQ(chat->messageTableView()->tableHeaderView(), chat->noMessageLabel());
}

TEST_F(ChatConversationTest, OnlyUnsentRowsAskTheServiceFromTheNewest) {
    stored("q1", 0, 2010, KLMessageStatusQueued);
    stored("f1", 0, 2000, KLMessageStatusFailed);
    open();
    EXPECT_EQ(chat->historyAnchor(), 0) << "rows without a server id are never the anchor";
    pullOlder();
    ASSERT_TRUE(runUntilWithClock([&] { return !historyRequests().empty(); }, 0.0));
    EXPECT_EQ(historyRequests()[0]["msgid"], "0");
}

TEST_F(ChatConversationTest, AnchorSkipsRowsWithoutAServerId) {
    open();
    auto row = [](const std::string& g, int64_t id) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid(g);
        m->setMsgid(id);
        return m;
    };
    chat->messageArray = {KLMessageItem::factoryDateMessageWithDate(10), row("a", 0), row("b", 40), row("c", 35),
                          row("d", 0)};
    EXPECT_EQ(chat->historyAnchor(), 35);
    chat->isPersonMessageFreshed = true;
    EXPECT_EQ(chat->historyAnchor(), 0) << "after a merge the first message row counts, even without an id";
}

TEST_F(ChatConversationTest, AHistoryReplyWithAnotherConversationsRowIsDroppedWhole) {
    stored("s1", 50, 1000);
    open();
    handlers->setOverride([](const svc::Request& r) -> std::optional<svc::Reply> {
        if (r.interface != DVMT_BaseChatController::kHistoryInterface) return std::nullopt;
        auto row = [](uint64_t gid, int64_t id) {
            return fnd::Json{{"gid", gid}, {"guid", 77}, {"promsgid", "h" + std::to_string(id)}, {"msgid", id},
                             {"time", 900}, {"content", R"({"type":0,"content":"x"})"}};
        };
        // Junk elements are skipped; the foreign row still spoils the reply.
        return svc::Reply::ok(fnd::Json::array({row(kGid, 40), 7, fnd::Json{{"content", "{not json"}}, row(999, 41)}));
    });
    pullOlder();
    ASSERT_TRUE(runUntilWithClock([&] { return !historyRequests().empty() && !chat->isLoading; }, 0.0));
    EXPECT_EQ(guids(chat->messageArray), (std::vector<std::string>{"s1"}));
    EXPECT_FALSE(chat->isNoMoreChatMsg) << "loading goes on: the next pull asks again";
}

TEST_F(ChatConversationTest, APageFinishingAfterARetargetIsDropped) {
    for (int i = 1; i <= 25; ++i) stored("a" + std::to_string(i), i, 1000 + i);
    stored("b1", 500, 3000, KLMessageStatusSent, kOtherGid);
    open();
    chat->freshMoreMessages();  // read off the main thread, merged on the main queue later
    chat->configCurrentChatViewControllerChatType(contactFor(kOtherGid), 1);
    ASSERT_TRUE(runUntilWithClock([&] { return chat->droppedPageCount() == 1; }, 0.0));
    EXPECT_EQ(guids(chat->messageArray), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(chat->mCurrenMsgNum, 1);
}

// Rows stored while the chat is open: the parser stores a row before it announces it, so
// a pull can start between the two. Pulled to the end, every stored row shows exactly once
// and the pages keep the store's order, whenever the row was announced.
TEST_F(ChatConversationTest, RowsStoredWhileTheChatIsOpenNeverShiftThePages) {
    struct Late {
        std::string guid;
        int64_t msgid, time;
    };
    struct Case {
        const char* name;
        std::vector<Late> arriving;  // stored after the chat opened
        bool announcedBeforePull;    // or only once the older page was asked for
        int ties;                    // older rows sharing one place in the order
    };
    const std::vector<Case> cases = {
        {"stored, pulled, then announced", {{"n1", 61, 1610}}, false, 0},
        {"three stored, pulled, then announced", {{"n1", 61, 1610}, {"n2", 62, 1620}, {"n3", 63, 1630}}, false, 0},
        {"stored and announced, then pulled", {{"n1", 61, 1610}}, true, 0},
        {"an old message arriving late", {{"late", 30, 1305}}, false, 0},
        {"a page boundary inside rows of one place", {{"n1", 61, 1610}}, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KLMessageDBHelper::deleteAllMessages());
        // With ties, rows 38..43 share an id and a time: the first page ends inside them.
        std::map<std::string, std::pair<int64_t, int64_t>> keys;
        for (int i = 1; i <= 60; ++i) {
            const bool tied = i >= 38 && i < 38 + c.ties;
            const std::string g = "s" + std::to_string(i);
            keys[g] = tied ? std::pair<int64_t, int64_t>{38, 1380} : std::pair<int64_t, int64_t>{i, 1000 + i * 10};
            stored(g, keys[g].first, keys[g].second);
        }
        open();
        ASSERT_EQ(guids(chat->messageArray).size(), 20u);
        for (const auto& late : c.arriving) stored(late.guid, late.msgid, late.time);
        auto announce = [&] {
            for (const auto& late : c.arriving)
                fnd::NotificationCenter::defaultCenter().post(KLMessageCenterDidReceivedMessageNoti,
                                                              KLMessageDBHelper::selectMessageWithGuid(late.guid));
        };
        if (c.announcedBeforePull) announce();
        chat->isLoading = true;
        chat->freshMoreMessages();
        if (!c.announcedBeforePull) announce();
        ASSERT_TRUE(runUntilWithClock([&] { return !chat->isLoading; }, 0.0));
        for (int page = 0; page < 10 && !chat->isNoMoreChatMsg; ++page) pullOlder();
        ASSERT_TRUE(chat->isNoMoreChatMsg);

        const auto shown = guids(chat->messageArray);
        std::map<std::string, int> times;
        for (const auto& g : shown) ++times[g];
        for (const auto& [g, n] : times) EXPECT_EQ(n, 1) << g << " shown " << n << " times";
        EXPECT_EQ(times.size(), 60 + c.arriving.size()) << "a stored row is missing";
        // The rows stored before the opening keep the store's order.
        std::vector<std::string> older;
        for (const auto& g : shown)
            if (keys.count(g)) older.push_back(g);
        for (size_t i = 1; i < older.size(); ++i) EXPECT_LE(keys[older[i - 1]], keys[older[i]]) << older[i];
        close();
    }
}

TEST_F(ChatConversationTest, RetargetingStopsPlaybackSavesTheOldStateAndShowsTheNewConversation) {
    stored("a1", 10, 1000);
    stored("b1", 20, 2000, KLMessageStatusSent, kOtherGid);
    open();
    auto stops = std::make_shared<int>(0);
    DVMT_ScrollViewController::stopAudioHook() = [stops] { ++*stops; };
    chat->messageInputView()->inputTextView()->setText("half typed");
    chat->configCurrentChatViewControllerChatType(contactFor(kOtherGid), 1);
    EXPECT_GE(*stops, 1);
    EXPECT_EQ(chat->conversationSwitchCount(), 1);
    EXPECT_EQ(guids(chat->messageArray), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(chat->contact()->groupId(), kOtherGid);
    EXPECT_EQ(chat->titleLabel()->text(), "客户 " + std::to_string(kOtherGid));
    EXPECT_EQ(DVMessageCellGestureManager::sharedManager()->chatUser(), chat->chatUser);
    EXPECT_EQ(DVSendMessageManager::shared().sendCommonMessageDelegate().get(),
              static_cast<DVSendMessageManagerDelegate*>(chat.get()));
}

TEST_F(ChatConversationTest, ALeavingScreenKeepsAnotherScreensSendRegistration) {
    open();
    auto other = std::make_shared<chattest::ChatUnderTest>();
    other->reConfigMessageDelegate();
    close();
    EXPECT_EQ(DVSendMessageManager::shared().sendCommonMessageDelegate().get(),
              static_cast<DVSendMessageManagerDelegate*>(other.get()));
}

TEST_F(ChatConversationTest, TheDraftIsRestoredOnlyWithRemindStateOne) {
    struct Case { const char* name; int remind; const char* content; std::string shown; };
    const Case cases[] = {
        {"remind 1", 1, "a draft", "a draft"},
        {"remind 0", 0, "not a draft", ""},
        {"remind 1, empty", 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_shared<KLChatListItem>();
        row->setGroupId(kGid);
        row->setContactId(kGid);
        row->setRemindState(static_cast<KLChatUserRemindState>(c.remind));
        row->setContent(std::string(c.content));
        ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(row));
        open();
        EXPECT_EQ(chat->messageInputView()->inputTextView()->text(), c.shown);
        close();
    }
}

TEST_F(ChatConversationTest, BackBadgeWidthsAndTitleArea) {
    const double W = ui::Screen::main().bounds().width();
    struct Case { int unread; double width; const char* text; };
    const Case cases[] = {{0, 0, ""}, {9, 22, "9"}, {10, 30, "10"}, {99, 30, "99"}, {100, 42, "99＋"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread);
        setOtherUnread(c.unread);
        open();
        if (c.unread == 0) {
            EXPECT_FALSE(chat->backBadgeLabel());
            EXPECT_EQ(chat->titleAreaWidth(), W - 150);
        } else {
            ASSERT_TRUE(chat->backBadgeLabel());
            EXPECT_EQ(chat->backBadgeLabel()->frame(), (gfx::Rect{32, 11, c.width, 22}));
            EXPECT_EQ(chat->backBadgeLabel()->text(), c.text);
            EXPECT_EQ(chat->titleAreaWidth(), 180);
        }
        close();
    }
}

TEST_F(ChatConversationTest, ALongNameIsCutInTheMiddleWithinTheTitleArea) {
    open();
    auto longName = std::make_shared<KLContactItem>(*std::static_pointer_cast<KLContactItem>(contactFor(kGid)));
    longName->setNickname(std::string("一位名字非常非常非常非常非常非常非常长的客户朋友"));
    chat->configCurrentChatViewControllerChatType(longName, 1);
    const auto& label = chat->titleLabel();
    EXPECT_LE(label->frame().width(), chat->titleAreaWidth() - 20);
    EXPECT_EQ(label->lineBreakMode(), gfx::LineBreakMode::TruncateMiddle);
    EXPECT_GE(chat->navEarpieceModeBtn()->frame().x(), 0);
    EXPECT_TRUE(chat->navEarpieceModeBtn()->isHidden());
    fnd::UserDefaults::standard().setBool(KLAudioPlayer::kPlayStateKey, true);
    chat->configNavigationItem();
    EXPECT_FALSE(chat->navEarpieceModeBtn()->isHidden());
    fnd::UserDefaults::standard().setBool(KLAudioPlayer::kPlayStateKey, false);
}

TEST_F(ChatConversationTest, ABurstOfReadEventsRebuildsTheBarOnce) {
    open();
    advance(1);
    const int before = chat->navigationBuildCount();
    for (int i = 0; i < 3; ++i) {
        fnd::NotificationCenter::defaultCenter().post(kKLMessageCenterDidMessageReadNotification);
        if (i < 2) advance(0.1);
    }
    advance(0.399);
    EXPECT_EQ(chat->navigationBuildCount(), before);
    advance(0.001);
    EXPECT_EQ(chat->navigationBuildCount(), before + 1);
    advance(1);
    EXPECT_EQ(chat->navigationBuildCount(), before + 1);
}

}  // namespace

namespace {

// Typed and received in turn in a customer's conversation (not the service contact's, which
// a send without a conversation falls back to), then the store emptied as on a fresh
// sign-in: paging back through the service's history brings all 60, once each, in the
// order they were written.
TEST_F(ChatConversationTest, ATwoWayConversationPagesBackCompletelyInTimeOrderAfterAFreshSignIn) {
    std::vector<std::string> written;
    for (int i = 0; i < 60; ++i) {
        fnd::Clock::advance(1.0);
        const std::string text = (i % 2 ? "mine " : "theirs ") + std::to_string(i);
        written.push_back(text);
        if (i % 2 == 0) {
            svc::ChatMessage m;  // id and time from the service, as for a push
            m.gid = kOtherGid;
            m.from = msgtest::kPeer;
            m.guid = "push-" + std::to_string(i);
            m.content = {{"content", text}};
            handlers->keepForSync(msgtest::kUid, handlers->chatEnvelope(m));
            continue;
        }
        auto own = std::make_shared<KLMessageItem>();
        own->setChatId(kOtherGid);
        own->setGuid("own-" + std::to_string(i));
        own->setStatus(KLMessageStatusSending);
        own->setMsgType(KLMessageTypeText);
        own->setIsMyMsg(true);
        own->setFromId(msgtest::kUid);
        own->setMsgTime(static_cast<int64_t>(fnd::Clock::now()));
        own->setContent(text);
        ASSERT_TRUE(KLMessageDBHelper::insertMessage(own));
        DVSendMessageManager::shared().sendMessageSendMessageType(own, 1);
        ASSERT_TRUE(runUntilWithClock([&] {
            auto row = KLMessageDBHelper::selectMessageWithGuid(own->guid());
            return row && row->status() == KLMessageStatusSent;
        }, 0.0));
    }
    ASSERT_TRUE(KLMessageDBHelper::deleteAllMessages());

    open(kOtherGid);
    for (int page = 0; page < 10 && !chat->isNoMoreChatMsg; ++page) pullOlder();
    ASSERT_TRUE(chat->isNoMoreChatMsg);
    std::vector<std::string> shown;
    for (const auto& m : chat->messageArray)
        if (m->categoryType() == KLMessageCategoryMessage) shown.push_back(m->content().value_or("?"));
    EXPECT_EQ(shown, written);
    // Every send stayed in the conversation it was typed in.
    EXPECT_TRUE(handlers->keepsGuid(msgtest::kUid, "push-0"));
    for (const auto& r : service->requests())
        if (r.interface == DVMT_BaseChatController::kHistoryInterface)
            EXPECT_EQ(r.params.value("srcid", ""), std::to_string(kOtherGid));
}

}  // namespace

namespace {

// The chat stays upright, and lets the pictures kept in memory go when memory runs short.
TEST_F(ChatConversationTest, PortraitOnlyAndAMemoryWarningEmptiesThePictureMemory) {
    open();
    EXPECT_EQ(chat->supportedInterfaceOrientations(), uint64_t(ui::InterfaceOrientationMaskPortrait));
    auto& cache = ui::ImageCache::shared();
    cache.storeImageInMemory(gfx::Image::solidColor(gfx::Color::rgb(1, 2, 3), {4, 4}), "memory-warning-test");
    ASSERT_TRUE(cache.imageFromMemory("memory-warning-test"));
    ui::Application::shared().simulateMemoryWarning();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(cache.imageFromMemory("memory-warning-test"));
}

}  // namespace
