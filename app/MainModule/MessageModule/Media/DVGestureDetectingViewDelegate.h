#pragma once
// Hears the taps and long presses of a gesture-detecting view. Every operation is
// optional: the defaults do nothing.
namespace ui {
class View;
class GestureRecognizer;
}

class DVGestureDetectingViewDelegate {
public:
    virtual ~DVGestureDetectingViewDelegate() = default;
    virtual void viewSingleTapDetected(ui::View& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
    virtual void viewDoubleTapDetected(ui::View& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
    // Every report of the press (began, changed, ended).
    virtual void viewLongPressDetected(ui::View& view, ui::GestureRecognizer& recognizer) { (void)view; (void)recognizer; }
};
