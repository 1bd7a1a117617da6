/*
 * Draws the session's latest video frame over black, scaled to fill the bounds. The frame is first
 * turned to the chosen orientation by CaptureStillImageOutput::orient and copied into a Cairo
 * image. The turned image is cached against the frame it came from, so redraws without a new frame
 * reuse it, and changing the orientation drops the cache. Point-of-interest conversion repeats the
 * same fill geometry to map a view point back to normalised frame coordinates.
 */
#include "ui/CaptureVideoPreviewView.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "media/CaptureStillImageOutput.h"

namespace ui {

CaptureVideoPreviewView::CaptureVideoPreviewView(media::CaptureSessionPtr session, gfx::Rect frame)
    : View(frame), session_(std::move(session)) {}

void CaptureVideoPreviewView::setVideoOrientation(media::CaptureVideoOrientation orientation) {
    orientation_ = orientation;
    // Clearing the cached frame makes the next draw turn the frame again in the new orientation.
    shownFrame_.reset();
    setNeedsDisplay();
}

gfx::ImagePtr CaptureVideoPreviewView::currentImage() {
    auto frame = session_ ? session_->latestVideoFrame() : nullptr;
    if (!frame) return nullptr;
    // Same frame as last time: the image already turned from it is reused.
    if (frame == shownFrame_) return shownImage_;
    auto turned = media::CaptureStillImageOutput::orient(frame, orientation_, false);
    if (!turned) return nullptr;
    int w = turned->formatDescription()->width, h = turned->formatDescription()->height;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one at a time because the surface and the frame each have their own stride;
    // each row copies four bytes per pixel. If the surface gives no data pointer, nothing is
    // copied.
    for (int y = 0; y < h && data; ++y)
        std::memcpy(data + size_t(y) * stride, turned->pixels().data() + size_t(y) * turned->stride(), size_t(w) * 4);
    cairo_surface_mark_dirty(surface);
    shownImage_ = gfx::Image::fromSurface(surface);
    // The surface is destroyed right after gfx::Image::fromSurface has been made from it.
    cairo_surface_destroy(surface);
    shownFrame_ = frame;
    return shownImage_;
}

gfx::Rect CaptureVideoPreviewView::fillRect(gfx::Size picture) const {
    auto b = bounds();
    if (picture.isEmpty() || b.size.isEmpty()) return b;
    // Aspect fill: the larger scale covers both axes and the overflow is centred. For example,
    // 300x400 bounds and a 1920x1080 picture give scale 400/1080 and a rect about 711x400 at x
    // −206.
    double s = std::max(b.size.width / picture.width, b.size.height / picture.height);
    double w = picture.width * s, h = picture.height * s;
    return {b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h};
}

void CaptureVideoPreviewView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    canvas.fillRect(bounds(), gfx::Color{0, 0, 0, 1});
    auto image = currentImage();
    if (!image) return;
    canvas.save();
    canvas.clipToRect(bounds());
    canvas.drawImage(*image, fillRect({double(image->pixelWidth()), double(image->pixelHeight())}));
    canvas.restore();
}

gfx::Point CaptureVideoPreviewView::captureDevicePointOfInterestForPoint(gfx::Point p) {
    bool quarter = orientation_ == media::CaptureVideoOrientation::Portrait ||
                   orientation_ == media::CaptureVideoOrientation::PortraitUpsideDown;
    // The frame size comes from the latest frame, else from the session's configured size, else a
    // 16:9 shape when there is no session.
    gfx::Size picture{16, 9};
    if (auto frame = session_ ? session_->latestVideoFrame() : nullptr)
        picture = {double(frame->formatDescription()->width), double(frame->formatDescription()->height)};
    else if (session_) {
        auto size = session_->frameSize();
        picture = {double(size.first), double(size.second)};
    }
    // Portrait orientations turn the picture a quarter, so its shape is swapped to match the rect
    // that drawContent fills.
    if (quarter) std::swap(picture.width, picture.height);
    auto r = fillRect(picture);
    // u and v give the point's place within the filled picture, clamped to 0..1 so that points in
    // the cropped overflow land on the edge.
    double u = std::clamp((p.x - r.origin.x) / r.size.width, 0.0, 1.0);
    double v = std::clamp((p.y - r.origin.y) / r.size.height, 0.0, 1.0);
    switch (orientation_) {
    // Undoes the turn: in portrait, the view's top-left (u 0, v 0) maps to (0, 1).
    case media::CaptureVideoOrientation::Portrait: return {v, 1 - u};
    case media::CaptureVideoOrientation::PortraitUpsideDown: return {1 - v, u};
    case media::CaptureVideoOrientation::LandscapeLeft: return {1 - u, 1 - v};
    default: return {u, v};
    }
}

}  // namespace ui
