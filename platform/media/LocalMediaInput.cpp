#include "media/LocalMediaInput.h"

#include <cctype>
#include <cerrno>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "media/FfmpegFunctions.h"

namespace media {

namespace {

// The scheme of "scheme:..." in lower case, "" for a text without one. FFmpeg reads a
// protocol name the same way (letters, digits, "+", "-", "." before the colon), so a
// path such as "/tmp/a:b.mp4" has none.
std::string schemeOf(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return "";
        scheme.push_back(char(std::tolower(c)));
    }
    return scheme;
}

int openWithFilesOnly(AVFormatContext** context, const char* url) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc = avformat_open_input(context, url, nullptr, &options);
    av_dict_free(&options);
    return rc;
}

}  // namespace

MediaAddressKind classifyMediaAddress(const std::string& address) {
    const std::string scheme = schemeOf(address);
    if (scheme.empty() || scheme == "file") return MediaAddressKind::Local;
    if (scheme == "http" || scheme == "https") return MediaAddressKind::Remote;
    return MediaAddressKind::Refused;
}

std::string localPathOfMediaAddress(const std::string& address) {
    if (classifyMediaAddress(address) != MediaAddressKind::Local) return "";
    if (schemeOf(address).empty()) return address;
    std::string rest = address.substr(address.find(':') + 1);
    if (rest.rfind("//", 0) == 0) rest = rest.substr(2);
    return rest;
}

int openLocalInput(AVFormatContext** context, const std::string& address) {
    if (address.empty() || classifyMediaAddress(address) != MediaAddressKind::Local) {
        // avformat_open_input frees a caller's context on failure; keep that contract.
        if (context && *context) avformat_free_context(*context), *context = nullptr;
        return AVERROR(EPROTONOSUPPORT);
    }
    return openWithFilesOnly(context, address.c_str());
}

int openCustomInput(AVFormatContext** context) { return openWithFilesOnly(context, nullptr); }

}  // namespace media
