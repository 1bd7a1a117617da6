#pragma once
// Controls: enabled / selected / highlighted state, touch tracking that turns touches into
// control events, and target-action with blocks.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/View.h"

namespace ui {

enum ControlState : unsigned { ControlStateNormal = 0, ControlStateHighlighted = 1, ControlStateDisabled = 2,
                               ControlStateSelected = 4 };

enum ControlEvent : unsigned {
    TouchDown = 1u << 0, TouchDownRepeat = 1u << 1, TouchDragInside = 1u << 2, TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4, TouchDragExit = 1u << 5, TouchUpInside = 1u << 6, TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8, ValueChanged = 1u << 12, PrimaryActionTriggered = 1u << 13,
    EditingDidBegin = 1u << 16, EditingChanged = 1u << 17, EditingDidEnd = 1u << 18, EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x0FFFu, AllEditingEvents = 0xF0000u, AllEvents = 0xFFFFFFFFu,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    explicit Control(gfx::Rect frame = {});

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    // Runs `action` for any of `events`; the id removes it.
    uint64_t addTarget(Action action, unsigned events);
    void removeTarget(uint64_t id);
    void removeAllTargets() { targets_.clear(); }
    size_t targetCount(unsigned events = AllEvents) const;
    void sendActionsForControlEvents(unsigned events);

    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Tracking steps (subclasses refine them); begin returning false stops tracking.
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    // A disabled control lets touches through to what lies beneath.
    std::shared_ptr<View> hitTest(gfx::Point point, const Event* event) override;
    // A control keeps its own taps: an ancestor's single-tap recogniser does not begin.
    bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) override;

    // Drags this far outside the bounds still count as inside.
    static constexpr double kTouchSlop = 70;

protected:
    virtual void stateDidChange() { setNeedsLayout(); setNeedsDisplay(); }

private:
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false, touchInside_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    struct Target {
        uint64_t id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    uint64_t nextId_ = 1;
};

}  // namespace ui
