// Sending from the chat screen: the send manager's callbacks (from any thread) on the rows
// and their cells, resend and cancel, and the records the input bar builds from picked,
// captured and chosen media.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ChatScreenTestSupport.h"
#include "DVCaptureMediaItem.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFilePickerController.h"
#include "kits/KLPhotoKit.h"
#include "ui/Alert.h"
#include "ui/NavigationController.h"

namespace {

using chattest::ChatScreenTest;
using chattest::kGid;
using chattest::kOtherGid;

// The temporary stream is closed at the end of the statement, so the file is complete when its
// path is returned. This lets callers pass the call inline as a file path.
std::string writeFile(const std::string& path, size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
}

// Keeps only rows of the message category, in their order. A message without a guid shows as "?".
std::vector<std::string> guidsOf(const std::vector<std::shared_ptr<KLMessageItem>>& rows) {
    std::vector<std::string> out;
    for (const auto& m : rows)
        if (m->categoryType() == KLMessageCategoryMessage) out.push_back(m->guid().value_or("?"));
    return out;
}

class ChatSendingTest : public ChatScreenTest {
protected:
    // Restores the shared singletons that tests replace, before the base TearDown closes the chat.
    void TearDown() override {
        DVSendMessageManager::shared().setFileUploader(DVSendFileUploader::standard());
        KLPhotoLibrary::shared().removeAllAssets();
        DVMT_InputBarController::captureRandomHook() = [] { return 0u; };
        ChatScreenTest::TearDown();
    }
    // Linear search in the screen's rows. Returns null when the guid is not shown.
    std::shared_ptr<KLMessageItem> row(const std::string& guid) {
        for (const auto& m : chat->messageArray)
            if (m->guid() == guid) return m;
        return nullptr;
    }
    // Runs a callback of the send manager on a thread of its own, then serves the main queue.
    void fromWorker(std::function<void()> call) {
        // Joining first means the callback has fully returned on its own thread. The idle run then
        // applies whatever it posted to the main queue, so the checks that follow see the final
        // state.
        std::thread(std::move(call)).join();
        fnd::RunLoop::main().runUntilIdle();
    }
    // Fractions recorded for one guid, in the order the cells received them.
    std::vector<double> progressOf(const std::string& guid) const {
        std::vector<double> out;
        for (const auto& [g, p] : chat->progress)
            if (g == guid) out.push_back(p);
        return out;
    }
};

TEST_F(ChatSendingTest, CallbacksFromAWorkerThreadUpdateRowsAndCells) {
    // Both rows are own, unsent and without a msgid, so the screen shows them as waiting for the
    // send manager.
    stored("t1", 0, 1000, KLMessageStatusQueued);
    stored("i1", 0, 1001, KLMessageStatusQueued, kGid, KLMessageTypeImage);
    open();
    // A raw pointer keeps the worker from holding a reference. The fixture's chat keeps the screen
    // alive through each join.
    DVMT_BaseChatController* screen = chat.get();

    // A send without an upload marks the row as sending and gives its cell a fixed 0.99, as
    // checked next.
    fromWorker([screen] { screen->sendMessageBeginSendingIndexIdIsUploading("t1", 0, false); });
    EXPECT_EQ(row("t1")->status(), KLMessageStatusSending);
    EXPECT_EQ(progressOf("t1"), (std::vector<double>{0.99}));
    fromWorker([screen] { screen->sendMessageFinishWithGuidMsgidRecordIdIndexId("t1", 777, 55, 0); });
    EXPECT_EQ(row("t1")->status(), KLMessageStatusSent);
    EXPECT_EQ(row("t1")->msgid(), 777);
    EXPECT_EQ(row("t1")->recordId(), 55);

    // With isUploading true the cell gets no fraction until the upload itself reports one.
    fromWorker([screen] { screen->sendMessageBeginSendingIndexIdIsUploading("i1", 0, true); });
    EXPECT_EQ(row("i1")->status(), KLMessageStatusSending);
    EXPECT_TRUE(progressOf("i1").empty()) << "an upload keeps its own progress";
    fromWorker([screen] { screen->sendMessageUploadingFileProgressGuidIndexId(0.42, "i1", 0); });
    EXPECT_EQ(progressOf("i1"), (std::vector<double>{0.42}));
    fromWorker([screen] { screen->sendMessageFailWithGuidIndexId("i1", 0); });
    EXPECT_EQ(row("i1")->status(), KLMessageStatusFailed);

    // Unmatched guids: one of this conversation reloads the page; another's changes nothing.
    stored("late", 900, 1002);
    stored("elsewhere", 901, 1003, KLMessageStatusSent, kOtherGid);
    // Counts page reloads, so a change of exactly one shows a single reload.
    const auto generation = chat->conversationGeneration();
    fromWorker([screen] { screen->sendMessageFinishWithGuidMsgidRecordIdIndexId("elsewhere", 901, 1, 0); });
    EXPECT_EQ(chat->conversationGeneration(), generation);
    fromWorker([screen] { screen->sendMessageFinishWithGuidMsgidRecordIdIndexId("late", 900, 1, 0); });
    EXPECT_EQ(chat->conversationGeneration(), generation + 1);
    // The reload read the stored row, so it is now on screen.
    EXPECT_TRUE(row("late"));
}

// End to end over the local service: a typed text is sent, accepted and kept; once the
// store has lost it, a pull brings it back from the service's history as the user's own.
TEST_F(ChatSendingTest, ATypedTextReachesTheServiceAndComesBackInItsHistory) {
    open();
    // The new row is appended at the end of messageArray.
    chat->didSendTextAction(gfx::AttributedString("明天见"));
    ASSERT_EQ(chat->messageArray.empty(), false);
    auto sent = chat->messageArray.back();
    ASSERT_TRUE(runUntilWithClock([&] { return sent->status() == KLMessageStatusSent; }, 0.05));
    EXPECT_GT(sent->msgid(), 0);
    EXPECT_EQ(chat->mCurrenMsgNum, 1);

    close();
    // With the store emptied, the reopened screen can only get the message back by asking the
    // service for history.
    ASSERT_TRUE(KLMessageDBHelper::deleteAllMessages());
    open();
    ASSERT_TRUE(guidsOf(chat->messageArray).empty());
    pullOlder();
    ASSERT_TRUE(runUntilWithClock([&] { return !chat->messageArray.empty(); }, 0.0));
    auto back = chat->messageArray.back();
    // Same guid and msgid, and marked as the user's own, so the history entry is recognised as the
    // message sent above.
    EXPECT_EQ(back->guid(), sent->guid());
    EXPECT_EQ(back->content(), std::optional<std::string>("明天见"));
    EXPECT_TRUE(back->isMyMsg());
    EXPECT_EQ(back->msgid(), sent->msgid());
}

TEST_F(ChatSendingTest, ResendNeedsTheFileOrTheLibraryAsset) {
    const std::string docs = fnd::AppHome::root() + "/Documents/ResendTest/";
    // The file path points at nothing on disk.
    auto gone = stored("gone", 0, 1000, KLMessageStatusFailed, kGid, KLMessageTypeImage);
    gone->setFilepath(docs + "missing.jpg");
    auto present = stored("present", 0, 1001, KLMessageStatusFailed, kGid, KLMessageTypeImage);
    present->setFilepath(writeFile(docs + "here.jpg", 10));
    auto inLibrary = stored("asset", 0, 1002, KLMessageStatusFailed, kGid, KLMessageTypeShortVideo);
    // v.mp4 is never written. This row can only be resent through its library identifier.
    inLibrary->setLocalIdentifier(KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Video, docs + "v.mp4"));
    open();
    auto& manager = DVSendMessageManager::shared();
    // The upload never reports progress or completion, so resent items stay in the manager's
    // sending list.
    manager.setFileUploader({[](const std::string&, int32_t, KLUdpFileProgressHandler, KLUdpFileCompletionHandler) {
                                 return int64_t{1};
                             },
                             [](int64_t) {}});

    chat->cellGetureClickResendMessage(gone);
    settle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(chat->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "文件已被删除，无法发送");
    EXPECT_EQ(alert->message(), "");
    // The refused resend leaves the stored status unchanged and queues nothing.
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid("gone")->status(), KLMessageStatusFailed);
    EXPECT_FALSE(manager.findSendingListItemWithGuid("gone"));
    // Dismissing the alert keeps it from counting as presented in the checks below.
    EXPECT_TRUE(alert->tapActionWithTitle("确定"));
    settle();

    // A copy with an empty guid produces no alert.
    auto noGuid = std::make_shared<KLMessageItem>(*present);
    noGuid->setGuid(std::string());
    chat->cellGetureClickResendMessage(noGuid);
    EXPECT_FALSE(chat->presentedViewController());

    // One row has a file on disk and the other only an asset identifier. Both are queued without
    // an alert.
    for (const auto& m : {present, inLibrary}) {
        SCOPED_TRACE(*m->guid());
        chat->cellGetureClickResendMessage(m);
        EXPECT_FALSE(chat->presentedViewController());
        EXPECT_TRUE(manager.findSendingListItemWithGuid(*m->guid()));
    }
    EXPECT_NE(row("present")->status(), KLMessageStatusFailed) << "queued, then taken by the send manager";
}

// The user leaves the chat while its picture uploads. The upload thread's progress report
// is held inside the screen, if it gets there off the main thread, until the main thread
// has let the screen go: the interleaving in which the worker's reference was the last one
// and the screen's teardown (a table reload among it) ran on the upload thread.
TEST_F(ChatSendingTest, LeavingDuringAnUploadReleasesTheChatOnTheMainThread) {
    // Guards the flags, the captured handler and the violation list, which both threads touch.
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::string> offMain;
    bool inReportOffMain = false, released = false, workerDone = false;
    // The destructor puts back the previous handler even when the test stops early.
    struct Recorder {
        fnd::MainThreadViolationHandler previous;
        ~Recorder() { fnd::setMainThreadViolationHandler(std::move(previous)); }
    } recorder{fnd::setMainThreadViolationHandler([&](const char* where) {
        std::lock_guard<std::mutex> lock(m);
        offMain.emplace_back(where);
    })};
    auto& manager = DVSendMessageManager::shared();
    KLUdpFileProgressHandler progress;  // under m: the upload may start on another thread
    // Keeps the progress handler and never completes, so the upload stays open and the test can
    // report on its behalf.
    manager.setFileUploader({[&](const std::string&, int32_t, KLUdpFileProgressHandler p, KLUdpFileCompletionHandler) {
                                 std::lock_guard<std::mutex> lock(m);
                                 progress = std::move(p);
                                 return int64_t{1};
                             },
                             [](int64_t) {}});
    open();
    const std::string dir = fnd::AppHome::root() + "/Documents/LeaveTest/";
    auto picture = KLMessageItem::
        factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
            KLMessageTypeImage, chat->chatUser, std::nullopt, "p.jpg", writeFile(dir + "p.jpg", 64), 64, 100, 100,
            std::nullopt, false, std::nullopt);
    chat->sendMessageChatType(picture, 1);
    ASSERT_TRUE(runUntilWithClock([&] {
        std::lock_guard<std::mutex> lock(m);
        return progress != nullptr;
    }, 0.0));
    // The handler is copied out and called without holding m, because the hook takes m itself and
    // would otherwise deadlock.
    KLUdpFileProgressHandler report;
    {
        std::lock_guard<std::mutex> lock(m);
        report = progress;
    }

    // On the main thread the hook does nothing. Off it, the hook signals the test and parks for up
    // to ten seconds, until close has run.
    chat->progressHook = [&] {
        if (fnd::isMainThread()) return;
        std::unique_lock<std::mutex> lock(m);
        inReportOffMain = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    };
    // Becomes expired only when the last reference to the screen is gone, wherever that happened.
    std::weak_ptr<chattest::ChatUnderTest> weak = chat;
    // Plays the upload thread: it reports halfway, then marks itself done.
    std::thread worker([&] {
        report(1, 0.5f);
        std::lock_guard<std::mutex> lock(m);
        workerDone = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Not an ASSERT: the worker must be let go and joined either way.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inReportOffMain || workerDone; }));
    }
    close();  // pops the screen and drops the test's reference
    {
        std::lock_guard<std::mutex> lock(m);
        // Lets a parked worker go, so it may drop its reference after the main thread has dropped
        // its own.
        released = true;
        changed.notify_all();
    }
    worker.join();
    // Serves anything the worker posted to the main queue, including a final release of the
    // screen.
    fnd::RunLoop::main().runUntilIdle();

    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(inReportOffMain) << "the report reached the screen on the upload thread";
    std::lock_guard<std::mutex> lock(m);
    // The message after << is only evaluated when the check fails, so front() is called only on a
    // non-empty list.
    EXPECT_TRUE(offMain.empty()) << offMain.front();
}

TEST_F(ChatSendingTest, CancelWithdrawsOnlyAWaitingVideo) {
    auto& manager = DVSendMessageManager::shared();
    // Uploads that never end: the first video keeps the file line.
    manager.setFileUploader({[](const std::string&, int32_t, KLUdpFileProgressHandler, KLUdpFileCompletionHandler) {
                                 return int64_t{1};
                             },
                             [](int64_t) {}});
    // A sent video with msgid 400. Cancelling it must change nothing.
    auto sent = stored("sentVideo", 400, 900, KLMessageStatusSent, kGid, KLMessageTypeShortVideo);
    open();
    const std::string dir = fnd::AppHome::root() + "/Documents/CancelTest/";
    auto video = [&](const std::string& name) {
        return KLMessageItem::
            factoryAndInsertMessageWithMsgTypeContactItemContentFilenameFilepathFilesizeWidthHeightLocalIdentifierIsOriginalRedPacketId(
                KLMessageTypeShortVideo, chat->chatUser, std::nullopt, name, writeFile(dir + name, 64), 64, 640, 360,
                std::nullopt, false, std::nullopt);
    };
    auto first = video("first.mp4");
    auto second = video("second.mp4");
    chat->sendMessageChatType(first, 1);
    chat->sendMessageChatType(second, 1);
    // The first video has taken the upload, so the second waits behind it.
    ASSERT_TRUE(runUntilWithClock([&] { return manager.uploadGuid() == first->guid(); }, 0.0));

    chat->cellGetureClickCancelMessage(sent);
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid("sentVideo")->status(), KLMessageStatusSent);

    // Read before cancelling, to show that the cancel leaves the uploading video's status as it
    // was.
    const auto before = KLMessageDBHelper::selectMessageWithGuid(first->guid())->status();
    chat->cellGetureClickCancelMessage(first);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(first->guid())->status(), before) << "its upload goes on";
    EXPECT_EQ(manager.uploadGuid(), first->guid());

    // The waiting video is withdrawn: it is marked failed both in the store and on screen, and
    // removed from the sending list.
    chat->cellGetureClickCancelMessage(second);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(second->guid())->status(), KLMessageStatusFailed);
    EXPECT_EQ(row(*second->guid())->status(), KLMessageStatusFailed);
    EXPECT_FALSE(manager.findSendingListItemWithGuid(*second->guid()));
}

TEST_F(ChatSendingTest, PickedItemsBecomeMessagesInOrderWithTheImageSizeRule) {
    open();
    chat->recordSends = true;
    const std::string dir = fnd::AppHome::root() + "/Documents/PickTest/";
    struct Case { const char* name; bool video; uint64_t size; KLMessageType type; };
    // edge.jpg at exactly 8388608 bytes stays an image, while big.jpg at 9000000 becomes a file. A
    // video of the same 9000000 bytes stays a short video, so the size rule applies to images
    // only.
    const Case cases[] = {
        {"a.jpg", false, 1000, KLMessageTypeImage},
        {"big.jpg", false, 9000000, KLMessageTypeFile},
        {"edge.jpg", false, 8388608, KLMessageTypeImage},
        {"clip.mp4", true, 9000000, KLMessageTypeShortVideo},
    };
    std::vector<std::shared_ptr<KLPhotoItem>> items;
    for (const auto& c : cases) {
        // The file on disk has only 16 bytes. The rule follows the filesize set on the item, not
        // the file.
        const std::string path = writeFile(dir + c.name, 16);
        auto asset = KLPhotoLibrary::shared().fetchAssetWithLocalIdentifier(KLPhotoLibrary::shared().addAsset(
            c.video ? KLPhotoAssetMediaType::Video : KLPhotoAssetMediaType::Image, path, 640, 480, c.video ? 5 : 0));
        auto item = KLPhotoItem::photoModelWithPHAsset(asset);
        item->setFilename(c.name);
        item->setFilepath(path);
        item->setFilesize(c.size);
        // The expected 640 by 480 shows that the fractions are cut off: 640.7 gives 640, not 641.
        item->setImageSize({640.7, 480.2});
        items.push_back(item);
    }
    // The original flag passed here must appear on every message, in the order the items were
    // picked.
    chat->photoPickerFinishSelectPhotosWithoutOperationIsOriginal(items, true);
    ASSERT_EQ(chat->recorded.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& m = chat->recorded[i];
        EXPECT_EQ(m->msgType(), cases[i].type);
        EXPECT_EQ(m->filename(), std::optional<std::string>(cases[i].name));
        EXPECT_EQ(m->filesize(), static_cast<int64_t>(cases[i].size));
        EXPECT_EQ(m->width(), 640);
        EXPECT_EQ(m->height(), 480);
        EXPECT_EQ(m->localIdentifier(), std::optional<std::string>(items[i]->localIdentifier()));
        EXPECT_TRUE(m->isOriginal());
        // Sends are intercepted, yet each message is already stored as queued.
        EXPECT_EQ(KLMessageDBHelper::selectMessageWithGuid(m->guid())->status(), KLMessageStatusQueued);
    }
}

TEST_F(ChatSendingTest, CapturedMediaAndLocations) {
    struct Digit { uint32_t random; const char* name; };
    // Each expected name matches random % 9, padded to four digits. For example, 4294967295 % 9 =
    // 3 gives IMG_0003, and 9 wraps to IMG_0000.
    for (const auto& d : {Digit{0, "IMG_0000.JPG"}, Digit{8, "IMG_0008.JPG"}, Digit{9, "IMG_0000.JPG"},
                          Digit{4294967295u, "IMG_0003.JPG"}})
        EXPECT_EQ(DVMT_InputBarController::captureBaseName(d.random), d.name);

    open();
    chat->recordSends = true;
    auto photo = std::make_shared<DVCaptureMediaItem>();
    photo->type = DVCaptureMediaItemTypePhoto;
    photo->captureImage = gfx::Image::solidColor(gfx::Color::rgb(200, 40, 40), {40, 30});
    // The photo is written to disk. The message carries the 40 by 30 size and the written file's
    // actual byte count.
    chat->sendMessage(photo);
    ASSERT_EQ(chat->recorded.size(), 1u);
    auto m = chat->recorded[0];
    EXPECT_EQ(m->msgType(), KLMessageTypeImage);
    EXPECT_EQ(m->width(), 40);
    EXPECT_EQ(m->height(), 30);
    ASSERT_TRUE(m->filepath());
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(*m->filepath())), m->filesize());

    auto video = std::make_shared<DVCaptureMediaItem>();
    video->type = DVCaptureMediaItemTypeVideo;
    // The path does not exist. The filename is its last component, and the size and resolution
    // come from the item. 360.9 by 640.2 is cut off to 360 by 640.
    video->filePath = "/somewhere/videos/clip.mp4";
    video->fileSize = 1234;
    video->resolution = {360.9, 640.2};
    chat->sendMessage(video);
    ASSERT_EQ(chat->recorded.size(), 2u);
    m = chat->recorded[1];
    EXPECT_EQ(m->msgType(), KLMessageTypeShortVideo);
    EXPECT_EQ(m->filename(), std::optional<std::string>("clip.mp4"));
    EXPECT_EQ(m->filesize(), 1234);
    EXPECT_EQ(m->width(), 360);
    EXPECT_EQ(m->height(), 640);

    // The name becomes the content and the address becomes the filename. Both coordinates are
    // stored as strings, latitude 39.9087 and longitude 116.3975.
    chat->sendLocation("天安门", "北京市东城区长安街", 39.9087, 116.3975);
    ASSERT_EQ(chat->recorded.size(), 3u);
    m = chat->recorded[2];
    EXPECT_EQ(m->msgType(), KLMessageTypeLocation);
    EXPECT_EQ(m->content(), std::optional<std::string>("天安门"));
    EXPECT_EQ(m->filename(), std::optional<std::string>("北京市东城区长安街"));
    EXPECT_EQ(m->contentParamer(), (fnd::Json{{"content", "天安门"}, {"filename", "北京市东城区长安街"},
                                              {"longitude", "116.3975"}, {"latitude", "39.9087"}}));

    // A photo whose file cannot be written makes no message.
    const std::string images = KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    std::filesystem::remove_all(images);
    // A plain file in place of the image folder makes the photo write fail. The message count
    // stays at three.
    writeFile(images, 1);  // a file where the folder should be
    chat->sendMessage(photo);
    EXPECT_EQ(chat->recorded.size(), 3u);
    // Removes the blocking file so later tests can create the folder.
    std::filesystem::remove(images);
}

TEST_F(ChatSendingTest, ReceivedFilesListTheFirstEntryOfEachFolder) {
    const std::string root = KLFileManagerHelper::fileDirectoryPathOfCurrentUser();
    // Three entries: a folder with one file, an empty folder and a loose file at the top level.
    // Only the folder's file is expected in the list.
    writeFile(root + "/a1/report.pdf", 10);
    std::filesystem::create_directories(root + "/empty");
    writeFile(root + "/loose.txt", 3);
    open();
    KLFilePickerController picker{KLFilePickerConfig()};
    auto files = chat->dataListWithFilePickerCtl(picker);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->fileName(), std::optional<std::string>("report.pdf"));
    EXPECT_EQ(files[0]->filePath(), std::optional<std::string>(root + "/a1/report.pdf"));
    EXPECT_EQ(files[0]->filesize(), 10);

    chat->recordSends = true;
    // The same file chosen twice becomes two file messages, so duplicates are not merged.
    chat->filePickerDidChooseList(picker, {files[0], files[0]});
    ASSERT_EQ(chat->recorded.size(), 2u);
    EXPECT_EQ(chat->recorded[0]->msgType(), KLMessageTypeFile);

    // Opened from the more panel, the page lists its files below its navigation bar.
    chat->didClickMoreTypeFile();
    settle();
    // Advancing the virtual clock by one second between settles lets presentation work scheduled
    // on the clock run before the checks.
    fnd::Clock::advance(1);
    settle();
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(chat->presentedViewController());
    ASSERT_TRUE(nav);
    auto shown = std::dynamic_pointer_cast<KLFilePickerController>(nav->topViewController());
    ASSERT_TRUE(shown);
    shown->view()->layoutIfNeeded();
    auto bar = nav->navigationBar();
    // The table's top edge is compared with the bar's bottom edge in the page's own coordinates.
    EXPECT_GE(shown->tableView()->frame().origin.y,
              bar->convertRectTo(bar->bounds(), shown->view().get()).maxY());
    EXPECT_EQ(shown->files().size(), 1u);
}

TEST_F(ChatSendingTest, TheRecentPhotoSuggestionOffersPhotosYoungerThanThirtyMinutes) {
    const std::string path = fnd::AppHome::root() + "/Documents/Suggest/p.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(gfx::Image::solidColor(gfx::Color::rgb(10, 120, 200), {300, 200})->writePng(path));
    open();
    struct Case { double minutes; bool offered; };
    // Assets 31 minutes old are not offered and 29 minutes old are, which puts the cut at thirty
    // minutes.
    for (const auto& c : {Case{31, false}, Case{29, true}}) {
        SCOPED_TRACE(c.minutes);
        // Each case starts without assets, without a remembered asset and with the suggestion
        // hidden, so the case before cannot leak into it.
        KLPhotoLibrary::shared().removeAllAssets();
        chat->topAsset.reset();
        chat->sendImageForecastBackground()->setAlpha(0);
        // The creation time is taken from the virtual clock, minutes times 60 seconds in the past.
        KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, path, 300, 200, 0,
                                          fnd::Clock::now() - c.minutes * 60);
        chat->readPhotoFromSystemPhotoGroupWithHidden(false);
        if (c.offered) {
            ASSERT_TRUE(runUntilWithClock([&] { return chat->sendImageForecastBackground()->alpha() == 1; }, 0.0));
            auto image = chat->sendImageForecastImageView()->image();
            ASSERT_TRUE(image);
            // 300 by 200 scaled to 140 wide gives 93.33 high, cut off to 93.
            EXPECT_EQ(image->pixelWidth(), 140);
            EXPECT_EQ(image->pixelHeight(), 93);
            EXPECT_TRUE(chat->topAsset);
        } else {
            fnd::RunLoop::main().runUntilIdle();
            EXPECT_EQ(chat->sendImageForecastBackground()->alpha(), 0);
            EXPECT_FALSE(chat->topAsset);
        }
    }
    // Asked to hide, the suggestion stays hidden and is not marked for display, even though the
    // last case left a recent asset.
    chat->readPhotoFromSystemPhotoGroupWithHidden(true);
    EXPECT_EQ(chat->sendImageForecastBackground()->alpha(), 0);
    EXPECT_FALSE(chat->assetShouldDisplay);
}

}  // namespace
