#pragma once
// What a recording's writer reports, on the callback queue given with the delegate.
#include "media/MediaError.h"

class DVAssetWriterCoordinator;

class DVAssetWriterCoordinatorDelegate {
public:
    virtual ~DVAssetWriterCoordinatorDelegate() = default;
    virtual void writerCoordinatorDidFinishPreparing(DVAssetWriterCoordinator& coordinator) = 0;
    virtual void writerCoordinatorDidFailWithError(DVAssetWriterCoordinator& coordinator, const media::Error& error) = 0;
    virtual void writerCoordinatorDidFinishRecording(DVAssetWriterCoordinator& coordinator) = 0;
};
