extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "media/FfmpegLibrary.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "foundation/Logger.h"

namespace media::ffmpeglib {

namespace {

// The versions the program was compiled against: another major version is another ABI.
#define VS_FFMPEG_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)
constexpr std::array<const char*, 5> kLibraries{
    // Each after what it needs, so that a missing one is named rather than its dependant.
    VS_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    VS_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    VS_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    VS_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VS_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef VS_FFMPEG_SONAME

struct Libraries {
    std::array<void*, kLibraries.size()> handles{};
    std::string error;
};

const Libraries& libraries() {
    static const Libraries libs = [] {
        Libraries l;
        for (size_t i = 0; i < kLibraries.size(); ++i) {
            // Local: the codecs' symbols stay out of the program's global scope, as they were
            // out of its link.
            l.handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
            if (!l.handles[i]) {
                const char* why = dlerror();
                l.error = std::string("cannot load FFmpeg: ") + (why ? why : kLibraries[i]);
                // Said on the console too: a tool without the app's log outputs has only that.
                std::fprintf(stderr, "media: %s\n", l.error.c_str());
                fnd::Logger::shared().log(fnd::LogLevel::Error, "media: " + l.error);
                // Half a set is no use; what did load stays loaded (cheap, and never unloaded
                // elsewhere either).
                return l;
            }
        }
        return l;
    }();
    return libs;
}

}  // namespace

bool load() { return libraries().error.empty(); }

const std::string& loadError() { return libraries().error; }

std::vector<std::string> libraryNames() { return {kLibraries.begin(), kLibraries.end()}; }

void* symbol(const char* name) {
    const Libraries& l = libraries();
    void* fn = nullptr;
    if (l.error.empty()) {
        for (void* h : l.handles) {
            if ((fn = dlsym(h, name))) break;
        }
    }
    if (!fn) {
        // A call through a null pointer would crash somewhere less clear.
        std::fprintf(stderr, "media: FFmpeg has no %s%s%s\n", name, l.error.empty() ? "" : ": ", l.error.c_str());
        std::abort();
    }
    return fn;
}

}  // namespace media::ffmpeglib
