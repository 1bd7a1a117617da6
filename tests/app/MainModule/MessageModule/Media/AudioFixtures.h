#pragma once
// Test audio made on the spot: a sine tone as 16-bit WAV, or encoded as AAC into raw ADTS
// ("adts") or an M4A container ("ipod").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/ToneFile.h"

namespace vs {

inline bool writeWavFile(const std::string& path, double seconds, int sampleRate = 16000) {
    const uint32_t samples = uint32_t(seconds * sampleRate + 0.5);
    const uint32_t dataBytes = samples * 2;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate) * 2);
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (uint32_t i = 0; i < samples; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / sampleRate))));
    return std::fclose(f) == 0;
}

inline bool writeAacFile(const std::string& path, double seconds, const char* format = "adts", int sampleRate = 16000,
                         int channels = 1) {
    return media::writeAacToneFile(path, seconds, format, sampleRate, channels);
}

}  // namespace vs
