/*
 * Runs the camera page: a capture coordinator feeds the preview layer and reports recordings back
 * on the main queue, a display link counts refreshes to drive the progress bar and the recording
 * cap, and finished captures become a DVCaptureMediaItem shown for redo or confirm. Photos and
 * finished recordings are turned into items on background queues, and the result is always posted
 * back to the main run loop before any page state changes. Three flags decide which files get
 * deleted: closed_ when the page is left, confirmed_ after a send, and endCapturing_ while a
 * result is on screen. A redo, a recording turned into a photo, the original of an export and
 * anything unconfirmed at close are deleted.
 */
#include "DVShortVideoController.h"

#include <filesystem>

#include "DVMessageUtility.h"
#include "KLPageRegistry.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLPhotoKit.h"
#include "media/AssetImageGenerator.h"
#include "ui/Animation.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"

namespace {
// Built with the aliasing constructor and an empty owner, so releasing the last copy never deletes
// the queue.
std::shared_ptr<fnd::DispatchQueue> mainQueuePointer() {
    // The main queue lives for the whole process; the pointer does not own it.
    return std::shared_ptr<fnd::DispatchQueue>(std::shared_ptr<void>(), &fnd::mainQueue());
}

// Returns 0 when the file is missing or unreadable, so a failed stat reads as an empty file and
// never throws.
uint64_t fileSizeOf(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : uint64_t(size);
}
}  // namespace

DVShortVideoController::DVShortVideoController() {
    // Full screen also when a route pushes it inside a tab.
    setHidesBottomBarWhenPushed(true);
}

// Ends the orientation notifications that viewDidLoad started; removeDeviceRotateObserver does
// nothing if they were never started.
DVShortVideoController::~DVShortVideoController() { removeDeviceRotateObserver(); }

void DVShortVideoController::registerPage() {
    KLPageRegistry::registerPlain<DVShortVideoController>("DVShortVideoController");
}

// Valid only once the page is held by a shared_ptr; the views, the display link and the callbacks
// take their weak or delegate references from this.
std::shared_ptr<DVShortVideoController> DVShortVideoController::self() {
    return std::static_pointer_cast<DVShortVideoController>(sharedSelf());
}

// Stored for a control view made later, and also passed on at once when that view already exists.
void DVShortVideoController::setOnlyTakePhoto(bool only) {
    onlyTakePhoto_ = only;
    if (shortVideoView_) shortVideoView_->setOnlyTakePhoto(only);
}

// Created lazily on first use, which is why every access goes through this getter instead of the
// field.
const std::shared_ptr<DVShortVideoView>& DVShortVideoController::shortVideoView() {
    if (!shortVideoView_) {
        shortVideoView_ = std::make_shared<DVShortVideoView>();
        shortVideoView_->setBackgroundColor(gfx::Color::clear());
        shortVideoView_->setDelegate(std::static_pointer_cast<DVShortVideoViewDelegate>(self()));
    }
    return shortVideoView_;
}

// Hidden until a photo is offered, and inserted below the controls so the buttons stay on top.
const std::shared_ptr<ui::ImageView>& DVShortVideoController::previewImageView() {
    if (!previewImageView_) {
        previewImageView_ = std::make_shared<ui::ImageView>(view()->bounds());
        previewImageView_->setBackgroundColor(gfx::Color::black());
        previewImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
        previewImageView_->setHidden(true);
        view()->insertSubviewBelow(previewImageView_, shortVideoView().get());
    }
    return previewImageView_;
}

// Lazily created like the image view and also placed under the controls; hidden until a video is
// offered.
const std::shared_ptr<DVVideoPreviewView>& DVShortVideoController::videoPreviewView() {
    if (!videoPreviewView_) {
        videoPreviewView_ = std::make_shared<DVVideoPreviewView>(view()->bounds());
        videoPreviewView_->setHidden(true);
        view()->insertSubviewBelow(videoPreviewView_, shortVideoView().get());
    }
    return videoPreviewView_;
}

// Once viewWillDisappear has invalidated the link it is never recreated, and this returns null,
// which is why callers test the result.
const std::shared_ptr<ui::DisplayLink>& DVShortVideoController::displayLink() {
    if (!displayLink_ && !displayLinkInvalidated_) {
        std::weak_ptr<DVShortVideoController> weak = self();
        displayLink_ = ui::DisplayLink::make([weak](ui::DisplayLink& link) {
            if (auto s = weak.lock()) s->displayDidRefresh(link);
        });
        // Starts paused; coordinatorDidBeginRecording unpauses it so refreshes are counted only
        // while a recording runs.
        displayLink_->setPreferredFramesPerSecond(0);
        displayLink_->setPaused(true);
        displayLink_->addToMainRunLoop();
    }
    return displayLink_;
}

void DVShortVideoController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(gfx::Color::black());
    captureCoordinator_ = DVCaptureSessionAssetWriterCoordinator::make();
    // Callbacks go to the main queue, so the coordinator delegate methods below may touch page
    // state directly.
    captureCoordinator_->setDelegateCallbackQueue(std::static_pointer_cast<DVCaptureSessionCoordinatorDelegate>(self()),
                                                  mainQueuePointer());
    auto preview = captureCoordinator_->previewLayer();
    preview->setFrame(root->bounds());
    // The order from the bottom up is preview layer, black mask, then the controls; the image and
    // video previews are later slotted in under the controls.
    root->insertSubviewAt(preview, 0);
    maskLayer_ = std::make_shared<ui::View>(root->bounds());
    maskLayer_->setBackgroundColor(gfx::Color::black());
    maskLayer_->setUserInteractionEnabled(false);
    root->insertSubviewAbove(maskLayer_, preview.get());
    auto controls = shortVideoView();
    controls->setFrame(root->bounds());
    root->addSubview(controls);
    controls->setOnlyTakePhoto(onlyTakePhoto_);
    // Paired with removeDeviceRotateObserver in the destructor.
    addDeviceRotateObserver();
}

void DVShortVideoController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    auto b = view()->bounds();
    if (auto preview = captureCoordinator_ ? captureCoordinator_->previewLayer() : nullptr) preview->setFrame(b);
    if (maskLayer_) maskLayer_->setFrame(b);
    if (shortVideoView_) shortVideoView_->setFrame(b);
    if (previewImageView_) previewImageView_->setFrame(b);
    if (videoPreviewView_) videoPreviewView_->setFrame(b);
}

void DVShortVideoController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) {
        // Remembered so that viewWillDisappear puts the bar back as it found it.
        barWasHidden_ = nav->isNavigationBarHidden();
        nav->setNavigationBarHidden(true, animated);
    }
    captureCoordinator_->startRunning();
    // The page opens black and the camera's picture fades in.
    auto fade = ui::PropertyAnimation::basic("opacity", ui::AnimValue(1.0), ui::AnimValue(0.0), 1.0);
    // The mask goes from fully opaque to clear over 1.0 s, starting 0.65 s from now; Forwards
    // together with removedOnCompletion false keep it clear once the animation ends.
    fade->beginTime = maskLayer_->localTimeNow() + 0.65;
    fade->fillMode = ui::FillMode::Forwards;
    fade->removedOnCompletion = false;
    maskLayer_->addAnimation(fade, kDVShortVideoMaskAnimationKey);
}

void DVShortVideoController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    auto b = view()->bounds();
    shortVideoView()->showFocusImageAtPoint({b.midX(), b.midY()});
    shortVideoView()->tipLabelAnimation();
}

void DVShortVideoController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(barWasHidden_, animated);
    captureCoordinator_->stopRunning();
    // Invalidation is final. Together with displayLinkInvalidated_, it makes the page count no
    // refreshes once it has started to disappear.
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
    displayLinkInvalidated_ = true;
}

void DVShortVideoController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Discards only when the page is really leaving (dismissed or popped), not when another page
    // covers it; closed_ keeps it from running twice.
    if ((isBeingDismissed() || isMovingFromParent()) && !closed_) discardUnconfirmed();
    if (didDisappear) didDisappear();
}

void DVShortVideoController::discardUnconfirmed() {
    closed_ = true;
    if (videoPreviewView_) videoPreviewView_->stopPlay();
    // A confirmed item's file belongs to the receiver of sendHandler and is left alone.
    if (!confirmed_ && currentCaptureItem_ && currentCaptureItem_->filePath) removeFile(*currentCaptureItem_->filePath);
    if (!confirmed_) currentCaptureItem_.reset();
    // A recording still being written (or being processed) is deleted when it ends; the
    // page stays until then, since the report comes to it.
    if (captureCoordinator_->recordingStatus() != DVRecordingStatusIdle) {
        // A self-reference that keeps the page alive until the finish callback arrives and resets
        // it, so that the partial file can be deleted there.
        keepAliveUntilRecordingEnds_ = self();
        captureCoordinator_->stopRecording();
    }
}

// The presenting check comes first, so a modally shown page that has its own navigation controller
// still dismisses instead of popping.
void DVShortVideoController::close() {
    // Presented modally by its callers; a route may push it, and then it pops.
    if (presentingViewController()) {
        dismiss(true);
    } else if (auto nav = navigationController()) {
        nav->popViewController(true);
    } else {
        dismiss(true);
    }
}

// ---- Controls

void DVShortVideoController::shortVideoViewAction(DVShortVideoView&, int64_t action) {
    switch (action) {
    case DVShortVideoViewActionBack: close(); break;
    case DVShortVideoViewActionSwapCamera: captureCoordinator_->swapFrontAndBackCameras(); break;
    case DVShortVideoViewActionTakePhoto:
        captureImage();
        // Blocks focus taps until redo clears it.
        endCapturing_ = true;
        break;
    case DVShortVideoViewActionBeginRecord: {
        // In photo-only mode a hold records nothing.
        if (onlyTakePhoto_) break;
        recordingPath_ = newRecordingPath();
        // The refresh count restarts for every recording, so each one gets its full 600-refresh
        // allowance.
        currentRecordFrameCount_ = 0;
        captureCoordinator_->startRecordingToOutputFileURL(recordingPath_);
        break;
    }
    case DVShortVideoViewActionEndRecord:
        // Stops counting right away; the coordinator's finish callback comes later.
        if (auto& link = displayLink()) link->setPaused(true);
        captureCoordinator_->stopRecording();
        endCapturing_ = true;
        break;
    case DVShortVideoViewActionRevoke: redo(); break;
    case DVShortVideoViewActionConfirm:
        // confirm sets confirmed_ before close, so the page leaving does not delete the file that
        // was just sent.
        confirm();
        close();
        break;
    default: break;
    }
}

void DVShortVideoController::shortVideoViewZoomLens(DVShortVideoView&, double factor) {
    captureCoordinator_->setScaleFactor(factor);
}

void DVShortVideoController::shortVideoViewFocusAtPoint(DVShortVideoView&, gfx::Point point) {
    // No refocusing while a captured result is on screen.
    if (endCapturing_) return;
    auto preview = captureCoordinator_->previewLayer();
    // Converts the view point into the device's point-of-interest coordinates before it is handed
    // to the coordinator.
    captureCoordinator_->setFocusPoint(preview->captureDevicePointOfInterestForPoint(point));
    shortVideoView()->showFocusImageAtPoint(point);
}

// ---- Photo

std::shared_ptr<DVCaptureMediaItem> DVShortVideoController::photoItemForImage(const gfx::ImagePtr& image) {
    auto item = std::make_shared<DVCaptureMediaItem>();
    item->type = DVCaptureMediaItemTypePhoto;
    item->createDate = fnd::Clock::now();
    // The size is that of a JPEG encoding at quality 0.8, computed here, which is why this runs
    // off the main thread; a null image gives an item with all fields zero.
    item->fileSize = image ? image->jpegData(kDVShortVideoPhotoJpegQuality).size() : 0;
    item->resolution = image ? image->size() : gfx::Size{};
    item->duration = image ? image->duration() : 0;
    item->captureImage = image;
    return item;
}

void DVShortVideoController::captureImage() {
    // One photo at a time: the flag is cleared 0.4 s after the offer, or by returnToCapture when
    // capture failed.
    if (isCapturingImage_) return;
    isCapturingImage_ = true;
    std::weak_ptr<DVShortVideoController> weak = self();
    auto coordinator = captureCoordinator_;
    // The coordinator is captured strongly so that it can stop the camera even if the page has
    // gone; the page itself is only reached weakly on the main run loop.
    coordinator->capturePhoto([weak, coordinator](const media::Error&, gfx::ImagePtr image) {
        if (!image) {
            fnd::RunLoop::main().post([weak] {
                if (auto s = weak.lock()) s->returnToCapture(true);
            });
            return;
        }
        coordinator->stopRunning();
        auto item = photoItemForImage(image);
        fnd::RunLoop::main().post([weak, item, image] {
            auto s = weak.lock();
            // A photo is not a file, so a page closed meanwhile just drops it.
            if (!s || s->closed_) return;
            s->offerPhoto(item, image);
            fnd::after(0.4, [weak] {
                if (auto again = weak.lock()) again->isCapturingImage_ = false;
            });
        });
    });
}

void DVShortVideoController::offerPhoto(std::shared_ptr<DVCaptureMediaItem> item, gfx::ImagePtr image) {
    currentCaptureItem_ = std::move(item);
    takeImage_ = std::move(image);
    shortVideoView()->showConfirmView(true);
    auto& imageView = previewImageView();
    imageView->setImage(takeImage_);
    imageView->setHidden(false);
}

void DVShortVideoController::returnToCapture(bool restartCamera) {
    shortVideoView()->showConfirmView(false);
    if (restartCamera) captureCoordinator_->startRunning();
    isCapturingImage_ = false;
}

// ---- Recording

std::string DVShortVideoController::newRecordingPath() {
    const std::string folder = KLFileManagerHelper::videoDirectoryPathOfCurrentUser();
    std::string path = folder + "/" + DVMessageUtility::createHashName(std::string("out.mp4"));
    // The name comes from the clock: two asked for at one instant would collide.
    std::error_code ec;
    // Tries at most 99 numbered names ("out1.mp4" to "out99.mp4"); an error from exists counts as
    // the name being free.
    for (int i = 1; std::filesystem::exists(path, ec) && i < 100; ++i)
        path = folder + "/" + DVMessageUtility::createHashName("out" + std::to_string(i) + ".mp4");
    return path;
}

void DVShortVideoController::coordinatorDidBeginRecording(DVCaptureSessionCoordinator&) {
    // A recording that begins after the page is left gets no progress count.
    if (closed_) return;
    if (auto& link = displayLink()) link->setPaused(false);
}

void DVShortVideoController::displayDidRefresh(ui::DisplayLink& link) {
    ++currentRecordFrameCount_;
    // The bar fills in proportion to the refresh count: the 300th refresh gives 0.5.
    shortVideoView()->setCurrentProgress(double(currentRecordFrameCount_) / double(kDVShortVideoMaxRecordFrames));
    // Reaching 600 ends the recording exactly as releasing the button would.
    if (currentRecordFrameCount_ >= kDVShortVideoMaxRecordFrames) {
        link.setPaused(true);
        captureCoordinator_->stopRecording();
        endCapturing_ = true;
    }
}

int64_t DVShortVideoController::wholeSecondsOfVideo(const std::string& path) {
    auto duration = media::UrlAsset::make(path)->duration();
    if (duration.timescale <= 0) return 0;
    // Integer division truncates: 1800 over a timescale of 600 gives 3, 900/600 gives 1, and
    // 500/600 gives 0, which processRecording turns into a photo.
    return duration.value / duration.timescale;
}

std::shared_ptr<DVCaptureMediaItem> DVShortVideoController::videoItemForFile(const std::string& path, int64_t seconds) {
    auto item = std::make_shared<DVCaptureMediaItem>();
    item->type = DVCaptureMediaItemTypeVideo;
    item->createDate = fnd::Clock::now();
    item->filePath = path;
    item->fileSize = fileSizeOf(path);
    auto tracks = media::UrlAsset::make(path)->tracksWithMediaType(media::MediaType::Video);
    if (!tracks.empty()) {
        const auto& t = tracks.front();
        gfx::Size size{double(t.naturalWidth), double(t.naturalHeight)};
        const auto& m = t.preferredTransform;
        // Only the identity and the 180° turn keep the track's shape; any other transform (for
        // example a 90° turn) swaps the sides, so 1920×1080 becomes 1080×1920.
        bool upright = m == media::AffineTransform::identity() || m == media::AffineTransform{-1, 0, 0, -1, 0, 0};
        if (!upright) std::swap(size.width, size.height);
        item->resolution = size;
    }
    item->duration = double(seconds);
    return item;
}

gfx::ImagePtr DVShortVideoController::captureLastFrameFromVideoURLVideoDuration(const std::string& url, double seconds) {
    media::AssetImageGenerator generator(media::UrlAsset::make(url));
    generator.setAppliesPreferredTrackTransform(true);
    generator.setRequestedTimeToleranceBefore({0, 600});
    generator.setRequestedTimeToleranceAfter({0, 600});
    // Time is expressed in units of 1/600 s and both tolerances are zero, so exactly that frame is
    // asked for; 2.5 s becomes {1500, 600}, and 0 s gives the first frame.
    return generator.copyImageAtTime({int64_t(seconds * 600), 600});
}

void DVShortVideoController::removeFile(const std::string& path) {
    // Empty paths come from items without a file (value_or("")); errors from remove are ignored.
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void DVShortVideoController::coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator&,
                                                                              const std::string& url,
                                                                              const media::Error& error) {
    // Checked first, so a page that has been left never offers anything, and this is where
    // keepAliveUntilRecordingEnds_ lets go.
    if (closed_) {
        // Left by the user: nothing of it stays.
        removeFile(url);
        keepAliveUntilRecordingEnds_.reset();
        return;
    }
    // On a recording error the page goes back to capture; the camera is left as it was.
    if (error) {
        shortVideoView()->showConfirmView(false);
        return;
    }
    processRecording(url, wholeSecondsOfVideo(url));
}

void DVShortVideoController::processRecording(const std::string& path, int64_t seconds) {
    std::weak_ptr<DVShortVideoController> weak = self();
    // A page that closed meanwhile deletes what this work made (on the main thread, where
    // its state lives); one that is gone no longer decides, so the files go too.
    auto deliver = [weak](std::function<void(DVShortVideoController&)> offer, std::vector<std::string> files) {
        fnd::RunLoop::main().post([weak, offer, files] {
            auto s = weak.lock();
            if (!s || s->closed_) {
                for (auto& f : files) removeFile(f);
                return;
            }
            offer(*s);
        });
    };
    fnd::globalQueue(fnd::QueuePriority::High).async([weak, path, seconds, deliver] {
        // Under one whole second the frame grab asks for time 0.
        if (seconds <= 0) {
            auto image = captureLastFrameFromVideoURLVideoDuration(path, double(seconds));
            // Too short for a video: its first frame is the photo, and the file goes either way.
            removeFile(path);
            if (!image) {
                deliver([](DVShortVideoController& s) { s.returnToCapture(true); }, {});
                return;
            }
            auto item = photoItemForImage(image);
            deliver([item, image](DVShortVideoController& s) { s.offerPhoto(item, image); }, {});
            return;
        }
        auto item = videoItemForFile(path, seconds);
        // At or below 3145728 bytes the recording is offered as it is, and it is deleted if the
        // page has closed by delivery time.
        if (item->fileSize <= kDVShortVideoExportThresholdBytes) {
            deliver([item](DVShortVideoController& s) { s.offerVideo(item); }, {path});
            return;
        }
        // The export writes to a fresh path, so the original can be deleted only after a
        // successful export.
        const std::string output = newRecordingPath();
        auto session = std::make_shared<KLAssetExportSession>(media::UrlAsset::make(path), KLAssetExportPresetHighestQuality);
        session->setOutputPath(output);
        session->setOutputFileType(KLFileTypeMPEG4);
        session->setShouldOptimizeForNetworkUse(true);
        session->exportAsynchronouslyWithCompletionHandler([session, item, path, output, deliver] {
            // Only a completed export switches the item to the new file, and only then is the
            // original deleted; whichever file the item names is the one discarded if the page has
            // closed.
            if (session->status() == KLAssetExportSessionStatus::Completed) {
                item->filePath = output;
                item->fileSize = fileSizeOf(output);
                removeFile(path);
            }
            // A failed export leaves the recording, which is offered as it is.
            deliver([item](DVShortVideoController& s) { s.offerVideo(item); }, {item->filePath.value_or("")});
        });
    });
}

void DVShortVideoController::offerVideo(std::shared_ptr<DVCaptureMediaItem> item) {
    currentCaptureItem_ = std::move(item);
    shortVideoView()->showConfirmView(true);
    auto& preview = videoPreviewView();
    preview->setVideoURL(currentCaptureItem_->filePath.value_or(""));
    preview->startPlay();
    preview->setHidden(false);
    // Resets the zoom, so the next capture starts at 1.0 after a redo.
    captureCoordinator_->setScaleFactor(1.0);
}

// ---- Redo and confirm

void DVShortVideoController::redo() {
    // Clears the photo lock as well, since a redo can follow a photo before the 0.4 s delay has
    // run out.
    isCapturingImage_ = false;
    // The discarded result's file is deleted at once; a photo item has no file path.
    if (currentCaptureItem_ && currentCaptureItem_->filePath) removeFile(*currentCaptureItem_->filePath);
    currentCaptureItem_.reset();
    captureCoordinator_->startRunning();
    videoPreviewView()->stopPlay();
    std::weak_ptr<DVShortVideoController> weak = self();
    auto video = videoPreviewView();
    auto image = previewImageView();
    ui::animate(0.1, [&] {
        video->setHidden(true);
        image->setHidden(true);
    }, [weak](bool) {
        if (auto s = weak.lock()) s->shortVideoView()->showConfirmView(false);
    });
    // Focus taps work again.
    endCapturing_ = false;
}

void DVShortVideoController::confirm() {
    if (videoPreviewView_) videoPreviewView_->stopPlay();
    // Checked by discardUnconfirmed, which then leaves the item and its file untouched.
    confirmed_ = true;
    if (sendHandler) sendHandler(currentCaptureItem_);
}

// ---- Orientation

void DVShortVideoController::addDeviceRotateObserver() {
    // The flag keeps begin/end calls on the device balanced if this is called twice.
    if (generatingOrientation_) return;
    generatingOrientation_ = true;
    auto& device = ui::Device::currentDevice();
    device.beginGeneratingDeviceOrientationNotifications();
    std::weak_ptr<DVShortVideoController> weak = self();
    orientationObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Device::kOrientationDidChangeNotification, [weak](const fnd::Notification&) {
            if (auto s = weak.lock()) s->handleDeviceOrientationChange();
        });
}

void DVShortVideoController::removeDeviceRotateObserver() {
    orientationObserver_.remove();
    // The observer is removed even when notifications were never started; the end call is made
    // only if they were.
    if (!generatingOrientation_) return;
    generatingOrientation_ = false;
    ui::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
}

void DVShortVideoController::handleDeviceOrientationChange() {
    int64_t orientation = ui::Device::currentDevice().orientation();
    // Orientations outside the Portrait to LandscapeRight range leave the controls as they are.
    if (orientation >= ui::Device::OrientationPortrait && orientation <= ui::Device::OrientationLandscapeRight)
        shortVideoView()->cameraImageRotateToOrientation(orientation);
}
