// The player's sound: a video's audio track goes to the audio output from the playback
// position, and follows pause, seek, rate, mute and the end of the item (virtual clock,
// the null output that counts what it would play).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "media/Player.h"
#include "support/TestSupport.h"
#include "support/VideoClips.h"

namespace {

class PlayerSoundTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        clip = vs::writeVideoClipWithTone(home() + "/clip.mp4", 2);
        ASSERT_FALSE(clip.empty());
        useVirtualClock();
    }
    void TearDown() override {
        player.reset();
        media::AudioOutput::install(nullptr);
        vs::TestCase::TearDown();
    }
    // Plays until the sound has been decoded and handed to the output.
    void playUntilSounding() {
        player->play();
        ASSERT_TRUE(waitFor([&] { return output->openVoices() == 1; }, 10));
    }
    void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<media::NullAudioOutput> output;
    std::shared_ptr<media::Player> player;
    std::string clip;
};

TEST_F(PlayerSoundTest, SoundFollowsPlayPauseSeekRateAndEnd) {
    player = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
    playUntilSounding();
    advance(0.5);
    auto open = output->segments().back();
    EXPECT_EQ(open.sampleRate, 44100);
    EXPECT_EQ(open.fromFrame, 0);
    EXPECT_NEAR(double(open.framesPlayed), 0.5 * 44100, 50);

    player->pause();
    EXPECT_EQ(output->openVoices(), 0u);
    const int64_t heard = output->framesPlayed();
    advance(0.5);
    EXPECT_EQ(output->framesPlayed(), heard);  // paused: silent

    bool sought = false;
    player->seekToTimeToleranceBeforeAfter(media::MediaTime::fromSeconds(1.0), {}, {}, [&](bool) { sought = true; });
    player->play();
    ASSERT_TRUE(waitFor([&] { return sought; }));
    ASSERT_EQ(output->openVoices(), 1u);
    EXPECT_NEAR(double(output->segments().back().fromFrame), 1.0 * 44100, 50);

    player->setRate(2);  // heard twice as fast: its buffer at twice the rate
    ASSERT_EQ(output->openVoices(), 1u);
    EXPECT_EQ(output->segments().back().sampleRate, 88200);
    advance(0.6);  // past the end at 2 s
    EXPECT_EQ(output->openVoices(), 0u);
    EXPECT_EQ(player->rate(), 0);
}

TEST_F(PlayerSoundTest, MutedPlaysNothingAndUnmutingSoundsFromThePosition) {
    player = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
    player->setMuted(true);
    player->play();
    // The sound is decoded meanwhile; a muted player never hands it over.
    fnd::waitAllQueuesIdle();
    fnd::RunLoop::main().runUntilIdle();
    advance(0.5);
    EXPECT_EQ(output->segments().size(), 0u);
    player->setMuted(false);
    ASSERT_EQ(output->openVoices(), 1u);
    EXPECT_NEAR(double(output->segments().back().fromFrame), 0.5 * 44100, 50);
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(output->openVoices(), 0u);
}

// A sound device that takes its voices at half the clock's pace (an extreme of a device
// whose crystal runs slow, or one the machine serves late).
class HalfPaceDevice : public media::NullAudioOutput {
public:
    uint64_t start(std::shared_ptr<const media::PcmAudio> pcm, int64_t fromFrame, float volume) override {
        const int rate = pcm ? pcm->sampleRate : 0;
        uint64_t id = NullAudioOutput::start(std::move(pcm), fromFrame, volume);
        std::lock_guard lock(m_);
        voices_[id] = {double(fromFrame), fnd::Clock::monotonic(), rate};
        return id;
    }
    void stop(uint64_t voice) override {
        NullAudioOutput::stop(voice);
        std::lock_guard lock(m_);
        voices_.erase(voice);
    }
    size_t sounding() const {
        std::lock_guard lock(m_);
        return voices_.size();
    }
    std::optional<double> heardFrame(uint64_t voice) const override {
        std::lock_guard lock(m_);
        auto it = voices_.find(voice);
        if (it == voices_.end()) return std::nullopt;
        return it->second.from + (fnd::Clock::monotonic() - it->second.at) * 0.5 * it->second.rate;
    }

private:
    struct Voice {
        double from, at;
        int rate;
    };
    mutable std::mutex m_;
    std::map<uint64_t, Voice> voices_;
};

// The picture follows a device that keeps its own pace, and the item ends when its sound
// does, not when the clock says it should have.
TEST_F(PlayerSoundTest, PictureFollowsTheDevicesPaceToTheEnd) {
    auto device = std::make_shared<HalfPaceDevice>();
    media::AudioOutput::install(device);
    player = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
    player->play();
    ASSERT_TRUE(waitFor([&] { return device->openVoices() == 1; }, 10));
    const double joined = player->currentTime().seconds();
    advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds() - joined, 0.5, 0.01);
    advance(1.2);  // past the end by the clock, half-way through the rest by the device
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(device->sounding(), 1u);
    EXPECT_NEAR(player->currentTime().seconds() - joined, 1.1, 0.01);
    advance(2.0);
    EXPECT_EQ(player->rate(), 0);  // ended where the sound did
    EXPECT_EQ(device->sounding(), 0u);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 0.01);
}

}  // namespace
