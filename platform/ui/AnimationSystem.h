#pragma once
// Internal: the bridge between view setters and the block-animation transactions.
#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class View;
class PropertyAnimation;

struct AnimationSystem {
    // A view's animatable value is about to change.
    static void record(View& view, const char* keyPath);
    static uint64_t nextSerial();
    // Arranges the end of a finite animation on the main run loop.
    static void scheduleEnd(View& view, const std::string& key, const std::shared_ptr<PropertyAnimation>& a);
    // Tests: forget open transactions and captures.
    static void reset();
    // Access to an animation's bookkeeping for the block-animation machinery.
    static void markCaptured(PropertyAnimation& a);
    static void setGroupFlag(PropertyAnimation& a, std::shared_ptr<bool> finished);
    static void setStopped(PropertyAnimation& a, bool stopped);
    static bool isStopped(const PropertyAnimation& a);
};

}  // namespace ui
