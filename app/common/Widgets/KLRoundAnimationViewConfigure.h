#pragma once
// The settings of a KLRoundAnimationView: the ring's and the arc's colours and widths, the
// arc's extent, the time of one turn and where the arc sits on the ring.
#include <cstdint>
#include <memory>

#include "graphics/Color.h"

class KLRoundAnimationViewConfigure {
public:
    static std::shared_ptr<KLRoundAnimationViewConfigure> defaultConfigure() {
        return std::make_shared<KLRoundAnimationViewConfigure>();
    }
    gfx::Color outBackgroundColor = gfx::Color::white(2.0 / 3.0);  // the platform's light grey
    gfx::Color inBackgroundColor{1.0, 0.5, 0.0, 1.0};              // the platform's orange
    double outLineWidth = 5.0;
    // Never wider than outLineWidth once applied by updateWithConfigure.
    double inLineWidth = 5.0;
    double strokeStart = 0.0;
    double strokeEnd = 0.2;
    double duration = 0.8;  // seconds per turn
    // 0 outer edges flush, 1 centre lines on one circle, 2 inner edges flush.
    uint64_t position = 0;
};
