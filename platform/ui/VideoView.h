#pragma once
// A view that shows a call's video: the latest picture handed to it (from any thread, by
// the call engine) drawn with aspect fill over black. Handing over a picture keeps only
// that picture and asks the main run loop to redraw once; nothing else happens off main.
#include <atomic>
#include <memory>
#include <mutex>

#include "graphics/Image.h"
#include "media/rtc/RtcVideoFrame.h"
#include "ui/View.h"

namespace ui {

class VideoView : public View, public media::RtcVideoRenderer {
public:
    explicit VideoView(gfx::Rect frame = {});

    void renderFrame(media::RtcVideoFramePtr frame) override;
    // The latest picture (null before any, or after clearFrame).
    media::RtcVideoFramePtr latestFrame() const;
    void clearFrame();
    // The latest picture as an image (main thread); null before one.
    gfx::ImagePtr currentImage();
    // Where the picture lands in the view's bounds (aspect fill: may reach outside them).
    gfx::Rect fillRect(gfx::Size picture) const;

protected:
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    mutable std::mutex mutex_;
    media::RtcVideoFramePtr latest_;
    std::shared_ptr<std::atomic<bool>> redrawAsked_ = std::make_shared<std::atomic<bool>>(false);
    media::RtcVideoFramePtr shownFrame_;  // main thread
    gfx::ImagePtr shownImage_;
};

}  // namespace ui
