#pragma once
// Speech to words on this machine: the English acoustic model, dictionary and language
// model of Debian's pocketsphinx-en-us, decoded by the PocketSphinx library.
//
// The library is loaded (dlopen) and the model read at the first recognition, not when the
// program starts: the model takes about a second to read and most runs never need it.
// One decoder serves the process; recognitions take turns on it. Call off the main thread.
// Debian ships no Chinese or Thai model, so only English is recognised.
#include <cstdint>
#include <string>
#include <vector>

namespace kits::sphinx {

// The folder of the model (its "en-us" acoustic model, "en-us.lm.bin", "cmudict-en-us.dict").
inline constexpr const char* kModelFolder = "/usr/share/pocketsphinx/model/en-us";

// The words heard in 16 kHz mono 16-bit `samples`, in order, lower case, without silences
// and noises.
// False with `error` when the library or the model cannot be loaded or decoding fails.
bool recognize(const std::vector<int16_t>& samples, std::vector<std::string>& words, std::string* error = nullptr);

}  // namespace kits::sphinx
