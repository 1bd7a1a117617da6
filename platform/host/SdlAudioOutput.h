#pragma once
// The speakers of the app in a window: an SDL2 audio device that mixes the players' voices
// and the cues (AudioOutput.h). The earpiece route plays quieter, as a phone held away from
// the ear would sound. Only the `vesparin` program links it, beside the window host.
#include <cstdint>
#include <memory>

#include "media/AudioOutput.h"

namespace host {

// Null when no audio device can be opened here (the process keeps its null output).
std::shared_ptr<media::AudioOutput> makeSdlAudioOutput();
// Frames of players' voices the device has taken so far (-1 for an output not made here).
int64_t voiceFramesMixed(const media::AudioOutput& output);

}  // namespace host
