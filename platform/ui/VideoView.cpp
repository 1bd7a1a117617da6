/*
 * Shows the latest video picture handed to renderFrame, which may run off the main thread: it
 * checks the picture, swaps it in under mutex_ and posts at most one redraw at a time to the main
 * run loop. On the main thread, drawContent gets an image from currentImage, which copies a frame
 * into a cairo surface only when it differs from the last one converted, and draws it with aspect
 * fill clipped to the bounds.
 */
#include "ui/VideoView.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "foundation/RunLoop.h"

namespace ui {

VideoView::VideoView(gfx::Rect frame) : View(frame) { setBackgroundColor(gfx::Color{0, 0, 0, 1}); }

void VideoView::renderFrame(media::RtcVideoFramePtr frame) {
    // Frames whose buffer holds fewer than width × height × 4 bytes are dropped, so the row copies
    // in currentImage stay inside the buffer.
    if (!frame || frame->width <= 0 || frame->height <= 0 ||
        frame->bgra.size() < size_t(frame->width) * size_t(frame->height) * 4)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = std::move(frame);
    }
    // One redraw request in flight at a time, however fast pictures come.
    if (redrawAsked_->exchange(true)) return;
    std::weak_ptr<Responder> weak = weak_from_this();
    // The flag is captured by shared_ptr, so the task can reset it even after the view is gone. It
    // is cleared before setNeedsDisplay, so a frame arriving meanwhile can post again.
    fnd::RunLoop::main().post([weak, asked = redrawAsked_] {
        asked->store(false);
        if (auto self = std::static_pointer_cast<VideoView>(weak.lock())) self->setNeedsDisplay();
    });
}

media::RtcVideoFramePtr VideoView::latestFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latest_;
}

void VideoView::clearFrame() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_.reset();
    }
    shownFrame_.reset();
    shownImage_.reset();
    setNeedsDisplay();
}

gfx::ImagePtr VideoView::currentImage() {
    auto frame = latestFrame();
    if (!frame) return nullptr;
    if (frame == shownFrame_) return shownImage_;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame->width, frame->height);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one at a time because the surface stride may be wider than width × 4.
    for (int y = 0; y < frame->height && data; ++y)
        std::memcpy(data + size_t(y) * stride, frame->bgra.data() + size_t(y) * frame->width * 4, size_t(frame->width) * 4);
    cairo_surface_mark_dirty(surface);
    shownImage_ = gfx::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    shownFrame_ = frame;
    return shownImage_;
}

gfx::Rect VideoView::fillRect(gfx::Size picture) const {
    auto b = bounds();
    if (picture.isEmpty() || b.size.isEmpty()) return b;
    // With bounds 320×240 and a picture 640×360, s = max(0.5, 0.667) = 0.667, giving 427×240 at x
    // = −53.
    const double s = std::max(b.size.width / picture.width, b.size.height / picture.height);
    const double w = picture.width * s, h = picture.height * s;
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void VideoView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    auto image = currentImage();
    if (!image) return;
    canvas.save();
    canvas.clipToRect(bounds());
    canvas.drawImage(*image, fillRect({double(image->pixelWidth()), double(image->pixelHeight())}));
    canvas.restore();
}

}  // namespace ui
