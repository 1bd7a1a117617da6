#pragma once
// The look of every navigation bar of the app, set once at start-up: translucency, the
// bottom hairline, item tint, bar tint, bar background, title colour and the back
// indicator picture (which keeps the back button visible whatever the tint). apply() makes it
// the look that new bars start from; KLNavigationController bars take it when they load.
#include <optional>

#include "graphics/Color.h"
#include "graphics/Image.h"
#include "ui/NavigationController.h"

class KLNavigationConfig {
public:
    static KLNavigationConfig& shared();

    bool translucent = false;
    bool hairlineHidden = false;
    gfx::Color tintColor;
    gfx::Color barTintColor;
    std::optional<gfx::Color> barBackgroundColor;
    gfx::Color titleTextColor;
    std::optional<gfx::Color> hairlineColor;
    // Null keeps the chevron drawn in the tint.
    gfx::ImagePtr backIndicatorImage;

    // The look these values give.
    ui::NavigationBarLook look() const;
    // Makes it the look of every bar made from now on.
    void apply() const;
    // Back to the app's defaults (tests).
    void reset();

private:
    KLNavigationConfig();
};
