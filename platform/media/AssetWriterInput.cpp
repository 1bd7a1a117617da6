/*
 * Creates an input of one media type with its settings and source-format hint; the type set here
 * decides which of the two settings the writer reads.
 */
#include "media/AssetWriterInput.h"

namespace media {

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeVideo(const VideoSettings& settings, FormatDescriptionPtr hint) {
    auto input = std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Video));
    input->video_ = settings;
    input->hint_ = std::move(hint);
    return input;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeAudio(const AudioSettings& settings, FormatDescriptionPtr hint) {
    auto input = std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::Audio));
    input->audio_ = settings;
    input->hint_ = std::move(hint);
    return input;
}

}  // namespace media
