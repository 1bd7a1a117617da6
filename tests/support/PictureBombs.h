#pragma once
// Pictures as a hostile peer would send them: a few KB or MB that a reader inflates into
// hundreds of megabytes.
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace vs {

inline int gifToVector(GifFileType* gif, const GifByteType* data, int len) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// A real GIF of `frames` full-screen frames of one colour: the first frame is encoded once and
// its block repeated, so a 4000 × 4000 × 150 bomb costs a fraction of a second to make and
// about 2 MB, as one sent by a peer would.
inline std::vector<uint8_t> uniformGif(int w, int h, int frames, bool interlace = false) {
    std::vector<uint8_t> bytes;
    int err = 0;
    GifFileType* gif = EGifOpen(&bytes, gifToVector, &err);
    GifColorType colors[2] = {{200, 30, 30}, {30, 30, 200}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 1, 0, map);
    const size_t blockStart = bytes.size();
    EGifPutImageDesc(gif, 0, 0, w, h, interlace, nullptr);
    std::vector<GifPixelType> row(static_cast<size_t>(w), 0);
    for (int y = 0; y < h; ++y) EGifPutLine(gif, row.data(), w);
    const std::vector<uint8_t> block(bytes.begin() + static_cast<ptrdiff_t>(blockStart), bytes.end());
    for (int i = 1; i < frames; ++i) bytes.insert(bytes.end(), block.begin(), block.end());
    EGifCloseFile(gif, &err);  // writes the trailer
    GifFreeMapObject(map);
    return bytes;
}

inline void pngToVector(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}

// A one-bit grey PNG of w × h black pixels: a few KB that a reader turns into w × h × 4 bytes.
inline std::vector<uint8_t> blackPng(int w, int h) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, pngToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>((w + 7) / 8), 0);
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace vs
