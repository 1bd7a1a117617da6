#pragma once
// The capture controls' reports: action codes (DVShortVideoViewAction), zoom factors (1 to
// 8, only when changed) and focus points in the controls' coordinates. The zoom and focus
// reports are optional: their defaults do nothing. Main thread.
#include <cstdint>

#include "graphics/Geometry.h"

class DVShortVideoView;

class DVShortVideoViewDelegate {
public:
    virtual ~DVShortVideoViewDelegate() = default;
    virtual void shortVideoViewAction(DVShortVideoView& view, int64_t action) = 0;
    virtual void shortVideoViewZoomLens(DVShortVideoView& view, double factor) { (void)view; (void)factor; }
    virtual void shortVideoViewFocusAtPoint(DVShortVideoView& view, gfx::Point point) { (void)view; (void)point; }
};
