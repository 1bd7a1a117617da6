/*
 * Shows a camera picker screen: a black page with a live preview, a round shutter and a cancel
 * button. The buttons hold only a weak pointer to the controller, so they do not keep it alive.
 * The shutter calls `takePicture`, which captures a frame and hands it to the delegate; with no
 * delegate the picker dismisses itself. The cancel button defers to the delegate, whose default
 * also dismisses the picker.
 */
#include "ui/ImagePickerController.h"

#include <algorithm>

#include <cairo.h>

#include "media/CameraSource.h"
#include "ui/Label.h"

namespace ui {

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
    picker.dismiss(true);
}

gfx::ImagePtr ImagePickerController::capturePhoto(int64_t frameIndex) {
    auto source = media::makeCameraSource("Back Camera", kPhotoWidth, kPhotoHeight);
    if (!source) return nullptr;
    const std::vector<uint8_t> bgra = source->frame(frameIndex);
    const int w = source->width(), h = source->height();
    // The frame must hold at least width × height × 4 bytes, or no picture is made.
    if (bgra.size() < static_cast<size_t>(w) * h * 4) return nullptr;
    // BGRA in memory is what an ARGB32 image holds on this machine's byte order.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Flushing before writing the pixels directly, and marking the surface dirty afterwards,
    // follows cairo's rule for direct access.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Rows are copied one at a time, since cairo's stride may be wider than width × 4.
    for (int y = 0; y < h; ++y) {
        unsigned char* row = data + static_cast<size_t>(y) * stride;
        std::copy_n(bgra.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4, row);
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = 0xFF;  // the camera's picture is opaque
    }
    cairo_surface_mark_dirty(s);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

void ImagePickerController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::black());
    preview_ = std::make_shared<ImageView>();
    preview_->setContentMode(ContentMode::ScaleAspectFill);
    preview_->setClipsToBounds(true);
    preview_->setImage(capturePhoto(0));
    view()->addSubview(preview_);

    std::weak_ptr<ImagePickerController> weak = sharedAs<ImagePickerController>();
    shutter_ = Button::create(ButtonType::Custom);
    shutter_->setBackgroundColor(gfx::Color::white());
    // A radius of 33 on the 66-point button makes it a circle.
    shutter_->setCornerRadius(33);
    shutter_->setBorderColor(gfx::Color::white(0.75));
    shutter_->setBorderWidth(5);
    shutter_->addTarget([weak](Control&) {
        if (auto self = weak.lock()) self->takePicture();
    }, TouchUpInside);
    view()->addSubview(shutter_);

    cancel_ = Button::create(ButtonType::Custom);
    cancel_->setTitle("取消");
    cancel_->setTitleColor(gfx::Color::white());
    cancel_->titleLabel()->setFont(gfx::Font::systemFont(18));
    cancel_->addTarget([weak](Control&) {
        if (auto self = weak.lock()) self->cancel();
    }, TouchUpInside);
    view()->addSubview(cancel_);
}

void ImagePickerController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    const gfx::Rect b = view()->bounds();
    // The bottom bar is 120 points plus the safe-area inset. For example, a height of 800 with an
    // inset of 34 gives a 154-point bar, a 646-point preview and controls centred at y 706.
    const double bar = 120 + view()->safeAreaInsets().bottom;
    preview_->setFrame({0, 0, b.width(), std::max(0.0, b.height() - bar)});
    const double centreY = b.height() - bar + 60;
    shutter_->setFrame({b.width() / 2 - 33, centreY - 33, 66, 66});
    cancel_->setFrame({16, centreY - 22, 64, 44});
}

void ImagePickerController::takePicture() {
    ImagePickerMediaInfo info;
    info.mediaType = kImagePickerMediaTypeImage;
    // Each shot advances the frame index by 7 (7, 14, 21…), so successive photos differ.
    info.originalImage = capturePhoto(++shots_ * 7);
    if (allowsEditing_) info.editedImage = info.originalImage;
    if (auto d = delegate())
        d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismiss(true);
}

void ImagePickerController::cancel() {
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
    else
        dismiss(true);
}

}  // namespace ui
