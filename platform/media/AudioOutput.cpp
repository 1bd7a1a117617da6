/*
 * Keeps the process's one output in a static slot that shared() and install() reach only under one
 * mutex; the slot starts as a NullAudioOutput.
 */
#include "media/AudioOutput.h"

#include <mutex>

#include "media/NullAudioOutput.h"

namespace media {

namespace {
std::mutex& outputMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<AudioOutput>& outputSlot() {
    static std::shared_ptr<AudioOutput> output = std::make_shared<NullAudioOutput>();
    return output;
}
}  // namespace

std::shared_ptr<AudioOutput> AudioOutput::shared() {
    std::lock_guard<std::mutex> lock(outputMutex());
    return outputSlot();
}

void AudioOutput::install(std::shared_ptr<AudioOutput> output) {
    std::lock_guard<std::mutex> lock(outputMutex());
    // The old output's route carries over, so installing a device or going back to null keeps the
    // session's route.
    Route route = outputSlot()->route();
    outputSlot() = output ? std::move(output) : std::make_shared<NullAudioOutput>();
    outputSlot()->setRoute(route);
}

const char* routeName(AudioOutput::Route route) {
    return route == AudioOutput::Route::Earpiece ? "earpiece" : "speaker";
}

}  // namespace media
