#pragma once
// The navigation controller of the app's pages: a platform navigation controller whose bar
// takes KLNavigationConfig's look when it loads.
#include <memory>

#include "ui/NavigationController.h"

class KLNavigationController : public ui::NavigationController {
public:
    KLNavigationController() = default;
    explicit KLNavigationController(std::shared_ptr<ui::ViewController> root)
        : ui::NavigationController(std::move(root)) {}
    void viewDidLoad() override;
    // Sets the bar's title colour and tint. Takes any navigation controller, as the pages
    // that call it may be shown in a plain one.
    static void configTitleColorBarTintColor(ui::NavigationController& nav, gfx::Color titleColor,
                                             gfx::Color barTintColor);
};
