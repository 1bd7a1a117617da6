// The browser's video page against the local service's file host: looping with the time
// back to 0, the controls hiding after 5 s but not while the slider is held, a slider seek
// to the whole second with the display held until the exact target, pause and play, a
// drag begun while paused, leaving and returning, the app going inactive and back, a
// failed item, a throttled download, and an end of play while off screen.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "DVAsset.h"
#include "DVBrowserContainerController.h"
#include "DVVideoPreviewController.h"
#include "KLVideoPlayMenuView.h"
#include "KLVideoSlider.h"
#include "MediaBrowserFixtures.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "media/Mpeg4Export.h"
#include "media/Player.h"
#include "media/RemoteMediaSource.h"
#include "service/LocalService.h"
#include "support/VideoClips.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PageViewController.h"
#include "ui/Slider.h"
#include "ui/ProgressSpinnerView.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"
#include "support/LoopbackListener.h"

namespace {

// A 20 s clip with its index first, made once per run.
const std::string& clipBytes() {
    static std::string bytes = [] {
        const std::string dir = std::filesystem::temp_directory_path() / ("vs-video-page-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string raw = dir + "/raw.mp4", fast = dir + "/fast.mp4";
        if (vs::writeVideoClip(raw, 64, 48, 20).empty()) return std::string();
        if (media::exportMpeg4(raw, fast, true)) return std::string();
        std::ifstream in(fast, std::ios::binary);
        std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove_all(dir);
        return out;
    }();
    return bytes;
}

// Playing with the whole clip loaded: the download runs in real time while the test
// moves the virtual clock, so a seek or a play past what had arrived would wait for the
// buffer whenever the host is slow.
bool playingWithTheWholeClip(const DVVideoPreviewController& page, const DVAsset& asset) {
    const bool ready = fnd::RunLoop::main().runUntil(
        [&] {
            return page.mPlayer() && page.mPlayerItem() && page.mPlayerItem()->isPlaybackBufferFull() &&
                   page.mPlayer()->timeControlStatus() == media::PlayerTimeControlStatus::Playing &&
                   !asset.loadingInProgress();
        },
        20);
    // The asset's own download ends with a notification that starts playing: delivered
    // now, it cannot land in the middle of a test's pause or drag.
    fnd::RunLoop::main().drain();
    return ready;
}

class VideoPageTest : public mediatest::MediaBrowserTest {
protected:
    void SetUp() override {
        MediaBrowserTest::SetUp();
        ASSERT_FALSE(clipBytes().empty());
    }
    void open(const std::string& name) {
        url = service->putFile(name, clipBytes());
        asset = DVAsset::assetWithvideoURL(url);
        page = std::make_shared<DVVideoPreviewController>(asset);
        nav = std::make_shared<ui::NavigationController>(page);
        showWindow(nav);
        settle();
    }
    void openReady(const std::string& name) {
        open(name);
        ASSERT_TRUE(playingWithTheWholeClip(*page, *asset));
    }
    // Virtual time in steps, with the real time the download needs in between.
    bool pump(const std::function<bool()>& done, double realSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            advance(0.1);
            fnd::RunLoop::main().runUntil(done, 0.02);
        }
        return true;
    }
    void step(double seconds) {
        for (double t = 0; t + 1e-9 < seconds; t += 0.05) advance(std::min(0.05, seconds - t));
    }
    double now() const { return page->mPlayer()->currentTime().seconds(); }
    std::string shownTime() const { return page->playControl()->currentTimeLabel()->text(); }
    bool controlsShown() const { return page->playControl() && !page->playControl()->isHidden(); }

    std::string url;
    std::shared_ptr<DVAsset> asset;
    std::shared_ptr<DVVideoPreviewController> page;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(VideoPageTest, PlaysInALoopAndTheControlsHideAfterFiveSeconds) {
    openReady("loop.mp4");
    const double length = page->mPlayerItem()->duration().seconds();
    EXPECT_NEAR(length, 20, 0.1);
    EXPECT_EQ(page->playControl()->totalTimeLabel()->text(), KLVideoPlayMenuView::timeFormatted(int64_t(length)));
    EXPECT_TRUE(page->playControl()->isPlayStatus());
    step(1.0);
    EXPECT_EQ(shownTime(), "00:01");
    // The placeholder went 0.35 s after playing started.
    EXPECT_TRUE(page->placeholder()->isHidden());
    EXPECT_TRUE(controlsShown());
    step(4.1);
    EXPECT_FALSE(controlsShown());
    step(15.0);  // past the end: back to 0 and on
    EXPECT_LT(now(), 1.0);
    EXPECT_TRUE(page->isPlaying());
    EXPECT_EQ(shownTime(), "00:00");
}

TEST_F(VideoPageTest, ASliderSeekGoesToTheWholeSecondAndHoldsTheDisplayUntilTheTarget) {
    openReady("seek.mp4");
    step(1.0);
    // The frames are decoded in real time: a loaded host may not have shown second 1 yet.
    ASSERT_TRUE(pump([&] { return shownTime() == "00:01"; }, 60));
    page->playMenuSliderValueDidBegin();
    page->playMenuDidPlayToTime(12.7);
    fnd::RunLoop::main().drain();
    EXPECT_DOUBLE_EQ(now(), 12.0);
    EXPECT_FALSE(page->isPlaying());
    // Held for longer than the controls' 5 s: they stay.
    step(12);
    EXPECT_TRUE(controlsShown());
    page->playMenuSliderValueDidEnd();
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(page->isPlaying());
    step(0.5);
    // Never a time between: still the time before the drag, or (on a host whose decoding
    // ran ahead of the virtual clock) already the target.
    EXPECT_TRUE(shownTime() == "00:01" || shownTime() >= "00:12") << shownTime();
    // Then the target once the player has reached it (as soon as it is decoded).
    EXPECT_TRUE(pump([&] { return shownTime() == "00:12"; }, 60)) << shownTime();
    step(5.1);
    EXPECT_FALSE(controlsShown());
}

// A short looping clip dragged to its last moments: the target lies past the last time
// tick before the end, so this pass never reaches it. After the loop the time and the thumb
// move again instead of waiting for a target every later pass misses as well.
TEST_F(VideoPageTest, ASeekPastTheLastTickStillLetsTheTimeMoveAfterTheLoop) {
    const std::string dir = std::filesystem::temp_directory_path() / ("vs-video-short-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_FALSE(vs::writeVideoClip(dir + "/raw.mp4", 64, 48, 1.9, {}, 15).empty());
    ASSERT_FALSE(media::exportMpeg4(dir + "/raw.mp4", dir + "/fast.mp4", true));
    std::ifstream in(dir + "/fast.mp4", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    url = service->putFile("short.mp4", bytes);
    asset = DVAsset::assetWithvideoURL(url);
    page = std::make_shared<DVVideoPreviewController>(asset);
    nav = std::make_shared<ui::NavigationController>(page);
    showWindow(nav);
    settle();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            return page->mPlayer() && page->mPlayerItem() && page->mPlayerItem()->isPlaybackBufferFull() &&
                   page->mPlayer()->timeControlStatus() == media::PlayerTimeControlStatus::Playing;
        },
        20));
    const double length = page->mPlayerItem()->duration().seconds();
    ASSERT_LT(length, 2.0);
    step(0.3);
    page->playMenuSliderValueDidBegin();
    page->playMenuDidPlayToTime(length - 0.01);
    page->playMenuSliderValueDidEnd();
    fnd::RunLoop::main().drain();
    auto slider = page->playControl()->slider()->slider();
    step(length - 1.0 + 0.05);  // past the end: the loop starts again from 0
    ASSERT_TRUE(page->isPlaying());
    ASSERT_LT(now(), 0.5);
    step(1.2);
    EXPECT_NEAR(slider->value(), now() / length, 0.1) << "the thumb follows playback again";
    EXPECT_EQ(shownTime(), "00:01");
}

// A drag let go at (or beyond) the very end is the end of play: the video loops from 0
// as it does at its natural end, with the time and the thumb back at the start.
TEST_F(VideoPageTest, ASliderLetGoAtTheEndLoopsAsTheNaturalEndDoes) {
    openReady("end.mp4");
    const double length = page->mPlayerItem()->duration().seconds();
    struct Case {
        const char* name;
        double target;
    };
    // The page seeks to the whole second below the target: one at or past the end.
    const Case cases[] = {{"the end's whole second", std::ceil(length)}, {"beyond the end", length + 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        step(1.0);
        ASSERT_TRUE(page->isPlaying());
        page->playMenuSliderValueDidBegin();
        page->playMenuDidPlayToTime(c.target);
        fnd::RunLoop::main().drain();
        step(0.3);
        page->playMenuSliderValueDidEnd();
        fnd::RunLoop::main().drain();
        step(0.5);
        EXPECT_TRUE(page->isPlaying());
        EXPECT_LT(now(), 0.6);
        EXPECT_EQ(shownTime(), "00:00");
        EXPECT_TRUE(page->playControl()->isPlayStatus());
        EXPECT_LT(page->playControl()->slider()->slider()->value(), 0.1);
        step(1.1);
        EXPECT_EQ(shownTime(), "00:01") << "the time moves on after the loop";
    }
}

// The same on the real clock with a local clip and its sound: let go 0.3 s after the
// thumb reached the end, the video plays again from the start within moments.
TEST_F(VideoPageTest, ASliderLetGoAtTheEndLoopsOnTheRealClock) {
    fnd::Clock::useReal();
    const std::string local = home() + "/six.mp4";
    ASSERT_FALSE(vs::writeVideoClipWithTone(local, 6).empty());
    asset = DVAsset::assetWithvideoURL(service->putFile("six.mp4", "unused"));
    asset->setLocalFilePath(local);
    page = std::make_shared<DVVideoPreviewController>(asset);
    nav = std::make_shared<ui::NavigationController>(page);
    showWindow(nav);
    settle();
    auto& loop = fnd::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return page->mPlayer() && page->isPlaying() && now() > 0.2; }, 20));
    const double length = page->mPlayerItem()->duration().seconds();
    ASSERT_NEAR(length, 6.0, 0.05);
    page->playMenuSliderValueDidBegin();
    page->playMenuDidPlayToTime(length);
    loop.runUntil([] { return false; }, 0.3);  // the finger rests on the end
    page->playMenuSliderValueDidEnd();
    ASSERT_TRUE(loop.runUntil([&] { return page->isPlaying() && now() > 0.05 && now() < 2.0; }, 4))
        << "time " << now() << ", rate " << page->mPlayer()->rate();
    EXPECT_TRUE(loop.runUntil([&] { return shownTime() == "00:01"; }, 4)) << shownTime();
    EXPECT_TRUE(page->playControl()->isPlayStatus());
}

TEST_F(VideoPageTest, PauseAndPlayContinueWhileLeavingAndReturningStartsAgain) {
    openReady("pause.mp4");
    step(3.0);
    page->playControl()->didClickPlayBtn();  // pause
    EXPECT_TRUE(page->isPause());
    step(2.0);
    EXPECT_NEAR(now(), 3.0, 0.06);
    page->playControl()->didClickPlayBtn();  // play
    step(1.0);
    EXPECT_NEAR(now(), 4.0, 0.06);

    // A drag begun while paused leaves it paused.
    page->playControl()->didClickPlayBtn();
    page->playMenuSliderValueDidBegin();
    page->playMenuDidPlayToTime(8.2);
    page->playMenuSliderValueDidEnd();
    fnd::RunLoop::main().drain();
    step(1.0);
    EXPECT_FALSE(page->isPlaying());
    EXPECT_DOUBLE_EQ(now(), 8.0);
    page->playControl()->didClickPlayBtn();
    step(1.0);

    // Leaving the page pauses it; coming back starts from 0.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    EXPECT_FALSE(page->isPlaying());
    // An end of play while off screen changes nothing.
    const std::string before = shownTime();
    fnd::NotificationCenter::defaultCenter().post(media::kPlayerItemDidPlayToEndTimeNotification, page->mPlayer()->currentItem());
    EXPECT_FALSE(page->isPlaying());
    EXPECT_EQ(shownTime(), before);
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(page->isPlaying());
    step(0.5);
    EXPECT_NEAR(now(), 0.5, 0.06);
}

TEST_F(VideoPageTest, GoingInactiveAndBackResumesAtTheStoredTime) {
    ui::Application::shared().becomeActive();
    openReady("active.mp4");
    // The page plays again when the clip's download to the video folder ends; on a loaded
    // machine that end may come only after the resign below, so it is waited for first.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return endsFor(asset) > 0; }, 20));
    step(3.0);
    ui::Application::shared().resignActive();
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(page->isPlaying());
    step(2.0);
    ui::Application::shared().becomeActive();
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(page->isPlaying());
    step(1.0);
    EXPECT_NEAR(now(), 4.0, 0.06);
}

TEST_F(VideoPageTest, AFailedItemLeavesTheControlsPreparingAndThePlaceholder) {
    service->setStatusForPath("/files/broken.mp4", 500);
    asset = nullptr;
    open("broken.mp4");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !page->mPlayer(); }, 20));
    EXPECT_EQ(page->playControl()->totalTimeLabel()->text(), "00:00");
    EXPECT_FALSE(page->playControl()->isPlayStatus());
    EXPECT_FALSE(page->playControl()->slider()->sliderEnabel());
    EXPECT_FALSE(page->placeholder()->isHidden());
    EXPECT_EQ(page->placeholder()->alpha(), 1);
}

TEST_F(VideoPageTest, AThrottledHostShowsTheBufferingSpinnerUntilEnoughIsLoaded) {
    const size_t bytes = clipBytes().size();
    // About six seconds for the whole clip.
    service->setThrottleBytesPerSecond(std::max<size_t>(8 * 1024, bytes / 6));
    open("slow.mp4");
    ASSERT_TRUE(pump([&] { return page->bufferingIndicator() && !page->bufferingIndicator()->isHidden(); }, 10));
    EXPECT_NE(page->mPlayer()->timeControlStatus(), media::PlayerTimeControlStatus::Playing);
    ASSERT_TRUE(pump([&] { return page->bufferingIndicator()->isHidden(); }, 30));
    EXPECT_EQ(page->mPlayer()->timeControlStatus(), media::PlayerTimeControlStatus::Playing);
    EXPECT_GE(page->mPlayerItem()->loadedSeconds() - now(), media::PlayerItem::kKeepUpAhead - 0.2);
    service->setThrottleBytesPerSecond(0);
}

// A video not downloaded yet: the page plays it while it arrives, from the one transfer
// that the asset makes, which still stores the file and reports as before.
TEST_F(VideoPageTest, OneDownloadPlaysTheVideoAndStoresItsFile) {
    // A phone's clip with sound, its index first, large enough that what the download
    // holds back while it writes is a small part of it.
    const std::string made = home() + "/once.mp4";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=30:duration=12 "
                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=12 -c:v libx264 "
                            "-pix_fmt yuv420p -b:v 300k -c:a aac -b:a 64k -movflags +faststart " + made;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream clip(made, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(clip)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4 * size_t(media::RemoteMediaSource::kUnflushedSlack));
    // About eight seconds for the whole clip: the page plays well before it is all there.
    service->setThrottleBytesPerSecond(bytes.size() / 8);
    url = service->putFile("once.mp4", bytes);
    asset = DVAsset::assetWithvideoURL(url);
    page = std::make_shared<DVVideoPreviewController>(asset);
    nav = std::make_shared<ui::NavigationController>(page);
    showWindow(nav);
    settle();
    ASSERT_TRUE(pump([&] { return page->mPlayer() && page->mPlayer()->timeControlStatus() == media::PlayerTimeControlStatus::Playing; },
                     30));
    EXPECT_TRUE(asset->loadingInProgress()) << "playing while the file arrives";
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !asset->loadingInProgress(); }, 60));
    fnd::RunLoop::main().drain();
    service->setThrottleBytesPerSecond(0);

    EXPECT_EQ(requestsFor("/files/once.mp4"), 1u) << "one transfer for the picture, the sound and the file";
    EXPECT_EQ(endsFor(asset), 1u);
    const auto fractions = progressValues();
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    const auto stored = asset->localFilePath();
    ASSERT_TRUE(stored);
    std::ifstream in(*stored, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
    EXPECT_EQ(asset->underlyingAsset().videoURL, "file://" + *stored);
    // The player goes on with the whole file now there.
    ASSERT_TRUE(pump([&] { return page->mPlayerItem()->isPlaybackBufferFull(); }, 10));
    EXPECT_EQ(page->mPlayer()->timeControlStatus(), media::PlayerTimeControlStatus::Playing);
}

}  // namespace

namespace {

class VideoInBrowserTest : public VideoPageTest {};

// The close button a person taps on a video page inside the browser leaves the browser.
TEST_F(VideoInBrowserTest, TheCloseButtonLeavesTheBrowser) {
    url = service->putFile("close.mp4", clipBytes());
    asset = DVAsset::assetWithvideoURL(url);
    auto chat = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(chat);
    showWindow(nav);
    settle();
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex({asset}, 0);
    nav->pushViewController(browser, true);
    settle();
    advance(1);
    settle();
    page = std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
    ASSERT_TRUE(page);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return page->mPlayer() && page->mPlayer()->timeControlStatus() == media::PlayerTimeControlStatus::Playing; }, 20));
    step(1.0);
    ASSERT_TRUE(controlsShown());
    ui::drive::tap(*page->playControl()->closeBtn());
    settle();
    step(1.0);
    settle();
    EXPECT_EQ(nav->topViewController(), chat);
}

// Every press of the close button leaves the browser, at whatever moment it comes: a
// press as a mouse gives it (down and up at once) or as a finger does (held a moment and
// moved a pixel on the way), on a clip playing or on an address nothing answers, with the
// controls just shown again by a tap on the video.
TEST_F(VideoInBrowserTest, TheCloseButtonClosesOnEveryPress) {
    vs::LoopbackCounter nobody;
    struct Case {
        const char* name;
        bool unreachable;
        double waitBefore;  // after the browser opened
        bool tapVideoFirst;  // hide and show the controls again by taps on the video
        bool held;           // down, a pixel of motion a moment later, then up
    };
    const Case cases[] = {
        {"a playing clip, at once", false, 0.6, false, false},
        {"a playing clip, later", false, 3.0, false, false},
        {"a playing clip, controls shown again", false, 1.0, true, false},
        {"a playing clip, a held press", false, 1.0, false, true},
        {"a playing clip, controls shown again, a held press", false, 1.0, true, true},
        {"an unreachable address", true, 0.6, false, false},
        {"an unreachable address, a held press", true, 1.0, false, true},
        {"an unreachable address, controls shown again", true, 1.0, true, false},
    };
    const std::string clipUrl = service->putFile("every.mp4", clipBytes());
    auto chat = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(chat);
    showWindow(nav);
    settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address =
            c.unreachable ? "http://127.0.0.1:" + std::to_string(nobody.port()) + "/gone.mp4" : clipUrl;
        auto picture = DVAsset::assetWithImage(gfx::Image::solidColor(gfx::Color::rgb(0, 90, 200), {300, 200}));
        auto video = DVAsset::assetWithvideoURL(address);
        auto browser = DVBrowserContainerController::initWithAssetsInitialIndex({picture, video}, 1);
        nav->pushViewController(browser, true);
        settle();
        step(c.waitBefore);
        settle();
        page = std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
        ASSERT_TRUE(page);
        if (c.tapVideoFirst) {
            const gfx::Point mid = ui::drive::centerOf(*page->view());
            ui::drive::tap(mid);  // hides the controls
            step(0.6);
            ASSERT_FALSE(controlsShown());
            ui::drive::tap(mid);  // and shows them again
            step(0.6);
        }
        ASSERT_TRUE(controlsShown());
        const gfx::Point close = ui::drive::centerOf(*page->playControl()->closeBtn());
        ui::drive::touchDown(close);
        if (c.held) {
            step(0.06);
            ui::drive::touchMove({close.x + 1, close.y});
            step(0.06);
        }
        ui::drive::touchUp({close.x + (c.held ? 1 : 0), close.y});
        settle();
        step(1.0);
        settle();
        EXPECT_EQ(nav->topViewController(), chat);
        if (nav->topViewController() != chat) {
            nav->popToViewController(chat, false);
            settle();
        }
        page.reset();
    }
}

}  // namespace

namespace {

using vs::LoopbackCounter;

// A peer's video message may carry any address: only http(s) and files are opened. The
// page fails at once, as for a broken download, and nothing connects anywhere.
TEST_F(VideoPageTest, ANetworkAddressOfAnotherSchemeFailsThePageWithoutConnecting) {
    LoopbackCounter counter;
    for (const std::string scheme : {"tcp", "ftp", "udp", "rtmp"}) {
        SCOPED_TRACE(scheme);
        const std::string address = scheme + "://127.0.0.1:" + std::to_string(counter.port()) + "/clip.mp4";
        auto msg = message(address, 64, 48, KLMessageTypeShortVideo);
        asset = DVAsset::assetWithMessage(*msg);
        page = std::make_shared<DVVideoPreviewController>(asset);
        nav = std::make_shared<ui::NavigationController>(page);
        showWindow(nav);
        settle();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !page->mPlayer(); }, 5));
        EXPECT_EQ(page->playControl()->totalTimeLabel()->text(), "00:00");
        EXPECT_FALSE(page->playControl()->slider()->sliderEnabel());
        EXPECT_FALSE(page->placeholder()->isHidden());
        // The asset's own load ends with nothing as well.
        asset->loadUnderlyingAssetAndNotify();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return endsFor(asset) > 0; }, 5));
        EXPECT_FALSE(asset->loadingInProgress());
        EXPECT_EQ(counter.arrivals(), 0);
    }
}

// In a browser of a picture, the video and a GIF, a drag on the video's thumb seeks: the
// thumb follows the finger, the pages do not turn, and playback goes on from there.
TEST_F(VideoInBrowserTest, TheSliderSeeksAmongSeveralItems) {
    url = service->putFile("among.mp4", clipBytes());
    auto picture = DVAsset::assetWithImage(gfx::Image::solidColor(gfx::Color::rgb(0, 90, 200), {300, 200}));
    auto gifBytes = mediatest::pngBytes(2, 2);
    auto gif = DVAsset::assetWithURL(service->putFile("face.gif", gifBytes));
    asset = DVAsset::assetWithvideoURL(url);
    auto chat = std::make_shared<ui::ViewController>();
    nav = std::make_shared<ui::NavigationController>(chat);
    showWindow(nav);
    settle();
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex({picture, asset, gif}, 1);
    nav->pushViewController(browser, true);
    settle();
    advance(1);
    settle();
    page = std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
    ASSERT_TRUE(page);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] {
            return page->mPlayer() && page->mPlayerItem() && page->mPlayerItem()->isPlaybackBufferFull() &&
                   page->mPlayer()->timeControlStatus() == media::PlayerTimeControlStatus::Playing;
        },
        20));
    step(1.0);
    ASSERT_TRUE(controlsShown());
    auto scroll = browser->pageViewController()->scrollView();
    const gfx::Point offsetBefore = scroll->contentOffset();

    auto inner = page->playControl()->slider()->slider();
    ASSERT_TRUE(inner);
    const gfx::Rect track = inner->trackRectForBounds(inner->bounds());
    const gfx::Rect thumb = inner->thumbRectForBounds(inner->bounds(), track, inner->value());
    const gfx::Point from = ui::drive::pointIn(*inner, {thumb.midX(), thumb.midY()});
    const double valueBefore = inner->value();
    // Half the track to the right, in small steps as a finger moves.
    const double distance = track.width() / 2;
    ui::drive::touchDown(from);
    for (int i = 1; i <= 10; ++i) {
        ui::drive::touchMove({from.x + distance * i / 10, from.y});
        advance(0.016);
    }
    EXPECT_GT(inner->value(), valueBefore + 0.4) << "the thumb followed the finger";
    EXPECT_EQ(scroll->contentOffset(), offsetBefore) << "the pages did not move";
    ui::drive::touchUp({from.x + distance, from.y});
    settle();
    EXPECT_EQ(browser->currentPreviewCtl(), page) << "no page turn";
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_EQ(scroll->contentOffset(), offsetBefore);
    const double target = std::floor(inner->value() * page->mPlayerItem()->duration().seconds());
    ASSERT_TRUE(pump([&] { return page->isPlaying() && now() >= target; }, 10));
    EXPECT_NEAR(now(), target, 1.0) << "playback goes on from where the thumb was left";

    // A drag away from the thumb still turns the page.
    const gfx::Point mid = ui::drive::centerOf(*page->view());
    ui::drive::drag({mid.x + 100, mid.y - 200}, {mid.x - 200, mid.y - 200});
    settle();
    step(1.0);
    settle();
    EXPECT_EQ(browser->currentIndex(), 2);
}

}  // namespace

namespace {

class VideoTurnTest : public VideoPageTest {
protected:
    // A browser of a picture, the video and a GIF, on the video, playing with all of it loaded.
    void openAmong() {
        url = service->putFile("turn.mp4", clipBytes());
        auto picture = DVAsset::assetWithImage(gfx::Image::solidColor(gfx::Color::rgb(0, 90, 200), {300, 200}));
        auto gif = DVAsset::assetWithURL(service->putFile("turn.gif", mediatest::pngBytes(2, 2)));
        asset = DVAsset::assetWithvideoURL(url);
        auto chat = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
        browser = DVBrowserContainerController::initWithAssetsInitialIndex({picture, asset, gif}, 1);
        nav->pushViewController(browser, true);
        settle();
        advance(1);
        settle();
        page = std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
        ASSERT_TRUE(page);
        ASSERT_TRUE(playingWithTheWholeClip(*page, *asset));
    }
    // A drag toward the next page, held still and let go before the turn: it settles back.
    void abandonTurn() {
        ui::drive::dragScroll(*browser->pageViewController()->scrollView(), {-100, 0}, {.restBeforeLift = 0.3});
        step(1.0);
        settle();
        ASSERT_EQ(browser->currentPreviewCtl(), page);
        ASSERT_EQ(browser->currentIndex(), 1);
    }
    std::shared_ptr<DVBrowserContainerController> browser;
};

// A turn given up is no visit elsewhere: the video goes on as it was. Paused by its
// button, it stays paused on the frame it showed; playing, it goes on from where it was
// instead of starting again.
TEST_F(VideoTurnTest, AnAbandonedTurnLeavesTheVideoAsItWas) {
    openAmong();
    step(3.0);
    page->showPlayControl();
    ui::drive::tap(*page->playControl()->playBtn());
    settle();
    ASSERT_FALSE(page->isPlaying());
    const double pausedAt = now();

    abandonTurn();
    EXPECT_FALSE(page->isPlaying());
    EXPECT_NEAR(now(), pausedAt, 1e-6);
    EXPECT_FALSE(page->playControl()->isPlayStatus());
    EXPECT_TRUE(page->placeholder()->isHidden() || page->placeholder()->alpha() == 0)
        << "the paused frame shows, not the placeholder";

    page->showPlayControl();
    ui::drive::tap(*page->playControl()->playBtn());
    settle();
    ASSERT_TRUE(page->isPlaying());
    step(1.0);
    const double playingAt = now();
    abandonTurn();
    EXPECT_TRUE(page->isPlaying());
    EXPECT_GE(now(), playingAt) << "playing on, not from the start";
    EXPECT_TRUE(page->playControl()->isPlayStatus());

    // A completed turn and back still starts the video from the beginning.
    ui::drive::dragScroll(*browser->pageViewController()->scrollView(), {-150, 0}, {.seconds = 0.1});
    step(1.0);
    settle();
    ASSERT_EQ(browser->currentIndex(), 2);
    ui::drive::dragScroll(*browser->pageViewController()->scrollView(), {150, 0}, {.seconds = 0.1});
    step(1.0);
    settle();
    ASSERT_EQ(browser->currentIndex(), 1);
    page = std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
    ASSERT_TRUE(page);
    ASSERT_TRUE(pump([&] { return page->isPlaying(); }, 10));
    EXPECT_LT(now(), 1.5);
}

}  // namespace
