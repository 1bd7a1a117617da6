#pragma once
// Told of every tap and every state change of the record button's long press, with the
// recogniser itself (its kind, state and touch location). Main thread.
namespace ui {
class GestureRecognizer;
}
class DVSwitchProgressView;

class DVSwitchProgressViewDelegate {
public:
    virtual ~DVSwitchProgressViewDelegate() = default;
    virtual void switchProgressViewGestureRecognizer(DVSwitchProgressView& view, ui::GestureRecognizer& recognizer) = 0;
};
