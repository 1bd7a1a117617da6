#pragma once
// Facts about an audio file on disk.
#include <string>

namespace media {

// The audio length in seconds; a negative value when the file cannot be read. Raw ADTS
// streams carry no length, so their frames are counted (a decoder plays every frame,
// the encoder's start-up frame included).
double audioFileSeconds(const std::string& path);

}  // namespace media
