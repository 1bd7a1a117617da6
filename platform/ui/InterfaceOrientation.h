#pragma once
// Interface orientation: which way up the app's screens are drawn (the status bar's
// orientation), the masks a page answers with, and the coordinator a page hears a size
// change through. The device turns the interface with Device::changeInterfaceOrientationTo:
//
//   the top page is asked (shouldAutorotate, supportedInterfaceOrientations); when it
//   agrees, will-change is posted (user info: the new orientation), the status-bar
//   orientation changes, the key window's sides swap for a turn between portrait and
//   landscape, the root page hears viewWillTransitionToSize with a coordinator (which
//   runs its alongside blocks at once and its completion blocks when the rotation's
//   kRotationDuration is over), the window is laid out, and did-change is posted.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

enum InterfaceOrientation : int64_t {
    InterfaceOrientationUnknown = 0,
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

enum InterfaceOrientationMask : uint64_t {
    InterfaceOrientationMaskPortrait = 1u << InterfaceOrientationPortrait,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << InterfaceOrientationPortraitUpsideDown,
    InterfaceOrientationMaskLandscapeRight = 1u << InterfaceOrientationLandscapeRight,
    InterfaceOrientationMaskLandscapeLeft = 1u << InterfaceOrientationLandscapeLeft,
    InterfaceOrientationMaskLandscape = InterfaceOrientationMaskLandscapeLeft | InterfaceOrientationMaskLandscapeRight,
    InterfaceOrientationMaskAllButUpsideDown = InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape,
    InterfaceOrientationMaskAll = InterfaceOrientationMaskAllButUpsideDown | InterfaceOrientationMaskPortraitUpsideDown,
};

inline bool isInterfaceOrientationLandscape(int64_t o) {
    return o == InterfaceOrientationLandscapeLeft || o == InterfaceOrientationLandscapeRight;
}

// Posted on the default centre (object: none; user info: the key below with the new
// orientation).
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey = "UIApplicationStatusBarOrientationUserInfoKey";

inline constexpr double kRotationDuration = 0.3;

class TransitionCoordinator : public std::enable_shared_from_this<TransitionCoordinator> {
public:
    using Block = std::function<void(TransitionCoordinator& context)>;
    explicit TransitionCoordinator(double duration) : duration_(duration) {}
    // Either block may be empty. Always true (the rotation is animated).
    bool animateAlongsideTransitionCompletion(Block alongside, Block completion);
    double transitionDuration() const { return duration_; }
    bool isCancelled() const { return false; }

    // The rotation's driver: runs the alongside blocks, then (after the duration) the
    // completion blocks.
    void runAlongside();
    void complete();

private:
    double duration_;
    std::vector<Block> alongside_, completion_;
    bool ranAlongside_ = false, completed_ = false;
};

}  // namespace ui
