/*
 * Adds tap and long-press recognisers to a plain view and forwards each recognised gesture to the
 * weak delegate's view calls.
 */
#include "DVGestureDetectingView.h"

#include "DVGestureRouting.h"
#include "ui/GestureRecognizer.h"

DVGestureDetectingView::DVGestureDetectingView(gfx::Rect frame) : View(frame) { commonInit(); }

DVGestureDetectingView::~DVGestureDetectingView() {
    // The recognisers may outlive the view inside a touch in progress: they call nothing more.
    for (auto& g : gestureRecognizers()) g->removeAllTargets();
}

void DVGestureDetectingView::commonInit() {
    setUserInteractionEnabled(true);
    // The lambda holds this as a raw pointer, so the destructor must detach the targets.
    DVAddGestureRecognizers(*this, [this](ui::GestureRecognizer& g) { gestureRecognizerHandle(g); });
}

void DVGestureDetectingView::gestureRecognizerHandle(ui::GestureRecognizer& recognizer) {
    // The gesture is dropped when the delegate is gone, and kind None reports nothing.
    auto d = gestureDetectingDelegate();
    if (!d) return;
    switch (DVGestureKindOf(recognizer)) {
    case DVGestureKind::SingleTap: d->viewSingleTapDetected(*this, recognizer); break;
    case DVGestureKind::DoubleTap: d->viewDoubleTapDetected(*this, recognizer); break;
    case DVGestureKind::LongPress: d->viewLongPressDetected(*this, recognizer); break;
    case DVGestureKind::None: break;
    }
}
