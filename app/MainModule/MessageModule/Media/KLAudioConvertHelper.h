#pragma once
// AAC or M4A voice files to the 16 kHz mono WAV the speech recognizer takes.
#include <cstdint>
#include <string>

class KLAudioConvertHelper {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kChannels = 1;
    // 0 when the WAV was written (complete); non-zero, and no file at outputPath, otherwise.
    static int32_t convertAccToWavWithInputPathOutputPath(const std::string& inputPath, const std::string& outputPath);
};
