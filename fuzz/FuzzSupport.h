#pragma once
// Shared set-up of the fuzz targets: a private app home, the main run loop bound to the
// fuzzing thread, and a reader over the fuzzer's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"

namespace vsfuzz {

inline void setUpProcess(const char* name) {
    static bool done = false;
    if (done) return;
    done = true;
    fnd::RunLoop::main().bindToCurrentThread();
    // The project's pinned fonts, as the tests use them.
    const std::string fontsConf = std::string(VS_SOURCE_DIR) + "/resources/fonts/fonts.conf";
    if (std::filesystem::exists(fontsConf)) ::setenv("FONTCONFIG_FILE", fontsConf.c_str(), 1);
    auto dir = std::filesystem::temp_directory_path() /
               (std::string("vs-fuzz-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    fnd::AppHome::setRoot(dir.string());
}

// Takes numbers and texts off the front of the input, so one input can drive several
// parameters; reads past the end give zeros and empty texts.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t byte() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }
    // A value in [lo, hi].
    double range(double lo, double hi) { return lo + (hi - lo) * (u32() / 4294967295.0); }
    // Up to `max` bytes.
    std::string text(size_t max) {
        size_t len = byte();
        len = len < max ? len : max;
        len = len < n_ ? len : n_;
        std::string s(reinterpret_cast<const char*>(p_), len);
        p_ += len;
        n_ -= len;
        return s;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(p_), n_);
        p_ += n_;
        n_ = 0;
        return s;
    }

private:
    const uint8_t* p_;
    size_t n_;
};

}  // namespace vsfuzz
