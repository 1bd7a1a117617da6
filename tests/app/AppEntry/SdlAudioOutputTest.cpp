// The window's speakers on SDL's dummy audio driver (no sound card here): the device opens,
// the route is kept when it is installed, and voices and cues come and go.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "host/SdlAudioOutput.h"
#include "media/NullAudioOutput.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/Player.h"
#include "support/TestSupport.h"
#include "support/VideoClips.h"

namespace {

TEST(SdlAudioOutputTest, OpensOnTheDummyDriverAndTakesVoices) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = host::makeSdlAudioOutput();
    ASSERT_TRUE(output) << SDL_GetError();
    media::AudioOutput::shared()->setRoute(media::AudioOutput::Route::Earpiece);
    media::AudioOutput::install(output);
    EXPECT_EQ(media::AudioOutput::shared(), output);
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Earpiece);

    auto pcm = std::make_shared<media::PcmAudio>();
    pcm->sampleRate = 16000;
    pcm->channels = 1;
    pcm->samples.assign(1600, 0.25f);
    uint64_t voice = output->start(pcm, 0, 1.0f);
    EXPECT_NE(voice, 0u);
    output->setVolume(voice, 0.5f);
    output->stop(voice);
    output->stop(voice + 100);  // unknown: ignored
    output->playCue("cue", pcm);
    output->start(nullptr, 0, 1.0f);  // nothing to play: no voice, no crash

    media::AudioOutput::install(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<media::NullAudioOutput>(media::AudioOutput::shared()));
    media::AudioOutput::shared()->setRoute(media::AudioOutput::Route::Speaker);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

namespace {

// A video's sound reaches the device as it plays, on the real clock; a muted player's
// does not.
TEST(SdlAudioOutputTest, PlayedVideoSoundReachesTheDeviceAndMutedDoesNot) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = host::makeSdlAudioOutput();
    ASSERT_TRUE(output) << SDL_GetError();
    media::AudioOutput::install(output);
    const std::string clip = vs::writeVideoClipWithTone(vs::tempDir("vs-sdl-sound") + "/clip.mp4", 2);
    ASSERT_FALSE(clip.empty());
    auto& loop = fnd::RunLoop::main();

    auto muted = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
    muted->setMuted(true);
    muted->play();
    double started = fnd::Clock::monotonic();
    loop.runUntil([&] { return fnd::Clock::monotonic() - started >= 0.5; }, 5);
    EXPECT_EQ(host::voiceFramesMixed(*output), 0);
    muted.reset();

    auto player = media::Player::make(media::PlayerItem::makeWithURL("file://" + clip));
    player->play();
    // A quarter of a second of the device's 48 kHz taken from the voice.
    EXPECT_TRUE(loop.runUntil([&] { return host::voiceFramesMixed(*output) >= 12000; }, 20));
    // The picture's position is the frame being heard: it moves as the device takes the
    // voice (44.1 kHz frames of the clip for 48 kHz frames of the device), within a device
    // buffer or two, and never goes back. The device takes the voice on a thread of its
    // own, which a loaded machine may let run for several buffers while the test reads the
    // position: what it took is read before and after the position, which lies between.
    const double buffer = 1024.0 * 44100 / 48000;
    auto takenFrames = [&] { return double(host::voiceFramesMixed(*output)) * 44100 / 48000; };
    const double takenBefore0 = takenFrames();
    const double picture0 = player->currentTime().seconds() * 44100;
    const double takenAfter0 = takenFrames();
    double last = picture0;
    for (int i = 0; i < 5; ++i) {
        double at = fnd::Clock::monotonic();
        loop.runUntil([&] { return fnd::Clock::monotonic() - at >= 0.05; }, 5);
        const double takenBefore = takenFrames();
        const double picture = player->currentTime().seconds() * 44100;
        const double takenAfter = takenFrames();
        EXPECT_GE(picture, last - 74);  // the time's 1/600 s grid aside
        EXPECT_GE(picture - picture0, takenBefore - takenAfter0 - 2 * buffer - 74);
        EXPECT_LE(picture - picture0, takenAfter - takenBefore0 + 2 * buffer + 74);
        last = picture;
    }
    player.reset();

    media::AudioOutput::install(nullptr);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
