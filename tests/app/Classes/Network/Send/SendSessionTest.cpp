// A message queued by one interpreter is never sent under another's session.
#include "SendTestSupport.h"

#include <set>

#include "foundation/NotificationCenter.h"

namespace {

using namespace sendtest;

class SendSessionTest : public SendLinesTest {
protected:
    static constexpr int32_t kOtherUid = 2002;
    void SetUp() override {
        SendLinesTest::SetUp();
        files = std::make_shared<FakeUploader>();
        manager->setFileUploader(files->uploader());
    }
    std::shared_ptr<FakeUploader> files;
};

// Sign-out (the IM client's logged-out report, or a kick-out) empties both lines and
// cancels the running upload; its late result sends nothing.
TEST_F(SendSessionTest, SignOutEmptiesBothLines) {
    for (const char* event : {"KLUserDidUDPExistSuccessNotification", "KLUserDidExistForReqErrorNotification"}) {
        SCOPED_TRACE(event);
        signIn(kUid);
        const size_t uploadsBefore = files->count();
        auto img = make(KLMessageTypeImage, std::nullopt, home() + "/Documents/x.jpg", 10, 10);
        auto words = text("queued");
        send(img);
        send(words);
        ASSERT_TRUE(waitFor([&] { return files->count() == uploadsBefore + 1; }));

        signOut();
        fnd::NotificationCenter::defaultCenter().post(event);
        EXPECT_TRUE(manager->commonSendMessageList().empty());
        EXPECT_TRUE(manager->uploadMessageList().empty());
        EXPECT_FALSE(manager->isFileUploading());
        EXPECT_FALSE(manager->isCommonMessageSending());
        EXPECT_FALSE(manager->uploadGuid());
        EXPECT_EQ(files->cancelled().back(), static_cast<int64_t>(uploadsBefore + 1));

        signIn(kOtherUid);
        files->finish(uploadsBefore, 0, "http://files.example/x.jpg");
        auto theirs = text("theirs");
        send(theirs);
        ASSERT_TRUE(waitFor([&] { return finished(theirs); }, 5.0));
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sentGuids().back(), guidOf(theirs));
        for (auto& r : sends()) EXPECT_NE(r.params.value("pro_msg_id", ""), guidOf(img));
        for (auto& r : sends()) EXPECT_NE(r.params.value("pro_msg_id", ""), guidOf(words));
        EXPECT_EQ(sends().back().uid, static_cast<uint64_t>(kOtherUid));
    }
}

// Without any sign-out report, the entries still remember whose they are: once another
// interpreter is current, the previous one's queued messages and files are dropped, and a
// reply that comes late writes nothing into the new interpreter's store.
TEST_F(SendSessionTest, EntriesOfAnotherSessionAreDroppedUnsent) {
    service->delayInterface(kSend, 0.3);
    auto inFlight = text("in flight");
    auto waiting = text("waiting");
    auto img = make(KLMessageTypeImage, std::nullopt, home() + "/Documents/y.jpg", 10, 10);
    send(inFlight);
    send(waiting);
    send(img);
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1 && files->count() == 1; }));

    // Switched straight to another interpreter.
    KLDatabaseManager::closeUserTableDatabase();
    signIn(kOtherUid);
    ASSERT_TRUE(waitFor([&] { return manager->commonSendMessageList().empty(); }, 5.0));
    files->finish(0, 0, "http://files.example/y.jpg");
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(waitFor([&] { return manager->uploadMessageList().empty(); }, 5.0));

    auto mine = text("mine");
    send(mine);
    ASSERT_TRUE(waitFor([&] { return finished(mine); }, 5.0));
    EXPECT_EQ(sentGuids(), (std::vector<std::string>{guidOf(inFlight), guidOf(mine)}));
    EXPECT_FALSE(delegate->has("finish:" + guidOf(inFlight)));
    EXPECT_FALSE(failed(waiting));
    // The new interpreter's store never saw the old messages.
    for (auto& m : {inFlight, waiting, img}) EXPECT_FALSE(KLMessageDBHelper::selectMessageWithGuid(m->guid()));
}

// The sign-out fails what still waits, in the signing-out interpreter's own store and to
// the delegate, before her database closes. A resend is the same message to the service,
// also for the one it had taken already while its answer was still on the way.
TEST_F(SendSessionTest, SignOutFailsQueuedMessagesAndAResendIsTheSameMessage) {
    auto& lines = DVSendMessageManager::shared();
    lines.setSendCommonMessageDelegate(delegate);
    service->delayInterface(kSend, 30);  // taken by the service, answered too late
    const std::vector<KLMessageItem::Ptr> queued = {text("one"), text("two"), text("three")};
    for (const auto& m : queued) lines.sendMessageSendMessageType(m, 1);
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    EXPECT_EQ(storedStatus(guidOf(queued[0])), KLMessageStatusSending);

    KLAccountManager::exitAccount();
    EXPECT_FALSE(KLAccountManager::currentAccount());
    EXPECT_TRUE(lines.commonSendMessageList().empty());
    EXPECT_FALSE(lines.isCommonMessageSending());
    fnd::RunLoop::main().runUntilIdle();
    for (const auto& m : queued) EXPECT_EQ(delegate->eventsOf(guidOf(m)).back(), "fail:" + guidOf(m));

    signIn(kUid);  // the same interpreter again: her store holds them as failed
    for (const auto& m : queued) EXPECT_EQ(storedStatus(guidOf(m)), KLMessageStatusFailed) << guidOf(m);

    service->clearScripts();
    for (const auto& m : queued) lines.sendMessageSendMessageType(m, 1);
    ASSERT_TRUE(waitFor([&] {
        fnd::RunLoop::main().runUntilIdle();
        return std::all_of(queued.begin(), queued.end(), [&](const auto& m) { return finished(m); });
    }, 10.0));
    // The service numbers each message it takes once: the first resend gets the number of
    // the first attempt, and three messages take three numbers.
    std::set<int64_t> msgids;
    for (const auto& m : queued) {
        EXPECT_EQ(storedStatus(guidOf(m)), KLMessageStatusSent);
        msgids.insert(KLMessageDBHelper::selectMessageWithGuid(m->guid())->msgid());
    }
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(queued[0]->guid())->msgid(), 880001);
    EXPECT_EQ(msgids, (std::set<int64_t>{880001, 880002, 880003}));
    lines.setSendCommonMessageDelegate({});
}

// A kick-out announced while the interpreter is still current fails what waits in her own
// store too, whichever observer of the announcement runs first.
TEST_F(SendSessionTest, KickOutFailsQueuedMessagesWhileTheAccountIsCurrent) {
    service->withholdInterface(kSend, true);
    auto first = text("first"), second = text("second");
    send(first);
    send(second);
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    fnd::NotificationCenter::defaultCenter().post("KLUserDidExistForReqErrorNotification");
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(manager->commonSendMessageList().empty());
    for (const auto& m : {first, second}) {
        EXPECT_EQ(storedStatus(guidOf(m)), KLMessageStatusFailed) << guidOf(m);
        EXPECT_TRUE(failed(m)) << guidOf(m);
    }
}

// Nothing is taken while nobody is signed in, nor a message without a guid.
TEST_F(SendSessionTest, MessagesThatCannotBeKeyedOrOwnedAreNotTaken) {
    auto noGuid = std::make_shared<KLMessageItem>();
    noGuid->setContent(std::string("x"));
    send(noGuid);
    send(nullptr);
    auto orphan = text("orphan");
    signOut();
    send(orphan);
    EXPECT_TRUE(manager->commonSendMessageList().empty());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(sends().empty());
}

}  // namespace
