#pragma once
// giflib and libjpeg are opened with the first GIF or JPEG decoded or encoded, not when the
// program starts: the first screen's pictures are PNGs (libpng comes with Cairo), so their
// loading and binding would cost every start-up for nothing.
//
// Image.cpp keeps calling their own APIs; the functions it calls are defined in
// ImageCodecFunctions.cpp, each forwarding to the opened library. Decoding and encoding
// call load() first and fail as for an unreadable picture when it cannot be opened.
namespace fnd {
class LoadedLibrary;
}

namespace gfx {

const fnd::LoadedLibrary& gifLibrary();
const fnd::LoadedLibrary& jpegLibrary();

}  // namespace gfx
