#pragma once
// The live camera picture of a capture session: the session's latest frame, turned to the
// preview's orientation (portrait by default) and drawn with aspect fill. It converts a
// point of the view to the camera's point of interest (0..1 on each axis of the sensor's
// own landscape picture), which is what focusing takes.
#include <memory>

#include "graphics/Image.h"
#include "media/CaptureConnection.h"
#include "media/CaptureSession.h"
#include "ui/View.h"

namespace ui {

class CaptureVideoPreviewView : public View {
public:
    explicit CaptureVideoPreviewView(media::CaptureSessionPtr session, gfx::Rect frame = {});

    const media::CaptureSessionPtr& session() const { return session_; }
    media::CaptureVideoOrientation videoOrientation() const { return orientation_; }
    void setVideoOrientation(media::CaptureVideoOrientation orientation);
    // The latest frame as drawn (turned); null before the session delivered one.
    gfx::ImagePtr currentImage();
    gfx::Point captureDevicePointOfInterestForPoint(gfx::Point viewPoint);

protected:
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    gfx::Rect fillRect(gfx::Size picture) const;
    media::CaptureSessionPtr session_;
    media::CaptureVideoOrientation orientation_ = media::CaptureVideoOrientation::Portrait;
    media::SampleBufferPtr shownFrame_;
    gfx::ImagePtr shownImage_;
};

}  // namespace ui
