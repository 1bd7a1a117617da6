#pragma once
// FFmpeg (libavformat, libavcodec, libswresample, libswscale, libavutil) is loaded when a
// media feature is first used, not when the program starts: linked directly it brings some
// seventy more shared libraries (the codecs: x264, libvpx, opus, speex, ...; the network
// and hardware-video libraries behind them) whose loading and symbol binding every start-up
// pays, though the first screens play, record and convert nothing.
//
// Every entry point of the media stand-ins calls load() first and reports its failure the
// way it reports any other (an error, a null, false), so a machine without FFmpeg runs the
// app without its media features instead of stopping in the middle of one. The functions
// themselves are called through media/FfmpegFunctions.h.

#include <string>
#include <vector>

namespace media::ffmpeglib {

// Loads the libraries once (thread-safe); false, and stays false, when one cannot be loaded
// (the reason is logged once and kept in loadError()).
bool load();
// Why load() failed: "cannot load FFmpeg: <the loader's words>"; empty when it did not.
const std::string& loadError();
// The libraries' file names (sonames of the versions compiled against), in loading order.
std::vector<std::string> libraryNames();
// The address of an FFmpeg function; load() must have succeeded. Aborts when missing.
void* symbol(const char* name);

}  // namespace media::ffmpeglib

