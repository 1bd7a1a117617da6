#include "ui/ScreenUpdates.h"

#include <atomic>

#include "ui/Application.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

namespace {

std::atomic<uint64_t> gGeneration{0};

bool movesBelow(const View& v) {
    // Hidden content is not drawn, so nothing in it can move on screen. (A view faded to
    // alpha 0 still counts: its fade is drawn from the alpha it had.)
    if (v.isHidden()) return false;
    if (v.changesWithTime()) return true;
    for (const auto& s : v.subviews())
        if (s && movesBelow(*s)) return true;
    return false;
}

}  // namespace

void ScreenUpdates::setNeedsRedraw() { gGeneration.fetch_add(1, std::memory_order_relaxed); }

uint64_t ScreenUpdates::generation() { return gGeneration.load(std::memory_order_relaxed); }

bool ScreenUpdates::somethingMoves() {
    for (const auto& w : Application::shared().windows())
        if (w && movesBelow(*w)) return true;
    return false;
}

}  // namespace ui
