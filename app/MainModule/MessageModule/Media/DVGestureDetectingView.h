#pragma once
// A plain view that turns single taps, double taps and long presses on itself into calls
// to its weak delegate (a double tap never reports a single tap first; a long press
// reports each of its states).
#include <memory>

#include "DVGestureDetectingViewDelegate.h"
#include "ui/View.h"

class DVGestureDetectingView : public ui::View {
public:
    explicit DVGestureDetectingView(gfx::Rect frame = {});
    ~DVGestureDetectingView() override;

    std::shared_ptr<DVGestureDetectingViewDelegate> gestureDetectingDelegate() const { return delegate_.lock(); }
    void setGestureDetectingDelegate(const std::shared_ptr<DVGestureDetectingViewDelegate>& d) { delegate_ = d; }

    void gestureRecognizerHandle(ui::GestureRecognizer& recognizer);

private:
    void commonInit();
    std::weak_ptr<DVGestureDetectingViewDelegate> delegate_;
};
