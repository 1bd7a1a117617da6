// The offline sync against the local service: arrive reports first, paging from the newest
// stored version, "clear", what stored twins keep, the rebuilt conversation rows and their
// unread counts, and the retry delays on the virtual clock.
#include <gtest/gtest.h>

#include <set>

#include "KLMessagePreloadManager.h"
#include "KLNoticeMessageDBHelper.h"
#include "KLNoticeMessageItem.h"
#include "KLReadRecordDBHelper.h"
#include "KLUdpNetwork.h"
#include "MessageTestSupport.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"

namespace {

using msgtest::kPeer;
using msgtest::kUid;
using msgtest::NotificationRecorder;

// The virtual clock lets retry delays pass only when a test advances it. Each test gets its own
// preload manager, and the recorder follows only the sync-finished notification.
class PreloadSyncTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        preload = KLMessagePreloadManager::create();
        recorder.observe({KLMessageCenterSyncChatlistDataFinishNoti});
        // The shared parser is stopped first, so a later parserState of "1" shows that the sync
        // started it.
        KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
    }
    void TearDown() override {
        KLMessageParserManager::shared().updateParserState(KLMessageParserStateStop);
        // Undoes application state that a test changed, such as enterBackground in the rows test.
        ui::Application::shared().resetForTesting();
        MessageServiceTest::TearDown();
    }

    svc::ChatMessage chat(int64_t gid, const std::string& guid, int64_t msgid, int64_t type = 0, bool viewed = false) {
        svc::ChatMessage m;
        m.gid = gid;
        m.from = kPeer;
        m.guid = guid;
        m.msgid = msgid;
        // A time of 1000 + msgid gives later ids later times. For example, msgid 502 gives 1502,
        // which row 9's lastMsgTime checks.
        m.time = 1000 + msgid;
        m.type = type;
        m.content = {{"content", "m" + std::to_string(msgid)}};
        m.viewed = viewed;
        return m;
    }
    // keepForSync holds the envelope on the service for the next sync reply, instead of pushing it
    // over the link.
    void keep(const svc::ChatMessage& m) { handlers->keepForSync(kUid, handlers->chatEnvelope(m)); }
    void keepNotice(int64_t msgid, int64_t category, const std::string& name = "") {
        svc::Notice n;
        n.msgid = msgid;
        n.category = category;
        n.title = "n" + std::to_string(msgid);
        n.categoryName = name;
        // The fraction is there on purpose. The rows test expects lastMsgTime 2000, so only the
        // whole seconds are kept.
        n.time = 2000.7;
        handlers->keepForSync(kUid, handlers->noticeEnvelope(n));
    }

    // Starts a sync and waits for its end.
    bool sync(size_t finishes = 1) {
        // The recorder accumulates across syncs, so the wait counts finishes relative to this
        // baseline.
        const size_t before = recorder.count(KLMessageCenterSyncChatlistDataFinishNoti);
        preload->syncChatlist();
        // A step of 0.0 never moves the clock, so a sync that fails and schedules a retry ends the
        // wait in failure instead of retrying unseen.
        return runUntilWithClock([&] {
            return recorder.count(KLMessageCenterSyncChatlistDataFinishNoti) == before + finishes && !preload->isSyncChatlist();
        }, 0.0);
    }
    std::vector<fnd::Json> syncRequests() const {
        std::vector<fnd::Json> out;
        for (const auto& r : service->requests())
            if (r.interface == svc::MessageHandlers::kSync) out.push_back(r.params);
        return out;
    }
    // Waits until `n` requests of the interface have been answered and handled.
    bool answered(const char* interface, size_t n) {
        // A zero pending-task count means the reply was handled, not just received.
        return waitFor([&] {
            fnd::RunLoop::main().runUntilIdle();
            return service->requestCount(interface) == n && KLUdpNetwork::shared().pendingTaskCount() == 0;
        });
    }
    static std::set<std::string> storedGuids() {
        std::set<std::string> out;
        for (const auto& m : storedMessages()) out.insert(m->guid().value_or(""));
        return out;
    }

    std::shared_ptr<KLMessagePreloadManager> preload;
    NotificationRecorder recorder;
};

// Stored versions are 70 for the message and 90 for the notice. With a page size of 2, the five
// kept messages come back as pages of 2, 2 and 1, so three sync requests are expected.
TEST_F(PreloadSyncTest, PagesFromTheNewestStoredVersionAndAnnouncesWhatItStored) {
    storedReceived(9, "old", 100, 0, /*version*/ 70);
    auto notice = std::make_shared<KLNoticeMessageItem>();
    notice->setMessageId(5);
    notice->setVersionId(90);
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice));
    handlers->setSyncPageSize(2);
    for (int i = 1; i <= 5; ++i) keep(chat(9, "s" + std::to_string(i), 200 + i));

    ASSERT_TRUE(sync());
    // No receive record waits, so no arrive batch goes out before the sync.
    EXPECT_EQ(service->requestCount(svc::MessageHandlers::kArriveBatch), 0u);
    auto pages = syncRequests();
    ASSERT_EQ(pages.size(), 3u);
    // The first page starts from the newest version across messages and notices: the notice's 90
    // beats the message's 70.
    EXPECT_EQ(pages[0], (fnd::Json{{"max_ver", "90"}, {"code", "2,5"}}));
    // Continuation pages carry max_ver "0" and a repull value that differs from page to page.
    EXPECT_EQ(pages[1]["max_ver"], "0");
    EXPECT_EQ(pages[2]["max_ver"], "0");
    EXPECT_TRUE(pages[1].contains("repull"));
    EXPECT_NE(pages[1]["repull"], pages[2]["repull"]);

    EXPECT_EQ(storedGuids(), (std::set<std::string>{"old", "s1", "s2", "s3", "s4", "s5"}));
    auto announced = recorder.last<KLMessageList>(KLMessageCenterSyncChatlistDataFinishNoti);
    ASSERT_TRUE(announced);
    // The announced list holds only the five synced messages, not "old".
    EXPECT_EQ(announced->size(), 5u);
    // The collected list is emptied once it has been announced.
    EXPECT_TRUE(preload->syncAllChatMessages().empty());
    EXPECT_TRUE(recorder.allOnMain());
    // A completed sync leaves no saved sync time in the defaults.
    EXPECT_FALSE(fnd::UserDefaults::standard().stringForKey(KLMessagePreloadManager::syncMessageTimeKey()));
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "1");
    // A successful sync resets the failure count to 1.
    EXPECT_EQ(preload->syncRandomTime(), 1);
}

TEST_F(PreloadSyncTest, UnacceptedArriveReportsGoFirstAndAreMarkedAccepted) {
    // Two receive records not yet accepted, inserted for contact 9 and then contact 4.
    KLReadRecordDBHelper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(9, 500, 5, false);
    KLReadRecordDBHelper::insertReceiveMessageWithContactIdMessageIdMessageCodeIsSuccess(4, 71, 2, false);
    ASSERT_TRUE(sync());
    auto requests = service->requests();
    ASSERT_GE(requests.size(), 2u);
    // The arrive batch goes out before the first sync page.
    EXPECT_EQ(requests[0].interface, svc::MessageHandlers::kArriveBatch);
    EXPECT_EQ(requests[1].interface, svc::MessageHandlers::kSync);
    // msgs arrives as a JSON string and is parsed before comparing.
    auto msgs = fnd::parseJson(requests[0].params.value("msgs", ""));
    // Entries keep insertion order. Each one maps the contact id to srcid, the message id to
    // max_msgid and the code to code.
    EXPECT_EQ(msgs, (fnd::Json{{{"max_msgid", 500}, {"code", 5}, {"srcid", 9}}, {{"max_msgid", 71}, {"code", 2}, {"srcid", 4}}}));
    // The service now records code 5 from source 9 as arrived up to 500.
    EXPECT_EQ(handlers->arrivedUpTo(kUid, 5, 9), 500);
    // Accepted records drop out of the fail list, so the next sync does not report them again.
    EXPECT_TRUE(KLReadRecordDBHelper::selectAllFailReceiveMessages().empty());
}

TEST_F(PreloadSyncTest, ClearReplacesEveryStoredMessageAndNotice) {
    storedReceived(9, "gone1", 10);
    storedReceived(12, "gone2", 11);
    auto notice = std::make_shared<KLNoticeMessageItem>();
    notice->setMsgType(4);
    notice->setMessageId(5);
    ASSERT_TRUE(KLNoticeMessageDBHelper::insertMessage(notice));
    // The next sync reply asks the client to clear, so every stored message and notice is dropped,
    // whatever its conversation or category.
    handlers->clearOnNextSync();
    keep(chat(9, "fresh", 300));
    keepNotice(40, 4);

    ASSERT_TRUE(sync());
    EXPECT_EQ(storedGuids(), std::set<std::string>{"fresh"});
    auto notices = KLNoticeMessageDBHelper::selectMessageItemsWithMsgtypeOffset(4, 0);
    ASSERT_EQ(notices.size(), 1u);
    // Notice 5 is gone, replaced by notice 40 from the page.
    EXPECT_EQ(notices[0]->messageId(), 40);
}

TEST_F(PreloadSyncTest, StoredTwinsKeepTheirFilesAndReceivedVoiceItsReadFlag) {
    const std::string voicePath = home() + "/Documents/voice/v.aac";
    const std::string imagePath = home() + "/Documents/image/i.jpg";
    auto voice = storedReceived(9, "v1", 20, KLMessageTypeVoice);
    auto own = storedReceived(9, "v2", 21, KLMessageTypeVoice);
    auto image = storedReceived(9, "i1", 22, KLMessageTypeImage);
    // The setters run after storedReceived inserted the rows. The delete and re-insert below store
    // these paths and read flags.
    for (auto& m : {voice, own}) {
        m->setFilepath(voicePath);
        m->setIsRead(true);
    }
    image->setFilepath(imagePath);
    image->setFilename(std::string("local.jpg"));
    ASSERT_TRUE(KLMessageDBHelper::deleteAllMessages());
    ASSERT_TRUE(KLMessageDBHelper::insertMessages({voice, own, image}));

    auto ownVoice = chat(9, "v2", 21, KLMessageTypeVoice);
    // With from set to kUid, v2 becomes this user's own voice message.
    ownVoice.from = kUid;
    keep(chat(9, "v1", 20, KLMessageTypeVoice));
    keep(ownVoice);
    auto synced = chat(9, "i1", 22, KLMessageTypeImage);
    // The page brings a different filename, and the local name must win.
    synced.content["filename"] = "server.jpg";
    keep(synced);
    ASSERT_TRUE(sync());

    auto v1 = KLMessageDBHelper::selectMessageWithGuid(std::string("v1"));
    auto v2 = KLMessageDBHelper::selectMessageWithGuid(std::string("v2"));
    auto i1 = KLMessageDBHelper::selectMessageWithGuid(std::string("i1"));
    ASSERT_TRUE(v1 && v2 && i1);
    EXPECT_EQ(v1->filepath(), voicePath);
    // A received voice keeps its local read flag, while the own voice takes the service's unviewed
    // flag.
    EXPECT_TRUE(v1->isRead());
    EXPECT_EQ(v2->filepath(), voicePath);
    EXPECT_FALSE(v2->isRead());  // the interpreter's own voice takes the service's flag
    EXPECT_EQ(i1->filepath(), imagePath);
    EXPECT_EQ(i1->filename(), "local.jpg");
}

// A page is replaced in one transaction: when its insert fails (the disk is full) the
// local copies and their downloaded files' paths stay, and the page is asked for again.
TEST_F(PreloadSyncTest, PageThatCannotBeStoredLeavesTheLocalCopiesAsTheyWere) {
    const std::string imagePath = home() + "/Documents/image/i.jpg";
    auto image = storedReceived(9, "i1", 22, KLMessageTypeImage);
    image->setFilepath(imagePath);
    ASSERT_TRUE(KLMessageDBHelper::updateMessageFilepath(image));
    keep(chat(9, "i1", 22, KLMessageTypeImage));
    auto big = chat(9, "big", 23);
    big.content["content"] = std::string(20000, 'b');
    // The 20000-character content makes the page need more database pages than the limit below
    // allows.
    keep(big);

    auto db = KLDatabaseManager::userDatabaseForTransactionUse();
    int64_t pages = 0;
    db->execute("PRAGMA page_count", {}, [&](const store::Row& r) {
        pages = r.int64(0);
        return false;
    });
    // Capping the database at its current size makes any growth fail, so storing this page fails.
    db->execute("PRAGMA max_page_count = " + std::to_string(pages), {}, [](const store::Row&) { return false; });
    preload->syncChatlist();
    // Waits until the single sync reply is handled; the loop below then waits for the sync to
    // stop.
    ASSERT_TRUE(answered(svc::MessageHandlers::kSync, 1));
    ASSERT_TRUE(runUntilWithClock([&] { return !preload->isSyncChatlist(); }, 0.0));
    auto kept = KLMessageDBHelper::selectMessageWithGuid(std::string("i1"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->filepath(), imagePath);
    // The page was rolled back as a whole: big is absent and i1 keeps its path.
    EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(std::string("big")));

    // Room again: the retry stores the page, and the copy keeps its file.
    db->execute("PRAGMA max_page_count = 1073741823", {}, [](const store::Row&) { return false; });
    // One second is the first retry delay, going by the failure table in the retry test.
    fnd::Clock::advance(1.0);
    // A step of 0 means only the retry already due runs.
    ASSERT_TRUE(runUntilWithClock([&] { return recorder.count(KLMessageCenterSyncChatlistDataFinishNoti) == 1; }, 0));
    EXPECT_EQ(storedGuids(), (std::set<std::string>{"i1", "big"}));
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(std::string("i1"))->filepath(), imagePath);
}

TEST_F(PreloadSyncTest, RowsCountOnlyNewUnseenMessagesAndKeepDrafts) {
    // Messages with ids at or below 500 count as already known when rows are rebuilt.
    storedReceived(9, "known", 500);  // the newest stored id when the sync begins
    auto draft = std::make_shared<KLChatListItem>();
    draft->setGroupId(9);
    draft->setContactId(kPeer);
    draft->setUnReadCount(1);
    draft->setLastMsgTime(50);
    draft->setRemindState(KLChatUserRemindStateDraft);
    draft->setContent(std::string("my draft"));
    // The draft row carries unread 1, the draft remind state and a failed status.
    draft->setMsgStatus(KLMessageStatusFailed);
    ASSERT_TRUE(KLChatListDBHelper::insertOrUpdateChatListItem(draft));

    keep(chat(9, "older", 400));
    keep(chat(9, "new", 501));
    keep(chat(9, "seen", 502, 0, /*viewed*/ true));
    keep(chat(12, "a", 601));
    keep(chat(12, "b", 602));
    keepNotice(801, 4, "Payouts");
    keepNotice(802, 4, "Payouts");
    keepNotice(803, 6);
    // The app is in the background when the sync ends. The test expects the icon badge to equal
    // the total unread count.
    ui::Application::shared().enterBackground();
    ASSERT_TRUE(sync());

    auto row9 = chatRow(9);
    ASSERT_TRUE(row9);
    // The count is 2: the draft row's 1 plus new 501. Message 400 is below the known 500, and 502
    // was viewed.
    EXPECT_EQ(row9->unReadCount(), 2);
    EXPECT_EQ(row9->content(), "my draft");
    EXPECT_EQ(row9->msgStatus(), KLMessageStatusFailed);
    // The time is 1502 from 502, the newest message, even though 502 was viewed.
    EXPECT_EQ(row9->lastMsgTime(), 1502);

    auto row12 = chatRow(12);
    ASSERT_TRUE(row12);
    EXPECT_EQ(row12->unReadCount(), 2);
    EXPECT_EQ(row12->content(), "m602");
    EXPECT_EQ(row12->guid(), "b");
    // A conversation with no row before takes the service uid as contact and the service desk
    // name, not the peer.
    EXPECT_EQ(row12->contactId(), msgtest::kServiceUid);
    EXPECT_EQ(row12->nickname(), "Service desk");

    auto payouts = KLChatListDBHelper::selectNoticeItemWithType(4);
    ASSERT_TRUE(payouts);
    // Two notices in category 4; the row shows the newer n802.
    EXPECT_EQ(payouts->unReadCount(), 2);
    EXPECT_EQ(payouts->nickname(), "Payouts");
    EXPECT_EQ(payouts->content(), "n802");
    EXPECT_EQ(payouts->lastMsgTime(), 2000);
    // A category with no name gets this fixed nickname.
    EXPECT_EQ(KLChatListDBHelper::selectNoticeItemWithType(6)->nickname(), "消息通知");
    EXPECT_EQ(ui::Application::shared().applicationIconBadgeNumber(), KLChatListDBHelper::selectUnReadMessageCount());
}

TEST_F(PreloadSyncTest, FailuresRetryAfterGrowingDelaysAndABrokenSyncRestartsFromItsVersion) {
    storedReceived(9, "old", 100, 0, /*version*/ 70);
    handlers->setSyncPageSize(1);
    keep(chat(9, "p1", 201));
    keep(chat(9, "p2", 202));
    // Every later page fails: the sync breaks off after storing its first page.
    handlers->setOverride([](const svc::Request& r) -> std::optional<svc::Reply> {
        // Only pages with repull fail, so the first page p1 is stored and the sync breaks off at
        // the second page.
        if (r.interface == svc::MessageHandlers::kSync && r.params.contains("repull")) return svc::Reply::fail(500, "busy");
        return std::nullopt;
    });
    preload->syncChatlist();
    ASSERT_TRUE(answered(svc::MessageHandlers::kSync, 2));
    EXPECT_EQ(storedGuids().count("p1"), 1u);
    EXPECT_FALSE(preload->isSyncChatlist());
    // The stored page reset the count to 1, and the failed page raised it to 2.
    EXPECT_EQ(preload->syncRandomTime(), 2);  // the stored page reset the count to 1

    // Now every request fails; each attempt starts again from the saved version.
    handlers->setOverride([](const svc::Request& r) -> std::optional<svc::Reply> {
        if (r.interface == svc::MessageHandlers::kSync) return svc::Reply::fail(500, "busy");
        return std::nullopt;
    });
    // The delay is chosen by the failures counted since the stored page: 1..2 -> 1 s, 3..9 -> 2 s.
    const double expected[] = {1, 1, 2, 2, 2, 2, 2, 2};
    size_t requests = 2;
    // Each delay is checked from both sides: no request 0.01 s before it ends, and one request
    // when it ends.
    for (double delay : expected) {
        SCOPED_TRACE(requests);
        fnd::Clock::advance(delay - 0.01);
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(service->requestCount(svc::MessageHandlers::kSync), requests);
        fnd::Clock::advance(0.01);
        ASSERT_TRUE(answered(svc::MessageHandlers::kSync, ++requests));
    }
    auto pages = syncRequests();
    // Every retry starts again from 70, the version stored before the sync, not from where the
    // stored page left off.
    for (size_t i = 2; i < pages.size(); ++i) EXPECT_EQ(pages[i], (fnd::Json{{"max_ver", "70"}, {"code", "2,5"}}));

    // The count is 2 before the loop plus 8 failures in it, giving 10.
    EXPECT_EQ(preload->syncRandomTime(), 10);
    std::set<double> delays;
    // At a count of 10, 200 draws must reach exactly 3 and 10 and give only whole seconds.
    for (int i = 0; i < 200; ++i) delays.insert(preload->getSyncRandomTime());
    EXPECT_EQ(*delays.begin(), 3.0);
    EXPECT_EQ(*delays.rbegin(), 10.0);
    for (double d : delays) EXPECT_EQ(d, static_cast<int>(d));

    // Success at last: the sync completes from the saved version.
    handlers->setOverride(nullptr);
    // The count is reset to 0 before the pending retry runs. Advancing 10 s covers any delay the
    // draws allow, at most 10.
    preload->setSyncRandomTime(0);
    fnd::Clock::advance(10);
    ASSERT_TRUE(runUntilWithClock([&] { return recorder.count(KLMessageCenterSyncChatlistDataFinishNoti) == 1; }, 0));
    EXPECT_EQ(storedGuids(), (std::set<std::string>{"old", "p1", "p2"}));
    // Success resets the count to 1.
    EXPECT_EQ(preload->syncRandomTime(), 1);
}

TEST_F(PreloadSyncTest, SignedOutSyncEndsQuietlyAndDoesNotRetry) {
    handlers->setOverride([](const svc::Request&) -> std::optional<svc::Reply> { return svc::Reply::fail(500, "busy"); });
    preload->syncChatlist();
    ASSERT_TRUE(answered(svc::MessageHandlers::kSync, 1));
    // Closing the database and clearing the account signs the user out before the 1 s retry is
    // due.
    KLDatabaseManager::closeUserTableDatabase();
    KLAccountManager::sharedAccountManager().clearAccountInfo();
    fnd::Clock::advance(1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(preload->isSyncChatlist());
    // Sixty more seconds bring no further request: the signed-out sync ended without scheduling
    // another retry.
    fnd::Clock::advance(60);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(service->requestCount(svc::MessageHandlers::kSync), 1u);
    EXPECT_EQ(recorder.count(KLMessageCenterSyncChatlistDataFinishNoti), 0u);
}

TEST_F(PreloadSyncTest, ASyncAskedForWhileStoringRunsAfterwards) {
    handlers->setSyncPageSize(1);
    keep(chat(9, "x1", 201));
    keep(chat(9, "x2", 202));
    // Slows the service's sync replies so the test can act while the first sync is under way.
    service->delayInterface(svc::MessageHandlers::kSync, 0.3);
    preload->syncChatlist();
    preload->syncChatlist();  // before any page: ignored
    EXPECT_FALSE(preload->isShouldReSyncChatlist());
    // Waits until a page is being stored. A sync asked for from then on is remembered and not
    // ignored.
    ASSERT_TRUE(waitFor([&] { return preload->isParserSyncData(); }));
    preload->syncChatlist();
    EXPECT_TRUE(preload->isShouldReSyncChatlist());
    ASSERT_TRUE(runUntilWithClock([&] { return recorder.count(KLMessageCenterSyncChatlistDataFinishNoti) == 2 && !preload->isSyncChatlist(); }, 0));
    // The second sync finds nothing new, so its announced list is empty.
    EXPECT_EQ(recorder.last<KLMessageList>(KLMessageCenterSyncChatlistDataFinishNoti)->size(), 0u);
    EXPECT_FALSE(preload->isShouldReSyncChatlist());

    // A reset during a sync asks for another one and stops the parser until it ends.
    KLMessageParserManager::shared().updateParserState(KLMessageParserStateRunning);
    preload->resetSyncChatlistStatus();  // idle: nothing
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "1");
    // Pretends a sync is under way, so the reset below takes effect.
    preload->setIsSyncChatlist(true);
    preload->resetSyncChatlistStatus();
    EXPECT_TRUE(preload->isShouldReSyncChatlist());
    // The reset stops the parser: "0" here against "1" just before.
    EXPECT_EQ(KLMessageParserManager::shared().parserState(), "0");
}

}  // namespace
