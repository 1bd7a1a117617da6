// Player items on http(s) addresses against the local service's file host: the status goes
// from unknown to ready with the length once the header has arrived, a failing address
// (an error status) fails the item, pictures come while the file still arrives, and under
// a throttled host the player waits while the buffer runs empty and plays once the
// download is far enough ahead.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/Mpeg4Export.h"
#include "media/Player.h"
#include "media/RemoteMediaSource.h"
#include "service/LocalService.h"
#include "support/TestSupport.h"
#include "support/VideoClips.h"

namespace {

class RemotePlayerItemTest : public vs::TestCase {
protected:
    void SetUp() override {
        TestCase::SetUp();
        ASSERT_TRUE(service.start());
        const std::string raw = home() + "/raw.mp4", fast = home() + "/fast.mp4";
        ASSERT_FALSE(vs::writeVideoClip(raw, 64, 48, 8).empty());
        ASSERT_FALSE(media::exportMpeg4(raw, fast, true));
        std::ifstream in(fast, std::ios::binary);
        clip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        useVirtualClock();
    }
    void TearDown() override {
        service.setThrottleBytesPerSecond(0);
        service.stop();
        TestCase::TearDown();
    }
    // Virtual time in steps, with the real time the download needs in between.
    bool pump(const std::function<bool()>& done, double realSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            fnd::Clock::advance(0.05);
            fnd::RunLoop::main().runUntil(done, 0.02);
        }
        return true;
    }
    svc::LocalService service;
    std::string clip;
};

TEST_F(RemotePlayerItemTest, StatusGoesFromUnknownToReadyOrFailed) {
    const std::string url = service.putFile("ok.mp4", clip);
    EXPECT_TRUE(media::RemoteMediaSource::isRemoteURL(url));
    auto item = media::PlayerItem::makeWithURL(url);
    std::vector<int64_t> statuses;
    auto token = item->addObserverForKeyPath("status", fnd::KeyValueObservingOptionNew | fnd::KeyValueObservingOptionInitial,
                                             [&](const fnd::KeyValueChange& c) { statuses.push_back(std::any_cast<int64_t>(c.newValue)); });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return item->status() != media::PlayerItemStatus::Unknown; }, 10));
    EXPECT_EQ(statuses, (std::vector<int64_t>{0, 1}));
    EXPECT_NEAR(item->duration().seconds(), 8, 0.1);
    auto player = media::Player::make(item);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return item->isPlaybackBufferFull(); }, 10));
    fnd::Clock::advance(2.5);
    EXPECT_TRUE(player->currentImage());

    service.setStatusForPath("/files/gone.mp4", 500);
    auto failed = media::PlayerItem::makeWithURL(service.putFile("gone.mp4", clip));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return failed->status() != media::PlayerItemStatus::Unknown; }, 10));
    EXPECT_EQ(failed->status(), media::PlayerItemStatus::Failed);
    EXPECT_TRUE(failed->error());
}

TEST_F(RemotePlayerItemTest, APlayerWaitsWhileTheBufferIsEmptyAndPlaysOnceItKeepsUp) {
    service.setThrottleBytesPerSecond(std::max<size_t>(4 * 1024, clip.size() / 4));
    auto item = media::PlayerItem::makeWithURL(service.putFile("slow.mp4", clip));
    auto player = media::Player::make(item);
    std::vector<int64_t> controls;
    auto token = player->addObserverForKeyPath("timeControlStatus", fnd::KeyValueObservingOptionNew,
                                               [&](const fnd::KeyValueChange& c) { controls.push_back(std::any_cast<int64_t>(c.newValue)); });
    int ticks = 0;
    auto observer = player->addPeriodicTimeObserverForInterval(media::MediaTime{1, 10}, [&](media::MediaTime) { ++ticks; });
    player->play();
    EXPECT_EQ(player->timeControlStatus(), media::PlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate);
    fnd::Clock::advance(1);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(player->currentTime().seconds(), 0);  // no time passes while waiting
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(pump([&] { return player->timeControlStatus() == media::PlayerTimeControlStatus::Playing; }, 20));
    EXPECT_GE(item->loadedSeconds() - player->currentTime().seconds(), media::PlayerItem::kKeepUpAhead - 0.1);
    ASSERT_TRUE(pump([&] { return ticks >= 3; }, 5));
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls.back(), int64_t(media::PlayerTimeControlStatus::Playing));
    player->removeTimeObserver(observer);
    EXPECT_EQ(player->timeObserverCount(), 0u);
}

}  // namespace
