#pragma once
// Owns the capture session of the camera page: camera and microphone inputs, the preset,
// the serial queue the session starts and stops on, the preview, focus, zoom and the
// front/back swap. Recording is the subclass's (DVCaptureSessionAssetWriterCoordinator).
#include <memory>
#include <mutex>
#include <string>

#include "DVCaptureSessionCoordinatorDelegate.h"
#include "foundation/Queue.h"
#include "media/CaptureDeviceInput.h"
#include "media/CaptureSession.h"
#include "media/CaptureStillImageOutput.h"
#include "ui/CaptureVideoPreviewView.h"

inline constexpr const char* kDVCaptureSessionQueueLabel = "com.dravik.dv.capturesession.session";
inline constexpr double kDVCaptureZoomRampRate = 30;

class DVCaptureSessionCoordinator : public std::enable_shared_from_this<DVCaptureSessionCoordinator> {
public:
    static std::shared_ptr<DVCaptureSessionCoordinator> make();
    virtual ~DVCaptureSessionCoordinator();

    // A delegate without a queue changes nothing; a null delegate clears it.
    void setDelegateCallbackQueue(std::shared_ptr<DVCaptureSessionCoordinatorDelegate> delegate,
                                  std::shared_ptr<fnd::DispatchQueue> queue);
    std::shared_ptr<ui::CaptureVideoPreviewView> previewLayer();

    void startRunning();
    void stopRunning();
    virtual void startRecordingToOutputFileURL(const std::string& url) { (void)url; }
    virtual void stopRecording() {}

    void swapFrontAndBackCameras();
    bool setScaleFactor(double factor);
    void setFocusPoint(gfx::Point point);

    media::CaptureSessionPtr setupCaptureSession();
    bool addDefaultCameraInputToCaptureSession(const media::CaptureSessionPtr& session);
    bool addDefaultMicInputToCaptureSession(const media::CaptureSessionPtr& session);
    bool addInputToCaptureSession(const media::CaptureDeviceInputPtr& input, const media::CaptureSessionPtr& session);
    bool addOutputToCaptureSession(const media::CaptureOutputPtr& output, const media::CaptureSessionPtr& session);
    static std::shared_ptr<media::CaptureDevice> deviceWithMediaTypePreferringPosition(media::MediaType type,
                                                                                       media::CaptureDevicePosition position);
    bool addCameraAtPositionToCaptureSession(media::CaptureDevicePosition position, const media::CaptureSessionPtr& session);

    const media::CaptureSessionPtr& captureSession() const { return captureSession_; }
    media::CaptureDeviceInputPtr cameraDeviceInput() const;
    const std::shared_ptr<fnd::SerialQueue>& sessionQueue() const { return sessionQueue_; }

protected:
    DVCaptureSessionCoordinator() = default;
    // The init steps; a subclass runs the base's first.
    virtual void initialize();

    // The coordinator's lock: the delegate pair here, the recording status in the subclass.
    mutable std::recursive_mutex lock_;
    std::weak_ptr<DVCaptureSessionCoordinatorDelegate> delegate_;
    std::shared_ptr<fnd::DispatchQueue> delegateCallbackQueue_;
    std::shared_ptr<media::CaptureStillImageOutput> stillImageOutput_;

private:
    media::CaptureSessionPtr captureSession_;
    media::CaptureDeviceInputPtr cameraDeviceInput_;
    std::shared_ptr<fnd::SerialQueue> sessionQueue_;
    std::shared_ptr<ui::CaptureVideoPreviewView> previewLayer_;
};
