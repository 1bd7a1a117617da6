// Player items on http(s) addresses against the local service's file host: the status goes
// from unknown to ready with the length once the header has arrived, a failing address
// (an error status) fails the item, pictures come while the file still arrives, and under
// a throttled host the player waits while the buffer runs empty and plays once the
// download is far enough ahead.
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/Mpeg4Export.h"
#include "media/NullAudioOutput.h"
#include "media/PcmAudio.h"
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

// An item that follows a download someone else runs: it plays what that transfer wrote,
// fails when the transfer does, and leaves the files to their owner.
TEST_F(RemotePlayerItemTest, AFollowedDownloadPlaysAndItsFileStaysItsOwners) {
    const std::string partial = home() + "/clip.part", stored = home() + "/clip.mp4";
    std::ofstream(partial, std::ios::binary).write(clip.data(), std::streamsize(clip.size()));
    auto source = media::RemoteMediaSource::follow("http://127.0.0.1:9/clip.mp4", partial, stored);
    source->report(int64_t(clip.size()) / 2, int64_t(clip.size()));
    auto item = media::PlayerItem::makeWithSource(source);
    auto player = media::Player::make(item);
    std::filesystem::rename(partial, stored);
    source->report(int64_t(clip.size()), int64_t(clip.size()));
    source->finish(true, "");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return item->isPlaybackBufferFull(); }, 10));
    EXPECT_NEAR(item->duration().seconds(), 8, 0.1);
    player.reset();
    item.reset();
    source.reset();
    EXPECT_TRUE(std::filesystem::exists(stored)) << "the stored file is its owner's";

    auto cut = media::RemoteMediaSource::follow("http://127.0.0.1:9/cut.mp4", home() + "/cut.part", home() + "/cut.mp4");
    auto failing = media::PlayerItem::makeWithSource(cut);
    cut->finish(false, "cancelled");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return failing->status() == media::PlayerItemStatus::Failed; }, 10));
}

}  // namespace

namespace {

// The sound of a clip still downloading, captured by the null output: heard from the
// moment playing starts, from the playback position, and on to the end of the track once
// the download is done.
class RemoteSoundTest : public RemotePlayerItemTest {
protected:
    void SetUp() override {
        RemotePlayerItemTest::SetUp();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        // Picture and sound interleaved through the file, its index first, as a phone's
        // recording is served.
        const std::string fast = home() + "/tone-fast.mp4";
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=30:duration=" +
                                std::to_string(int(clipSeconds())) + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                                std::to_string(int(clipSeconds())) +
                                " -c:v libx264 -pix_fmt yuv420p -b:v 300k -c:a aac -b:a 64k -movflags +faststart " + fast;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(fast, std::ios::binary);
        clip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        media::PcmAudio track;
        ASSERT_TRUE(media::decodeAudioFile(fast, track));
        trackFrames = track.frames();
    }
    void TearDown() override {
        player.reset();
        media::AudioOutput::install(nullptr);
        RemotePlayerItemTest::TearDown();
    }
    // Starts the clip from a host that needs about `downloadSeconds` for it.
    void playSlowly(const std::string& name, double downloadSeconds) {
        service.setThrottleBytesPerSecond(std::max<size_t>(4 * 1024, size_t(double(clip.size()) / downloadSeconds)));
        item = media::PlayerItem::makeWithURL(service.putFile(name, clip));
        player = media::Player::make(item);
        player->play();
    }
    // Notes the first voice: where playback stood and whether the download was still running.
    bool firstVoice() {
        if (output->segments().empty()) return false;
        if (!first) {
            first = output->segments().front();
            firstAt = player->currentTime().seconds();
            downloadingThen = !item->isPlaybackBufferFull();
        }
        return true;
    }
    bool ended() const { return player->rate() == 0; }
    int64_t lastHeardFrame() const {
        int64_t last = 0;
        for (auto& s : output->segments()) last = std::max(last, s.fromFrame + s.framesPlayed);
        return last;
    }

    virtual double clipSeconds() const { return 6; }
    std::shared_ptr<media::NullAudioOutput> output;
    std::shared_ptr<media::PlayerItem> item;
    std::shared_ptr<media::Player> player;
    std::optional<media::NullAudioOutput::Segment> first;
    double firstAt = 0;
    bool downloadingThen = false;
    int64_t trackFrames = 0;
};

TEST_F(RemoteSoundTest, ADownloadingClipSoundsFromThePositionToItsEnd) {
    playSlowly("tone-virtual.mp4", 6);
    ASSERT_TRUE(pump([&] { return firstVoice(); }, 30));
    EXPECT_TRUE(downloadingThen) << "sound before the download is done";
    EXPECT_EQ(first->sampleRate, 44100);
    EXPECT_NEAR(double(first->fromFrame) / 44100, firstAt, 0.06) << "in step with the picture";
    ASSERT_TRUE(pump([&] { return ended(); }, 30));
    EXPECT_NEAR(double(lastHeardFrame()), double(trackFrames), 0.05 * 44100) << "heard to the end of the track";
    EXPECT_EQ(output->openVoices(), 0u);
}

// On the real clock: every voice starts where playback stands, and from the first sound on
// the track is heard to its end with no more than short seams.
TEST_F(RemoteSoundTest, ADownloadingClipSoundsOnTheRealClock) {
    fnd::Clock::useReal();
    playSlowly("tone-real.mp4", 4);
    auto& loop = fnd::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return firstVoice(); }, 30));
    EXPECT_TRUE(downloadingThen) << "sound before the download is done";
    EXPECT_NEAR(double(first->fromFrame) / 44100, firstAt, 0.1);
    ASSERT_TRUE(loop.runUntil([&] { return firstVoice() && ended(); }, 30));
    EXPECT_NEAR(double(lastHeardFrame()), double(trackFrames), 0.05 * 44100);
    const double span = double(trackFrames) / 44100 - firstAt;
    EXPECT_GT(double(output->framesPlayed()) / 44100, 0.9 * span) << "heard from the first sound to the end";
    EXPECT_LT(double(output->framesPlayed()) / 44100, span + 0.3) << "nothing heard twice";
}

}  // namespace

namespace {

// A longer clip from a host a little slower than playback, on the real clock: the sound
// comes in pieces that lag what has arrived, so this is where a voice could run out while
// the picture went on. The picture may never run ahead of what has been heard: where the
// download falls behind, both wait and go on together from where they stopped.
class RemoteSoundBehindTest : public RemoteSoundTest {
protected:
    double clipSeconds() const override { return 12; }
};

TEST_F(RemoteSoundBehindTest, ThePictureNeverRunsOnWhileTheSoundHasRunOut) {
    fnd::Clock::useReal();
    playSlowly("tone-behind.mp4", 1.15 * clipSeconds());
    // How far the picture ever stood past the last sound heard while it played, and how
    // often playback waited once it had begun.
    double lead = 0, leadAt = 0;
    int waits = 0;
    bool began = false;
    auto look = [&] {
        const auto status = player->timeControlStatus();
        if (status == media::PlayerTimeControlStatus::Playing) {
            began = true;
            const double at = player->currentTime().seconds();
            const double over = at - double(lastHeardFrame()) / 44100;
            if (over > lead) {
                lead = over;
                leadAt = at;
            }
        } else if (began && status == media::PlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate) {
            ++waits;
            began = false;
        }
        return firstVoice() && ended();
    };
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(look, 90));
    EXPECT_TRUE(downloadingThen) << "sound before the download is done";
    EXPECT_LT(lead, 0.1) << "the picture ran " << lead << " s past the sound at " << leadAt << " s (" << waits
                         << " waits)";
    EXPECT_NEAR(double(lastHeardFrame()), double(trackFrames), 0.05 * 44100) << "heard to the end of the track";
    const double span = double(trackFrames) / 44100 - firstAt;
    EXPECT_GT(double(output->framesPlayed()) / 44100, 0.9 * span) << "heard from the first sound to the end";
    EXPECT_LT(double(output->framesPlayed()) / 44100, span + 0.3) << "nothing heard twice";
}

}  // namespace
