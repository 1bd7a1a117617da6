#pragma once
// The zooming picture view of the browser's image and GIF pages. It shows one asset: its
// placeholder until something has loaded, then the loaded picture, fitted and centred,
// zoomable by pinch and double tap, with a spinner (in the page view) that follows the
// asset's download progress.
//
// Pictures of kLargeImageArea points² or more (long ones excepted) are shown through a
// copy kCompressedLongSide long, made once off the main thread and kept on the asset.
// Zoomed into a picture whose original is larger than that, and quiet for kCropDelay, the
// view lays a full-resolution crop of the visible area over it (at most kMaxCropSide of
// the original each way); zooming hides it again.
//
// Taps and long presses on the picture and on the empty area around it go to the
// delegate; a double tap also zooms in (to fit the picture's narrow side, or halfway to
// the maximum) around the tap, or back out to the minimum. Main thread only.
#include <memory>
#include <optional>

#include "DVGestureDetectingImageViewDelegate.h"
#include "DVGestureDetectingViewDelegate.h"
#include "DVZoomingScrollViewDelegate.h"
#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "ui/DelayedCalls.h"
#include "ui/ScrollView.h"

class DVAsset;
class DVGestureDetectingView;
namespace ui {
class ImageView;
class ProgressSpinnerView;
}

class DVZoomingScrollView : public ui::ScrollView,
                            public ui::ScrollViewDelegate,
                            public DVGestureDetectingViewDelegate,
                            public DVGestureDetectingImageViewDelegate {
public:
    static constexpr double kLargeImageArea = 16000000;
    static constexpr double kCompressedLongSide = 3000;
    static constexpr double kMaxCropSide = 4000;
    static constexpr double kCropDelay = 0.5;
    static constexpr double kDoubleTapTolerance = 1;
    static constexpr double kExtraZoomWhenFitting = 3;

    // Builds the view (its own scroll delegate, the tap view, the picture view, the spinner).
    static std::shared_ptr<DVZoomingScrollView> create(gfx::Rect frame = {});
    explicit DVZoomingScrollView(gfx::Rect frame);
    ~DVZoomingScrollView() override;

    std::shared_ptr<DVAsset> asset() const { return asset_.lock(); }
    // Held weakly (the page owns it). Letting go of an asset (nil after one) cancels its
    // loading.
    void setAsset(const std::shared_ptr<DVAsset>& asset);
    std::shared_ptr<DVZoomingScrollViewDelegate> gestureDetectingDelegate() const { return delegate_.lock(); }
    void setGestureDetectingDelegate(const std::shared_ptr<DVZoomingScrollViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ui::ImageView> assetImageView() const { return assetImageView_.lock(); }
    void setAssetImageView(const std::shared_ptr<ui::ImageView>& v) { assetImageView_ = v; }
    // Made on first use.
    std::shared_ptr<ui::ImageView> cropedImageView();
    void setCropedImageView(const std::shared_ptr<ui::ImageView>& v) { cropedImageView_ = v; }
    const std::shared_ptr<ui::ProgressSpinnerView>& loadingIndicator() const { return loadingIndicator_; }
    const std::shared_ptr<DVGestureDetectingView>& tapView() const { return tapView_; }

    void prepareForReuse();
    void updateDisplayImageIfNeed();
    void displayImage(gfx::ImagePtr image);
    void compressSourceImage(gfx::ImagePtr image);
    gfx::ImagePtr compressIfNeededForSourceImage(gfx::ImagePtr image);
    void resetZoomScal();
    double initialZoomScaleWithMinScale() const { return minimumZoomScale(); }
    void calculateAndSetContentsize();
    void setMaxMinZoomScalesForCurrentBounds();
    void showLoadingIndicator();
    void hideLoadingIndicator();
    void handleSingleTap(gfx::Point point);
    void handleDoubleTap(gfx::Point point);
    void handleLongPress(gfx::Point point);
    void displayImageCropedIfNeeded();
    // The size of the downscaled copy of a picture of `size`.
    static gfx::Size compressedSizeFor(gfx::Size size);

    // Gestures.
    void imageViewSingleTapDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) override;
    void imageViewDoubleTapDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) override;
    void imageViewLongPressDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) override;
    void viewSingleTapDetected(ui::View& view, ui::GestureRecognizer& recognizer) override;
    void viewDoubleTapDetected(ui::View& view, ui::GestureRecognizer& recognizer) override;
    void viewLongPressDetected(ui::View& view, ui::GestureRecognizer& recognizer) override;

    // Scroll view.
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    void build();
    std::shared_ptr<ui::ImageView> makePictureView(bool gif);
    void loadingPregressNotificationHandle(const fnd::Notification& note);
    gfx::Point tapViewPoint(ui::GestureRecognizer& recognizer) const;
    void scheduleCrop();
    void hideCrop();

    std::weak_ptr<DVAsset> asset_;
    const DVAsset* assetIdentity_ = nullptr;
    std::weak_ptr<DVZoomingScrollViewDelegate> delegate_;
    std::weak_ptr<ui::ImageView> assetImageView_;
    std::weak_ptr<ui::ImageView> cropedImageView_;
    std::shared_ptr<DVGestureDetectingView> tapView_;
    std::shared_ptr<ui::ProgressSpinnerView> loadingIndicator_;
    fnd::ObserverToken progressObserver_;
    ui::DelayedCalls delayed_;
};
