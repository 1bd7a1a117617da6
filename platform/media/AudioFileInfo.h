#pragma once
// Facts about an audio file on disk.
#include <string>

namespace media {

// The audio length in seconds; a negative value when the file cannot be read. Raw ADTS
// streams carry no length, so their frames are counted (a decoder plays every frame,
// the encoder's start-up frame included). A header that claims more than the file's bytes
// can hold, for a coding with a fixed number of bits per sample (PCM in a WAV with a
// fact chunk of 2^32 - 1 samples, or a byte rate of 1), is cut to what they hold.
double audioFileSeconds(const std::string& path);
// The same, except that counting a raw stream's frames stops once it passes `stopAfter`
// seconds (the result is then just above it): enough to refuse a file that is too long
// without reading all of it.
double audioFileSeconds(const std::string& path, double stopAfter);

}  // namespace media
