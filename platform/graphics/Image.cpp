#include "graphics/Image.h"
#include "graphics/ImageCodecLibraries.h"
#include "graphics/ImageLimits.h"

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "foundation/Bundle.h"
#include "foundation/LoadedLibrary.h"
#include "graphics/MissingPictures.h"
#include "graphics/PngFile.h"
#include "graphics/Surface.h"

namespace gfx {

// Decoders and encoders; a friend of Image so they can fill in frames.
struct ImageCodec {
    static std::shared_ptr<Image> make(cairo_surface_t* s, double scale) { return Image::make(s, scale); }
    static std::shared_ptr<Image> decodeGif(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits,
                                            Size shownPixels);
    static ImagePtr decode(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits,
                           Size shownPixels = {});
};

namespace {

// What one kept frame costs beside its pixels (the Image and its surface header), so that
// thousands of one-pixel frames count too.
constexpr int64_t kFrameOverheadBytes = 1024;

bool sizeAllowed(int64_t w, int64_t h, const DecodeLimits& limits) {
    return w > 0 && h > 0 && w <= 32767 && h <= 32767 && w * h <= limits.maxPixels;
}

cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 0), std::max(h, 0));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// The smallest size, aspect kept, that still covers `shown` (pixels); the size itself when
// it is no larger or nothing is asked.
struct PixelSize {
    int width, height;
};
PixelSize coverSize(int w, int h, Size shown) {
    if (w <= 0 || h <= 0 || !(shown.width > 0) || !(shown.height > 0)) return {w, h};
    const double factor = std::max(shown.width / w, shown.height / h);
    if (factor >= 1) return {w, h};
    auto side = [factor](int v) { return std::clamp(static_cast<int>(std::ceil(v * factor - 1e-9)), 1, v); };
    return {side(w), side(h)};
}

// A new surface of `src` drawn at `to` pixels.
cairo_surface_t* drawnAt(cairo_surface_t* src, PixelSize to) {
    const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    cairo_surface_t* dst = newSurface(to.width, to.height);
    if (!dst) return nullptr;
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, double(to.width) / w, double(to.height) / h);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return dst;
}

// `owned` drawn at its cover size of `shown` (the old surface released), or `owned` itself
// when it is no larger. nullptr stays nullptr.
cairo_surface_t* shrinkSurface(cairo_surface_t* owned, Size shown) {
    if (!owned || cairo_surface_status(owned) != CAIRO_STATUS_SUCCESS) return owned;
    const int w = cairo_image_surface_get_width(owned), h = cairo_image_surface_get_height(owned);
    const PixelSize to = coverSize(w, h, shown);
    if (to.width == w && to.height == h) return owned;
    cairo_surface_t* dst = drawnAt(owned, to);
    cairo_surface_destroy(owned);
    return dst;
}

// The scale that keeps a shrunk picture's size in points what the whole one's was, so a
// layout that reads it does not change.
double scaleAfterShrink(double scale, int fromWidth, cairo_surface_t* shrunk) {
    if (!shrunk || fromWidth <= 0) return scale;
    const int to = cairo_image_surface_get_width(shrunk);
    return to == fromWidth ? scale : (scale > 0 ? scale : 1) * to / fromWidth;
}

inline uint32_t premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    auto pm = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
    return (static_cast<uint32_t>(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

Color readPixel(cairo_surface_t* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
        return Color::clear();
    cairo_surface_flush(s);
    const uint8_t* row = cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
    uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    double a = ((px >> 24) & 0xFF) / 255.0;
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) a = 1;
    if (a <= 0) return Color::clear();
    auto ch = [&](int shift) { return std::min(1.0, ((px >> shift) & 0xFF) / 255.0 / a); };
    return Color{ch(16), ch(8), ch(0), a};
}

// ---- PNG (through Cairo's libpng reader and writer) ----

struct ReadCursor {
    const uint8_t* data;
    size_t size, pos;
};

cairo_status_t readChunk(void* closure, unsigned char* out, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->pos + length > c->size) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

cairo_user_data_key_t kPixelOwnerKey;

cairo_surface_t* toArgb(cairo_surface_t* src) {
    if (cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32) return src;
    if (cairo_image_surface_get_format(src) == CAIRO_FORMAT_RGB24) {
        // The same layout with an unused top byte: made opaque where it lies, and shown as
        // ARGB over the same pixels, so an opaque picture never exists twice while decoded.
        cairo_surface_flush(src);
        const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
        const int stride = cairo_image_surface_get_stride(src);
        uint8_t* base = cairo_image_surface_get_data(src);
        for (int y = 0; y < h && base; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        cairo_surface_t* dst =
            base ? cairo_image_surface_create_for_data(base, CAIRO_FORMAT_ARGB32, w, h, stride) : nullptr;
        if (dst && cairo_surface_status(dst) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_set_user_data(dst, &kPixelOwnerKey, src,
                                        reinterpret_cast<cairo_destroy_func_t>(cairo_surface_destroy)) ==
                CAIRO_STATUS_SUCCESS) {
            return dst;  // owns `src` now, released with it
        }
        if (dst) cairo_surface_destroy(dst);
    }
    cairo_surface_t* dst = newSurface(cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
    if (dst) {
        cairo_t* cr = cairo_create(dst);
        if (cairo_image_surface_get_format(src) == CAIRO_FORMAT_A8) {
            // A grey-with-alpha PNG read as a mask: black ink with that coverage.
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_mask_surface(cr, src, 0, 0);
        } else {
            cairo_set_source_surface(cr, src, 0, 0);
            cairo_paint(cr);
        }
        cairo_destroy(cr);
    }
    cairo_surface_destroy(src);
    return dst;
}

cairo_surface_t* decodePng(const uint8_t* data, size_t size, const DecodeLimits& limits) {
    // IHDR's width and height, big-endian, right after the signature and chunk header.
    auto be32 = [&](size_t at) {
        return (int64_t{data[at]} << 24) | (int64_t{data[at + 1]} << 16) | (int64_t{data[at + 2]} << 8) | data[at + 3];
    };
    // The reader insists on IHDR first, so these are the sizes it will allocate for.
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0 || !sizeAllowed(be32(16), be32(20), limits)) return nullptr;
    ReadCursor c{data, size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readChunk, &c);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return toArgb(s);
}

// ---- JPEG ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, const DecodeLimits& limits, Size shownPixels,
                           bool turned, int* wholeUprightWidth) {
    if (!jpegLibrary().load()) return nullptr;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    cairo_surface_t* volatile surface = nullptr;
    std::vector<uint8_t> row;  // declared before setjmp: a longjmp must not skip destructors
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!sizeAllowed(cinfo.image_width, cinfo.image_height, limits)) std::longjmp(err.jump, 1);
    *wholeUprightWidth = static_cast<int>(turned ? cinfo.image_height : cinfo.image_width);
    // The decoder's own reduction, as far as it still covers the box shown (whose sides
    // swap for a picture stored turned on its side).
    if (turned) std::swap(shownPixels.width, shownPixels.height);
    const PixelSize cover = coverSize(int(cinfo.image_width), int(cinfo.image_height), shownPixels);
    for (unsigned denom : {8u, 4u, 2u}) {
        if ((cinfo.image_width + denom - 1) / denom >= unsigned(cover.width) &&
            (cinfo.image_height + denom - 1) / denom >= unsigned(cover.height) && cover.width < int(cinfo.image_width)) {
            cinfo.scale_num = 1;
            cinfo.scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(&cinfo);
    surface = newSurface(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (!surface) std::longjmp(err.jump, 1);
    row.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
    uint8_t* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rp = row.data();
        unsigned y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &rp, 1);
        auto* out = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * stride);
        for (unsigned x = 0; x < cinfo.output_width; ++x) {
            const uint8_t* p = row.data() + x * cinfo.output_components;
            if (cmyk) {
                // Adobe writes CMYK inverted; k scales the others.
                int k = p[3];
                out[x] = premultiply(static_cast<uint8_t>(p[0] * k / 255), static_cast<uint8_t>(p[1] * k / 255),
                                     static_cast<uint8_t>(p[2] * k / 255), 255);
            } else {
                out[x] = premultiply(p[0], p[1], p[2], 255);
            }
        }
    }
    cairo_surface_mark_dirty(surface);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return surface;
}

std::vector<uint8_t> encodeJpeg(cairo_surface_t* s, double quality) {
    std::vector<uint8_t> result;
    if (!s) return result;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (w <= 0 || h <= 0 || !jpegLibrary().load()) return result;
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    struct Out {
        unsigned char* buf = nullptr;
        unsigned long size = 0;
    } out;  // declared before setjmp: a longjmp must not skip destructors
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(out.buf);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out.buf, &out.size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const uint8_t* base = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* in = reinterpret_cast<const uint32_t*>(base + static_cast<ptrdiff_t>(cinfo.next_scanline) * stride);
        for (int x = 0; x < w; ++x) {
            // Premultiplied colour as it is: transparent pixels come out black, as on the phone.
            row[3 * x] = static_cast<uint8_t>((in[x] >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<uint8_t>((in[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>(in[x] & 0xFF);
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    result.assign(out.buf, out.buf + out.size);
    jpeg_destroy_compress(&cinfo);
    free(out.buf);
    return result;
}

// ---- GIF ----

int gifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* c = static_cast<ReadCursor*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(length, 0)), c->size - c->pos);
    std::memcpy(out, c->data + c->pos, n);
    c->pos += n;
    return static_cast<int>(n);
}

cairo_surface_t* copySurface(cairo_surface_t* src) {
    cairo_surface_flush(src);
    int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    cairo_surface_t* dst = newSurface(w, h);
    if (!dst) return nullptr;
    int stride = cairo_image_surface_get_stride(src);
    std::memcpy(cairo_image_surface_get_data(dst), cairo_image_surface_get_data(src), static_cast<size_t>(stride) * h);
    cairo_surface_mark_dirty(dst);
    return dst;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

double scaleFromName(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    auto dot = base.find_last_of('.');
    std::string stem = base.substr(0, dot);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
    return 1;
}

}  // namespace

std::shared_ptr<Image> ImageCodec::decodeGif(const uint8_t* data, size_t size, double scale,
                                             const DecodeLimits& limits, Size shownPixels) {
    // Frame by frame from the stream: the screen descriptor is checked before anything is
    // allocated, each frame's descriptor before its pixels are read, and the animation ends
    // at the first frame that would pass the bound. Nothing holds more than one frame's
    // indices at a time (one row for frames that lie partly outside the canvas).
    if (!gifLibrary().load()) return nullptr;
    ReadCursor cursor{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, gifRead, &error);
    if (!gif) return nullptr;
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            int e = 0;
            DGifCloseFile(gif, &e);
        }
    } closer{gif};
    if (!sizeAllowed(gif->SWidth, gif->SHeight, limits)) return nullptr;
    const int W = gif->SWidth, H = gif->SHeight;
    const int64_t frameBytes = int64_t{W} * H * 4 + kFrameOverheadBytes;
    if (frameBytes > limits.maxAnimationBytes) return nullptr;
    cairo_surface_t* canvas = newSurface(W, H);
    if (!canvas) return nullptr;
    // Each kept frame is made at the size shown; only the canvas it is composed on is whole.
    const PixelSize kept = coverSize(W, H, shownPixels);
    const double keptScale = kept.width == W ? scale : (scale > 0 ? scale : 1) * kept.width / W;
    const double fx = double(kept.width) / W, fy = double(kept.height) / H;
    std::vector<ImageFrame> frames;
    int loops = -1;
    cairo_surface_t* previous = nullptr;  // the canvas before a "restore previous" frame
    GifDisposal lastDisposal = GifDisposal::Unspecified;
    Rect lastRect;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    bool netscapeNext = false;  // the sub-block after a NETSCAPE2.0 block carries the loop count
    std::vector<GifPixelType> line;
    int64_t decodedPixels = 0;  // every index read, frames outside the canvas included
    bool done = false;
    while (!done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) break;
        switch (type) {
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
                    done = true;
                    break;
                }
                bool first = true;
                netscapeNext = false;
                while (block) {
                    const int len = block[0];
                    if (code == GRAPHICS_EXT_FUNC_CODE && first && len >= 4) {
                        DGifExtensionToGCB(static_cast<size_t>(len), block + 1, &gcb);
                    } else if (code == APPLICATION_EXT_FUNC_CODE) {
                        if (first) {
                            netscapeNext = len == 11 && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
                        } else if (netscapeNext) {
                            if (loops < 0 && len >= 3 && block[1] == 1) loops = block[2] | (block[3] << 8);
                            netscapeNext = false;
                        }
                    }
                    first = false;
                    if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
                        done = true;
                        break;
                    }
                }
                break;
            }
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) != GIF_OK) {
                    done = true;
                    break;
                }
                const GifImageDesc d = gif->Image;
                const int64_t area = int64_t{d.Width} * d.Height;
                // The animation stops where the next frame would pass a bound.
                if (d.Width <= 0 || d.Height <= 0 || area > limits.maxPixels ||
                    static_cast<int64_t>(frames.size() + 1) * frameBytes > limits.maxAnimationBytes ||
                    (decodedPixels += area) > limits.maxAnimationBytes) {
                    done = true;
                    break;
                }
                const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;

                // What the previous frame asked to leave behind.
                cairo_surface_flush(canvas);
                if (lastDisposal == GifDisposal::RestoreBackground) {
                    cairo_t* cr = cairo_create(canvas);
                    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                    cairo_rectangle(cr, lastRect.x(), lastRect.y(), lastRect.width(), lastRect.height());
                    cairo_fill(cr);
                    cairo_destroy(cr);
                } else if (lastDisposal == GifDisposal::RestorePrevious && previous) {
                    cairo_surface_destroy(canvas);
                    canvas = previous;
                    previous = nullptr;
                }
                GifDisposal disposal = static_cast<GifDisposal>(std::clamp(gcb.DisposalMode, 0, 3));
                if (disposal == GifDisposal::RestorePrevious) {
                    if (previous) cairo_surface_destroy(previous);
                    previous = copySurface(canvas);
                }

                cairo_surface_flush(canvas);
                uint8_t* base = cairo_image_surface_get_data(canvas);
                const int stride = cairo_image_surface_get_stride(canvas);
                line.assign(static_cast<size_t>(d.Width), 0);
                // Interlaced frames arrive in four passes; each row is drawn where it belongs.
                static constexpr int kOffsets[] = {0, 4, 2, 1}, kSteps[] = {8, 8, 4, 2};
                const int passes = d.Interlace ? 4 : 1;
                bool ok = true;
                for (int pass = 0; pass < passes && ok; ++pass) {
                    const int from = d.Interlace ? kOffsets[pass] : 0, step = d.Interlace ? kSteps[pass] : 1;
                    for (int y = from; y < d.Height; y += step) {
                        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
                            ok = false;
                            break;
                        }
                        const int cy = d.Top + y;
                        if (!map || cy < 0 || cy >= H) continue;
                        auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(cy) * stride);
                        for (int x = 0; x < d.Width; ++x) {
                            const int cx = d.Left + x;
                            if (cx < 0 || cx >= W) continue;
                            const int idx = line[static_cast<size_t>(x)];
                            if (idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
                            const GifColorType& c = map->Colors[idx];
                            row[cx] = premultiply(c.Red, c.Green, c.Blue, 255);
                        }
                    }
                }
                cairo_surface_mark_dirty(canvas);
                // A frame cut short ends the animation with the frames before it.
                if (!ok) {
                    done = true;
                    break;
                }

                ImageFrame frame;
                // Drawn small straight from the canvas: no whole copy of it is made.
                cairo_surface_flush(canvas);
                frame.image = ImageCodec::make(kept.width == W && kept.height == H ? copySurface(canvas)
                                                                                  : drawnAt(canvas, kept),
                                               keptScale);
                frame.delay = gcb.DelayTime / 100.0;
                frame.disposal = disposal;
                frame.rect = Rect{d.Left * fx, d.Top * fy, d.Width * fx, d.Height * fy};
                if (!frame.image) {
                    done = true;
                    break;
                }
                frames.push_back(std::move(frame));
                lastDisposal = disposal;
                lastRect = Rect{static_cast<double>(d.Left), static_cast<double>(d.Top), static_cast<double>(d.Width),
                                static_cast<double>(d.Height)};
                gcb = GraphicsControlBlock{};
                gcb.TransparentColor = NO_TRANSPARENT_COLOR;
                break;
            }
            case TERMINATE_RECORD_TYPE:
            default: done = true; break;
        }
    }
    if (previous) cairo_surface_destroy(previous);
    cairo_surface_destroy(canvas);
    if (frames.empty() || !frames.front().image) return nullptr;

    // The still image is the first frame; the animation keeps every frame.
    auto first = frames.front().image;
    auto result = ImageCodec::make(cairo_surface_reference(first->surface()), keptScale);
    result->frames_ = std::move(frames);
    result->loopCount_ = std::max(loops, 0);
    return result;
}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::make(cairo_surface_t* owned, double scale) {
    if (!owned) return nullptr;
    if (cairo_surface_status(owned) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(owned);
        return nullptr;
    }
    std::shared_ptr<Image> img(new Image());
    img->surface_ = owned;
    img->pixelWidth_ = cairo_image_surface_get_width(owned);
    img->pixelHeight_ = cairo_image_surface_get_height(owned);
    img->scale_ = scale > 0 ? scale : 1;
    return img;
}

std::shared_ptr<Image> Image::clone() const {
    auto img = make(cairo_surface_reference(surface_), scale_);
    img->frames_ = frames_;
    img->loopCount_ = loopCount_;
    img->resizable_ = resizable_;
    img->capInsets_ = capInsets_;
    img->resizingMode_ = resizingMode_;
    return img;
}

ImagePtr Image::fromSurface(cairo_surface_t* surface, double scale) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    // A copy: the caller may go on drawing into its surface, and an Image never changes.
    cairo_surface_flush(surface);
    cairo_surface_t* copy = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32
                                ? copySurface(surface)
                                : toArgb(cairo_surface_reference(surface));
    return make(copy, scale);
}

ImageFormat Image::detectFormat(const uint8_t* data, size_t size) {
    if (!data) return ImageFormat::Unknown;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

namespace {

// The stored pixels turned to how the EXIF orientation says they are shown. Takes the
// surface; nullptr stays nullptr.
cairo_surface_t* uprightSurface(cairo_surface_t* stored, int orientation) {
    if (!stored || orientation < 2 || orientation > 8) return stored;
    const int w = cairo_image_surface_get_width(stored), h = cairo_image_surface_get_height(stored);
    const bool swap = orientation >= 5;
    const int ow = swap ? h : w, oh = swap ? w : h;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ow, oh);
    cairo_t* cr = cairo_create(out);
    // Maps a stored pixel (x, y) to its shown place.
    cairo_matrix_t m;
    switch (orientation) {
        case 2: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;        // mirrored
        case 3: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;       // turned 180°
        case 4: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;        // mirrored vertically
        case 5: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;         // transposed
        case 6: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;        // turned 90° clockwise
        case 7: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;       // transversed
        default: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;       // 8: turned 90° anticlockwise
    }
    cairo_set_matrix(cr, &m);
    cairo_set_source_surface(cr, stored, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(stored);
    cairo_surface_flush(out);
    return out;
}

}  // namespace

int Image::jpegOrientation(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // image data: no more headers
        const size_t len = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size) break;
        const uint8_t* seg = data + pos + 4;
        const size_t segLen = len - 2;
        if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uint8_t* tiff = seg + 6;
            const size_t tiffLen = segLen - 6;
            const bool le = tiff[0] == 'I' && tiff[1] == 'I';
            if (!le && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            auto u16 = [&](size_t at) -> uint32_t {
                return le ? (tiff[at] | (tiff[at + 1] << 8)) : ((tiff[at] << 8) | tiff[at + 1]);
            };
            auto u32 = [&](size_t at) -> uint32_t { return le ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2)); };
            // Offsets are the file's own: counted in size_t so one near 4 GB cannot wrap
            // past the checks.
            const size_t ifd = u32(4);
            if (ifd + 2 > tiffLen) return 1;
            const uint32_t count = u16(ifd);
            for (uint32_t i = 0; i < count; ++i) {
                const size_t entry = ifd + 2 + 12 * static_cast<size_t>(i);
                if (entry + 12 > tiffLen) return 1;
                if (u16(entry) == 0x0112) {
                    const uint32_t v = u16(entry + 8);
                    return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
                }
            }
            return 1;
        }
        pos += 2 + len;
    }
    return 1;
}

ImagePtr Image::withUprightOrientation() const {
    auto copy = clone();
    if (copy) copy->orientation_ = 1;
    return copy;
}

ImagePtr Image::decode(const uint8_t* data, size_t size, double scale) {
    return ImageCodec::decode(data, size, scale, DecodeLimits::ownFile());
}

ImagePtr decodeImage(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits, Size shownPixels) {
    return ImageCodec::decode(data, size, scale, limits, shownPixels);
}

ImagePtr ImageCodec::decode(const uint8_t* data, size_t size, double scale, const DecodeLimits& limits,
                            Size shownPixels) {
    if (!data || static_cast<uint64_t>(size) > static_cast<uint64_t>(std::max<int64_t>(limits.maxInputBytes, 0)))
        return nullptr;
    switch (Image::detectFormat(data, size)) {
        case ImageFormat::Png: {
            cairo_surface_t* whole = decodePng(data, size, limits);
            const int width = whole ? cairo_image_surface_get_width(whole) : 0;
            cairo_surface_t* shown = shrinkSurface(whole, shownPixels);
            return make(shown, scaleAfterShrink(scale, width, shown));
        }
        case ImageFormat::Jpeg: {
            const int orientation = Image::jpegOrientation(data, size);
            const bool turned = orientation >= 5 && orientation <= 8;
            int wholeWidth = 0;  // upright, before any reduction: the size in points stays
            cairo_surface_t* decoded =
                uprightSurface(decodeJpeg(data, size, limits, shownPixels, turned, &wholeWidth), orientation);
            // The decoder's steps are halvings: what they left above the box is drawn smaller.
            cairo_surface_t* shown = shrinkSurface(decoded, shownPixels);
            auto image = make(shown, scaleAfterShrink(scale, wholeWidth, shown));
            if (image) image->orientation_ = orientation;
            return image;
        }
        case ImageFormat::Gif: return ImageCodec::decodeGif(data, size, scale, limits, shownPixels);
        case ImageFormat::Unknown: break;
    }
    return nullptr;
}

ImagePtr Image::fromFile(const std::string& path) { return imageFromFile(path, DecodeLimits::ownFile()); }

std::optional<std::vector<uint8_t>> readImageFile(const std::string& path, const DecodeLimits& limits) {
    // Not blocking: a pipe with no writer would hold the reader forever; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    const uint64_t bound = static_cast<uint64_t>(std::max<int64_t>(limits.maxInputBytes, 0));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > bound)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A file that grew since it was measured is refused once it passes the bound.
    for (;;) {
        if (got == bytes.size()) {
            if (got >= bound) {
                uint8_t probe;
                const ssize_t more = ::read(fd, &probe, 1);
                if (more > 0) return std::nullopt;
                if (more == 0) break;
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(bound, std::max<uint64_t>(got * 2, 4096))));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

ImagePtr imageFromFile(const std::string& path, const DecodeLimits& limits, Size shownPixels) {
    auto bytes = readImageFile(path, limits);
    if (!bytes) return nullptr;
    return ImageCodec::decode(bytes->data(), bytes->size(), scaleFromName(path), limits, shownPixels);
}

int64_t decodedByteCost(const Image& image) {
    auto bytesOf = [](cairo_surface_t* s) {
        return s ? int64_t{cairo_image_surface_get_stride(s)} * cairo_image_surface_get_height(s) : int64_t{0};
    };
    int64_t cost = bytesOf(image.surface());
    for (const auto& frame : image.frames())
        if (frame.image && frame.image->surface() != image.surface()) cost += bytesOf(frame.image->surface());
    return cost;
}

namespace {

std::mutex& missingMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& missing() {
    static std::set<std::string> names;
    return names;
}

ImagePtr namedIn(const std::string& dir, const std::string& name);

}  // namespace

std::vector<std::string> missingPictureNames() {
    std::lock_guard lock(missingMutex());
    return {missing().begin(), missing().end()};
}

void clearMissingPictureNames() {
    std::lock_guard lock(missingMutex());
    missing().clear();
}

namespace {

// What each name resolved to (null: no picture), for the bundle's roots of one generation.
// A page asks for the same few dozen names on every open and every cell; resolving one
// costs a look at both roots and at up to twelve spellings below each, and the bundle's
// files do not change while the program runs.
struct NamedCache {
    std::mutex mutex;
    uint64_t generation = 0;
    std::unordered_map<std::string, ImagePtr> byName;
    size_t absent = 0;
};

NamedCache& namedCache() {
    static NamedCache* cache = new NamedCache;  // never destroyed: lookups may run at exit
    return *cache;
}

void noteMissing(const std::string& name) {
    std::lock_guard lock(missingMutex());
    // Bounded: a program asking for ever new names must not grow without end.
    if (missing().size() < 1000) missing().insert(name);
}

}  // namespace

ImagePtr Image::named(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return nullptr;
    auto& bundle = fnd::Bundle::main();
    auto& cache = namedCache();
    const uint64_t generation = bundle.rootsGeneration();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.generation < generation) {
            cache.byName.clear();
            cache.absent = 0;
            cache.generation = generation;
        }
        // A lookup that read the generation just before the roots moved resolves afresh.
        if (auto it = cache.byName.find(name); cache.generation == generation && it != cache.byName.end()) {
            if (!it->second) noteMissing(name);
            return it->second;
        }
    }
    ImagePtr found;
    for (const auto& root : bundle.searchRoots()) {
        if ((found = namedIn(root + "/images/", name))) break;
    }
    {
        std::lock_guard lock(cache.mutex);
        // Kept only if the roots did not move meanwhile; absent names are bounded like the
        // missing list, for the same reason.
        if (cache.generation == generation && (found || cache.absent < 1000)) {
            if (cache.byName.emplace(name, found).second && !found) ++cache.absent;
        }
    }
    if (!found) noteMissing(name);
    return found;
}

namespace {

ImagePtr namedIn(const std::string& dir, const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, ImagePtr> cache;  // by file, so every spelling of a name shares it

    std::string stem = name, ext;
    static const char* kExts[] = {"png", "jpg", "jpeg", "gif"};
    if (auto dot = name.find_last_of('.'); dot != std::string::npos) {
        std::string e = name.substr(dot + 1);
        for (const char* k : kExts)
            if (e == k) stem = name.substr(0, dot), ext = e;
    }
    for (const char* suffix : {"@3x", "@2x", ""}) {
        for (const char* k : kExts) {
            if (!ext.empty() && ext != k) continue;
            std::string path = dir + stem + suffix + "." + k;
            {
                std::lock_guard lock(mutex);
                if (auto it = cache.find(path); it != cache.end()) return it->second;
            }
            if (!fileExists(path)) continue;
            // Decoded outside the lock: pictures asked for on several threads (a page's
            // pictures warmed in the background) decode side by side. The first kept wins,
            // so every caller shares one image.
            ImagePtr img = Image::fromFile(path);
            if (!img) return nullptr;
            std::lock_guard lock(mutex);
            return cache.emplace(path, img).first->second;
        }
    }
    return nullptr;
}

}  // namespace

ImagePtr Image::solidColor(Color color, Size size, double scale) {
    if (scale <= 0) scale = 1;
    cairo_surface_t* s = newSurface(static_cast<int>(std::ceil(size.width * scale)), static_cast<int>(std::ceil(size.height * scale)));
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    return make(s, scale);
}

ImagePtr Image::linearGradient(Size size, const std::vector<GradientStop>& stops, Point start, Point end, double scale) {
    if (scale <= 0) scale = 1;
    int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    cairo_surface_t* s = newSurface(w, h);
    if (!s) return nullptr;
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* pat = cairo_pattern_create_linear(start.x * w, start.y * h, end.x * w, end.y * h);
    for (const auto& st : stops) cairo_pattern_add_color_stop_rgba(pat, st.location, st.color.r, st.color.g, st.color.b, st.color.a);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_pattern_destroy(pat);
    cairo_destroy(cr);
    return make(s, scale);
}

Color Image::pixelAt(int px, int py) const { return readPixel(surface_, px, py); }

double Image::duration() const {
    double d = 0;
    for (const auto& f : frames_) d += f.delay;
    return d;
}

ImagePtr Image::resizable(EdgeInsets capInsets, ResizingMode mode) const {
    auto img = clone();
    img->resizable_ = true;
    img->capInsets_ = capInsets;
    img->resizingMode_ = mode;
    return img;
}

std::vector<ImageSlice> Image::slices(Rect target) const {
    const Size sz = size();
    if (!resizable_) return {{Rect{0, 0, sz.width, sz.height}, target}};
    // Caps as given, limited to the image, and shrunk together when the target is too small.
    double l = std::clamp(capInsets_.left, 0.0, sz.width), r = std::clamp(capInsets_.right, 0.0, sz.width - l);
    double t = std::clamp(capInsets_.top, 0.0, sz.height), b = std::clamp(capInsets_.bottom, 0.0, sz.height - t);
    double dl = l, dr = r, dt = t, db = b;
    if (l + r > target.width() && l + r > 0) dl = l * target.width() / (l + r), dr = target.width() - dl;
    if (t + b > target.height() && t + b > 0) dt = t * target.height() / (t + b), db = target.height() - dt;
    // The middle of the source; with caps covering everything one pixel stands for it.
    const double px = 1 / scale_;
    double mw = sz.width - l - r, mh = sz.height - t - b;
    double mx = l, my = t;
    if (mw <= 0) mw = px, mx = std::clamp(l, 0.0, sz.width - px);
    if (mh <= 0) mh = px, my = std::clamp(t, 0.0, sz.height - px);

    struct Span { double s0, sw, d0, dw; bool middle; };
    auto spans = [&](double cap0, double cap1, double m0, double mSize, double total, double d0, double d1, double dTotal) {
        return std::vector<Span>{{0, cap0, 0, d0, false}, {m0, mSize, d0, dTotal - d0 - d1, true},
                                 {total - cap1, cap1, dTotal - d1, d1, false}};
    };
    auto cols = spans(l, r, mx, mw, sz.width, dl, dr, target.width());
    auto rows = spans(t, b, my, mh, sz.height, dt, db, target.height());

    // Tiling repeats the middle at its own size, the last tile cut short.
    auto tiles = [&](const Span& s) {
        std::vector<Span> out;
        if (!s.middle || resizingMode_ == ResizingMode::Stretch || s.sw <= 0) {
            out.push_back(s);
            return out;
        }
        for (double at = 0; at < s.dw - 1e-9; at += s.sw) {
            double w = std::min(s.sw, s.dw - at);
            out.push_back({s.s0, w, s.d0 + at, w, true});
        }
        return out;
    };
    std::vector<ImageSlice> out;
    for (const auto& row : rows) {
        for (const auto& col : cols) {
            if (row.dw <= 0 || col.dw <= 0 || row.sw <= 0 || col.sw <= 0) continue;
            for (const auto& rt : tiles(row))
                for (const auto& ct : tiles(col))
                    out.push_back({Rect{ct.s0, rt.s0, ct.sw, rt.sw},
                                   Rect{target.x() + ct.d0, target.y() + rt.d0, ct.dw, rt.dw}});
        }
    }
    return out;
}

ImagePtr Image::scaled(Size newSize, double newScale) const {
    if (newScale <= 0) newScale = scale_;
    Surface s(newSize.width, newSize.height, newScale);
    // The pixels stretched whatever the caps say (the four-rect form ignores them).
    s.canvas().drawImage(*this, Rect{0, 0, size().width, size().height}, Rect{0, 0, newSize.width, newSize.height});
    return s.makeImage();
}

std::vector<uint8_t> Image::pngData() const { return encodePng(surface_); }
std::vector<uint8_t> Image::jpegData(double quality) const { return encodeJpeg(surface_, quality); }
bool Image::writePng(const std::string& path) const { return gfx::writePng(surface_, path); }

// ---- Surface ----

Surface::Surface(double width, double height, double scale)
    : width_(std::max(width, 0.0)), height_(std::max(height, 0.0)), scale_(scale > 0 ? scale : 1) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width_ * scale_ - 1e-9)),
                                          static_cast<int>(std::ceil(height_ * scale_ - 1e-9)));
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, scale_, scale_);
    canvas_ = std::make_unique<Canvas>(cr);
    cairo_destroy(cr);
}

Surface::~Surface() {
    canvas_.reset();
    cairo_surface_destroy(surface_);
}

int Surface::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Surface::pixelHeight() const { return cairo_image_surface_get_height(surface_); }
Color Surface::pixelAt(int px, int py) const { return readPixel(surface_, px, py); }

ImagePtr Surface::makeImage() const {
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
    return Image::fromSurface(surface_, scale_);
}

bool Surface::writePng(const std::string& path) const { return gfx::writePng(surface_, path); }
std::vector<uint8_t> Surface::pngData() const { return encodePng(surface_); }

bool writePng(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

namespace {

enum class PngRows { Written, NotOpaque, Failed };
enum class PngAlpha { None, NoneIfSo, Kept };

// One pass over the pixels: each row converted as it is written. Written as RGB when the
// pixels may be opaque (NoneIfSo), a row with any alpha below 255 stops it (NotOpaque)
// before that row is written, so that a frame's pixels are read once, not once to look and
// once to write (a screen is opaque nearly always).
PngRows writePngRows(FILE* file, const unsigned char* data, int w, int h, int stride, PngAlpha alpha) {
    const bool opaque = alpha != PngAlpha::Kept;
    // An RGB24 surface's alpha byte is undefined: it is opaque whatever that byte holds.
    const uint32_t alphaForced = alpha == PngAlpha::NoneIfSo ? 0 : 0xff000000u;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(w) * 4);
    // Volatile: changed after setjmp and read after a longjmp back to it.
    volatile PngRows result = png && info ? PngRows::Written : PngRows::Failed;
    if (result == PngRows::Written && setjmp(png_jmpbuf(png))) {
        result = PngRows::Failed;
    } else if (result == PngRows::Written) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, w, h, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h && result == PngRows::Written; ++y) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            png_byte* out = row.data();
            if (opaque) {
                // Alphas anded together with no branch per pixel.
                uint32_t all = 0xffffffffu;
                for (int x = 0; x < w; ++x, out += 3) {
                    const uint32_t p = in[x];
                    all &= p | alphaForced;
                    out[0] = png_byte(p >> 16), out[1] = png_byte(p >> 8), out[2] = png_byte(p);
                }
                if ((all >> 24) != 0xff) {
                    result = PngRows::NotOpaque;
                    break;
                }
                png_write_row(png, row.data());
                continue;
            }
            for (int x = 0; x < w; ++x) {
                const uint32_t p = in[x];
                const uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                if (a == 0) {
                    *out++ = 0, *out++ = 0, *out++ = 0, *out++ = 0;
                } else {
                    // Cairo's rounding, so the file holds what its own writer would.
                    *out++ = png_byte((r * 255 + a / 2) / a);
                    *out++ = png_byte((g * 255 + a / 2) / a);
                    *out++ = png_byte((b * 255 + a / 2) / a);
                    *out++ = png_byte(a);
                }
            }
            png_write_row(png, row.data());
        }
        if (result == PngRows::Written) png_write_end(png, info);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    return result;
}

}  // namespace

bool writePngFast(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(surface);
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
         cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24))
        return writePng(surface, path);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || w <= 0 || h <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    PngRows rows =
        writePngRows(file, data, w, h, stride, format == CAIRO_FORMAT_RGB24 ? PngAlpha::None : PngAlpha::NoneIfSo);
    if (rows == PngRows::NotOpaque) {
        // Some pixel lets what is beneath show: written again from the start with alpha.
        rows = std::fflush(file) == 0 && ::ftruncate(::fileno(file), 0) == 0 && std::fseek(file, 0, SEEK_SET) == 0
                   ? writePngRows(file, data, w, h, stride, PngAlpha::Kept)
                   : PngRows::Failed;
    }
    bool ok = rows == PngRows::Written;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}


std::vector<uint8_t> encodePng(cairo_surface_t* surface) {
    std::vector<uint8_t> out;
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return out;
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, writeChunk, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

}  // namespace gfx
