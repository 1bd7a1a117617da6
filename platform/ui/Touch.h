#pragma once
// Touches and touch events as the window delivers them: one Touch object per finger for
// the whole gesture, hit-tested once when it begins.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    uint64_t identifier = 0;
    // Unique for the process: tells touches apart even when an identifier is reused.
    uint64_t serial = 0;
    TouchPhase phase = TouchPhase::Began;
    double timestamp = 0;
    int tapCount = 1;
    // In the coordinates of the touch's window.
    gfx::Point windowLocation;
    gfx::Point previousWindowLocation;
    // The view hit when the touch began; held for the whole touch.
    std::shared_ptr<View> view;
    std::weak_ptr<Window> window;
    // Recognisers that receive this touch (fixed when it begins).
    std::vector<std::weak_ptr<GestureRecognizer>> gestureRecognizers;
    // The view got touchesCancelled because a recogniser took the touch.
    bool viewCancelled = false;

    // Location in `v`'s coordinates; window coordinates when v is null.
    gfx::Point locationInView(const View* v) const;
    gfx::Point previousLocationInView(const View* v) const;
};

using TouchPtr = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchPtr>;

class Event {
public:
    double timestamp = 0;
    TouchSet allTouches;
    // The touches whose hit view is `v`.
    TouchSet touchesForView(const View* v) const;
};

}  // namespace ui
