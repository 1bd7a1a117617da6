#pragma once
// The drag overlay of the unread bubble: a transparent view over the whole window that
// draws the elastic shape between the bubble's place and the finger, or, once the finger
// went beyond eight radii, only the loose bubble; the count is always under the finger.
// Main thread.
#include <cstdint>

#include "graphics/Canvas.h"
#include "ui/View.h"

class DVBubbleAnimationView : public ui::View {
public:
    explicit DVBubbleAnimationView(gfx::Rect frame = {});

    float radius() const { return radius_; }
    // Also sets maxDistance to eight radii.
    void setRadius(float r);
    float maxDistance() const { return maxDistance_; }
    float fromRadius() const { return fromRadius_; }
    float toRadius() const { return toRadius_; }
    float viscosity() const { return viscosity_; }
    float currentDistance() const { return currentDistance_; }
    // Beyond maxDistance the shape snaps loose (state 2) until clearViewState.
    void setCurrentDistance(float d);
    int64_t currentState() const { return currentState_; }
    void clearViewState() { currentState_ = 1; }
    gfx::Color borderColor() const { return borderColor_; }
    void setBorderColor(gfx::Color c) { borderColor_ = c; setNeedsDisplay(); }
    int32_t badgeNumber() const { return badgeNumber_; }
    void setBadgeNumber(int32_t n) { badgeNumber_ = n; }
    gfx::Point oringinCenter() const { return oringinCenter_; }
    // Both the origin and the finger point; the shape is back at rest.
    void setOringinCenter(gfx::Point p);
    gfx::Point currentMovingPoint() const { return currentMovingPoint_; }
    void setCurrentMovingPoint(gfx::Point q);
    void updateRadius();

    // The elastic shape between a circle of radius r1 at `from` and one of r2 at `to`; the
    // bridge curves bow outwards by `scale`.
    static gfx::Path bezierPathWithFromPoint(gfx::Point from, gfx::Point to, double r1, double r2, double scale);
    // Whether the loose bubble (rather than the elastic shape) is drawn.
    bool isDetached() const { return maxDistance_ < currentDistance_ || currentState_ == 2; }

protected:
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    // The bubble with its count centred at `q`.
    void drawBadge(gfx::Canvas& canvas, gfx::Point q) const;

private:
    float radius_ = 0, maxDistance_ = 0, fromRadius_ = 0, toRadius_ = 0, viscosity_ = 1, currentDistance_ = 0;
    int64_t currentState_ = 1;
    gfx::Color borderColor_ = gfx::Color{1, 0, 0, 1};
    int32_t badgeNumber_ = 0;
    gfx::Point oringinCenter_, currentMovingPoint_;
};
