/*
 * Turns a thumbnail address into JPEG bytes. It matches the name against one pattern and fetches
 * the original through the caller's lookup. A picture is decoded, or a video's first frame is
 * taken. The image is then shrunk to fit the box and encoded at quality 0.4 for "_40", 0.9
 * otherwise. Any step that fails gives nullopt.
 */
#include "service/FileThumbnails.h"

#include <unistd.h>

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "graphics/Image.h"
#include "media/VideoStillFrame.h"

namespace svc {

namespace {

// "clip.MP4" counts as a video because the case is ignored; a name with no dot is not a video.
bool isVideoName(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "mp4" || ext == "mov" || ext == "m4v";
}

gfx::ImagePtr firstFrame(const std::string& bytes) {
    // The frame is taken from a path, so the bytes go to a unique temporary file that is removed
    // right after.
    char path[] = "/tmp/vesparin-thumb-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return nullptr;
    close(fd);
    { std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
    auto frame = media::stillFrameOfVideo(path, 0);
    std::remove(path);
    if (!frame) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, frame->width);
    // The frame's pixel rows become the surface's rows directly, so any cairo stride other than
    // width × 4 is refused.
    if (stride != frame->width * 4) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_for_data(frame->bgra.data(), CAIRO_FORMAT_ARGB32, frame->width,
                                                             frame->height, stride);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

}  // namespace

std::optional<Thumbnail> thumbnailForName(const std::string& name,
                                          const std::function<std::optional<std::string>(const std::string&)>& original) {
    static const std::regex pattern(R"(^(.+)_(\d{1,4})x(\d{1,4})(_(?:90|40))?\.([A-Za-z0-9]{1,5})$)");
    std::smatch m;
    if (!std::regex_match(name, m, pattern)) return std::nullopt;
    const std::string base = m[1];
    const int w = std::atoi(m[2].str().c_str()), h = std::atoi(m[3].str().c_str());
    if (w <= 0 || h <= 0) return std::nullopt;
    // Only 960 × 960 takes a "_90"/"_40" suffix, so "a.png_240x240_90.png" is refused.
    // "c.mp4_320x180.jpg" is a cover only because the extension is "jpg" and the base is a video.
    const bool fixed = (w == 960 && h == 960) || (w == 240 && h == 240 && !m[4].matched);
    const bool cover = !fixed && !m[4].matched && m[5] == "jpg" && isVideoName(base);
    if (!fixed && !cover) return std::nullopt;
    const auto bytes = original(base);
    if (!bytes) return std::nullopt;
    gfx::ImagePtr image = isVideoName(base) ? firstFrame(*bytes)
                                            : gfx::Image::decode(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    if (!image) return std::nullopt;
    const double iw = image->pixelWidth(), ih = image->pixelHeight();
    // k is at most 1, so nothing is enlarged. For example, 1280 × 720 into 240 × 240 gives k =
    // 0.1875 and a 240 × 135 result.
    const double k = std::min({1.0, w / iw, h / ih});
    auto small = k < 1 ? image->scaled({std::max(1.0, std::floor(iw * k)), std::max(1.0, std::floor(ih * k))}, 1) : image;
    if (!small) return std::nullopt;
    const double quality = m[4] == "_40" ? 0.4 : 0.9;
    const auto data = small->jpegData(quality);
    if (data.empty()) return std::nullopt;
    return Thumbnail{std::string(data.begin(), data.end()), "image/jpeg"};
}

}  // namespace svc
