// The picture and GIF pages and their base, pushed over a chat page against the local
// service: the menu's timer, the view-original button with the spinner, tap-to-close and
// the rotation guard, one share sheet per press and its closing on rotation, the idle
// timer, and saving to the album.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "DVGestureDetectingView.h"
#include "DVGifPreviewController.h"
#include "DVImagePreviewController.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "KLLocalizedString.h"
#include "MediaBrowserFixtures.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLPhotoKit.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/DVShareSheetView.h"
#include "ui/Device.h"
#include "ui/Hud.h"
#include "ui/ImageView.h"
#include "ui/InterfaceOrientation.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ProgressSpinnerView.h"
#include "ui/TouchDriver.h"

using mediatest::MediaBrowserTest;
using mediatest::pngBytes;

namespace {

class PicturePagesTest : public MediaBrowserTest {
protected:
    // The classic device profile fixes the screen bounds that the menu frame check relies on ("no
    // bottom safe area"). The idle timer starts enabled, so the idle test can only see it disabled
    // if the page itself turned it off.
    void SetUp() override {
        MediaBrowserTest::SetUp();
        ui::Screen::main().setProfile(ui::DeviceProfile::classic());
        ui::Application::shared().setIdleTimerDisabled(false);
        chat = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
    }
    // The album refusal flag and the saved assets are reset before the base teardown, so a refused
    // album or files saved in one test never reach the next test's album count.
    void TearDown() override {
        KLPhotoLibrary::shared().setAlbumAccessRefused(false);
        KLPhotoLibrary::shared().removeAllAssets();
        MediaBrowserTest::TearDown();
    }
    // The page is pushed without animation and the run loop is settled, so its view is loaded and
    // laid out by the time it is returned.
    template <class Page>
    std::shared_ptr<Page> push(const std::shared_ptr<DVAsset>& asset) {
        auto page = std::make_shared<Page>(asset);
        nav->pushViewController(page, false);
        settle();
        return page;
    }
    // Puts a w×h PNG on the service, builds the asset from a message and waits up to 20 s for
    // exactly one end notification. The wait is an EXPECT, so a load that never ends fails the
    // test but still returns the asset.
    std::shared_ptr<DVAsset> loadedAsset(const std::string& name, int w, int h) {
        auto a = DVAsset::assetWithMessage(*message(service->putFile(name, pngBytes(w, h)), w, h));
        a->loadUnderlyingAssetAndNotify();
        EXPECT_TRUE(waitFor([&] { return endsFor(a) == 1; }, 20));
        return a;
    }
    // An empty string means no HUD is on the page's view; the waitFor loops below use that to mean
    // "not shown yet".
    std::string hudText(const std::shared_ptr<ui::ViewController>& page) {
        auto hud = ui::Hud::current(*page->view());
        return hud ? hud->text() : "";
    }
    // Only direct subviews of the window are scanned, so the count tells how many share sheets a
    // press put on screen.
    std::vector<std::shared_ptr<DVShareSheetView>> sheets() {
        std::vector<std::shared_ptr<DVShareSheetView>> out;
        for (auto& v : window_->subviews())
            if (auto s = std::dynamic_pointer_cast<DVShareSheetView>(v)) out.push_back(s);
        return out;
    }
    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(PicturePagesTest, TheMenuGoesAfterFiveSecondsAndComesBackOnReturn) {
    auto page = push<DVImagePreviewController>(loadedAsset("m.png", 80, 60));
    auto menu = page->menuControl();
    ASSERT_TRUE(menu);
    const gfx::Rect b = page->view()->bounds();
    // Full width and 50 high, ending 6 above the bottom: for a view height H the menu's y is H -
    // 56.
    EXPECT_EQ(menu->frame(), (gfx::Rect{0, b.height() - 6 - 50, b.width(), 50}));  // no bottom safe area
    // 4.99 s and then 0.02 s more bracket the menu's 5 s hide timer.
    advance(4.99);
    EXPECT_FALSE(menu->isHidden());
    advance(0.02);
    EXPECT_TRUE(menu->isHidden());

    // Covering the page and popping back shows the menu again and restarts its timer, as the hide
    // at 5.01 s shows.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(menu->isHidden());
    advance(5.01);
    EXPECT_TRUE(menu->isHidden());
}

// The picture is not loaded beforehand, so the spinner shows and the save button stays hidden
// until the first load ends.
TEST_F(PicturePagesTest, TheOriginalButtonShowsTheSizeThenHidesWhileTheSpinnerFollowsTheDownload) {
    const auto url = service->putFile("huge.png", pngBytes(4000, 3000));
    auto asset = DVAsset::assetWithMessage(*message(url, 4000, 3000));
    auto page = push<DVImagePreviewController>(asset);
    auto zoom = page->zoomScrollView();
    EXPECT_FALSE(zoom->loadingIndicator()->isHidden());
    EXPECT_TRUE(page->menuControl()->saveBtn()->isHidden());
    ASSERT_TRUE(waitFor([&] { return endsFor(asset) == 1; }, 20));
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(zoom->loadingIndicator()->isHidden());
    EXPECT_FALSE(page->menuControl()->saveBtn()->isHidden());
    auto button = page->menuControl()->downloadBtn();
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(page->menuControl()->downloadLabel()->text(), KLLocalizedString("查看原图") + "(1.50M)");

    // The original arrives only once the progress has been seen.
    service->holdPath("/files/huge.png");
    // Pressing the button hides it at once and brings the spinner back while the held original
    // waits.
    page->menuControl()->didClickDownloadBtn();
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(zoom->loadingIndicator()->isHidden());
    // The progress notification is built by hand with both the raw and the weak asset pointer; the
    // spinner only reflects it after the run loop drains.
    auto info = std::make_shared<DVAssetLoadingProgress>();
    info->progress = 0.4;
    info->asset = asset.get();
    info->weakAsset = asset;
    fnd::NotificationCenter::defaultCenter().post(DVAssetLoadingPregressNotification, info);
    fnd::RunLoop::main().drain();
    EXPECT_NEAR(zoom->loadingIndicator()->progress(), 0.4, 1e-6);
    service->releasePath("/files/huge.png");
    // The second end notification for the asset is the original's load, whose image then replaces
    // the asset's origin image.
    ASSERT_TRUE(waitFor([&] { return endsFor(asset) == 2; }, 20));
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(zoom->loadingIndicator()->isHidden());
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(asset->underlyingAsset().image, asset->originImage());
    EXPECT_FALSE(progressValues().empty());
}

TEST_F(PicturePagesTest, ATapClosesThePageUnlessTheInterfaceJustStartedToTurn) {
    auto page = push<DVImagePreviewController>(loadedAsset("t.png", 80, 60));
    auto zoom = page->zoomScrollView();
    // The orientation notification sets the pop guard; 0.29 s and 0.02 s bracket the roughly 0.3 s
    // window in which a single tap leaves the page open.
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationWillChangeStatusBarOrientationNotification);
    EXPECT_TRUE(page->disablePopGesture());
    advance(0.29);
    page->zoomScrollViewDidSingleTaped(*zoom);
    settle();
    EXPECT_EQ(nav->topViewController(), page);
    advance(0.02);
    EXPECT_FALSE(page->disablePopGesture());
    // A real tap through the driver, with the clock moved past the tap interval before the check,
    // so the tap recognizer has finished with it.
    ui::drive::tap(*zoom->tapView());
    advance(ui::TapGestureRecognizer::kMaxTapInterval + 0.01);
    settle();
    EXPECT_EQ(nav->topViewController(), chat);
}

TEST_F(PicturePagesTest, ALongPressOpensOneSheetAndATurnClosesIt) {
    auto page = push<DVImagePreviewController>(loadedAsset("s.png", 80, 60));
    auto zoom = page->zoomScrollView();
    // The press is both driven and handled directly, and there is still exactly one sheet: a
    // second trigger opens no second sheet.
    ui::drive::longPress(*zoom->assetImageView(), 1.0);
    zoom->handleLongPress({0, 0});
    settle();
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(page->shareSheetView(), sheets()[0]);
    // The sheet offers only the save item and no share targets.
    ASSERT_EQ(sheets()[0]->functionItems().size(), 1u);
    EXPECT_TRUE(sheets()[0]->shareItems().empty());
    EXPECT_EQ(sheets()[0]->functionItems()[0]->title(), KLLocalizedString("保存到\n手机"));

    ASSERT_TRUE(ui::Device::currentDevice().changeInterfaceOrientationTo(ui::InterfaceOrientationLandscapeLeft));
    // Right after the turn starts, the page still holds its sheet; it drops it once the rotation
    // duration has passed, and the window loses the sheet after the sheet's own animation.
    EXPECT_TRUE(page->shareSheetView());
    advance(ui::kRotationDuration);
    EXPECT_FALSE(page->shareSheetView());
    advance(DVShareSheetView::kAnimationDuration + 0.01);
    EXPECT_TRUE(sheets().empty());

    // While the asset loads, a long press opens nothing. The server takes the connection and
    // never answers, so the load is still running when the press comes (a refused port could
    // end it first).
    uint16_t port = 0;
    // The call fills in the port by reference and returns the listening socket, which is closed
    // only after the load has been cancelled.
    const int silent = vs::listenOnLoopback(port);
    auto loading = DVAsset::assetWithURL("http://127.0.0.1:" + std::to_string(port) + "/slow.png");
    auto second = push<DVImagePreviewController>(loading);
    EXPECT_TRUE(loading->loadingInProgress());
    second->zoomScrollViewDidLongPressed(*second->zoomScrollView());
    EXPECT_FALSE(second->shareSheetView());
    loading->cancelAnyLoading();
    ::close(silent);
}

TEST_F(PicturePagesTest, TheGifPageNeverOffersTheOriginal) {
    const auto url = service->putFile("big.gif", pngBytes(1600, 1200));
    auto asset = DVAsset::assetWithMessage(*message(url, 1600, 1200));
    auto page = push<DVGifPreviewController>(asset);
    ASSERT_TRUE(waitFor([&] { return endsFor(asset) == 1; }, 20));
    fnd::RunLoop::main().drain();
    // Even a 1600×1200 picture gets no view-original button on the GIF page once loaded, while
    // saving stays offered.
    EXPECT_TRUE(page->menuControl()->downloadBtn()->isHidden());
    EXPECT_FALSE(page->menuControl()->saveBtn()->isHidden());
    EXPECT_TRUE(page->zoomScrollView()->loadingIndicator()->isHidden());
    EXPECT_EQ(page->assetPreviewView(), page->zoomScrollView()->assetImageView());
}

TEST_F(PicturePagesTest, TheScreenStaysAwakeForThreeHundredSecondsAfterTheLastTouch) {
    auto& app = ui::Application::shared();
    auto page = push<DVImagePreviewController>(loadedAsset("i.png", 80, 60));
    // The page disables the idle timer while shown. The touch at 299 s restarts the 300 s count,
    // so 299 s later it is still disabled, and 1.01 s after that (300.01 s after the touch) it is
    // enabled.
    EXPECT_TRUE(app.isIdleTimerDisabled());
    advance(299);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    page->touchesBegan({}, ui::Event{});
    advance(299);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    advance(1.01);
    EXPECT_FALSE(app.isIdleTimerDisabled());

    // Shown again, then left: locking is allowed at once.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(app.isIdleTimerDisabled());
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(app.isIdleTimerDisabled());
}

TEST_F(PicturePagesTest, SavingKeepsCachedBytesWaitsForLoadingAndReportsARefusedAlbum) {
    // A GIF found in the cache: its bytes go to the album unchanged.
    const std::string url = service->httpBase() + "/files/cached.gif";
    const auto raw = pngBytes(30, 30, gfx::Color::rgb(0, 200, 0));
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    // Image and bytes are stored under the page's URL, and the disk queue is awaited, so the GIF
    // page finds them in the cache instead of downloading.
    ui::ImageCache::shared().storeImageAndData(gfx::Image::decode(bytes), bytes, url);
    ui::ImageCache::shared().waitForDiskQueue();
    auto gif = DVAsset::assetWithMessage(*message(url, 30, 30));
    auto page = push<DVGifPreviewController>(gif);
    ASSERT_TRUE(waitFor([&] { return endsFor(gif) == 1; }));
    page->playMenuDidClickSaveBtn();
    ASSERT_TRUE(waitFor([&] { return !hudText(page).empty(); }));
    ASSERT_EQ(hudText(page), KLLocalizedString("保存成功"));
    // A successful picture save shows its HUD for 0.8 s; the video save below uses 1.2 s.
    EXPECT_EQ(ui::Hud::current(*page->view())->duration(), 0.8);
    const auto album = vs::listDir(fnd::AppHome::library() + "/PhotoAlbum");
    ASSERT_EQ(album.size(), 1u);
    // The album's only file holds exactly the cached bytes, not a re-encoded image.
    EXPECT_EQ(vs::readFile(fnd::AppHome::library() + "/PhotoAlbum/" + album[0]), raw);

    // Still loading: the wait text, nothing written. The service holds back the picture and
    // its smaller copy, so the load is still on when the save is asked for (from a refused
    // port it may already have failed by then).
    const std::string held = service->putFile("held.png", pngBytes(10, 10));
    // Both the picture and its thumbnail address get a 3600 s delay; cutting off the HTTP base
    // turns each URL into the path the service expects.
    for (const auto& url : {held, DVAsset::thumbnailURLForURL(held)})
        service->setDelayForPath(url.substr(service->httpBase().size()), 3600);
    auto loading = DVAsset::assetWithURL(held);
    auto second = push<DVImagePreviewController>(loading);
    ASSERT_TRUE(loading->loadingInProgress());
    // The wait text appears synchronously, with no polling. The album still holds only the GIF
    // saved earlier.
    second->saveToAlbumHandle();
    ASSERT_EQ(hudText(second), KLLocalizedString("请等待加载完成"));
    EXPECT_EQ(ui::Hud::current(*second->view())->duration(), 1.2);
    EXPECT_EQ(vs::listDir(fnd::AppHome::library() + "/PhotoAlbum").size(), 1u);

    // A refused album.
    KLPhotoLibrary::shared().setAlbumAccessRefused(true);
    auto third = push<DVImagePreviewController>(loadedAsset("r.png", 20, 20));
    third->saveToAlbumHandle();
    ASSERT_TRUE(waitFor([&] { return !hudText(third).empty(); }));
    EXPECT_EQ(hudText(third), KLLocalizedString("保存失败"));
}

TEST_F(PicturePagesTest, AVideoIsSavedByItsPath) {
    const auto path = mediatest::makeClip(KLFileManagerHelper::videoDirectoryPathOfCurrentUser() + "/save.mp4");
    if (path.empty()) GTEST_SKIP() << "ffmpeg not installed";
    // The page's own save uses the file path set on the message, not this address.
    auto m = message("http://127.0.0.1:9/files/save.mp4", 64, 48, KLMessageTypeShortVideo);
    m->setFilepath(path);
    auto page = std::make_shared<DVPreviewController>(DVAsset::assetWithMessage(*m));
    nav->pushViewController(page, false);
    settle();
    page->saveToAlbumHandle();
    ASSERT_TRUE(waitFor([&] { return !hudText(page).empty(); }, 10));
    EXPECT_EQ(hudText(page), KLLocalizedString("保存成功"));
    EXPECT_EQ(ui::Hud::current(*page->view())->duration(), 1.2);

    // No path at all: the wait text.
    auto bare = std::make_shared<DVAsset>();
    bare->setType(DVAssetTypeVideo);
    auto second = std::make_shared<DVPreviewController>(bare);
    nav->pushViewController(second, false);
    settle();
    second->saveToAlbumHandle();
    EXPECT_EQ(hudText(second), KLLocalizedString("请等待加载完成"));
}

}  // namespace

namespace {

// A picture page that notes the thread its destructor runs on.
class NotedPage : public DVImagePreviewController {
public:
    // The page shares an atomic thread id with the test, and its destructor records the thread it
    // runs on.
    NotedPage(std::shared_ptr<DVAsset> asset, std::shared_ptr<std::atomic<std::thread::id>> releasedOn)
        : DVImagePreviewController(std::move(asset)), releasedOn_(std::move(releasedOn)) {}
    ~NotedPage() override { releasedOn_->store(std::this_thread::get_id()); }

private:
    // Held by shared_ptr so the test can still read the id after the page is gone.
    std::shared_ptr<std::atomic<std::thread::id>> releasedOn_;
};

// The page is closed while its save waits on the photo kit's queue: the save's completion
// then holds the last reference, and still lets it go on the main thread (the page owns
// views). The kit's queue is held by an earlier save whose completion waits for the test.
TEST_F(PicturePagesTest, APageClosedBeforeItsSaveCompletesIsReleasedOnTheMainThread) {
    auto asset = loadedAsset("closed.png", 20, 20);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> holding{false};
    const auto png = pngBytes(4, 4);
    // This first save blocks inside its completion on the shared future, which holds the photo
    // kit's queue until the gate opens. The future is captured by copy and the flag by reference.
    KLPhotoLibrary::shared().saveImageDataToSavedPhotosAlbum({png.begin(), png.end()}, [opened, &holding](const std::string&, const std::optional<std::string>&) {
        holding = true;
        opened.wait();
    });
    // Waits until the blocking completion is running, so the page's save below is sure to queue
    // behind it.
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));

    auto releasedOn = std::make_shared<std::atomic<std::thread::id>>();
    auto page = std::make_shared<NotedPage>(asset, releasedOn);
    nav->pushViewController(page, false);
    settle();
    page->saveToAlbumHandle();
    std::weak_ptr<NotedPage> weak = page;
    // The test's own reference goes, and popping drops the navigation controller's, so only the
    // queued save can still keep the page alive.
    page.reset();
    nav->popViewController(false);
    settle();
    ASSERT_FALSE(weak.expired()) << "the waiting save holds the page";

    // Opening the gate lets the first completion return and the page's save finish; the page must
    // then be freed on this thread, the one that runs the main run loop.
    gate.set_value();
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }, 10));
    EXPECT_EQ(releasedOn->load(), std::this_thread::get_id());
}

}  // namespace
