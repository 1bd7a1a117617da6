#pragma once
// The one-tap, two-tap and long-press recognisers the gesture-detecting views share: the
// one-tap waits until the two-tap has failed, so a double tap never reports a single tap
// first. The handler gets each report of the three.
#include <functional>

namespace ui {
class View;
class GestureRecognizer;
}

enum class DVGestureKind { None, SingleTap, DoubleTap, LongPress };

// Adds the three recognisers to `view`; `handler` is called with each report.
void DVAddGestureRecognizers(ui::View& view, std::function<void(ui::GestureRecognizer&)> handler);
// What a report is: a tap recogniser (exactly the platform's tap class) with two taps is a
// double tap, any other tap a single tap; a long press is a long press; anything else none.
DVGestureKind DVGestureKindOf(const ui::GestureRecognizer& recognizer);
