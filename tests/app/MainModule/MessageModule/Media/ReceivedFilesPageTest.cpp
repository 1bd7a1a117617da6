// The received-file page against the local service: bar downloads stopped and resumed
// with Range, a stop after the last byte that keeps the file, the error codes, the online preview ending on the preview page, a move that
// fails, hostile names, two files of one name, open-in and the archive guide's links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "DVReceivedFilesVC.h"
#include "DVScanFileVC.h"
#include "KLBaseRequest.h"
#include "KLFileInfoView.h"
#include "KLFileToolBarView.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNetworkAgent.h"
#include "KLNotSupportGuideView.h"
#include "app/common/ShellTestSupport.h"
#include "foundation/Queue.h"
#include "kits/KLFileManagerHelper.h"
#include "net/HttpClient.h"
#include "support/LoopbackListener.h"
#include "support/PictureBombs.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/DocumentPreviewController.h"
#include "ui/DocumentInteractionController.h"
#include "ui/Hud.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ProgressView.h"
#include "ui/TouchDriver.h"

namespace {

// Returns n reproducible bytes from a fixed seed, one Mersenne Twister output masked to its low 8
// bits per byte. Because the bytes are random, a chunk that is dropped, repeated or misplaced in a
// landed file makes it differ from the content.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xff);
    return s;
}

class ReceivedFilesPageTest : public shelltest::ShellServiceTest {
protected:
    // The app list, hand-offs and opened URLs are reset so each test sees only its own. The page
    // is pushed onto a stack rooted at a plain controller, so popping it leaves that root on top.
    // The recorder starts after the settle, so its counts cover only the test's own downloads.
    void SetUp() override {
        ShellServiceTest::SetUp();
        ui::DocumentInteractionController::resetInstalledApps();
        ui::DocumentInteractionController::clearHandOffs();
        ui::Application::shared().clearOpenedURLs();
        chat = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
        recorder.observe({kDVFinishDownloadToReloadDataNotification});
    }
    // Clearing the throttle and releasing held downloads before dropping the page keeps a transfer
    // held by holdDownloadsAfter from staying blocked while the page and the service are torn
    // down.
    void TearDown() override {
        service->setThrottleBytesPerSecond(0);
        service->releaseHeldDownloads();
        page.reset();
        ShellServiceTest::TearDown();
    }
    // Builds a file message in chat 1 and inserts it. The insert is checked with EXPECT, so a
    // failure is reported but the item is still returned. Tests that open a second page for one
    // file pass their own guid so storedPath can read each row apart.
    std::shared_ptr<KLMessageItem> message(const std::string& name, const std::string& url, int64_t size,
                                           const std::string& guid = "file-1") {
        auto m = std::make_shared<KLMessageItem>();
        m->setMsgType(KLMessageTypeFile);
        m->setGuid(guid);
        m->setChatId(1);
        m->setFilename(name);
        m->setFileurl(url);
        m->setFilesize(size);
        EXPECT_TRUE(KLMessageDBHelper::insertMessage(m));
        return m;
    }
    // Replaces the fixture's page. The settle after the push lets the page load its view and set
    // the bar's starting state before the test reads it.
    std::shared_ptr<DVReceivedFilesVC> open(std::shared_ptr<KLMessageItem> m) {
        page = std::make_shared<DVReceivedFilesVC>();
        page->setItem(std::move(m));
        nav->pushViewController(page, false);
        settle();
        return page;
    }
    std::shared_ptr<KLFileToolBarView> bar() { return page->toolView(); }
    // Null when no toast is shown on the page's view; tests use that to check that a stop or a
    // failure stayed silent.
    std::shared_ptr<ui::Hud> hud() { return ui::Hud::current(*page->view()); }
    // Reads the row back from the database, so checks see what was persisted rather than the
    // in-memory item. It gives nullopt both for a missing row and for a row without a path.
    std::optional<std::string> storedPath(const std::string& guid) {
        auto row = KLMessageDBHelper::selectMessageWithGuid(guid);
        return row ? row->filepath() : std::nullopt;
    }
    // One entry per request the service received for target, in arrival order, with "" for a
    // request without a Range header. {""} means one full fetch; a second entry means a resumed
    // one.
    std::vector<std::string> rangeHeaders(const std::string& target) {
        std::vector<std::string> out;
        for (const auto& r : service->httpRequests())
            if (r.target == target) out.push_back(r.headers.count("range") ? r.headers.at("range") : "");
        return out;
    }
    // Waits for the worker queues, then drains the main run loop, so completions that workers
    // posted to the main queue have run before the test asserts.
    void settleTransfers() {
        fnd::waitAllQueuesIdle();
        fnd::RunLoop::main().drain();
    }

    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    // Held by the fixture, so the page can still be inspected after it has been popped.
    std::shared_ptr<DVReceivedFilesVC> page;
    msgtest::NotificationRecorder recorder;
};

// The bar states seen here are 0 before any download, 1 while downloading, 2 when stopped and 3
// once the file has landed.
TEST_F(ReceivedFilesPageTest, BarDownloadStoppedThenResumedLandsWhole) {
    const std::string content = randomBytes(256 * 1024, 7);
    const std::string url = service->putFile("report.pdf", content);
    auto m = message("report.pdf", url, int64_t(content.size()));
    open(m);
    EXPECT_EQ(bar()->barStatus(), 0);
    // The answer stops after a quarter of the file until released: the stop below comes
    // part-way however slow this thread is.
    service->holdDownloadsAfter(64 * 1024);

    page->handleOperate(0);
    EXPECT_EQ(bar()->barStatus(), 1);
    EXPECT_FALSE(page->reviewBtn()->isEnabled());
    // 64 KB of 256 KB is 65536 / 262144 = 0.25, the most that can arrive while the answer is held.
    ASSERT_TRUE(waitFor([&] { return bar()->progressView()->progress() >= 0.25; }, 10));
    EXPECT_EQ(bar()->progressLabel()->text().rfind("下载中...(", 0), 0u);
    EXPECT_NE(bar()->progressLabel()->text().find(" / 256.00KB)"), std::string::npos);
    EXPECT_EQ(bar()->progressLabel()->text(), "下载中...(64.00KB / 256.00KB)");

    bar()->operateBtnClicked(*bar()->closeBtn());  // the stop button: pause
    EXPECT_EQ(bar()->barStatus(), 2);
    // Late callbacks from the cancelled transfer run here; the bar must still be in state 2
    // afterwards.
    settleTransfers();
    EXPECT_EQ(bar()->barStatus(), 2);
    EXPECT_FALSE(hud());  // a stop is silent
    EXPECT_EQ(bar()->downBtn()->title(), "恢复下载");
    EXPECT_TRUE(page->reviewBtn()->isEnabled());

    service->releaseHeldDownloads();  // the resumed answer is not held
    bar()->operateBtnClicked(*bar()->downBtn());  // "恢复下载"
    EXPECT_EQ(bar()->barStatus(), 1);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
    // Exactly two requests: the first without a Range header, the second starting at byte 65536 =
    // 64 * 1024, which is the count kept before the stop.
    const auto ranges = rangeHeaders("/files/report.pdf");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
    EXPECT_NE(ranges[1], "bytes=0-");
    EXPECT_EQ(ranges[1], "bytes=65536-");  // from exactly what was kept

    // The final place is derived from both the URL and the file name, so the test computes it the
    // same way the page does.
    const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, "report.pdf");
    EXPECT_EQ(page->finalString(), final);
    EXPECT_EQ(page->mFilePath(), final);
    EXPECT_EQ(vs::readFile(final), content);
    EXPECT_FALSE(vs::fileExists(page->mTempPath()));
    EXPECT_EQ(m->filepath(), final);
    EXPECT_EQ(storedPath("file-1"), final);
    EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), 1u);
    EXPECT_TRUE(page->hasLocalFile());

    // A later visit finds the file at its place and opens in state 3.
    nav->popViewController(false);
    settle();
    auto again = message("report.pdf", url, int64_t(content.size()), "file-2");
    open(again);
    EXPECT_EQ(bar()->barStatus(), 3);
    EXPECT_EQ(page->mFilePath(), final);
}

// The stop comes after the last byte: the transfer has ended and its success waits on the
// main queue, unseen by the page, whose bar still shows a quarter. What arrived is kept:
// the file lands as a finished download would, and nothing is fetched again.
TEST_F(ReceivedFilesPageTest, AStopAfterTheLastByteLandsTheWholeFile) {
    enum class Stop { Button, LeavingThePage };
    // The recorder spans both passes, so the expected notification count is cumulative: 1 after
    // the first pass, 2 after the second.
    int64_t landed = 0;
    for (Stop how : {Stop::Button, Stop::LeavingThePage}) {
        SCOPED_TRACE(how == Stop::Button ? "the stop button" : "leaving the page");
        const std::string name = how == Stop::Button ? "agenda.pdf" : "minutes.pdf";
        const std::string guid = how == Stop::Button ? "stop-1" : "stop-2";
        const std::string content = randomBytes(256 * 1024, 13);
        const std::string url = service->putFile(name, content);
        auto m = message(name, url, int64_t(content.size()), guid);
        open(m);
        service->holdDownloadsAfter(64 * 1024);
        page->handleOperate(0);
        ASSERT_TRUE(waitFor([&] { return bar()->progressView()->progress() >= 0.25; }, 10));

        // The rest arrives and the transfer ends while the main queue is not served.
        auto task = page->reqTask()->requestTask();
        ASSERT_TRUE(task);
        service->releaseHeldDownloads();
        while (task->state() != net::Task::State::Completed) std::this_thread::yield();
        fnd::waitAllQueuesIdle();
        // Workers are idle, yet the main queue has not been drained, so the bar still shows the
        // held quarter and state 1.
        EXPECT_FLOAT_EQ(bar()->progressView()->progress(), 0.25f);
        EXPECT_EQ(bar()->barStatus(), 1);

        if (how == Stop::Button) {
            bar()->operateBtnClicked(*bar()->closeBtn());
        } else {
            nav->popViewController(false);
        }
        // The settle and drain run the queued success together with the stop; the file must land
        // either way.
        settle();
        settleTransfers();
        ++landed;
        const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, name);
        EXPECT_TRUE(vs::readFile(final) == content) << "the landed file differs";
        EXPECT_FALSE(vs::fileExists(page->mTempPath()));
        EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialRecordPath(page->mTempPath())));
        EXPECT_EQ(m->filepath(), final);
        EXPECT_EQ(storedPath(guid), final);
        EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), size_t(landed));
        EXPECT_FALSE(hud());
        EXPECT_EQ(rangeHeaders("/files/" + name), std::vector<std::string>{""});  // fetched once
        // Only the button case leaves the page on screen; in the other case the page was popped,
        // so its bar is not checked.
        if (how == Stop::Button) {
            EXPECT_EQ(bar()->barStatus(), 3);
            EXPECT_EQ(page->mFilePath(), final);
            EXPECT_TRUE(page->hasLocalFile());
            EXPECT_TRUE(page->reviewBtn()->isEnabled());
            EXPECT_EQ(nav->topViewController(), page);  // no preview was asked for
            nav->popViewController(false);
            settle();
        }

        // A later visit finds the file at its place.
        open(message(name, url, int64_t(content.size()), guid + "-again"));
        EXPECT_EQ(bar()->barStatus(), 3);
        EXPECT_EQ(page->mFilePath(), final);
        nav->popViewController(false);
        settle();
    }
}

// A whole download left at the temporary path (here: its move to the user's place failed)
// lands when the download is asked for again, without fetching it again.
TEST_F(ReceivedFilesPageTest, AWholeFileLeftAtTheTemporaryPathLandsWithoutAFetch) {
    const std::string content = randomBytes(4096, 17);
    const std::string url = service->putFile("brief.pdf", content);
    auto m = message("brief.pdf", url, int64_t(content.size()));
    const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, "brief.pdf");
    // A non-empty folder at the final place makes the move fail and leaves the whole download at
    // the temporary path.
    ASSERT_TRUE(vs::writeFile(final + "/inside", "x"));
    open(m);
    page->handleOperate(0);
    // Waits for the bar to leave state 1; the failed move then shows as state 2.
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() != 1; }, 10));
    ASSERT_EQ(bar()->barStatus(), 2);
    ASSERT_TRUE(vs::readFile(page->mTempPath()) == content) << "no whole file at the temporary path";

    std::filesystem::remove_all(final);
    // The asked-for download lands at once: state 3 is checked right after the call, with no wait,
    // and no second request reaches the service.
    page->handleOperate(0);
    EXPECT_EQ(bar()->barStatus(), 3);
    EXPECT_TRUE(vs::readFile(final) == content) << "the landed file differs";
    EXPECT_FALSE(vs::fileExists(page->mTempPath()));
    EXPECT_EQ(storedPath("file-1"), final);
    EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), 1u);
    settleTransfers();
    EXPECT_EQ(rangeHeaders("/files/brief.pdf").size(), 1u);
}

TEST_F(ReceivedFilesPageTest, LeavingThePageStopsTheDownloadAndAVisitLaterResumes) {
    const std::string content = randomBytes(256 * 1024, 11);
    const std::string url = service->putFile("slides.pptx", content);
    // Held after a quarter: the page is left part-way however slow this thread is.
    service->holdDownloadsAfter(64 * 1024);
    open(message("slides.pptx", url, int64_t(content.size())));
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->progressView()->progress() >= 0.25; }, 10));
    // Kept before the pop, so the later page's temporary path can be compared with it.
    const std::string temp = page->mTempPath();
    nav->popViewController(false);
    settle();
    settleTransfers();
    EXPECT_FALSE(hud());
    // The partial bytes left by the stop hold exactly the 65536 bytes sent before the hold.
    EXPECT_TRUE(vs::fileExists(KLNetworkAgent::partialBytesPath(temp)));
    EXPECT_EQ(vs::readFile(KLNetworkAgent::partialBytesPath(temp)).size(), 64u * 1024);

    service->releaseHeldDownloads();  // the later visit's answer is not held
    open(message("slides.pptx", url, int64_t(content.size()), "file-2"));
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
    // The second page derives the same temporary path for the same URL and name. That is how it
    // finds the kept bytes and resumes from 65536.
    EXPECT_EQ(page->mTempPath(), temp);
    EXPECT_EQ(vs::readFile(page->finalString()), content);
    const auto ranges = rangeHeaders("/files/slides.pptx");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NE(ranges[1], "");
    EXPECT_EQ(ranges[1], "bytes=65536-");
}

TEST_F(ReceivedFilesPageTest, WithoutATotalSizeTheBarShowsWhatArrived) {
    uint16_t port = 0;
    const int fd = vs::listenOnLoopback(port);
    // Serves one connection: it reads the request, answers without a Content-Length, sends 2048
    // bytes and closes.
    std::thread server([fd] {
        const int c = ::accept(fd, nullptr, nullptr);
        char buf[2048];
        (void)::recv(c, buf, sizeof buf, 0);
        // No length: the body ends when the connection closes.
        const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(2048, 'z');
        (void)::send(c, answer.data(), answer.size(), 0);
        ::close(c);
    });
    // A size of 0 in the message gives the unknown-size label.
    open(message("stream.pdf", "http://127.0.0.1:" + std::to_string(port) + "/stream.pdf", 0));
    EXPECT_EQ(page->fileInfoView()->sizeLabel()->text(), "未知大小");
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
    server.join();
    ::close(fd);
    settleTransfers();
    // With no total, the label shows only the count that arrived (2048 / 1024 = 2.00KB), and the
    // bar's progress stays at 0.
    EXPECT_EQ(bar()->progressLabel()->text(), "下载中...(2.00KB)");
    EXPECT_EQ(bar()->progressView()->progress(), 0);
    EXPECT_EQ(vs::readFile(page->finalString()), std::string(2048, 'z'));
}

TEST_F(ReceivedFilesPageTest, ServerErrorDropsThePartialDataAndOtherErrorsToast) {
    // 500: the server's answer is not acceptable: nothing shown, the partial data gone.
    const std::string url = service->putFile("table.xlsx", randomBytes(256 * 1024, 3));
    // Held part-way, so that the stop leaves partial data for the 500 to drop.
    service->holdDownloadsAfter(32 * 1024);
    open(message("table.xlsx", url, 256 * 1024));
    page->handleOperate(0);
    // 32 KB of 256 KB is 32768 / 262144 = 0.125, the most that can arrive before the hold.
    ASSERT_TRUE(waitFor([&] { return bar()->progressView()->progress() >= 0.125; }, 10));
    // Operation 1 stops the download; the partial bytes stay behind for the resume to use.
    page->handleOperate(1);
    settleTransfers();
    ASSERT_TRUE(vs::fileExists(KLNetworkAgent::partialBytesPath(page->mTempPath())));
    EXPECT_EQ(vs::readFile(KLNetworkAgent::partialBytesPath(page->mTempPath())).size(), 32u * 1024);
    service->releaseHeldDownloads();
    service->setStatusForPath("/files/table.xlsx", 500);
    // The resumed request gets the 500. The page then drops the partial bytes, the record and the
    // temporary file, stores no path and sends no notification.
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 2; }, 10));
    settleTransfers();
    EXPECT_FALSE(hud());
    EXPECT_FALSE(vs::fileExists(page->mTempPath()));
    EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialBytesPath(page->mTempPath())));
    EXPECT_FALSE(vs::fileExists(KLNetworkAgent::partialRecordPath(page->mTempPath())));
    EXPECT_EQ(storedPath("file-1"), std::nullopt);
    EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), 0u);
    nav->popViewController(false);
    settle();

    // A connection that drops half-way: the toast for 1.5 s, bar in state 2.
    uint16_t port = 0;
    const int fd = vs::listenOnLoopback(port);
    // Promises 100000 bytes, sends 1000, then closes. The body ends short, which the page reports
    // as a network error.
    std::thread server([fd] {
        const int c = ::accept(fd, nullptr, nullptr);
        char buf[2048];
        (void)::recv(c, buf, sizeof buf, 0);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x');
        (void)::send(c, head.data(), head.size(), 0);
        ::close(c);
    });
    open(message("notes.pdf", "http://127.0.0.1:" + std::to_string(port) + "/notes.pdf", 100000, "file-3"));
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return hud() != nullptr; }, 10));
    server.join();
    ::close(fd);
    EXPECT_EQ(hud()->kind(), ui::HudKind::Error);
    EXPECT_EQ(hud()->text(), "请检查你的网络");
    EXPECT_DOUBLE_EQ(hud()->duration(), 1.5);
    // The download button stays enabled in state 2, so the download can be asked for again.
    EXPECT_EQ(bar()->barStatus(), 2);
    EXPECT_TRUE(bar()->downBtn()->isEnabled());
}

TEST_F(ReceivedFilesPageTest, OnlinePreviewEndsOnThePreviewPage) {
    const std::string content = "会议纪要\n第一项：排班。\n";
    const std::string url = service->putFile("minutes.txt", content);
    auto m = message("minutes.txt", url, int64_t(content.size()));
    open(m);
    // The preview button is only checked on the previewable layout.
    ASSERT_EQ(page->layout(), DVReceivedFilesVC::Layout::Previewable);
    ASSERT_FALSE(page->reviewBtn()->isHidden());

    page->reviewBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_TRUE(page->reviewBtn()->isHidden());
    EXPECT_FALSE(page->indicatorLabel()->isHidden());
    EXPECT_FALSE(page->remindLabel()->isHidden());
    // While the preview download runs, the bar's own download button is disabled.
    EXPECT_FALSE(bar()->downBtn()->isEnabled());
    EXPECT_EQ(bar()->barStatus(), 0);  // a preview download leaves the bar as it was
    ASSERT_TRUE(waitFor([&] { return nav->topViewController() != page; }, 10));
    settle();
    auto preview = std::dynamic_pointer_cast<DVScanFileVC>(nav->topViewController());
    ASSERT_TRUE(preview);
    // The preview page is given the final place, not the temporary one.
    EXPECT_EQ(preview->filepath(), page->finalString());
    EXPECT_EQ(bar()->barStatus(), 3);
    EXPECT_TRUE(page->indicatorLabel()->isHidden());
    EXPECT_TRUE(page->remindLabel()->isHidden());
    EXPECT_EQ(storedPath("file-1"), page->finalString());
    EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), 1u);
    EXPECT_EQ(vs::readFile(page->finalString()), content);  // the received file is kept as sent
}

TEST_F(ReceivedFilesPageTest, CancellingAPreviewBringsBackItsButton) {
    const std::string url = service->putFile("big.pdf", randomBytes(512 * 1024, 5));
    // Held part-way: a download that had already ended would land at the cancel.
    service->holdDownloadsAfter(128 * 1024);
    open(message("big.pdf", url, 512 * 1024));
    page->reviewClicked();
    // Waits for a percentage in the indicator, which shows that progress has been reported.
    ASSERT_TRUE(waitFor([&] { return page->indicatorLabel()->text().find('%') != std::string::npos; }, 10));
    EXPECT_EQ(page->indicatorLabel()->text().rfind("在线预览加载中...(", 0), 0u);
    // Tapping the reminder label cancels the preview download.
    ui::drive::tap(*page->remindLabel());
    settle();
    settleTransfers();
    EXPECT_FALSE(page->reviewBtn()->isHidden());
    EXPECT_TRUE(page->reviewBtn()->isEnabled());
    EXPECT_TRUE(page->indicatorLabel()->isHidden());
    EXPECT_TRUE(bar()->downBtn()->isEnabled());
    // The cancel restores the page: the preview button is back, the bar is in state 0 with its
    // button enabled, nothing was pushed and no toast is shown.
    EXPECT_EQ(bar()->barStatus(), 0);
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_FALSE(hud());
}

TEST_F(ReceivedFilesPageTest, AFailedMoveLeavesTheRowUntouched) {
    const std::string url = service->putFile("plan.pdf", randomBytes(2048, 9));
    auto m = message("plan.pdf", url, 2048);
    const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, "plan.pdf");
    // A folder with something in it holds the destination: no file can replace it.
    ASSERT_TRUE(vs::writeFile(final + "/inside", "x"));
    open(m);
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() != 1; }, 10));
    EXPECT_EQ(bar()->barStatus(), 2);
    // A failed move leaves the path unset in the item, in its row and on the page, sends no
    // notification and keeps what was at the destination.
    EXPECT_EQ(m->filepath(), std::nullopt);
    EXPECT_EQ(storedPath("file-1"), std::nullopt);
    EXPECT_EQ(page->mFilePath(), "");
    EXPECT_EQ(recorder.count(kDVFinishDownloadToReloadDataNotification), 0u);
    EXPECT_EQ(vs::readFile(final + "/inside"), "x");
    EXPECT_FALSE(hud());
}

// A picture of a few KB that would inflate to a quarter of a gigabyte, previewed online
// under its own name and under names that fall back to the address's: the preview page
// decodes it off the main thread, under the bound of pictures from others, and shows it as
// a file.
TEST_F(ReceivedFilesPageTest, APictureBombPreviewedOnlineIsShownAsAFile) {
    // 8000 × 8000 = 64 million pixels, from a file of a few KB.
    const auto png = vs::blackPng(8000, 8000);
    const std::string url = service->putFile("bomb.png", std::string(png.begin(), png.end()));
    int n = 0;
    // The empty name, "." and ".." fall back to a name from the address. Each pass uses its own
    // guid.
    for (const char* name : {"bomb.png", "", ".", ".."}) {
        SCOPED_TRACE(std::string("name \"") + name + "\"");
        open(message(name, url, int64_t(png.size()), "bomb" + std::to_string(n++)));
        page->reviewClicked();
        ASSERT_TRUE(waitFor([&] { return nav->topViewController() != page; }, 10));
        settle();
        auto preview = std::dynamic_pointer_cast<DVScanFileVC>(nav->topViewController());
        ASSERT_TRUE(preview && preview->previewVC());
        // This is checked right after the push. Had the picture already been decoded, it would
        // have been decoded on the main thread.
        EXPECT_NE(preview->previewVC()->display(), ui::DocumentPreviewController::Display::Picture)
            << "decoded on the main thread";
        ASSERT_TRUE(waitFor([&] { return !preview->previewVC()->isLoading(); }, 60));
        EXPECT_EQ(preview->previewVC()->display(), ui::DocumentPreviewController::Display::FileInfo);
        // Popping to the root also removes the preview page before the next name.
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(ReceivedFilesPageTest, HostileNamesStayInsideAndNamesakesAreBothKept) {
    // Every final path must start with the user's folder and every temporary path with home's tmp
    // folder, with no "/../" in either.
    const std::string userFiles = KLFileManagerHelper::fileDirectoryPathOfCurrentUser() + "/";
    const std::string tmp = home() + "/tmp/";
    int n = 0;
    for (const char* name : {"../x", "a/b", "", ".."}) {
        SCOPED_TRACE(name);
        // The content of file n is "data" followed by n, 5 bytes, which also lets each pass check
        // that it got its own file.
        const std::string url = service->putFile("hostile" + std::to_string(n) + ".bin", "data" + std::to_string(n));
        open(message(name, url, 5, "h" + std::to_string(n)));
        page->handleOperate(0);
        ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
        EXPECT_EQ(page->finalString().rfind(userFiles, 0), 0u);
        EXPECT_EQ(page->finalString().find("/../"), std::string::npos);
        EXPECT_EQ(page->mTempPath().rfind(tmp, 0), 0u);
        EXPECT_EQ(page->mTempPath().find("/../"), std::string::npos);
        EXPECT_EQ(vs::readFile(page->finalString()), "data" + std::to_string(n));
        nav->popViewController(false);
        settle();
        ++n;
    }
    // Two files called the same from two addresses: both kept, each opens as itself.
    const std::string u1 = service->putFile("same-1.pdf", "first"), u2 = service->putFile("same-2.pdf", "second");
    std::vector<std::string> paths;
    // Same name, different URLs: the derived final places differ, so the second download does not
    // overwrite the first.
    for (const auto& [url, guid] : {std::pair{u1, "s1"}, std::pair{u2, "s2"}}) {
        open(message("same.pdf", url, 6, guid));
        page->handleOperate(0);
        ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
        paths.push_back(page->finalString());
        nav->popViewController(false);
        settle();
    }
    ASSERT_NE(paths[0], paths[1]);
    EXPECT_EQ(vs::readFile(paths[0]), "first");
    EXPECT_EQ(vs::readFile(paths[1]), "second");
}

TEST_F(ReceivedFilesPageTest, ALongChineseNameDownloadsAndOpens) {
    // 120 characters, 364 bytes: more than a file name may hold.
    std::string name;
    // "译" is 3 bytes in UTF-8, so 120 × 3 + 4 for ".pdf" = 364 bytes.
    for (int i = 0; i < 120; ++i) name += "译";
    name += ".pdf";
    const std::string url = service->putFile("long-name.pdf", "long name's content");
    open(message(name, url, 19, "long-1"));
    page->handleOperate(0);
    ASSERT_TRUE(waitFor([&] { return bar()->barStatus() == 3; }, 10));
    const std::string final = page->finalString();
    const std::string stored = final.substr(final.find_last_of('/') + 1);
    // The stored name must fit in 255 bytes, keep the ".pdf" ending, and its stem must be a prefix
    // of the original name.
    EXPECT_LE(stored.size(), 255u);
    EXPECT_EQ(stored.substr(stored.size() - 4), ".pdf");
    EXPECT_EQ(name.rfind(stored.substr(0, stored.size() - 4), 0), 0u);  // the start of the name, whole characters
    EXPECT_EQ(vs::readFile(final), "long name's content");
    EXPECT_EQ(storedPath("long-1"), final);
    EXPECT_TRUE(page->hasLocalFile());

    // A later visit finds it where it was stored.
    nav->popViewController(false);
    settle();
    open(message(name, url, 19, "long-2"));
    // The shortened name is derived again on the second visit, which finds the file in state 3.
    EXPECT_EQ(bar()->barStatus(), 3);
}

TEST_F(ReceivedFilesPageTest, OpenInAnotherApp) {
    const std::string url = service->putFile("contract.pdf", "%PDF-1.4 test");
    auto m = message("contract.pdf", url, 13);
    const std::string final = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(url, "contract.pdf");
    // The file is put at its derived place before the page opens, so the page finds it without
    // downloading.
    ASSERT_TRUE(vs::writeFile(final, "%PDF-1.4 test"));
    m->setFilepath(std::string("(null)"));  // treated as none; the file at its place is found
    open(m);
    EXPECT_EQ(bar()->barStatus(), 3);

    ui::DocumentInteractionController::setInstalledApps({{"阅读器", "test.reader", {"pdf"}}});
    // Open-in does not change the bar's state; it shows a menu built from the installed apps that
    // take pdf.
    bar()->operateBtnClicked(*bar()->externalOpenBtn());
    EXPECT_EQ(bar()->barStatus(), 3);
    auto menu = page->mInteractionController()->menu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(hud());
    // Choosing the app records one hand-off carrying its identifier and the final path.
    ASSERT_TRUE(menu->tapButtonWithTitle("阅读器"));
    const auto handOffs = ui::DocumentInteractionController::handOffs();
    ASSERT_EQ(handOffs.size(), 1u);
    EXPECT_EQ(handOffs[0].appIdentifier, "test.reader");
    EXPECT_EQ(handOffs[0].path, final);
    EXPECT_EQ(page->mInteractionController()->delegate().get(), page.get());

    // No app takes pdf: the toast.
    ui::DocumentInteractionController::setInstalledApps({{"解压", "test.unzip", {"zip"}}});
    // With no app taking pdf, no menu is shown, only a 1.5 s toast.
    page->openFileFromOtherApp();
    ASSERT_TRUE(hud());
    EXPECT_EQ(hud()->text(), "此应用无法打开该文件");
    EXPECT_DOUBLE_EQ(hud()->duration(), 1.5);
    EXPECT_FALSE(page->mInteractionController()->menu());
}

TEST_F(ReceivedFilesPageTest, ArchiveGuideOpensTheStorePagesAndBarOperationThreeDoesNothing) {
    // The archive layout is chosen from the ".zip" ending; nothing in this test downloads.
    open(message("archive.zip", "http://127.0.0.1:9/archive.zip", 10));
    ASSERT_EQ(page->layout(), DVReceivedFilesVC::Layout::Archive);
    auto guide = page->archiveGuideView();
    ASSERT_TRUE(guide);
    guide->appButton(0)->sendActionsForControlEvents(ui::TouchUpInside);
    guide->appButton(1)->sendActionsForControlEvents(ui::TouchUpInside);
    // The two guide buttons open the two store addresses, in button order.
    EXPECT_EQ(ui::Application::shared().openedURLs(),
              (std::vector<std::string>{DVReceivedFilesVC::kFileManagerAppStoreURL,
                                        DVReceivedFilesVC::kArchiveToolAppStoreURL}));
    // Operation 3 leaves the bar at 0 and starts no request.
    page->handleOperate(3);
    EXPECT_EQ(bar()->barStatus(), 0);
    EXPECT_FALSE(page->reqTask());
}

}  // namespace
