/*
 * Turns a touch sequence into control events. touchesBegan highlights the control and sends
 * TouchDown, touchesMoved re-checks whether the touch is inside and sends drag events,
 * touchesEnded sends an up event, and touchesCancelled sends TouchCancel. Only the first touch in
 * a set is used. The enabled, selected and highlighted setters call stateDidChange only when a
 * value really changes. Actions are kept in a list with ids, and every send runs the ones whose
 * event bits match.
 */
#include "ui/Control.h"

#include <algorithm>

#include "ui/CollectionView.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"
#include "ui/StepSlider.h"
#include "ui/TableView.h"

namespace ui {

Control::Control(gfx::Rect frame) : View(frame) {}

void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    // Turning the control off also drops its highlight directly, so one stateDidChange covers both
    // changes.
    if (!e) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    stateDidChange();
}

void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    stateDidChange();
}

// The bits combine: a highlighted and selected control gives 1|4 = 5, and an untouched enabled one
// gives 0.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

// An id is used up even when the action is empty or events is 0; nothing is stored then, so
// removeTarget with that id does nothing.
uint64_t Control::addTarget(Action action, unsigned events) {
    uint64_t id = nextId_++;
    if (action && events) targets_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(uint64_t id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.id == id; }),
                   targets_.end());
}

// A target counts if it shares any bit with `events`; the default AllEvents counts every target.
size_t Control::targetCount(unsigned events) const {
    return static_cast<size_t>(std::count_if(targets_.begin(), targets_.end(),
                                             [&](auto& t) { return (t.events & events) != 0; }));
}

// `keep` holds the control alive while actions run, even if one drops its last owner. Looping over
// a copy lets an action add or remove targets safely; a target removed mid-send still runs this
// time.
void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = weak_from_this().lock();
    auto targets = targets_;
    for (auto& t : targets)
        if (t.events & events) t.action(*this);
}

bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch*, const Event*) {}
void Control::cancelTracking(const Event*) {}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    touchInside_ = true;
    tracking_ = beginTracking(t, event);
    setHighlighted(true);
    unsigned ev = TouchDown;
    // A second tap of a multi-tap sequence sends TouchDown and TouchDownRepeat together.
    if (t.tapCount > 1) ev |= TouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    gfx::Point p = t.locationInView(this);
    // The bounds grow by kTouchSlop on every side, so a 100×40 control accepts points from -70 to
    // 170 across and -70 to 110 down.
    gfx::Rect slop = bounds().inset({-kTouchSlop, -kTouchSlop, -kTouchSlop, -kTouchSlop});
    bool inside = slop.contains(p);
    bool was = touchInside_;
    touchInside_ = inside;
    // Once continueTracking returns false, tracking stays off for the rest of the sequence, but
    // the highlight and drag events still follow the touch.
    if (tracking_) tracking_ = continueTracking(t, event);
    setHighlighted(inside);
    unsigned ev = inside ? TouchDragInside : TouchDragOutside;
    // Enter and exit bits are added only on the move that crosses the edge.
    if (inside && !was) ev |= TouchDragEnter;
    if (!inside && was) ev |= TouchDragExit;
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    // There is no enabled check here, so the tracking flags are reset even if the control was
    // disabled mid-touch. Actions are sent only while enabled.
    if (touches.empty()) return;
    auto keep = weak_from_this().lock();
    const Touch& t = *touches.front();
    gfx::Point p = t.locationInView(this);
    gfx::Rect slop = bounds().inset({-kTouchSlop, -kTouchSlop, -kTouchSlop, -kTouchSlop});
    bool inside = slop.contains(p);
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    if (wasTracking || enabled_) endTracking(&t, &event);
    setHighlighted(false);
    if (!enabled_) return;
    sendActionsForControlEvents(inside ? (TouchUpInside | PrimaryActionTriggered) : TouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&, const Event& event) {
    auto keep = weak_from_this().lock();
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    if (wasTracking) cancelTracking(&event);
    bool was = highlighted_;
    setHighlighted(false);
    // A cancel on a control that was neither highlighted nor tracking sends nothing.
    if (was || wasTracking) sendActionsForControlEvents(TouchCancel);
}

std::shared_ptr<View> Control::hitTest(gfx::Point point, const Event* event) {
    if (!enabled_) return nullptr;
    return View::hitTest(point, event);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) {
    if (recognizer.viewPointer() == this) return true;
    // A control that is tracking a drag of its own keeps its touch from an ancestor scroll
    // view's pan: a slider's thumb drags as a thumb, not the pages around it. Lists are the
    // exception, as on the phone. A button is left to the pan: the phone delays content
    // touches, so a quick drag begun on a button still scrolls, and this stand-in has no
    // such delay to tell the two apart.
    if (tracking_ && (dynamic_cast<const Slider*>(this) || dynamic_cast<const StepSlider*>(this)))
        if (auto* scroll = dynamic_cast<const ScrollView*>(recognizer.viewPointer()))
            if (&recognizer == scroll->panGestureRecognizer().get() && !dynamic_cast<const TableView*>(scroll) &&
                !dynamic_cast<const CollectionView*>(scroll))
                return false;
    // An ancestor's single-tap, single-touch recogniser does not begin, so the control keeps its
    // taps. A double-tap or two-finger tap may still begin.
    if (auto tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer))
        return !(tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
    return true;
}

}  // namespace ui
