// The two lines end to end against the local service: real requests, real uploads.
#include "SendTestSupport.h"

#include <set>

#include "KLUdpNetwork.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "kits/KLFileManagerHelper.h"

namespace {

using namespace sendtest;

// Reuses the SendLinesTest setup: uid 1001 signed in against the local service, a fresh manager
// reporting to a RecordingDelegate, and a peer contact with group id 31 and contact id 77.
class SendEndToEndTest : public SendLinesTest {};

TEST_F(SendEndToEndTest, TextImageTextGoOutInOrderWithTheUploadedUrl) {
    // Pins the virtual clock at 1700000100.0; later every stored message is expected to carry
    // msgTime 1700000100, the whole seconds of this value.
    useVirtualClock(1700000100.0);
    size_t sentNotes = 0;
    // Counts each "did send" notification and checks it arrives on the main thread; the count is
    // read only after the main run loop is drained, where three are expected, one per message.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        KLMessageCenterDidSendMessageCallback, [&](const fnd::Notification&) {
            EXPECT_TRUE(fnd::isMainThread());
            ++sentNotes;
        });

    // A 40x30 solid-colour JPEG is written into the current user's image folder so the image
    // message has a real file to upload; the same bytes are later compared with what the service
    // stored under the returned url.
    auto pixels = gfx::Image::solidColor(gfx::Color{0.2, 0.4, 0.6, 1}, {40, 30});
    const auto jpeg = pixels->jpegData(0.9);
    const std::string path = KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/photo.jpg";
    ASSERT_TRUE(vs::writeFile(path, std::string(jpeg.begin(), jpeg.end())));

    // The upload outlasts the first text's request, so the image waits at the head.
    service->setDelayForPath("/upload", 0.3);
    auto t1 = text("one");
    auto img = make(KLMessageTypeImage, std::nullopt, path, 40, 30);
    auto t2 = text("two");
    // make() inserts each message into the store, so all three are already stored as queued before
    // any send.
    for (auto& m : {t1, img, t2}) EXPECT_EQ(storedStatus(guidOf(m)), KLMessageStatusQueued);

    send(t1);
    send(img);
    send(t2);
    // Waits up to 15 s for all three finish reports; on a timeout the whole delegate log is
    // printed.
    ASSERT_TRUE(waitFor([&] { return finished(t1) && finished(img) && finished(t2); }, 15.0))
        << ::testing::PrintToString(delegate->log.all());

    // One upload, then the three sends in the order they were handed over.
    size_t uploads = 0;
    // rfind(x, 0) == 0 is a prefix test, so any POST whose target starts with /upload counts.
    for (auto& h : service->httpRequests()) uploads += h.method == "POST" && h.target.rfind("/upload", 0) == 0;
    EXPECT_EQ(uploads, 1u);
    // pro_msg_id carries each message's guid, so this checks the send order t1, img, t2 even
    // though the image had to wait for its upload.
    EXPECT_EQ(sentGuids(), (std::vector<std::string>{guidOf(t1), guidOf(img), guidOf(t2)}));

    // sends()[1] is the image's send; its "content" param is a JSON text whose fields are all
    // strings, hence "3", "40" and "30".
    auto imageContent = fnd::parseJson(sends()[1].params.value("content", std::string()));
    ASSERT_TRUE(imageContent.is_object());
    EXPECT_EQ(imageContent.value("type", ""), "3");
    EXPECT_EQ(imageContent.value("width", ""), "40");
    EXPECT_EQ(imageContent.value("height", ""), "30");
    const std::string url = imageContent.value("url", "");
    EXPECT_EQ(service->fileBytes(url), std::string(jpeg.begin(), jpeg.end()));
    auto storedImage = KLMessageDBHelper::selectMessageWithGuid(img->guid());
    ASSERT_TRUE(storedImage);
    EXPECT_EQ(storedImage->fileurl(), url);

    // Each message went 3 -> 2 (stored before the begin report) -> 0 with the service's id and time.
    std::vector<int64_t> msgids;
    // For each message: stored as sent with the service's time, a positive msgid and record id,
    // and a begin and a finish report.
    for (auto& m : {t1, img, t2}) {
        auto s = KLMessageDBHelper::selectMessageWithGuid(m->guid());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->status(), KLMessageStatusSent);
        EXPECT_EQ(s->msgTime(), 1700000100);
        EXPECT_GT(s->msgid(), 0);
        EXPECT_GT(s->recordId(), 0);
        msgids.push_back(s->msgid());
        // ":0:2" means the begin report came with isUploading false while the store already held
        // status 2 for this guid.
        EXPECT_TRUE(delegate->has("begin:" + guidOf(m) + ":0:2"));
        EXPECT_TRUE(delegate->has("finish:" + guidOf(m) + ":" + std::to_string(s->msgid()) + ":0"));
    }
    // Putting the three msgids in a set and finding three entries shows the service gave each
    // message its own id.
    EXPECT_EQ(std::set<int64_t>(msgids.begin(), msgids.end()).size(), 3u);
    // The chat list row looked up by 31, the fixture peer's group id, must show the last message
    // handed over, t2, as sent.
    auto row = KLChatListDBHelper::selectChatListItemWithContactId(31);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->msgStatus(), KLMessageStatusSent);
    EXPECT_EQ(row->guid(), t2->guid());

    // The image waits (sending, uploading) until its upload ends, and only then is sent.
    auto ev = delegate->eventsOf(guidOf(img));
    // ":1:2" is the begin reported while the file is still uploading; it must come before the
    // plain send begin.
    const auto waitBegin = std::find(ev.begin(), ev.end(), "begin:" + guidOf(img) + ":1:2");
    const auto sendBegin = std::find(ev.begin(), ev.end(), "begin:" + guidOf(img) + ":0:2");
    ASSERT_NE(waitBegin, ev.end()) << ::testing::PrintToString(ev);
    ASSERT_NE(sendBegin, ev.end()) << ::testing::PrintToString(ev);
    EXPECT_LT(waitBegin, sendBegin);
    // Exactly one event follows the send begin (sendBegin + 2 is the end), and the next lines pin
    // it as the finish.
    ASSERT_EQ(sendBegin + 2, ev.end()) << ::testing::PrintToString(ev);
    // eventsOf folds repeated progress reports, so the event just before the send begin is a
    // single "progress:" entry.
    EXPECT_EQ(*(sendBegin - 1), "progress:" + guidOf(img));
    EXPECT_EQ(*(sendBegin + 1), "finish:" + guidOf(img) + ":" + std::to_string(msgids[1]) + ":0");
    // Upload progress is reported at most 0.99, and the last report is exactly 0.99.
    for (double p : delegate->progress()) EXPECT_LE(p, 0.99);
    EXPECT_DOUBLE_EQ(delegate->progress().back(), 0.99);
    // Strictly one after the other.
    EXPECT_LT(delegate->indexOf("finish:" + guidOf(t1) + ":" + std::to_string(msgids[0]) + ":0"),
              delegate->indexOf("begin:" + guidOf(img) + ":0:2"));
    // ev.back() is the image's finish, which must precede the begin of t2.
    EXPECT_LT(delegate->indexOf(ev.back()), delegate->indexOf("begin:" + guidOf(t2) + ":0:2"));

    // Delivers any notifications still queued on the main run loop before they are counted.
    fnd::RunLoop::main().drain();
    EXPECT_EQ(sentNotes, 3u);
    // Once everything is done, the manager holds no upload guid, its percent is back to 0, and
    // both flags and the common line are clear.
    EXPECT_FALSE(manager->uploadGuid());
    EXPECT_EQ(manager->uploadPercent(), 0.0);
    EXPECT_TRUE(manager->commonSendMessageList().empty());
    EXPECT_FALSE(manager->isCommonMessageSending());
    EXPECT_FALSE(manager->isFileUploading());
}

// A voice whose fileurl is the literal text "(null)" is expected to be uploaded before its send,
// as the service then holds its 4096 bytes under the sent url.
TEST_F(SendEndToEndTest, AVoiceWhoseUrlIsTheNullTextIsUploadedFirst) {
    const std::string path = KLFileManagerHelper::voiceDirectoryPathOfCurrentUser() + "/v.aac";
    ASSERT_TRUE(vs::writeFile(path, std::string(4096, 'a')));
    auto voice = make(KLMessageTypeVoice, std::nullopt, path);
    voice->setFileurl(std::string("(null)"));
    voice->setDuration(3.5);
    send(voice);
    ASSERT_TRUE(waitFor([&] { return finished(voice); }, 10.0)) << ::testing::PrintToString(delegate->log.all());
    auto content = fnd::parseJson(sends().at(0).params.value("content", std::string()));
    // Voice content goes out as type "5" with the duration as the string "3.5".
    EXPECT_EQ(content.value("type", ""), "5");
    EXPECT_EQ(content.value("duration", ""), "3.5");
    EXPECT_EQ(service->fileBytes(content.value("url", "")), std::string(4096, 'a'));
}

// The service refuses one message every time: six requests, one failure report, and the
// next message goes out right after.
TEST_F(SendEndToEndTest, SixFailedRequestsFailTheMessageAndTheLineMovesOn) {
    // Any send whose content contains "bad" gets a 500 failure; every other send succeeds with
    // msgid 42, record id 7 and time 1700000555.
    service->registerHandler(kSend, [](const svc::Request& req) {
        if (req.params.value("content", std::string()).find("bad") != std::string::npos)
            return svc::Reply::fail(500, "服务器繁忙");
        return svc::Reply::ok({{"msgid", 42}, {"recordid", 7}, {"time", 1700000555}});
    });
    auto bad = text("bad");
    auto good = text("good");
    send(bad);
    send(good);
    ASSERT_TRUE(waitFor([&] { return finished(good); }, 10.0)) << ::testing::PrintToString(delegate->log.all());

    // Six requests carry the bad message's guid (every attempt reuses it) before the good
    // message's single request.
    const std::vector<std::string> expected{guidOf(bad), guidOf(bad), guidOf(bad), guidOf(bad),
                                            guidOf(bad), guidOf(bad), guidOf(good)};
    EXPECT_EQ(sentGuids(), expected);
    // Six failed attempts still yield only one fail report.
    EXPECT_EQ(delegate->countPrefix("fail:"), 1u);
    EXPECT_LT(delegate->indexOf("fail:" + guidOf(bad)), delegate->indexOf("begin:" + guidOf(good) + ":0:2"));
    EXPECT_EQ(storedStatus(guidOf(bad)), KLMessageStatusFailed);
    auto storedGood = KLMessageDBHelper::selectMessageWithGuid(good->guid());
    ASSERT_TRUE(storedGood);
    EXPECT_EQ(storedGood->status(), KLMessageStatusSent);
    EXPECT_EQ(storedGood->msgid(), 42);
    EXPECT_EQ(storedGood->msgTime(), 1700000555);
}

// The channel never calls back for session-ending codes: each unanswered request counts
// as a failed attempt once the watchdog runs out, so the line never stalls.
TEST_F(SendEndToEndTest, UnansweredRequestsCountAsFailedAttempts) {
    // Virtual clock; time moves only through Clock::advance, so the watchdog fires only when the
    // loop below pushes it.
    useVirtualClock();
    // Every send is answered with code 10002, for which, per the comment above, the channel never
    // calls back.
    service->answerInterface(kSend, svc::Reply::fail(10002, "other login"));
    auto stuck = text("stuck");
    auto next = text("next");
    send(stuck);
    send(next);
    const double watchdog = DVSendMessageManager::sendReplyWatchdogInterval();
    // Per attempt: wait for its request, let the channel take the withheld reply, move to 0.5 s
    // short of the watchdog and check no new attempt started, then move the last 0.5 s so the
    // watchdog counts the attempt as failed.
    for (size_t attempt = 1; attempt <= 6; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return sends().size() == attempt; }, 5.0)) << attempt;
        // The withheld reply must reach the channel before the clock moves: still on its way,
        // the channel's own time-out (shorter than the watchdog) would end the attempt early.
        ASSERT_TRUE(waitFor([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 5.0)) << attempt;
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(failed(stuck));
        fnd::Clock::advance(watchdog - 0.5);
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sends().size(), attempt);  // not before its time
        // Scripts are cleared before the sixth watchdog fires, so the next message gets normal
        // answers; the sixth attempt's reply was already withheld and it still fails.
        if (attempt == 6) service->clearScripts();
        fnd::Clock::advance(0.5);
        fnd::RunLoop::main().runUntilIdle();
    }
    // The queued message goes out once the stuck one has used its six attempts.
    ASSERT_TRUE(waitFor([&] { return finished(next); }, 5.0)) << ::testing::PrintToString(delegate->log.all());
    const auto guids = sentGuids();
    EXPECT_EQ(std::count(guids.begin(), guids.end(), guidOf(stuck)), 6);
    EXPECT_EQ(delegate->countPrefix("fail:"), 1u);
    EXPECT_EQ(storedStatus(guidOf(stuck)), KLMessageStatusFailed);
    EXPECT_EQ(storedStatus(guidOf(next)), KLMessageStatusSent);
}

}  // namespace
