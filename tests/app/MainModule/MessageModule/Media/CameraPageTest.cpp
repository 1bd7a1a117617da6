// The camera page, scripted on the virtual clock with the generated camera: photos, short
// and long holds, the 600-refresh limit, the size rule (exported above 3 MiB), redo,
// confirm, back, photo only, and what the page deletes. Also the recorded-video preview:
// its layer geometry, loop, and pause across the app resigning active.
#include <gtest/gtest.h>

#include <filesystem>

#include "DVShortVideoController.h"
#include "DVVideoPreviewView.h"
#include "KLPageRegistry.h"
#include "foundation/Queue.h"
#include "kits/KLFileManagerHelper.h"
#include "media/CaptureDevice.h"
#include "media/MotionManager.h"
#include "platform/ui/UiTest.h"
#include "support/VideoClips.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

namespace {

namespace fs = std::filesystem;
// An affine rotation by a quarter turn; clips written with it report their width and height
// swapped, as the 48 × 32 clip becoming 32 × 48 shows below, and an exported recording must keep
// it.
const media::AffineTransform kPortrait{0, 1, -1, 0, 0, 0};

class CameraPageTest : public uitest::UiTest {
protected:
    // The generated camera delivers 64 × 48 frames and the motion manager reports no gravity, so
    // every test starts from the same device state with the app active.
    void SetUp() override {
        uitest::UiTest::SetUp();
        media::CaptureDeviceSetup setup;
        setup.frameWidth = 64;
        setup.frameHeight = 48;
        media::CaptureDevice::configure(setup);
        media::MotionManager::setGravity(std::nullopt);
        showWindow(std::make_shared<ui::ViewController>());
        ui::Application::shared().becomeActive();
    }
    // Dismissing without animation and settling a second lets the page's close path run before it
    // is released; the idle run then finishes its deferred cleanup before the camera is reset.
    void TearDown() override {
        if (page && page->presentingViewController()) {
            page->dismiss(false);
            settle(1);
        }
        page.reset();
        fnd::RunLoop::main().runUntilIdle();
        media::CaptureDevice::configure({});
        uitest::UiTest::TearDown();
    }
    // The view is loaded while the screen profile is shrunk, then the real profile comes back
    // before presenting, so only the capture size depends on the small screen while layout uses
    // the real one.
    void present(bool onlyTakePhoto = false) {
        page = std::make_shared<DVShortVideoController>();
        page->setOnlyTakePhoto(onlyTakePhoto);
        page->sendHandler = [this](const std::shared_ptr<DVCaptureMediaItem>& item) { sent.push_back(item); };
        // Loaded on a 40-point screen, the coordinator records 80 × 80: cheap to encode.
        auto profile = ui::Screen::main().profile();
        auto small = profile;
        small.size = {40, 40};
        ui::Screen::main().setProfile(small);
        page->view();
        ui::Screen::main().setProfile(profile);
        window_->rootViewController()->present(page, false);
        drain();
        window_->layoutIfNeeded();
        settle(0.2);
    }
    // Virtual time in display refreshes, serving the camera and every queue.
    void settle(double seconds) {
        // Seconds are rounded to whole refreshes: 0.45 s gives int(27.5) = 27 refreshes and 1/60 s
        // gives exactly one; each refresh moves the clock 1/60 s, then runs the main loop dry.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) {
            fnd::Clock::advance(1.0 / 60);
            fnd::RunLoop::main().runUntilIdle();
        }
    }
    // False if no capture item appears within the limit passed to waitFor.
    bool waitForItem() { return waitFor([&] { return page->currentCaptureItem() != nullptr; }, 20); }
    gfx::Point record() { return ui::drive::centerOf(*page->shortVideoView()->controlView()); }
    // Per the tests' own notes the hold begins 0.5 s after touch-down, so the media lasts about
    // seconds − 0.5.
    void hold(double seconds) {
        ui::drive::touchDown(record());
        settle(seconds);
        ui::drive::touchUp(record());
        fnd::RunLoop::main().runUntilIdle();
    }
    // Lists the current user's video folder; the tests use it to prove the page left no recording
    // behind.
    std::vector<std::string> videoFiles() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(KLFileManagerHelper::videoDirectoryPathOfCurrentUser()))
            out.push_back(e.path().string());
        return out;
    }
    // Capture layout means confirm hidden, record button and back shown; it is the state after
    // redo or after a release that produced nothing.
    bool inCaptureLayout() {
        auto v = page->shortVideoView();
        return v->confirmBtn()->isHidden() && !v->controlView()->isHidden() && !v->backBtn()->isHidden();
    }

    std::shared_ptr<DVShortVideoController> page;
    // Every item handed to sendHandler, in order.
    std::vector<std::shared_ptr<DVCaptureMediaItem>> sent;
};

TEST_F(CameraPageTest, OpensBlackFadesInAndTakesAPhotoOnATap) {
    EXPECT_TRUE(KLPageRegistry::hasPage("DVShortVideoController"));
    present();
    EXPECT_TRUE(page->prefersStatusBarHidden());
    auto fade = page->maskLayer()->animationForKey(kDVShortVideoMaskAnimationKey);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath, "opacity");
    EXPECT_DOUBLE_EQ(fade->duration, 1);
    EXPECT_EQ(page->view()->subviews()[0], page->captureCoordinator()->previewLayer());
    EXPECT_EQ(page->view()->subviews()[1], page->maskLayer());
    // The fade starts 0.65 s after t0 and lasts 1 s, so the mask is still opaque at 0.6, gone by
    // 1.7 (past 1.65), and stays gone long after.
    const double t0 = fade->beginTime - 0.65;
    EXPECT_DOUBLE_EQ(page->maskLayer()->presentationValue("opacity", t0 + 0.6)->number(), 1);
    EXPECT_DOUBLE_EQ(page->maskLayer()->presentationValue("opacity", t0 + 1.7)->number(), 0);
    EXPECT_DOUBLE_EQ(page->maskLayer()->presentationValue("opacity", t0 + 60)->number(), 0);

    ui::drive::tap(record());
    ui::drive::tap(record());  // a second tap while the first photo is taken
    ASSERT_TRUE(waitForItem());
    drain();
    auto item = page->currentCaptureItem();
    EXPECT_EQ(item->type, DVCaptureMediaItemTypePhoto);
    // A photo item carries the taken image, the size of its JPEG at quality 0.8 and the image's
    // pixel size, but no file.
    ASSERT_TRUE(page->takeImage());
    EXPECT_EQ(item->captureImage, page->takeImage());
    EXPECT_EQ(item->fileSize, page->takeImage()->jpegData(0.8).size());
    EXPECT_EQ(item->resolution, page->takeImage()->size());
    EXPECT_FALSE(item->filePath);
    EXPECT_TRUE(page->endCapturing());
    EXPECT_FALSE(page->previewImageView()->isHidden());
    EXPECT_FALSE(page->shortVideoView()->confirmBtn()->isHidden());
    // The capturing flag stays up for about 0.45 s after the item appears; only once it drops does
    // the second tap prove it made nothing.
    EXPECT_TRUE(page->isCapturingImage());
    settle(0.45);
    EXPECT_FALSE(page->isCapturingImage());
    EXPECT_EQ(page->currentCaptureItem(), item);  // the second tap made nothing

    // Redo after a photo deletes nothing and starts the camera again.
    ui::drive::tap(*page->shortVideoView()->revokeBtn());
    settle(0.2);
    // The preview image hides, the controls return, and the session is running again, ready for
    // the next tap.
    EXPECT_FALSE(page->currentCaptureItem());
    EXPECT_TRUE(page->previewImageView()->isHidden());
    EXPECT_TRUE(inCaptureLayout());
    EXPECT_FALSE(page->endCapturing());
    EXPECT_TRUE(page->captureCoordinator()->captureSession()->isRunning());

    // Confirm without a handler only closes.
    ui::drive::tap(record());
    ASSERT_TRUE(waitForItem());
    settle(0.5);
    // Clearing the handler checks that confirm still closes the page and calls didDisappear once.
    page->sendHandler = nullptr;
    int disappeared = 0;
    page->didDisappear = [&] { ++disappeared; };
    ui::drive::tap(*page->shortVideoView()->confirmBtn());
    settle(1);
    EXPECT_FALSE(page->presentingViewController());
    EXPECT_EQ(disappeared, 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CameraPageTest, AHoldRecordsAVideoThatConfirmHandsOver) {
    present();
    // The duration is whole seconds rounded down: about 3.5 s of media reports 3.
    hold(4.0);  // the hold begins at 0.5 s: about 3.5 s of media
    ASSERT_TRUE(waitForItem());
    drain();
    auto item = page->currentCaptureItem();
    EXPECT_EQ(item->type, DVCaptureMediaItemTypeVideo);
    EXPECT_DOUBLE_EQ(item->duration, 3);
    ASSERT_TRUE(item->filePath);
    // The recording lands in the per-user video folder as .mp4, and its reported size matches the
    // file on disk.
    EXPECT_EQ(fs::path(*item->filePath).parent_path(), fs::path(KLFileManagerHelper::videoDirectoryPathOfCurrentUser()));
    EXPECT_EQ(fs::path(*item->filePath).extension(), ".mp4");
    EXPECT_EQ(item->fileSize, fs::file_size(*item->filePath));
    // 80 × 80 is the capture size fixed when present() loaded the view on the shrunk screen.
    EXPECT_EQ(item->resolution, (gfx::Size{80, 80}));
    EXPECT_FALSE(page->videoPreviewView()->isHidden());
    EXPECT_GT(page->videoPreviewView()->player()->rate(), 0);
    EXPECT_TRUE(page->captureCoordinator()->captureSession()->isRunning());  // under the preview

    ui::drive::tap(*page->shortVideoView()->confirmBtn());
    settle(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], item);
    EXPECT_FALSE(page->presentingViewController());
    // Confirm hands the file over without deleting it, unlike redo or back.
    EXPECT_TRUE(fs::exists(*item->filePath));  // a confirmed file belongs to the receiver
}

TEST_F(CameraPageTest, AHoldUnderASecondBecomesAPhotoAndTheFileGoes) {
    present();
    // About 0.6 s of media is under a second, so the page turns it into a photo of its frame and
    // deletes the video file.
    hold(1.1);  // the hold begins at 0.5 s: about 0.6 s of media
    ASSERT_TRUE(waitForItem());
    drain();
    auto item = page->currentCaptureItem();
    EXPECT_EQ(item->type, DVCaptureMediaItemTypePhoto);
    ASSERT_TRUE(page->takeImage());
    EXPECT_EQ(item->fileSize, page->takeImage()->jpegData(0.8).size());
    EXPECT_TRUE(videoFiles().empty());
}

TEST_F(CameraPageTest, TheLimitStopsAtSixHundredRefreshesAndTheReleaseIsAbsorbed) {
    present();
    ui::drive::touchDown(record());
    settle(0.5);
    ASSERT_EQ(page->captureCoordinator()->recordingStatus(), DVRecordingStatusRecording);
    int guard = 0;
    while (page->currentRecordFrameCount() < 600 && guard++ < 700) settle(1.0 / 60);
    EXPECT_EQ(page->currentRecordFrameCount(), 600);
    EXPECT_DOUBLE_EQ(page->shortVideoView()->controlView()->progress(), 1.0);
    EXPECT_TRUE(page->endCapturing());
    // Half a second more adds no frames: recording has already stopped at the limit.
    settle(0.5);
    EXPECT_EQ(page->currentRecordFrameCount(), 600);
    // The release after the automatic stop must be absorbed, leaving one playable item of 9 to 10
    // s.
    ui::drive::touchUp(record());  // the second stop
    ASSERT_TRUE(waitForItem());
    drain();
    auto item = page->currentCaptureItem();
    EXPECT_EQ(item->type, DVCaptureMediaItemTypeVideo);
    EXPECT_GE(item->duration, 9);
    EXPECT_LE(item->duration, 10);
    EXPECT_TRUE(media::UrlAsset::make(*item->filePath)->isPlayable());
}

TEST_F(CameraPageTest, LargeRecordingsAreExportedAndTheBoundaryIsKept) {
    present();
    const std::string folder = KLFileManagerHelper::videoDirectoryPathOfCurrentUser();
    // Writes a 2.5 s clip, pads it to the wanted byte size and reports it to the page through the
    // coordinator's finish callback with no error, as a real recording would end.
    auto finished = [&](const std::string& name, uint64_t size) {
        std::string path = vs::writeVideoClip(folder + "/" + name, 48, 32, 2.5, kPortrait);
        EXPECT_TRUE(vs::padFileTo(path, size));
        // As after a real hold, whose start hides the back button (it lies over redo).
        page->shortVideoView()->backBtn()->setHidden(true);
        page->coordinatorDidFinishRecordingToOutputFileURLError(*page->captureCoordinator(), path, {});
        EXPECT_TRUE(waitForItem());
        settle(0.4);  // the confirm buttons slide out
        return path;
    };
    // Exactly at the limit: offered as recorded.
    std::string atLimit = finished("limit.mp4", kDVShortVideoExportThresholdBytes);
    auto item = page->currentCaptureItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filePath, atLimit);
    EXPECT_EQ(item->fileSize, kDVShortVideoExportThresholdBytes);
    EXPECT_EQ(item->resolution, (gfx::Size{32, 48}));  // turned upright
    // 2.5 s reports 2, whole seconds rounded down as before.
    EXPECT_DOUBLE_EQ(item->duration, 2);
    ui::drive::tap(*page->shortVideoView()->revokeBtn());
    settle(0.2);
    EXPECT_FALSE(fs::exists(atLimit));  // redo deletes it

    // One byte more: exported with its index first; the recording goes.
    std::string over = finished("over.mp4", kDVShortVideoExportThresholdBytes + 1);
    item = page->currentCaptureItem();
    ASSERT_TRUE(item && item->filePath);
    EXPECT_NE(*item->filePath, over);
    EXPECT_FALSE(fs::exists(over));
    EXPECT_EQ(fs::path(*item->filePath).parent_path(), fs::path(folder));
    EXPECT_EQ(item->fileSize, fs::file_size(*item->filePath));
    // The padding is not media, so the export is smaller than the threshold.
    EXPECT_LT(item->fileSize, kDVShortVideoExportThresholdBytes);  // the padding is not media
    // The index box comes before the media data box, and the quarter-turn transform survives the
    // export.
    EXPECT_LT(vs::topLevelBoxOffset(*item->filePath, "moov"), vs::topLevelBoxOffset(*item->filePath, "mdat"));
    EXPECT_EQ(media::UrlAsset::make(*item->filePath)->tracksWithMediaType(media::MediaType::Video)[0].preferredTransform, kPortrait);
    // The preview plays the exported file, not the deleted recording.
    EXPECT_EQ(page->videoPreviewView()->player()->currentItem()->asset()->path(), *item->filePath);

    // Leaving in confirm mode: the page deletes what it leaves.
    std::string exported = *item->filePath;
    // Back in confirm mode must delete the exported file, since nothing received it.
    page->shortVideoViewAction(*page->shortVideoView(), DVShortVideoViewActionBack);
    settle(1);
    EXPECT_FALSE(page->presentingViewController());
    EXPECT_FALSE(fs::exists(exported));
    EXPECT_TRUE(videoFiles().empty());
}

TEST_F(CameraPageTest, PhotoOnlyHoldDoesNothingAndEarlyReleaseReturnsToCapture) {
    present(true);
    // In photo-only mode a hold starts no recording and leaves no item or file.
    hold(2);
    EXPECT_EQ(page->captureCoordinator()->recordingStatus(), DVRecordingStatusIdle);
    EXPECT_FALSE(page->currentCaptureItem());
    EXPECT_TRUE(videoFiles().empty());
    page->dismiss(false);
    settle(1);

    // Released the moment the hold begins: no video. The camera runs on the real clock, so
    // a loaded machine may have written a frame or two before the release reaches it; such a
    // recording, under a second long, is offered as a photo of its frame. Either way nothing
    // of the recording stays, and without a frame the capture controls are back.
    present();
    ui::drive::touchDown(record());
    // The wait here is driven in real time and ends just past the 0.5 s hold threshold.
    ui::drive::wait(0.55);
    ui::drive::touchUp(record());
    settle(1);
    fnd::RunLoop::main().runUntilIdle();
    // Both outcomes are accepted: a photo made from a stray frame, or the capture layout again; in
    // either case the folder must be empty.
    ASSERT_TRUE(waitFor([&] { return (page->currentCaptureItem() || inCaptureLayout()) && videoFiles().empty(); }, 20));
    if (auto item = page->currentCaptureItem()) {
        EXPECT_EQ(item->type, DVCaptureMediaItemTypePhoto);
    } else {
        EXPECT_TRUE(inCaptureLayout());
    }
}

TEST_F(CameraPageTest, ClosingWhileRecordingDeletesTheRecording) {
    present();
    ui::drive::touchDown(record());
    settle(1.5);
    ASSERT_EQ(page->captureCoordinator()->recordingStatus(), DVRecordingStatusRecording);
    // The recording path is taken while recording, before the page can forget it.
    std::string path = page->captureCoordinator()->recordingURL();
    std::weak_ptr<DVShortVideoController> weak = page;
    page->dismiss(true);
    // The held touch is cancelled because its view leaves the screen.
    ui::drive::touchCancel();
    settle(1);
    page.reset();
    // The weak pointer proves the page is freed; then every queue is drained so background
    // deletion has finished before the file is checked.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }, 10));
    fnd::waitAllQueuesIdle();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(videoFiles().empty());
}

TEST_F(CameraPageTest, OrientationTurnsTheSwapIconAndFocusFollowsTaps) {
    present();
    auto& device = ui::Device::currentDevice();
    EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
    device.setOrientationForTesting(3);
    // Orientation 3 turns the swap icon a quarter turn, 1 turns it back; face up leaves the last
    // angle.
    EXPECT_NEAR(page->shortVideoView()->cameraView()->transform().rotationAngle(), M_PI_2, 1e-9);
    device.setOrientationForTesting(5);  // face up: ignored
    EXPECT_NEAR(page->shortVideoView()->cameraView()->transform().rotationAngle(), M_PI_2, 1e-9);
    device.setOrientationForTesting(1);
    EXPECT_NEAR(page->shortVideoView()->cameraView()->transform().rotationAngle(), 0, 1e-9);

    settle(1.2);  // the opening focus square has gone
    auto camera = page->captureCoordinator()->cameraDeviceInput()->device();
    // The tap both moves the focus square and sets the camera's focus point, converted through the
    // preview layer.
    ui::drive::tap(gfx::Point{100, 200});
    settle(0.1);
    EXPECT_EQ(page->shortVideoView()->focusImageView()->center(), (gfx::Point{100, 200}));
    EXPECT_EQ(camera->focusPointOfInterest(),
              page->captureCoordinator()->previewLayer()->captureDevicePointOfInterestForPoint({100, 200}));

    std::weak_ptr<DVShortVideoController> weak = page;
    page->dismiss(false);
    settle(1);
    page.reset();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());
    // Orientation notifications stop once the page is freed.
    EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
}

TEST_F(CameraPageTest, PushedByARouteItHidesTheBarsAndGoesBack) {
    auto root = std::make_shared<ui::ViewController>();
    auto nav = std::make_shared<ui::NavigationController>(root);
    showWindow(nav);
    // The registry builds the page by name, the way a route pushes it.
    auto pushed = KLPageRegistry::makePage("DVShortVideoController");
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
    nav->pushViewController(pushed, false);
    settle(0.5);
    // The bar is hidden while the page shows and comes back after back pops it.
    EXPECT_TRUE(nav->isNavigationBarHidden());
    auto camera = std::static_pointer_cast<DVShortVideoController>(pushed);
    ui::drive::tap(*camera->shortVideoView()->backBtn());
    settle(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

class VideoPreviewTest : public uitest::UiTest {};

TEST_F(VideoPreviewTest, LayerFollowsTheVideosOrientationAndAspect) {
    auto portrait = vs::writeVideoClip(home() + "/portrait.mp4", 1920, 1080, 0.1, kPortrait);
    auto upsideDown = vs::writeVideoClip(home() + "/upside.mp4", 160, 90, 0.1, {0, -1, 1, 0, 0, 0});
    ASSERT_FALSE(portrait.empty());
    ASSERT_FALSE(upsideDown.empty());
    auto view = DVVideoPreviewView::initWithPlayer(nullptr, {0, 0, 375, 812});
    view->setVideoURL(portrait);
    view->layoutIfNeeded();
    EXPECT_EQ(view->currentAssetResolution(), (gfx::Size{1080, 1920}));
    // The layer is centred vertically, (812 − 672) / 2 = 70, and is wider than the 375-point view.
    EXPECT_EQ(view->playerLayer()->frame(), (gfx::Rect{0, 70, 384, 672}));
    EXPECT_FALSE(view->isUpsideDown());
    view->setVideoURL(upsideDown);
    view->layoutIfNeeded();
    EXPECT_TRUE(view->isUpsideDown());
    // Upside down, the same layer is aligned to the right edge instead: x = 375 − 384 = −9.
    EXPECT_EQ(view->playerLayer()->frame(), (gfx::Rect{375 - 384, (812 - 672) / 2.0, 384, 672}));

    // No picture size, or no view size: nothing is divided by zero.
    ASSERT_TRUE(vs::writeFile(home() + "/none.mp4", "x"));
    view->setVideoURL(home() + "/none.mp4");
    view->layoutIfNeeded();
    EXPECT_EQ(view->playerLayer()->frame(), (gfx::Rect{0, -2, 384, 816}));
    view->setFrame({0, 0, 0, 0});
    view->layoutIfNeeded();
    EXPECT_EQ(view->playerLayer()->frame(), (gfx::Rect{0, 0, 0, 0}));
}

TEST_F(VideoPreviewTest, LoopsAndResumesWhereItWasAfterTheBackground) {
    auto clip = vs::writeVideoClip(home() + "/loop.mp4", 48, 32, 2);
    ASSERT_FALSE(clip.empty());
    ui::Application::shared().becomeActive();
    auto view = DVVideoPreviewView::initWithPlayer(nullptr, {0, 0, 200, 300});
    view->setVideoURL(clip);
    auto player = view->player();
    // The player does nothing at item end; the view itself seeks back to loop.
    EXPECT_EQ(player->actionAtItemEnd(), media::PlayerActionAtItemEnd::None);
    view->startPlay();
    // 150 refreshes are 2.5 s, so a 2 s clip is about 0.5 s into its second lap.
    for (int i = 0; i < 150; ++i) advance(1.0 / 60);
    EXPECT_GT(player->rate(), 0);
    // Round again: about 2.5 s less the clip's length.
    const double lap = 2.5 - player->currentItem()->duration().seconds();
    EXPECT_NEAR(player->currentTime().seconds(), lap, 0.05);

    ui::Application::shared().enterBackground();
    drain();
    EXPECT_EQ(player->rate(), 0);
    // Entering background pauses and stores the position, and 7 s away do not move it.
    EXPECT_NEAR(view->lastPlayTime().seconds(), lap, 0.05);
    advance(7);
    ui::Application::shared().becomeActive();
    // advance(0) moves no time, yet playback is running again at the stored position.
    advance(0);
    EXPECT_GT(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), lap, 0.05);

    // Paused by its owner, it stays paused across the background.
    view->stopPlay();
    ui::Application::shared().enterBackground();
    ui::Application::shared().becomeActive();
    advance(1);
    EXPECT_EQ(player->rate(), 0);
}

}  // namespace
