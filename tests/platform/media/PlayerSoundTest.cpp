// The player's sound: a video's audio track goes to the audio output from the playback
// position, and follows pause, seek, rate, mute and the end of the item (virtual clock,
// the null output that counts what it would play).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/AssetWriter.h"
#include "media/AudioOutput.h"
#include "media/NullAudioOutput.h"
#include "media/Player.h"
#include "support/TestSupport.h"
#include "support/VideoClips.h"

namespace {

// `seconds` of a small picture with a 44.1 kHz tone under it; "" on failure.
std::string writeClipWithSound(const std::string& path, double seconds) {
    auto writer = media::AssetWriter::make(path, media::kFileTypeMPEG4);
    if (!writer) return "";
    media::VideoSettings vs;
    vs.width = 64;
    vs.height = 48;
    vs.expectedSourceFrameRate = 30;
    auto video = media::AssetWriterInput::makeVideo(vs);
    media::AudioSettings as;
    as.sampleRate = 44100;
    as.channels = 1;
    auto audio = media::AssetWriterInput::makeAudio(as);
    writer->addInput(video);
    writer->addInput(audio);
    if (!writer->startWriting()) return "";
    writer->startSessionAtSourceTime(media::MediaTime::fromSeconds(0));
    const int frames = int(seconds * 30);
    for (int i = 0; i < frames; ++i) {
        if (!video->appendSampleBuffer(vs::clipFrame(64, 48, i / 30.0, seconds))) return "";
        std::vector<float> tone(1470);
        for (size_t n = 0; n < tone.size(); ++n) tone[n] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i * 1470 + int(n)) / 44100));
        if (!audio->appendSampleBuffer(media::SampleBuffer::makeAudio(std::move(tone), 44100, media::MediaTime::fromSeconds(i / 30.0))))
            return "";
    }
    std::atomic<bool> done{false};
    writer->finishWriting([&] { done = true; });
    if (!fnd::RunLoop::main().runUntil([&] { return done.load(); }, 20)) return "";
    return writer->status() == media::AssetWriterStatus::Completed ? path : "";
}

class PlayerSoundTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        clip = writeClipWithSound(home() + "/clip.mp4", 2);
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

}  // namespace
