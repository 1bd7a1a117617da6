/*
 * Hands both paths to aac_to_wav with the class's 16 kHz mono settings and passes its result code
 * back unchanged.
 */
#include "KLAudioConvertHelper.h"

#include "media/AacToWav.h"

int32_t KLAudioConvertHelper::convertAccToWavWithInputPathOutputPath(const std::string& inputPath,
                                                                     const std::string& outputPath) {
    return aac_to_wav(inputPath.c_str(), outputPath.c_str(), kSampleRate, kChannels);
}
