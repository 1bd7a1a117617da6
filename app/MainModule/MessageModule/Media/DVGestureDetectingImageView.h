#pragma once
// A still-picture view that reports single taps, double taps and long presses on itself
// to its weak delegate (DVGestureDetectingPictureView).
#include "DVGestureDetectingPictureView.h"

class DVGestureDetectingImageView : public DVGestureDetectingPictureView {
public:
    using DVGestureDetectingPictureView::DVGestureDetectingPictureView;
};
