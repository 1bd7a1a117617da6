/*
 * Builds and owns the camera page's capture session. make() constructs the coordinator and then
 * runs initialize(), which creates the serial session queue and a session with the default camera
 * and microphone inputs. Starting and stopping the session are queued on that serial queue, while
 * camera swaps, zoom and focus act on the current camera input straight away. The recursive lock_
 * guards cameraDeviceInput_ and the delegate pair. captureSession_ is set only in initialize() and
 * is read without the lock.
 */
#include "DVCaptureSessionCoordinator.h"

// initialize() is virtual, so it runs here after construction rather than in the constructor,
// where a subclass override would not be reached.
std::shared_ptr<DVCaptureSessionCoordinator> DVCaptureSessionCoordinator::make() {
    auto coordinator = std::shared_ptr<DVCaptureSessionCoordinator>(new DVCaptureSessionCoordinator());
    coordinator->initialize();
    return coordinator;
}

// Stops the session directly, not through sessionQueue_, since the coordinator is being destroyed;
// a session that was never built is skipped.
DVCaptureSessionCoordinator::~DVCaptureSessionCoordinator() {
    if (captureSession_) captureSession_->stopRunning();
}

// Both must exist before startRunning() or stopRunning() are called, because those use them
// without null checks.
void DVCaptureSessionCoordinator::initialize() {
    sessionQueue_ = std::make_shared<fnd::SerialQueue>(kDVCaptureSessionQueueLabel);
    captureSession_ = setupCaptureSession();
}

void DVCaptureSessionCoordinator::setDelegateCallbackQueue(std::shared_ptr<DVCaptureSessionCoordinatorDelegate> delegate,
                                                           std::shared_ptr<fnd::DispatchQueue> queue) {
    if (delegate && !queue) return;
    std::lock_guard lock(lock_);
    delegate_ = delegate;
    // The queue is kept only alongside a delegate, so clearing the delegate also drops the queue.
    delegateCallbackQueue_ = delegate ? std::move(queue) : nullptr;
}

// Built on the first call and reused afterwards; with no session it returns null. No lock is taken
// here.
std::shared_ptr<ui::CaptureVideoPreviewView> DVCaptureSessionCoordinator::previewLayer() {
    if (!captureSession_) return nullptr;
    if (!previewLayer_) previewLayer_ = std::make_shared<ui::CaptureVideoPreviewView>(captureSession_);
    return previewLayer_;
}

void DVCaptureSessionCoordinator::startRunning() {
    // The session pointer is copied into the block, so it stays alive until the queued call runs;
    // the serial queue keeps starts and stops in call order.
    auto session = captureSession_;
    sessionQueue_->async([session] { session->startRunning(); });
}

void DVCaptureSessionCoordinator::stopRunning() {
    auto session = captureSession_;
    sessionQueue_->async([session] { session->stopRunning(); });
}

media::CaptureDeviceInputPtr DVCaptureSessionCoordinator::cameraDeviceInput() const {
    std::lock_guard lock(lock_);
    return cameraDeviceInput_;
}

media::CaptureSessionPtr DVCaptureSessionCoordinator::setupCaptureSession() {
    auto session = media::CaptureSession::make();
    addDefaultCameraInputToCaptureSession(session);
    addDefaultMicInputToCaptureSession(session);
    // The high preset is applied only when the session accepts it; otherwise the session keeps its
    // default preset.
    if (session->canSetSessionPreset(media::kCaptureSessionPresetHigh)) session->setSessionPreset(media::kCaptureSessionPresetHigh);
    return session;
}

bool DVCaptureSessionCoordinator::addDefaultCameraInputToCaptureSession(const media::CaptureSessionPtr& session) {
    auto device = media::CaptureDevice::defaultDevice(media::MediaType::Video);
    auto input = media::CaptureDeviceInput::make(device);
    if (!input) return false;
    bool added = addInputToCaptureSession(input, session);
    // Focus setup runs only once the input is added and the device is locked for configuration,
    // and each successful lock is released.
    if (added && device->lockForConfiguration()) {
        if (device->isFocusModeSupported(media::FocusMode::ContinuousAutoFocus))
            device->setFocusMode(media::FocusMode::ContinuousAutoFocus);
        device->unlockForConfiguration();
    }
    std::lock_guard lock(lock_);
    cameraDeviceInput_ = input;
    return added;
}

bool DVCaptureSessionCoordinator::addDefaultMicInputToCaptureSession(const media::CaptureSessionPtr& session) {
    auto input = media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Audio));
    // Short-circuits, so a null input is never offered to the session.
    return input && addInputToCaptureSession(input, session);
}

bool DVCaptureSessionCoordinator::addInputToCaptureSession(const media::CaptureDeviceInputPtr& input,
                                                           const media::CaptureSessionPtr& session) {
    // Asks first, so a refused input is reported as false instead of being added.
    bool can = session->canAddInput(input);
    if (can) session->addInput(input);
    return can;
}

bool DVCaptureSessionCoordinator::addOutputToCaptureSession(const media::CaptureOutputPtr& output,
                                                            const media::CaptureSessionPtr& session) {
    bool can = session->canAddOutput(output);
    if (can) session->addOutput(output);
    return can;
}

std::shared_ptr<media::CaptureDevice> DVCaptureSessionCoordinator::deviceWithMediaTypePreferringPosition(
    media::MediaType type, media::CaptureDevicePosition position) {
    // Returns the first device at the wanted position, else the first device of any position, else
    // null. For example, with only a back camera and Front wanted, it returns that back camera.
    auto devices = media::CaptureDevice::devices(type);
    for (auto& d : devices)
        if (d->position() == position) return d;
    return devices.empty() ? nullptr : devices.front();
}

bool DVCaptureSessionCoordinator::addCameraAtPositionToCaptureSession(media::CaptureDevicePosition position,
                                                                      const media::CaptureSessionPtr& session) {
    media::CaptureDeviceInputPtr chosen;
    media::Error error;
    // Each device at the position replaces the choice and resets error, so the last matching
    // device wins and only its creation error counts.
    for (auto& d : media::CaptureDevice::devices(media::MediaType::Video)) {
        if (d->position() != position) continue;
        error = {};
        chosen = media::CaptureDeviceInput::make(d, &error);
    }
    if (!chosen || error) return false;
    bool added = addInputToCaptureSession(chosen, session);
    // cameraDeviceInput_ changes only when the session took the input.
    if (added) {
        std::lock_guard lock(lock_);
        cameraDeviceInput_ = chosen;
    }
    return added;
}

void DVCaptureSessionCoordinator::swapFrontAndBackCameras() {
    auto current = cameraDeviceInput();
    auto position = current ? current->device()->position() : media::CaptureDevicePosition::Unspecified;
    // A front camera or no current camera (Unspecified) switches to Back; anything else switches
    // to Front.
    auto wanted = (position == media::CaptureDevicePosition::Front || position == media::CaptureDevicePosition::Unspecified)
                      ? media::CaptureDevicePosition::Back
                      : media::CaptureDevicePosition::Front;
    auto input = media::CaptureDeviceInput::make(deviceWithMediaTypePreferringPosition(media::MediaType::Video, wanted));
    // A camera that cannot be had leaves the current one working.
    if (!input) return;
    // The current input is removed before canAddInput, so the check sees the session without it.
    // If the new input is refused, the old one is put back. beginConfiguration and
    // commitConfiguration apply the swap as one change.
    captureSession_->beginConfiguration();
    if (current) captureSession_->removeInput(current);
    if (captureSession_->canAddInput(input)) {
        captureSession_->addInput(input);
        std::lock_guard lock(lock_);
        cameraDeviceInput_ = input;
    } else if (current) {
        captureSession_->addInput(current);
    }
    captureSession_->commitConfiguration();
}

bool DVCaptureSessionCoordinator::setScaleFactor(double factor) {
    auto input = cameraDeviceInput();
    if (!input) return false;
    auto device = input->device();
    if (!device->lockForConfiguration()) return false;
    // A factor at or above the device maximum is refused. With a maximum of 10, factor 10 ramps
    // nothing and returns false, while factor 4 ramps at kDVCaptureZoomRampRate and returns true.
    // The lock is released either way.
    bool below = factor < device->maxZoomFactor();
    if (below) device->rampToVideoZoomFactor(factor, kDVCaptureZoomRampRate);
    device->unlockForConfiguration();
    return below;
}

void DVCaptureSessionCoordinator::setFocusPoint(gfx::Point point) {
    auto input = cameraDeviceInput();
    if (!input) return;
    auto device = input->device();
    // Short-circuits: locking is tried only when a point of interest is supported, so when this
    // returns early no unlock is owed.
    if (!device->isFocusPointOfInterestSupported() || !device->lockForConfiguration()) return;
    device->setFocusPointOfInterest(point);
    // After the point is set, continuous autofocus is applied again when supported.
    if (device->isFocusModeSupported(media::FocusMode::ContinuousAutoFocus))
        device->setFocusMode(media::FocusMode::ContinuousAutoFocus);
    device->unlockForConfiguration();
}
