/*
 * Shows one asset's picture in a zoomable scroll view, with a full-size tap view behind the
 * picture view and a ring spinner centred in the superview. Only create() builds the subviews,
 * because build() needs the view's shared pointer. A picture whose area is at least
 * kLargeImageArea is shown resized to kCompressedLongSide, unless the asset is long-resolution.
 * The resize runs on a background queue and is cached on the asset. When zoomed past the minimum
 * on a large origin image, a crop of the origin that covers the visible bounds is laid on top
 * kCropDelay after the last scroll or zoom. Taps and long presses from both subviews go through
 * three handlers to the delegate, and download progress notes move the spinner on the main queue.
 */
#include "DVZoomingScrollView.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "DVAsset.h"
#include "DVGestureDetectingGifView.h"
#include "DVGestureDetectingImageView.h"
#include "DVGestureDetectingView.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/UIImage+KLBaseKit.h"
#include "ui/GestureRecognizer.h"
#include "ui/ProgressSpinnerView.h"

namespace {
// The key for the delayed crop, so each new scroll or zoom cancels the one still pending.
constexpr const char* kCropCall = "displayImageCropedIfNeeded";

// A null image has area 0, so every comparison treats it as small.
double area(const gfx::ImagePtr& image) { return image ? image->size().width * image->size().height : 0; }
}  // namespace

std::shared_ptr<DVZoomingScrollView> DVZoomingScrollView::create(gfx::Rect frame) {
    auto v = std::make_shared<DVZoomingScrollView>(frame);
    v->build();
    return v;
}

// The constructor adds no subviews; build() adds them.
DVZoomingScrollView::DVZoomingScrollView(gfx::Rect frame) : ScrollView(frame) { setUserInteractionEnabled(true); }

DVZoomingScrollView::~DVZoomingScrollView() {
    // The spinner lives in the superview, not in this view, so it is taken out explicitly.
    if (loadingIndicator_) loadingIndicator_->removeFromSuperview();
}

// This only adds the new view and takes it as assetImageView_; removing the old one is left to the
// caller.
std::shared_ptr<ui::ImageView> DVZoomingScrollView::makePictureView(bool gif) {
    std::shared_ptr<ui::ImageView> view;
    auto self = std::static_pointer_cast<DVZoomingScrollView>(sharedAs<ui::ScrollView>());
    if (gif) {
        auto g = std::make_shared<DVGestureDetectingGifView>(gfx::Rect{});
        g->setGestureDetectingDelegate(self);
        view = g;
    } else {
        auto i = std::make_shared<DVGestureDetectingImageView>(gfx::Rect{});
        i->setGestureDetectingDelegate(self);
        view = i;
    }
    view->setContentMode(ui::ContentMode::Center);
    view->setBackgroundColor(gfx::Color::black());
    addSubview(view);
    assetImageView_ = view;
    return view;
}

void DVZoomingScrollView::build() {
    auto self = std::static_pointer_cast<DVZoomingScrollView>(sharedAs<ui::ScrollView>());
    tapView_ = std::make_shared<DVGestureDetectingView>(bounds());
    tapView_->setGestureDetectingDelegate(self);
    tapView_->setBackgroundColor(gfx::Color::black());
    addSubview(tapView_);
    // Added after the tap view, so the picture view sits above it and gets its own gestures first.
    makePictureView(false);

    // The spinner is not added here; didMoveToSuperview puts it into the parent.
    loadingIndicator_ = std::make_shared<ui::ProgressSpinnerView>(gfx::Rect{0, 0, 40, 40}, ui::ProgressSpinnerStyle::Ring);
    loadingIndicator_->setLineWidth(4);
    loadingIndicator_->setRadius(13);
    loadingIndicator_->setStrokeColor(gfx::Color::white());
    loadingIndicator_->setHidden(true);

    setBackgroundColor(gfx::Color::black());
    setDelegate(self);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);

    std::weak_ptr<DVZoomingScrollView> weak = self;
    progressObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        DVAssetLoadingPregressNotification, [weak](const fnd::Notification& note) {
            // Posted from download threads: handled on the main queue.
            fnd::RunLoop::main().post([weak, note] {
                if (auto self = weak.lock()) self->loadingPregressNotificationHandle(note);
            });
        });
}

// ---------------------------------------------------------------- the asset

void DVZoomingScrollView::setAsset(const std::shared_ptr<DVAsset>& asset) {
    // The old asset's loading is cancelled only when the view is cleared with a null asset; moving
    // to another asset leaves it running.
    auto old = asset_.lock();
    if (old && !asset) old->cancelAnyLoading();
    asset_ = asset;
    // A raw address, kept only to match progress notes against this asset.
    assetIdentity_ = asset.get();
    auto pictureView = assetImageView();
    // Only a GIF asset replaces the picture view, and only when the current view's exact type is
    // not DVGestureDetectingGifView.
    if (asset && asset->type() == DVAssetTypeGif && (!pictureView || typeid(*pictureView) != typeid(DVGestureDetectingGifView))) {
        if (pictureView) pictureView->removeFromSuperview();
        makePictureView(true);
    }
    updateDisplayImageIfNeed();
    // This comes after the display, because displayImage hides the spinner.
    if (asset && asset->loadingInProgress()) showLoadingIndicator();
}

void DVZoomingScrollView::updateDisplayImageIfNeed() {
    auto asset = asset_.lock();
    if (!asset) return;
    // The cases in order: no content shows the placeholder; a small picture or a long-resolution
    // one is shown as it is; otherwise the cached compressed copy is shown, or one is made in the
    // background while the placeholder fills an empty view.
    gfx::ImagePtr picture = asset->underlyingAsset().image;
    if (!picture) {
        displayImage(asset->placeholderImage());
    } else if (area(picture) < kLargeImageArea) {
        displayImage(picture);
    } else if (asset->resolutionType() == DVAssetResolutionTypeLong) {
        displayImage(picture);
    } else if (asset->compressedImage()) {
        displayImage(asset->compressedImage());
    } else {
        compressSourceImage(picture);
        auto view = assetImageView();
        if (view && !view->image()) displayImage(asset->placeholderImage());
    }
}

gfx::Size DVZoomingScrollView::compressedSizeFor(gfx::Size s) {
    // Zero, negative or NaN sides give an empty size.
    if (!(s.width > 0) || !(s.height > 0)) return {};
    // The long side becomes kCompressedLongSide and the other keeps the aspect. For example,
    // 4000×3000 becomes kCompressedLongSide × 0.75·kCompressedLongSide.
    if (s.width > s.height) return {kCompressedLongSide, s.height * kCompressedLongSide / s.width};
    return {s.width * kCompressedLongSide / s.height, kCompressedLongSide};
}

gfx::ImagePtr DVZoomingScrollView::compressIfNeededForSourceImage(gfx::ImagePtr image) {
    // The synchronous form of the same resize; if the resize yields nothing, the source comes
    // back.
    if (!image || area(image) < kLargeImageArea) return image;
    auto small = kl_imageByResizeToSizeContentMode(image, compressedSizeFor(image->size()), ui::ContentMode::ScaleAspectFit);
    return small ? small : image;
}

void DVZoomingScrollView::compressSourceImage(gfx::ImagePtr image) {
    if (!image || area(image) < kLargeImageArea) return;
    // The view and the asset are held weakly, the image strongly, so the resize still has its
    // source if the asset drops it.
    std::weak_ptr<DVZoomingScrollView> weak = std::static_pointer_cast<DVZoomingScrollView>(sharedAs<ui::ScrollView>());
    std::weak_ptr<DVAsset> asset = asset_;
    fnd::globalQueue(fnd::QueuePriority::Default).async([weak, asset, image] {
        auto small = kl_imageByResizeToSizeContentMode(image, compressedSizeFor(image->size()), ui::ContentMode::ScaleAspectFit);
        if (!small) small = image;
        fnd::RunLoop::main().post([weak, asset, image, small] {
            auto a = asset.lock();
            // An asset that has let go of the picture meanwhile keeps no copy of it.
            if (a && a->underlyingAsset().image == image) a->setCompressedImage(small);
            auto self = weak.lock();
            // Shown only while the view still shows that asset.
            if (self && a && self->asset_.lock() == a) self->displayImage(small);
        });
    });
}

void DVZoomingScrollView::displayImage(gfx::ImagePtr image) {
    auto asset = asset_.lock();
    auto view = assetImageView();
    if (!view) return;
    const bool gif = asset && asset->type() == DVAssetTypeGif;
    // The same still image again only hides the spinner; a GIF is always redrawn, because its
    // frames come from the asset's data.
    if (!image || (image == view->image() && !gif)) {
        hideLoadingIndicator();
    } else {
        // Zoom and content size are reset before the new image, so its frame is taken at scale 1.
        resetZoomScal();
        setContentSize({0, 0});
        hideLoadingIndicator();
        auto gifView = std::dynamic_pointer_cast<DVGestureDetectingGifView>(view);
        if (gif && gifView && !asset->imageData().empty()) {
            // The placeholder shows until the animation is set; if the data does not decode, the
            // still image is used instead.
            gifView->setImage(asset->placeholderImage());
            gifView->setAnimatedImage(DVGestureDetectingGifView::animatedImageWithGIFData(asset->imageData()));
            if (!gifView->animatedImage()) gifView->setImage(image);
        } else {
            view->setImage(image);
        }
        view->setHidden(false);
        calculateAndSetContentsize();
    }
    // Runs in both branches, so the zoom limits always follow the current bounds.
    setMaxMinZoomScalesForCurrentBounds();
    setNeedsLayout();
}

// ---------------------------------------------------------------- zoom

void DVZoomingScrollView::prepareForReuse() {
    setContentOffset({0, 0});
    // A scroll back to the origin and the initial scale, with any crop hidden.
    setZoomScale(initialZoomScaleWithMinScale());
    hideCrop();
}

void DVZoomingScrollView::resetZoomScal() {
    // Both limits are set to 1 first, so the following setZoomScale is not clamped by the previous
    // picture's limits.
    setMaximumZoomScale(1);
    setMinimumZoomScale(1);
    setZoomScale(initialZoomScaleWithMinScale());
}

void DVZoomingScrollView::calculateAndSetContentsize() {
    auto view = assetImageView();
    if (!view || !view->image()) return;
    const gfx::Size size = view->image()->size();
    view->setFrame({0, 0, size.width, size.height});
    auto asset = asset_.lock();
    const double bw = bounds().width();
    // A long non-GIF picture's content is the view's width wide, and its height is
    // height·width/viewWidth. For example, 1000×5000 in a 375-wide view gives 375 × 13333.
    if (asset && asset->resolutionType() == DVAssetResolutionTypeLong && asset->type() != DVAssetTypeGif && bw > 0)
        setContentSize({bw, size.height * size.width / bw});
    else
        setContentSize(size);
}

void DVZoomingScrollView::setMaxMinZoomScalesForCurrentBounds() {
    auto view = assetImageView();
    if (!view || !view->image()) return;
    const gfx::Rect f = view->frame();
    // The origin goes back to zero; layoutSubviews centres the view again.
    view->setFrame({0, 0, f.width(), f.height()});
    const gfx::Size b = bounds().size;
    const gfx::Size s = view->image()->size();
    if (!(s.width > 0) || !(s.height > 0)) return;
    const double xScale = b.width / s.width, yScale = b.height / s.height;
    const double fit = std::min(xScale, yScale);
    auto asset = asset_.lock();
    double minScale;
    // For example, bounds 375×667 and an image of 1000×5000 give xScale 0.375 and yScale 0.133. A
    // long picture gets a minimum of 0.375; any other gets a minimum of the fit, 0.133. Both get a
    // maximum of 1/0.133 ≈ 7.5.
    if (asset && asset->resolutionType() == DVAssetResolutionTypeLong)
        minScale = xScale <= 1 ? xScale : 1 / xScale;
    else
        minScale = xScale >= 1 && yScale >= 1 ? 1 : fit;
    // A picture smaller than the bounds, for example 200×100 (fit 1.875), gets a minimum of 1.
    // Because 1/fit = 0.53 is not above that minimum, the maximum is 1 + kExtraZoomWhenFitting.
    const double maxScale = 1 / fit > minScale ? 1 / fit : minScale + kExtraZoomWhenFitting;
    setMaximumZoomScale(maxScale);
    setMinimumZoomScale(minScale);
    setZoomScale(initialZoomScaleWithMinScale());
}

// ---------------------------------------------------------------- layout

void DVZoomingScrollView::layoutSubviews() {
    tapView_->setFrame(bounds());
    ScrollView::layoutSubviews();
    auto view = assetImageView();
    if (!view) return;
    const gfx::Size b = bounds().size;
    gfx::Rect f = view->frame();
    // The picture is centred only along a side that is smaller than the bounds, floored in float.
    // For example, a 300-wide picture in 375 gets x = floor(37.5) = 37.
    const double x = f.width() < b.width ? double(std::floor(float((b.width - f.width()) * 0.5f))) : 0;
    const double y = f.height() < b.height ? double(std::floor(float((b.height - f.height()) * 0.5f))) : 0;
    // The frame is set only when it moved, which keeps the layout pass from looping.
    if (f.x() != x || f.y() != y) view->setFrame({x, y, f.width(), f.height()});
}

void DVZoomingScrollView::didMoveToSuperview() {
    ScrollView::didMoveToSuperview();
    auto parent = superview();
    if (parent) {
        parent->addSubview(loadingIndicator_);
        const gfx::Rect pb = parent->bounds();
        // The spinner is centred in the parent's bounds at the time of the move.
        loadingIndicator_->setCenter({pb.x() + pb.width() / 2, pb.y() + pb.height() / 2});
    } else {
        loadingIndicator_->removeFromSuperview();
    }
}

std::shared_ptr<ui::View> DVZoomingScrollView::viewForZoomingInScrollView(ui::ScrollView&) { return assetImageView(); }

// The crop is hidden at the start of a zoom, because it only matches the previous scale.
void DVZoomingScrollView::scrollViewWillBeginZooming(ui::ScrollView&, ui::View*) { hideCrop(); }

void DVZoomingScrollView::scrollViewDidZoom(ui::ScrollView&) {
    setNeedsLayout();
    // The layout runs at once, so the picture is centred before the crop is scheduled.
    layoutIfNeeded();
    scheduleCrop();
}

void DVZoomingScrollView::scrollViewDidScroll(ui::ScrollView&) { scheduleCrop(); }

// ---------------------------------------------------------------- crop overlay

void DVZoomingScrollView::scheduleCrop() {
    // Cancelled and set again on every call, so only the last scroll or zoom within kCropDelay
    // produces a crop.
    delayed_.cancel(kCropCall);
    std::weak_ptr<DVZoomingScrollView> weak = std::static_pointer_cast<DVZoomingScrollView>(sharedAs<ui::ScrollView>());
    delayed_.perform(kCropCall, kCropDelay, [weak] {
        if (auto self = weak.lock()) self->displayImageCropedIfNeeded();
    });
}

void DVZoomingScrollView::hideCrop() {
    auto crop = cropedImageView_.lock();
    if (!crop || crop->isHidden()) return;
    // Sent behind the picture view as well as hidden.
    sendSubviewToBack(crop.get());
    crop->setHidden(true);
}

std::shared_ptr<ui::ImageView> DVZoomingScrollView::cropedImageView() {
    if (auto crop = cropedImageView_.lock()) return crop;
    auto asset = asset_.lock();
    // Made once with the underlying image; every later use sets a crop in its place.
    auto crop = std::make_shared<ui::ImageView>(asset ? asset->underlyingAsset().image : nullptr);
    crop->setHidden(true);
    addSubview(crop);
    cropedImageView_ = crop;
    return crop;
}

void DVZoomingScrollView::displayImageCropedIfNeeded() {
    auto asset = asset_.lock();
    if (!asset || !asset->originImage()) return;
    const gfx::ImagePtr origin = asset->originImage();
    // At the minimum zoom, or for an origin whose area is not above kLargeImageArea, no crop is
    // drawn.
    if (zoomScale() == minimumZoomScale()) return;
    if (!(area(origin) > kLargeImageArea)) return;
    const gfx::Size content = contentSize(), b = bounds().size;
    if (content.width < b.width || content.height < b.height || !(content.width > 0)) return;
    // r is origin pixels per content point. For example, an origin of 8000×6000, content of
    // 2000×1500 and bounds of 375×667 give r = 4 and a crop of 1500×2668. That crop is drawn only
    // if both sides fit kMaxCropSide, and with an offset of (100, 200) it starts at (400, 800).
    const double r = origin->size().width / content.width;
    const double cw = r * b.width, ch = r * b.height;
    if (cw > kMaxCropSide || ch > kMaxCropSide) return;
    const gfx::Point off = contentOffset();
    auto piece = kl_imageByCropToRect(origin, {off.x * r, off.y * r, cw, ch});
    auto crop = cropedImageView();
    // Placed at the content offset with the size of the bounds, so the crop covers exactly the
    // visible area.
    crop->setFrame({off.x, off.y, b.width, b.height});
    crop->setImage(piece);
    if (crop->isHidden()) {
        crop->setHidden(false);
        bringSubviewToFront(crop.get());
    }
}

// ---------------------------------------------------------------- spinner

void DVZoomingScrollView::showLoadingIndicator() {
    loadingIndicator_->setHidden(false);
    // Brought to the front of the parent, so the zooming view does not cover it.
    if (auto parent = loadingIndicator_->superview()) parent->bringSubviewToFront(loadingIndicator_.get());
    loadingIndicator_->startAnimating();
}

void DVZoomingScrollView::hideLoadingIndicator() {
    loadingIndicator_->setHidden(true);
    // The progress is set back to 0, so the next download starts the ring empty.
    loadingIndicator_->setProgress(0);
    loadingIndicator_->stopAnimating();
    if (auto parent = loadingIndicator_->superview()) parent->sendSubviewToBack(loadingIndicator_.get());
}

void DVZoomingScrollView::loadingPregressNotificationHandle(const fnd::Notification& note) {
    auto info = std::static_pointer_cast<DVAssetLoadingProgress>(note.object);
    // The note must name this asset's address, and that asset must still be alive.
    if (!info || !assetIdentity_ || info->asset != assetIdentity_ || asset_.expired()) return;
    const float p = float(info->progress);
    // Clamped to 0…1, with NaN or infinity shown as 0. For example, 1.2 shows as a full ring.
    loadingIndicator_->setProgress(std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f);
}

// ---------------------------------------------------------------- gestures

void DVZoomingScrollView::handleSingleTap(gfx::Point) {
    if (auto d = gestureDetectingDelegate()) d->zoomScrollViewDidSingleTaped(*this);
}

void DVZoomingScrollView::handleLongPress(gfx::Point) {
    if (auto d = gestureDetectingDelegate()) d->zoomScrollViewDidLongPressed(*this);
}

void DVZoomingScrollView::handleDoubleTap(gfx::Point p) {
    if (auto d = gestureDetectingDelegate()) d->zoomScrollViewDidDoubleTaped(*this);
    // A zoom away from both the minimum and the initial scale is undone by animating back to the
    // minimum.
    if (zoomScale() != minimumZoomScale() && zoomScale() != initialZoomScaleWithMinScale()) {
        setZoomScale(minimumZoomScale(), true);
        return;
    }
    auto view = assetImageView();
    if (!view || !view->image()) return;
    const gfx::Size b = bounds().size, s = view->image()->size();
    const double zoom = zoomScale();
    double scale;
    // For example, bounds of 375×667 and a 1000×5000 image at zoom 0.133: the picture is 133 wide,
    // under 375 by more than kDoubleTapTolerance, so the scale fills the width (0.375). Otherwise
    // the height is filled, or the scale goes halfway between the limits.
    if (s.width * zoom - b.width < -kDoubleTapTolerance) scale = b.width / s.width;
    else if (s.height * zoom - b.height < -kDoubleTapTolerance) scale = b.height / s.height;
    else scale = (maximumZoomScale() + minimumZoomScale()) / 2;
    const double w = b.width / scale, h = b.height / scale;
    // The rect is bounds/scale in size and centred on the tap point, here 1000×1779 around p.
    zoomToRect({p.x - w / 2, p.y - h / 2, w, h}, true);
}

gfx::Point DVZoomingScrollView::tapViewPoint(ui::GestureRecognizer& recognizer) const {
    gfx::Point p = recognizer.locationInView(tapView_.get());
    const double zoom = zoomScale();
    const gfx::Point off = contentOffset();
    // The tap view's point is divided by the zoom and shifted by the content offset. For example,
    // (100, 200) at zoom 2 with an offset of (50, 0) gives (100, 100).
    return {p.x / zoom + off.x, p.y / zoom + off.y};
}

void DVZoomingScrollView::imageViewSingleTapDetected(ui::ImageView& view, ui::GestureRecognizer& r) {
    // Picture-view gestures pass their location in the picture view unchanged.
    handleSingleTap(r.locationInView(&view));
}
void DVZoomingScrollView::imageViewDoubleTapDetected(ui::ImageView& view, ui::GestureRecognizer& r) {
    handleDoubleTap(r.locationInView(&view));
}
void DVZoomingScrollView::imageViewLongPressDetected(ui::ImageView& view, ui::GestureRecognizer& r) {
    handleLongPress(r.locationInView(&view));
}
// Tap-view gestures are converted through tapViewPoint before reaching the same handlers.
void DVZoomingScrollView::viewSingleTapDetected(ui::View&, ui::GestureRecognizer& r) { handleSingleTap(tapViewPoint(r)); }
void DVZoomingScrollView::viewDoubleTapDetected(ui::View&, ui::GestureRecognizer& r) { handleDoubleTap(tapViewPoint(r)); }
void DVZoomingScrollView::viewLongPressDetected(ui::View&, ui::GestureRecognizer& r) { handleLongPress(tapViewPoint(r)); }
