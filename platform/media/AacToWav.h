#pragma once
// The audio conversion library's one call: an AAC file (raw ADTS or MPEG-4/M4A) to a
// 16-bit PCM RIFF WAV at `rate` Hz with `channels` channels.
//
// The WAV is written under a temporary name beside `out` and renamed into place, so a file
// at `out` is always complete. Returns 0 on success; otherwise non-zero, and nothing is
// left at `out` (an older file there is kept).
extern "C" int aac_to_wav(const char* in, const char* out, int rate, int channels);
