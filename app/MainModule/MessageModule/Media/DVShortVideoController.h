#pragma once
// The full-screen camera page. A tap on the record button takes a photo; holding it
// records a short video of at most 600 display refreshes (10 s). The result is offered with
// redo and confirm; confirm hands a DVCaptureMediaItem to `sendHandler` and closes the page.
// A recording under one whole second becomes a photo of its first frame; one above 3 MiB is
// rewritten for network use first (the original then deleted). `onlyTakePhoto` (the
// profile's avatar) ignores holds.
//
// Files: the page deletes every recording it discards (redo, a short one turned photo, the
// original of an export, and whatever is unconfirmed when the page closes, including a
// recording still running then); a confirmed file is never touched.
//
// Threads: capture callbacks arrive on the main queue (the page registers it); the photo
// completion and the post-recording work (frame grab, export) run on platform queues and
// build the item there, but every change of the page's state happens on the main thread.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "DVCaptureMediaItem.h"
#include "DVCaptureSessionAssetWriterCoordinator.h"
#include "DVShortVideoView.h"
#include "DVVideoPreviewView.h"
#include "foundation/NotificationCenter.h"
#include "ui/DisplayLink.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

inline constexpr int64_t kDVShortVideoMaxRecordFrames = 600;
inline constexpr uint64_t kDVShortVideoExportThresholdBytes = 3145728;
inline constexpr double kDVShortVideoPhotoJpegQuality = 0.8;
inline constexpr const char* kDVShortVideoMaskAnimationKey = "opacityAnimation";

class DVShortVideoController : public ui::ViewController,
                               public DVShortVideoViewDelegate,
                               public DVCaptureSessionCoordinatorDelegate {
public:
    DVShortVideoController();
    ~DVShortVideoController() override;
    static void registerPage();

    DVCaptureSendHandler sendHandler;
    std::function<void()> didDisappear;
    bool onlyTakePhoto() const { return onlyTakePhoto_; }
    void setOnlyTakePhoto(bool only);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return true; }

    void shortVideoViewAction(DVShortVideoView& view, int64_t action) override;
    void shortVideoViewZoomLens(DVShortVideoView& view, double factor) override;
    void shortVideoViewFocusAtPoint(DVShortVideoView& view, gfx::Point point) override;
    void coordinatorDidBeginRecording(DVCaptureSessionCoordinator& coordinator) override;
    void coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator& coordinator,
                                                           const std::string& outputFileURL,
                                                           const media::Error& error) override;

    void captureImage();
    // The frame of a video at `seconds`, turned as the track is meant to be seen; null when
    // it cannot be decoded. Slow: off the main thread.
    static gfx::ImagePtr captureLastFrameFromVideoURLVideoDuration(const std::string& url, double seconds);
    void displayDidRefresh(ui::DisplayLink& link);
    void addDeviceRotateObserver();
    void removeDeviceRotateObserver();
    void handleDeviceOrientationChange();

    const std::shared_ptr<DVCaptureSessionAssetWriterCoordinator>& captureCoordinator() const { return captureCoordinator_; }
    const std::shared_ptr<DVShortVideoView>& shortVideoView();
    const std::shared_ptr<ui::ImageView>& previewImageView();
    const std::shared_ptr<DVVideoPreviewView>& videoPreviewView();
    const std::shared_ptr<ui::View>& maskLayer() const { return maskLayer_; }
    const std::shared_ptr<ui::DisplayLink>& displayLink();
    int64_t currentRecordFrameCount() const { return currentRecordFrameCount_; }
    const std::shared_ptr<DVCaptureMediaItem>& currentCaptureItem() const { return currentCaptureItem_; }
    const gfx::ImagePtr& takeImage() const { return takeImage_; }
    bool endCapturing() const { return endCapturing_; }
    bool isCapturingImage() const { return isCapturingImage_; }

    // Whole seconds of a recording (value / timescale in integers; 0 when unreadable).
    static int64_t wholeSecondsOfVideo(const std::string& path);
    // The video item of a finished recording (without reading its pictures).
    static std::shared_ptr<DVCaptureMediaItem> videoItemForFile(const std::string& path, int64_t seconds);
    static std::shared_ptr<DVCaptureMediaItem> photoItemForImage(const gfx::ImagePtr& image);
    // A new, unused path in the current user's video folder.
    static std::string newRecordingPath();

private:
    std::shared_ptr<DVShortVideoController> self();
    void redo();
    void confirm();
    void close();
    void discardUnconfirmed();
    void offerPhoto(std::shared_ptr<DVCaptureMediaItem> item, gfx::ImagePtr image);
    void offerVideo(std::shared_ptr<DVCaptureMediaItem> item);
    void returnToCapture(bool restartCamera);
    void processRecording(const std::string& path, int64_t seconds);
    static void removeFile(const std::string& path);

    bool onlyTakePhoto_ = false;
    std::shared_ptr<DVCaptureSessionAssetWriterCoordinator> captureCoordinator_;
    std::shared_ptr<DVShortVideoView> shortVideoView_;
    std::shared_ptr<ui::ImageView> previewImageView_;
    std::shared_ptr<DVVideoPreviewView> videoPreviewView_;
    std::shared_ptr<ui::View> maskLayer_;
    std::shared_ptr<ui::DisplayLink> displayLink_;
    bool displayLinkInvalidated_ = false;
    int64_t currentRecordFrameCount_ = 0;
    std::shared_ptr<DVCaptureMediaItem> currentCaptureItem_;
    gfx::ImagePtr takeImage_;
    bool endCapturing_ = false;
    bool isCapturingImage_ = false;
    std::string recordingPath_;
    bool confirmed_ = false;
    bool closed_ = false;
    // Holds the page while a recording it left finishes, so that its file can be deleted.
    std::shared_ptr<DVShortVideoController> keepAliveUntilRecordingEnds_;
    fnd::ObserverToken orientationObserver_;
    bool generatingOrientation_ = false;
    bool barWasHidden_ = false;
};
