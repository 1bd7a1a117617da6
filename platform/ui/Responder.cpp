/*
 * Gives responders default touch handling that passes each phase to nextResponder, and drops it
 * when the chain ends. Also finds touch positions in a view's coordinates, and picks out an
 * event's touches for one view.
 */
#include "ui/Responder.h"

#include "ui/View.h"

namespace ui {

void Responder::touchesBegan(const TouchSet& touches, const Event& event) {
    if (auto n = nextResponder()) n->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event) {
    if (auto n = nextResponder()) n->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event) {
    if (auto n = nextResponder()) n->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (auto n = nextResponder()) n->touchesCancelled(touches, event);
}

gfx::Point Touch::locationInView(const View* v) const {
    // A null view returns the window location unchanged. Otherwise the point is converted with a
    // null source view.
    return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

gfx::Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

TouchSet Event::touchesForView(const View* v) const {
    TouchSet out;
    // Compares by pointer and keeps the order of allTouches. It is empty when no touch has v.
    for (auto& t : allTouches)
        if (t->view.get() == v) out.push_back(t);
    return out;
}

}  // namespace ui
