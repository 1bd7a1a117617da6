/*
 * Writes a short clip once and reuses it: if a file already exists at the path it is returned at
 * once. Otherwise ninety frames painted by the caller are appended to a single H.264 video input
 * at 30 frames a second. The writer then finishes asynchronously while the main run loop turns
 * until its callback fires or the limit of 20 passes. The path is returned only when the writer
 * reports Completed; a writer that cannot be made, or one that ends in any other status, gives "".
 */
#include "GalleryClip.h"

#include <atomic>
#include <filesystem>
#include <vector>

#include "foundation/RunLoop.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInput.h"

namespace gallery {

std::string galleryClipFile(const std::string& path, int width, int height, const ClipPainter& paint) {
    std::error_code ec;
    // The error-code overload does not throw; an error reads as "not there", so the clip is
    // written.
    if (std::filesystem::exists(path, ec)) return path;
    auto writer = media::AssetWriter::make(path, media::kFileTypeMPEG4);
    if (!writer) return "";
    media::VideoSettings vs;
    vs.width = width;
    vs.height = height;
    vs.averageBitRate = 600000;
    vs.expectedSourceFrameRate = 30;
    vs.maxKeyFrameInterval = 30;
    vs.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    auto video = media::AssetWriterInput::makeVideo(vs);
    writer->addInput(video);
    writer->startWriting();
    // The session starts at time 0 on a timescale of 600.
    writer->startSessionAtSourceTime({0, 600});
    for (int i = 0; i < 90; ++i) {
        std::vector<uint8_t> px(size_t(width) * height * 4);
        paint(i, width, height, px.data());
        // Frame i is stamped i/30 seconds, so frame 45 sits at 1.5 s. Rows are width×4 bytes with
        // no padding.
        video->appendSampleBuffer(
            media::SampleBuffer::makeVideo(width, height, std::move(px), width * 4, media::MediaTime::fromSeconds(i / 30.0)));
    }
    std::atomic<bool> done{false};
    // `done` is a local captured by reference, so the wait below must finish before this function
    // returns.
    writer->finishWriting([&] { done = true; });
    fnd::RunLoop::main().runUntil([&] { return done.load(); }, 20);
    return writer->status() == media::AssetWriterStatus::Completed ? path : "";
}

}  // namespace gallery
