#pragma once
// What the zooming picture view reports to its page. Every operation is optional: the
// defaults do nothing.
class DVZoomingScrollView;

class DVZoomingScrollViewDelegate {
public:
    virtual ~DVZoomingScrollViewDelegate() = default;
    virtual void zoomScrollViewDidSingleTaped(DVZoomingScrollView& view) { (void)view; }
    virtual void zoomScrollViewDidDoubleTaped(DVZoomingScrollView& view) { (void)view; }
    virtual void zoomScrollViewDidLongPressed(DVZoomingScrollView& view) { (void)view; }
};
