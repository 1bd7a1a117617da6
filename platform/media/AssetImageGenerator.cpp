/*
 * Turns one decoded video frame of an asset into an image. copyImageAtTime checks the asset and
 * its video track, has the still-frame decoder produce tightly packed BGRA pixels, and wraps them
 * as a Cairo surface for imageOfStillFrame.
 */
#include "media/AssetImageGenerator.h"

#include <cairo.h>

namespace media {

gfx::ImagePtr imageOfStillFrame(const StillFrame& frame) {
    // Needs a positive size and at least width·height·4 bytes.
    if (frame.width <= 0 || frame.height <= 0 || frame.bgra.size() < size_t(frame.width) * frame.height * 4) return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, frame.width);
    // Rows must be packed with no padding, matching Cairo's stride for this width.
    if (stride != frame.width * 4) return nullptr;
    // Cairo only reads the pixels while copying them out.
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(frame.bgra.data()),
                                                             CAIRO_FORMAT_ARGB32, frame.width, frame.height, stride);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

gfx::ImagePtr AssetImageGenerator::copyImageAtTime(MediaTime time, MediaTime* actualTime, Error* error) const {
    auto fail = [&](const char* text) -> gfx::ImagePtr {
        if (error) *error = {kMediaErrorDomain, ErrorCode::SourceUnreadable, text};
        return nullptr;
    };
    if (!asset_) return fail("No asset to take a picture from.");
    if (asset_->tracksWithMediaType(MediaType::Video).empty()) return fail("The asset has no video track.");
    // A negative time is read as 0.
    auto frame = stillFrameOfVideo(asset_->path(), std::max(0.0, time.seconds()), appliesTransform_);
    if (!frame) return fail("The video could not be decoded.");
    auto image = imageOfStillFrame(*frame);
    if (!image) return fail("The video could not be decoded.");
    // Reports the requested time, not the time of the frame that was decoded.
    if (actualTime) *actualTime = time;
    // A success clears any error left from an earlier call.
    if (error) *error = {};
    return image;
}

}  // namespace media
