extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "media/FfmpegLibrary.h"

#include "foundation/LoadedLibrary.h"

namespace media::ffmpeglib {

namespace {

// The versions the program was compiled against: another major version is another ABI.
#define VS_FFMPEG_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
const fnd::LoadedLibrary& libraries() {
    // Each after what it needs, so that a missing one is named rather than its dependant.
    static const auto* libs = new fnd::LoadedLibrary(
        "FFmpeg", "media",
        {VS_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), VS_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
         VS_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), VS_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
         VS_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)});
    return *libs;
}
#undef VS_FFMPEG_SONAME

}  // namespace

bool load() { return libraries().load(); }

const std::string& loadError() { return libraries().loadError(); }

std::vector<std::string> libraryNames() { return libraries().libraryNames(); }

void* symbol(const char* name) { return libraries().symbol(name); }

}  // namespace media::ffmpeglib
