#pragma once
// What the capture coordinator reports about recordings, on the delegate's queue.
#include <string>

#include "media/MediaError.h"

class DVCaptureSessionCoordinator;

class DVCaptureSessionCoordinatorDelegate {
public:
    virtual ~DVCaptureSessionCoordinatorDelegate() = default;
    // `error` is empty when the file at `outputFileURL` is complete.
    virtual void coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator& coordinator,
                                                                   const std::string& outputFileURL,
                                                                   const media::Error& error) = 0;
    virtual void coordinatorDidBeginRecording(DVCaptureSessionCoordinator& coordinator) { (void)coordinator; }
};
