#pragma once
// Hears the taps and long presses of a gesture-detecting picture view (still or GIF).
// Every operation is optional: the defaults do nothing.
namespace ui {
class ImageView;
class GestureRecognizer;
}

class DVGestureDetectingImageViewDelegate {
public:
    virtual ~DVGestureDetectingImageViewDelegate() = default;
    virtual void imageViewSingleTapDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
    virtual void imageViewDoubleTapDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
    // Every report of the press (began, changed, ended).
    virtual void imageViewLongPressDetected(ui::ImageView& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
};
