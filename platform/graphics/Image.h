#pragma once
// Images: pixels in a Cairo ARGB32 (premultiplied) surface, a size in points and a scale
// (pixels per point). Held by shared_ptr; an Image never changes once made, so one can be
// shared between views and threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// What the next frame of a GIF does with this frame's area (the GIF's own numbering).
enum class GifDisposal { Unspecified = 0, Keep = 1, RestoreBackground = 2, RestorePrevious = 3 };

struct ImageFrame {
    ImagePtr image;       // the whole canvas as shown while this frame is up (already composed)
    double delay = 0;     // seconds, as written in the file (0 when absent)
    GifDisposal disposal = GifDisposal::Unspecified;
    Rect rect;            // the area the frame itself covers, in pixels
};

enum class ResizingMode { Stretch, Tile };

// One piece of a resizable image drawn into a target: `source` in the image's points,
// `destination` in the target's points.
struct ImageSlice {
    Rect source;
    Rect destination;
};

struct GradientStop {
    double location = 0;  // 0..1
    Color color;
};

class Image {
public:
    // A copy of an image surface's pixels. nullptr for a null, failed or non-image surface.
    static ImagePtr fromSurface(cairo_surface_t* surface, double scale = 1);
    // Detects PNG, JPEG and GIF. A GIF gives its first composed frame plus frames().
    static ImagePtr decode(const uint8_t* data, size_t size, double scale = 1);
    static ImagePtr decode(const std::vector<uint8_t>& data, double scale = 1) { return decode(data.data(), data.size(), scale); }
    // A file; the scale comes from an "@2x"/"@3x" suffix of the name.
    static ImagePtr fromFile(const std::string& path);
    // resources/images/<name> with or without extension (.png, .jpg, .jpeg, .gif) and with the
    // best "@3x"/"@2x" variant; nullptr when there is none. Found images are cached.
    static ImagePtr named(const std::string& name);
    static ImagePtr solidColor(Color color, Size size = {1, 1}, double scale = 1);
    // Gradient along start → end given in unit coordinates of the image (0,0 top left, 1,1 bottom right).
    static ImagePtr linearGradient(Size size, const std::vector<GradientStop>& stops, Point start = {0, 0},
                                   Point end = {0, 1}, double scale = 1);
    static ImageFormat detectFormat(const uint8_t* data, size_t size);

    // The EXIF orientation a JPEG was stored with (1 upright ... 8; other images 1). The
    // pixels are kept as shown: size() and every drawing are already upright.
    int imageOrientation() const { return orientation_; }
    // A copy of the same pixels marked upright.
    ImagePtr withUprightOrientation() const;
    // The EXIF orientation in JPEG data (1 when absent or unreadable).
    static int jpegOrientation(const uint8_t* data, size_t size);

    Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    cairo_surface_t* surface() const { return surface_; }  // owned by the image; do not draw into it
    Color pixelAt(int px, int py) const;                  // un-premultiplied; clear outside

    // Animation (GIF): empty for still images.
    const std::vector<ImageFrame>& frames() const { return frames_; }
    bool isAnimated() const { return frames_.size() > 1; }
    double duration() const;
    int loopCount() const { return loopCount_; }  // 0: forever

    // 9-slice: the caps are kept, the middle stretches or tiles.
    ImagePtr resizable(EdgeInsets capInsets, ResizingMode mode = ResizingMode::Stretch) const;
    bool isResizable() const { return resizable_; }
    EdgeInsets capInsets() const { return capInsets_; }
    ResizingMode resizingMode() const { return resizingMode_; }
    // Pieces to draw into `target`; a plain image gives one piece. Caps shrink proportionally
    // when the target is smaller than the two caps together.
    std::vector<ImageSlice> slices(Rect target) const;

    // A copy drawn at `size` points (bilinear), same scale unless given.
    ImagePtr scaled(Size size, double scale = 0) const;

    std::vector<uint8_t> pngData() const;
    std::vector<uint8_t> jpegData(double quality = 0.8) const;  // alpha dropped: clear turns black
    bool writePng(const std::string& path) const;

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

private:
    Image() = default;
    static std::shared_ptr<Image> make(cairo_surface_t* owned, double scale);
    std::shared_ptr<Image> clone() const;

    cairo_surface_t* surface_ = nullptr;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    double scale_ = 1;
    std::vector<ImageFrame> frames_;
    int loopCount_ = 0;
    int orientation_ = 1;
    bool resizable_ = false;
    EdgeInsets capInsets_;
    ResizingMode resizingMode_ = ResizingMode::Stretch;
    friend struct ImageCodec;
};

}  // namespace gfx
