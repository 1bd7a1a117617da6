#include "media/AacToWav.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "media/PcmAudio.h"

namespace {

enum Result { Ok = 0, BadArguments = 1, CannotDecode = 2, CannotWrite = 3 };

int convert(const char* in, const char* out, int rate, int channels) {
    if (!in || !out || !*in || !*out || rate <= 0 || channels <= 0) return BadArguments;
    media::PcmAudio pcm;
    if (!media::decodeAudioFile(in, pcm, rate, channels)) return CannotDecode;
    std::vector<uint8_t> bytes = media::wavBytes(pcm);

    std::string temp = std::string(out) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return CannotWrite;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // No fsync: the WAV can always be made again from its source, and the rename alone
    // already keeps a half-written file from ever standing at `out`.
    bool ok = done == bytes.size();
    ok = ::close(fd) == 0 && ok;
    // mkstemp makes the file private; a WAV is as readable as any other file the app writes.
    ok = ok && ::chmod(temp.c_str(), 0644) == 0;
    ok = ok && std::rename(temp.c_str(), out) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return CannotWrite;
    }
    return Ok;
}

}  // namespace

extern "C" int aac_to_wav(const char* in, const char* out, int rate, int channels) {
    try {
        return convert(in, out, rate, channels);
    } catch (...) {
        return CannotWrite;  // out of memory for a huge file: a failure, never a crash
    }
}
