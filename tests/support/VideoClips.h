#pragma once
// Small MPEG-4 clips for tests, written with the platform's own writer: H.264 frames at
// 30 a second whose colour shows the time (red at 0 s turning blue), with a chosen track
// transform and an optional block of padding at the end of the file ("free" box) to reach
// an exact file size.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "media/AssetWriter.h"
#include "media/SampleBuffer.h"

namespace vs {

inline media::SampleBufferPtr clipFrame(int w, int h, double seconds, double length) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    double f = length > 0 ? std::min(1.0, seconds / length) : 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i + 0] = uint8_t(255 * f);        // blue
        px[i + 1] = 0;
        px[i + 2] = uint8_t(255 * (1 - f));  // red
        px[i + 3] = 255;
    }
    return media::SampleBuffer::makeVideo(w, h, std::move(px), w * 4, media::MediaTime::fromSeconds(seconds));
}

// Writes `seconds` of w × h video; "" on failure.
inline std::string writeVideoClip(const std::string& path, int w, int h, double seconds,
                                  const media::AffineTransform& transform = {}, int fps = 30) {
    auto writer = media::AssetWriter::make(path, media::kFileTypeMPEG4);
    if (!writer) return "";
    media::VideoSettings vs;
    vs.width = w;
    vs.height = h;
    vs.averageBitRate = 400000;
    vs.expectedSourceFrameRate = fps;
    vs.maxKeyFrameInterval = fps;
    vs.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    auto video = media::AssetWriterInput::makeVideo(vs);
    video->setTransform(transform);
    writer->addInput(video);
    if (!writer->startWriting()) return "";
    writer->startSessionAtSourceTime(media::MediaTime::fromSeconds(0));
    int frames = std::max(1, int(seconds * fps + 0.5));
    for (int i = 0; i < frames; ++i)
        if (!video->appendSampleBuffer(clipFrame(w, h, double(i) / fps, seconds))) return "";
    // The last frame lasts until `seconds`.
    std::atomic<bool> done{false};
    writer->finishWriting([&] { done = true; });
    if (!fnd::RunLoop::main().runUntil([&] { return done.load(); }, 20)) return "";
    return writer->status() == media::AssetWriterStatus::Completed ? path : "";
}

// `seconds` of a small picture with a 44.1 kHz tone under it; "" on failure.
inline std::string writeVideoClipWithTone(const std::string& path, double seconds) {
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
        if (!video->appendSampleBuffer(clipFrame(64, 48, i / 30.0, seconds))) return "";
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

// Appends a "free" box so that the file is exactly `size` bytes (needs 8 bytes of room).
inline bool padFileTo(const std::string& path, uint64_t size) {
    std::error_code ec;
    uint64_t now = std::filesystem::file_size(path, ec);
    if (ec || size < now + 8) return false;
    uint64_t box = size - now;
    if (box > 0xFFFFFFFFull) return false;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const unsigned char header[8] = {uint8_t(box >> 24), uint8_t(box >> 16), uint8_t(box >> 8), uint8_t(box), 'f', 'r', 'e', 'e'};
    out.write(reinterpret_cast<const char*>(header), 8);
    std::vector<char> zeros(box - 8, 0);
    out.write(zeros.data(), std::streamsize(zeros.size()));
    return bool(out);
}

// The byte offset of the first top-level box of `type` ("moov", "mdat"), or -1.
inline int64_t topLevelBoxOffset(const std::string& path, const char* type) {
    std::ifstream in(path, std::ios::binary);
    int64_t offset = 0;
    unsigned char h[16];
    while (in.read(reinterpret_cast<char*>(h), 8)) {
        uint64_t size = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
        if (std::string(reinterpret_cast<char*>(h) + 4, 4) == type) return offset;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(h + 8), 8)) return -1;
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | h[i];
        } else if (size == 0) {
            return -1;
        }
        if (size < 8) return -1;
        offset += int64_t(size);
        in.seekg(offset);
    }
    return -1;
}

}  // namespace vs
