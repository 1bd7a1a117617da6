// The window's speakers on SDL's dummy audio driver (no sound card here): the device opens,
// the route is kept when it is installed, and voices and cues come and go.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "host/SdlAudioOutput.h"
#include "media/NullAudioOutput.h"
#include "support/TestSupport.h"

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
