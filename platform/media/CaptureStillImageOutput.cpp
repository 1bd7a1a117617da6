/*
 * Keeps the newest frame the capture session delivers and hands out turned, mirrored copies of it,
 * plus JPEG bytes on request. sessionDidCapture writes latest_ and
 * captureStillImageAsynchronouslyFromConnection reads it, both under outputMutex_, so the
 * session's thread and callers may run at once. A request copies the frame pointer, reads
 * orientation and mirroring from the connection on the caller's thread, then finishes on a
 * high-priority global queue. orient and the JPEG encoder are static and work on any video buffer.
 */
#include "media/CaptureStillImageOutput.h"

#include <cairo.h>

#include <cstring>

#include "foundation/Queue.h"
#include "graphics/Image.h"

namespace media {

std::shared_ptr<CaptureStillImageOutput> CaptureStillImageOutput::make() {
    return std::shared_ptr<CaptureStillImageOutput>(new CaptureStillImageOutput());
}

void CaptureStillImageOutput::sessionDidCapture(const SampleBufferPtr& buffer, const CaptureConnectionPtr&) {
    std::lock_guard lock(outputMutex_);
    // Only the pointer is swapped, so a frame already taken by a pending request stays alive until
    // that request is done with it.
    latest_ = buffer;
}

SampleBufferPtr CaptureStillImageOutput::orient(const SampleBufferPtr& frame, CaptureVideoOrientation orientation,
                                                bool mirrored) {
    if (!frame || frame->mediaType() != MediaType::Video) return nullptr;
    int w = frame->formatDescription()->width, h = frame->formatDescription()->height;
    // A quarter turn swaps the sides. For example, a 640x480 frame becomes 480 wide and 640 high.
    bool quarter = orientation == CaptureVideoOrientation::Portrait || orientation == CaptureVideoOrientation::PortraitUpsideDown;
    int ow = quarter ? h : w, oh = quarter ? w : h;
    std::vector<uint8_t> out(size_t(ow) * oh * 4);
    const auto& in = frame->pixels();
    int stride = frame->stride();
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            // Mirroring reflects the destination column before the turn is mapped, so the result
            // is a left-right flip of the turned picture.
            int dx = mirrored ? ow - 1 - x : x;
            int sx, sy;
            switch (orientation) {
            // With w=640 and h=480, output (0,0) reads source (0,479), and output (479,0) reads
            // source (0,0).
            case CaptureVideoOrientation::Portrait: sx = y; sy = h - 1 - dx; break;  // a quarter turn clockwise
            // With w=640, output (0,0) reads source (639,0).
            case CaptureVideoOrientation::PortraitUpsideDown: sx = w - 1 - y; sy = dx; break;
            // This is a half turn. Output (0,0) reads source (639,479), and the sides keep their
            // lengths.
            case CaptureVideoOrientation::LandscapeLeft: sx = w - 1 - dx; sy = h - 1 - y; break;
            // LandscapeRight, the sensor's own orientation, and any other value are copied
            // straight.
            default: sx = dx; sy = y; break;
            }
            // Source rows are addressed with the frame's stride, which may exceed w*4, while the
            // output is packed at ow*4. Each 4-byte pixel is copied whole, so the channel order is
            // kept.
            std::memcpy(&out[(size_t(y) * ow + x) * 4], &in[size_t(sy) * stride + size_t(sx) * 4], 4);
        }
    }
    return SampleBuffer::makeVideo(ow, oh, std::move(out), ow * 4, frame->presentationTime());
}

void CaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(const CaptureConnectionPtr& connection,
                                                                            Handler handler) {
    SampleBufferPtr frame;
    {
        std::lock_guard lock(outputMutex_);
        // Only the pointer copy happens under the lock, so the turning work never holds
        // outputMutex_.
        frame = latest_;
    }
    // A null connection makes `connected` false below, so these defaults only keep the captured
    // values defined.
    auto orientation = connection ? connection->videoOrientation() : CaptureVideoOrientation::LandscapeRight;
    bool mirrored = connection && connection->isVideoMirrored();
    // The request succeeds only through the connection this output currently reports for video.
    bool connected = connection && connection == connectionWithMediaType(MediaType::Video);
    // The lambda captures values, not `this`, and orient is static, so the work does not touch
    // this object.
    fnd::globalQueue(fnd::QueuePriority::High).async([frame, orientation, mirrored, connected, handler] {
        if (!handler) return;
        if (!connected || !frame) {
            handler(nullptr, {kMediaErrorDomain, ErrorCode::NotPrepared, "The camera has not delivered a picture."});
            return;
        }
        // orient returns null for a non-video frame, and the handler then gets that null with an
        // empty error.
        handler(orient(frame, orientation, mirrored), {});
    });
}

std::vector<uint8_t> CaptureStillImageOutput::jpegStillImageDataRepresentation(const SampleBufferPtr& buffer) {
    if (!buffer || buffer->mediaType() != MediaType::Video) return {};
    int w = buffer->formatDescription()->width, h = buffer->formatDescription()->height;
    // RGB24 keeps 32 bits per pixel, so each row takes exactly the w*4 bytes copied from the
    // frame.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    // Flushing before writing to the data directly, and marking it dirty afterwards, is cairo's
    // rule for direct pixel access.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        std::memcpy(data + size_t(y) * stride, buffer->pixels().data() + size_t(y) * buffer->stride(), size_t(w) * 4);
    cairo_surface_mark_dirty(surface);
    auto image = gfx::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    return image ? image->jpegData(0.9) : std::vector<uint8_t>{};
}

}  // namespace media
