// The media browser: loading ahead once the page on screen has its content, paging and its
// ends, context values reaching every page, the audio session around video pages, the
// navigation bar and swipe-back, the animators it answers with, an empty or out-of-range
// opening, and the memory warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "DVAssetsDataSource.h"
#include "DVBrowserContainerController.h"
#include "DVControllerTransitionAnimator.h"
#include "DVImagePreviewController.h"
#include "DVNavigationControllerDelegate.h"
#include "DVTranslationScaleTransitionAnimator.h"
#include "DVVideoPreviewController.h"
#include "DVZoomingScrollView.h"
#include "KLImageDisplayMenuView.h"
#include "KLAudioItem.h"
#include "KLAudioPlayer.h"
#include "MediaBrowserFixtures.h"
#include "foundation/Queue.h"
#include "kits/AudioSession.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/ImageCache.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/ScrollDriver.h"
#include "ui/Window.h"

namespace {

using Assets = std::vector<std::shared_ptr<DVAsset>>;

class BrowserContainerTest : public mediatest::MediaBrowserTest {
protected:
    void SetUp() override {
        MediaBrowserTest::SetUp();
        kits::AudioSession::sharedInstance().resetForTesting();
        chat = std::make_shared<ui::ViewController>();
        chat->setTitle("chat");
        nav = std::make_shared<ui::NavigationController>(chat);
        showWindow(nav);
        settle();
    }
    void TearDown() override {
        KLAudioPlayer::stopAudio();
        media::AudioOutput::install(nullptr);
        MediaBrowserTest::TearDown();
    }
    // Assets with a picture to load at once (no network, no page loads them by itself).
    static Assets plainAssets(int n) {
        Assets out;
        for (int i = 0; i < n; ++i) {
            auto a = std::make_shared<DVAsset>();
            a->setOriginImage(gfx::Image::solidColor(gfx::Color::rgb(40 * i, 90, 200), {40, 30}));
            out.push_back(a);
        }
        return out;
    }
    std::vector<int64_t> endIndexes(const Assets& assets) const {
        std::vector<int64_t> out;
        for (auto* p : ends)
            for (size_t i = 0; i < assets.size(); ++i)
                if (assets[i].get() == p) out.push_back(int64_t(i));
        return out;
    }
    void push(const std::shared_ptr<DVBrowserContainerController>& browser) {
        nav->pushViewController(browser, true);
        settle();
        advance(1);
        settle();
    }
    std::shared_ptr<ui::ViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(BrowserContainerTest, NeighboursLoadOnceThePageOnScreenHasItsContent) {
    auto assets = plainAssets(6);
    assets[1]->setUnderlyingAsset({assets[1]->originImage(), std::nullopt, nullptr});
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 3);
    push(browser);
    ASSERT_EQ(browser->currentIndex(), 3);
    EXPECT_TRUE(ends.empty());
    // A load elsewhere (5) starts nothing; then 3 loads: 2, 4, then 1 (already loaded) and 5
    // (loaded meanwhile) are skipped.
    assets[5]->loadUnderlyingAssetAndNotify();
    fnd::RunLoop::main().drain();
    EXPECT_EQ(endIndexes(assets), (std::vector<int64_t>{5}));
    assets[3]->loadUnderlyingAssetAndNotify();
    fnd::RunLoop::main().drain();
    EXPECT_EQ(endIndexes(assets), (std::vector<int64_t>{5, 3, 2, 4}));
    EXPECT_FALSE(assets[0]->underlyingAsset());

    // The order when nothing is loaded yet: i - 1, i + 1, i - 2, i + 2.
    auto fresh = plainAssets(6);
    auto other = DVBrowserContainerController::initWithAssetsInitialIndex(fresh, 3);
    ends.clear();
    other->preloadAssetsByIndex(3);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(endIndexes(fresh), (std::vector<int64_t>{2, 4, 1, 5}));
    ends.clear();
    other->preloadAssetsByIndex(-1);
    other->preloadAssetsByIndex(7);
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(ends.empty());
}

TEST_F(BrowserContainerTest, PagingStopsAtTheEndsAndOnlyACompletedTurnMoves) {
    auto assets = plainAssets(3);
    for (auto& a : assets) a->setUnderlyingAsset({a->originImage(), std::nullopt, nullptr});
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 0);
    push(browser);
    auto pvc = browser->pageViewController();
    EXPECT_FALSE(pvc->pageBefore());
    ASSERT_TRUE(pvc->pageAfter());
    auto scroll = pvc->scrollView();

    // A short drag held still settles back: nothing changes.
    ui::drive::dragScroll(*scroll, {-100, 0}, {.restBeforeLift = 0.3});
    advance(1);
    EXPECT_EQ(browser->currentIndex(), 0);
    EXPECT_FALSE(browser->transitionInProgress());
    EXPECT_EQ(browser->currentPreviewCtl()->asset(), assets[0]);

    // Two flicks reach the last asset, which has no page after it.
    for (int i = 0; i < 2; ++i) {
        ui::drive::dragScroll(*scroll, {-150, 0}, {.seconds = 0.1});
        advance(1);
    }
    EXPECT_EQ(browser->currentIndex(), 2);
    EXPECT_EQ(browser->currentPreviewCtl()->asset(), assets[2]);
    EXPECT_FALSE(pvc->pageAfter());
    EXPECT_EQ(browser->pageViewControllerViewControllerAfterViewController(*pvc, *browser->currentPreviewCtl()), nullptr);
    // A page whose asset is in no list has no neighbours.
    auto stranger = std::make_shared<DVPreviewController>(std::make_shared<DVAsset>());
    EXPECT_EQ(browser->pageViewControllerViewControllerBeforeViewController(*pvc, *stranger), nullptr);
}

TEST_F(BrowserContainerTest, ContextValuesSetAfterCreationReachEveryPage) {
    auto assets = plainAssets(3);
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 1);
    browser->setFromType(0);
    browser->setChatType(2);
    browser->setChatId(4711);
    push(browser);
    auto pvc = browser->pageViewController();
    for (auto page : {std::static_pointer_cast<ui::ViewController>(browser->currentPreviewCtl()), pvc->pageBefore(), pvc->pageAfter()}) {
        auto preview = std::dynamic_pointer_cast<DVPreviewController>(page);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->chatType(), 2);
        EXPECT_EQ(preview->chatId(), 4711);
        EXPECT_EQ(preview->browserContainerCtl(), browser);
    }
}

TEST_F(BrowserContainerTest, TheAudioSessionSwitchesForVideoPagesOnlyAndIsRestored) {
    auto& session = kits::AudioSession::sharedInstance();
    {
        auto images = plainAssets(3);
        auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(images, 1);
        push(browser);
        nav->popViewController(false);
        settle();
    }
    EXPECT_TRUE(session.calls().empty());

    // A voice message is playing when the browser opens on a video: it stops, once.
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    auto voice = std::make_shared<KLAudioItem>();
    voice->guid = "voice";
    voice->filepath = home() + "/tmp/voice.wav";
    ASSERT_TRUE(vs::writeWavFile(voice->filepath, 30));
    KLAudioPlayer::playAudioWithAudioCallbackHandle(voice, nullptr);
    ASSERT_EQ(KLAudioPlayer::audioPlayerCurrentID(), "voice");
    auto video = DVAsset::assetWithvideoURL("file:///nowhere/clip.mp4");
    auto video2 = DVAsset::assetWithvideoURL("file:///nowhere/clip2.mp4");
    auto image = plainAssets(1).front();
    {
        auto first = DVBrowserContainerController::initWithAssetsInitialIndex({video, video2, image}, 0);
        EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), std::nullopt);
        KLAudioPlayer::playAudioWithAudioCallbackHandle(voice, nullptr);
        EXPECT_TRUE(std::dynamic_pointer_cast<DVVideoPreviewController>(first->previewControllerForAsset(video2)));
        EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), "voice");
        KLAudioPlayer::stopAudio();
    }

    // The category in force is saved, playback set, and a picture page puts it back.
    session.setCategory(kits::AudioSession::kCategorySoloAmbient);
    const std::string before = session.category();
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex({video, video2, image}, 0);
    EXPECT_EQ(browser->preAudioCategory(), before);
    EXPECT_EQ(session.category(), kits::AudioSession::kCategoryPlayback);
    EXPECT_TRUE(session.isActive());
    browser->previewControllerForAsset(image);
    EXPECT_EQ(session.category(), before);
    EXPECT_EQ(session.calls().back(), "deactivate:notify");
    session.setCategory(kits::AudioSession::kCategoryPlayback);
    browser.reset();
    EXPECT_EQ(session.category(), before);
}

TEST_F(BrowserContainerTest, BarsSwipeBackAndTheZoomAnimatorAroundTheBrowser) {
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore);
        nav->setNavigationBarHidden(hiddenBefore, false);
        auto assets = plainAssets(2);
        auto thumb = std::make_shared<ui::ImageView>(assets[0]->originImage());
        assets[0]->setFromView(thumb);
        auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 0);
        EXPECT_EQ(nav->delegate(), DVNavigationControllerDelegate::defaultDelegate());
        push(browser);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_TRUE(browser->interactivePopDisabled());
        EXPECT_TRUE(browser->prefersStatusBarHidden());
        EXPECT_EQ(browser->view()->backgroundColor(), gfx::Color::black());

        auto open = std::dynamic_pointer_cast<DVTranslationScaleTransitionAnimator>(
            browser->animationTransitionOperationFromViewControllerToViewController(1, chat, browser));
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isEnterIn());
        EXPECT_EQ(open->startingView(), thumb);
        EXPECT_EQ(open->endingView(), browser->currentPreviewCtl()->assetPreviewView());
        auto close = std::dynamic_pointer_cast<DVTranslationScaleTransitionAnimator>(
            browser->animationTransitionOperationFromViewControllerToViewController(2, browser, chat));
        ASSERT_TRUE(close);
        EXPECT_FALSE(close->isEnterIn());
        EXPECT_FALSE(std::dynamic_pointer_cast<DVTranslationScaleTransitionAnimator>(
            browser->animationTransitionOperationFromViewControllerToViewController(3, browser, chat)));

        nav->popViewController(true);
        settle();
        advance(1);
        settle();
        EXPECT_EQ(nav->isNavigationBarHidden(), hiddenBefore);
    }
    nav->setNavigationBarHidden(false, false);
}

TEST_F(BrowserContainerTest, AnEmptyBrowserClosesItselfAndAnIndexPastTheEndIsClamped) {
    auto assets = plainAssets(3);
    auto clamped = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 9);
    EXPECT_EQ(clamped->currentIndex(), 2);
    EXPECT_EQ(clamped->currentPreviewCtl()->asset(), assets[2]);

    auto empty = DVBrowserContainerController::initWithAssets({});
    EXPECT_FALSE(empty->currentPreviewCtl());
    push(empty);
    EXPECT_EQ(nav->topViewController(), chat);
    // The pop runs the browser's own animation: until it ends, the navigation controller
    // and the transition hold each other, so the test lets it end.
    advance(1);
    settle();
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_FALSE(empty->parent());
}

// The user views the original of every picture in turn, then pages back to the first:
// only the pictures of the page on screen and the two on each side stay decoded, and a
// page that comes back shows its original again from the image cache, downloaded once.
TEST_F(BrowserContainerTest, OnlyPicturesNearThePageOnScreenStayDecodedAndOriginalsComeBack) {
    constexpr int kCount = 8;
    constexpr int64_t kNear = 2;  // the neighbouring pages and those loaded ahead
    Assets assets;
    for (int i = 0; i < kCount; ++i) {
        // Over a million pixels: the thumbnail first, the original on request.
        const auto url = service->putFile("o" + std::to_string(i) + ".png",
                                          mediatest::pngBytes(1200, 900, gfx::Color::rgb(20 * i, 60, 90)));
        assets.push_back(DVAsset::assetWithMessage(*message(url, 1200, 900)));
    }
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(assets, 0);
    push(browser);
    auto scroll = browser->pageViewController()->scrollView();
    auto pageOnScreen = [&] { return std::dynamic_pointer_cast<DVImagePreviewController>(browser->currentPreviewCtl()); };
    auto shows = [&](int i, bool original) {
        auto page = pageOnScreen();
        auto& a = assets[size_t(i)];
        auto shown = page && page->zoomScrollView() ? page->zoomScrollView()->assetImageView()->image() : nullptr;
        return page && page->asset() == a && !a->loadingInProgress() && shown && shown == a->underlyingAsset().image &&
               (!original || shown == a->originImage());
    };
    auto turn = [&](double dx) {
        ui::drive::dragScroll(*scroll, {dx, 0}, {.seconds = 0.1});
        advance(1);
    };
    // Decoded pictures still held by anyone but the image cache's memory (bounded on its own).
    std::vector<std::weak_ptr<const gfx::Image>> originals(kCount);
    auto heldOriginals = [&] {
        fnd::waitAllQueuesIdle();  // a decoding thread may still be letting go of its pointer
        ui::ImageCache::shared().clearMemory();
        std::set<int64_t> held;
        for (int i = 0; i < kCount; ++i)
            if (!originals[size_t(i)].expired()) held.insert(i);
        return held;
    };
    auto assetsHoldingPictures = [&] {
        std::set<int64_t> held;
        for (int i = 0; i < kCount; ++i)
            if (assets[size_t(i)]->underlyingAsset() || assets[size_t(i)]->originImage()) held.insert(i);
        return held;
    };

    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(browser->currentIndex(), i);
        ASSERT_TRUE(waitFor([&] { return shows(i, false); }, 20));
        pageOnScreen()->playMenuDidClickDownloadBtn();
        ASSERT_TRUE(waitFor([&] { return shows(i, true); }, 20));
        originals[size_t(i)] = assets[size_t(i)]->originImage();
        std::set<int64_t> expected;
        for (int64_t j = std::max<int64_t>(0, i - kNear); j <= i; ++j) expected.insert(j);
        // A thread that handed a picture over may let go of its pointer a little later: what
        // is held settles, and a picture kept for good never does.
        waitFor([&] { return heldOriginals() == expected; }, 20);
        EXPECT_EQ(heldOriginals(), expected);
        for (int64_t j : assetsHoldingPictures()) EXPECT_LE(std::abs(j - i), kNear) << j;
        if (i + 1 < kCount) turn(-150);
    }

    // Back to the first page: each page shows its original again, and no original was
    // asked of the host a second time.
    for (int i = kCount - 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        turn(150);
        ASSERT_EQ(browser->currentIndex(), i);
        ASSERT_TRUE(waitFor([&] { return shows(i, true); }, 20));
        EXPECT_EQ(assets[size_t(i)]->originImage()->pixelWidth(), 1200);
        EXPECT_TRUE(pageOnScreen()->menuControl()->downloadBtn()->isHidden());
        fnd::RunLoop::main().drain();
        for (int64_t j : assetsHoldingPictures()) EXPECT_LE(std::abs(j - i), kNear) << j;
    }
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(requestsFor("/files/o" + std::to_string(i) + ".png"), 1u) << i;
}

TEST_F(BrowserContainerTest, AMemoryWarningEmptiesOnlyTheCachesMemory) {
    const std::string key = "memory-warning-picture";
    auto picture = gfx::Image::solidColor(gfx::Color::rgb(10, 200, 10), {20, 20});
    auto bytes = picture->pngData();
    ui::ImageCache::shared().storeImageAndData(picture, bytes, key);
    ui::ImageCache::shared().waitForDiskQueue();
    auto assets = plainAssets(2);
    assets[0]->setUnderlyingAsset({assets[0]->originImage(), std::nullopt, nullptr});
    auto browser = DVBrowserContainerController::initWithAssets(assets);
    push(browser);
    ASSERT_TRUE(ui::ImageCache::shared().imageFromMemory(key));
    ui::Application::shared().simulateMemoryWarning();
    fnd::RunLoop::main().drain();
    EXPECT_FALSE(ui::ImageCache::shared().imageFromMemory(key));
    EXPECT_TRUE(ui::ImageCache::shared().diskImageDataExists(key));
    EXPECT_TRUE(assets[0]->underlyingAsset());
}

}  // namespace
