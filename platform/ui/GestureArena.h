#pragma once
// Internal: the recognisers engaged in the current touches, the rules between them and
// the touch ends that wait for recognisers to decide.
#include <memory>
#include <vector>

#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"

namespace ui {

struct GestureArena {
    static void engage(GestureRecognizer& r);
    // `winner` began or recognised: fail the ones it prevents and the ones that wait for
    // it to fail; cancel its touches in their views.
    static void recognized(GestureRecognizer& winner);
    // `loser` failed: the ones waiting for it may now recognise.
    static void failed(GestureRecognizer& loser);
    static bool waitingOnRequired(const GestureRecognizer& r);
    // Touch ends held back while a recogniser of the touch may still recognise.
    static void deferEnd(const TouchPtr& touch, const Event& event);
    static bool shouldDeferEnd(const Touch& touch);
    static void settle();
    static void reset();
};

}  // namespace ui
