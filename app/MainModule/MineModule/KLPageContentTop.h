#pragma once
// Where a page's own content starts: below a visible navigation bar, else below the status
// bar's safe area. Pages fill their navigation controller's whole screen, bar included, so
// a page whose content begins at "the top" begins here.
#include <algorithm>

#include "ui/NavigationController.h"
#include "ui/ViewController.h"

inline double KLPageContentTop(ui::ViewController& page) {
    auto view = page.view();
    double top = view->safeAreaInsets().top;
    auto nav = page.navigationController();
    if (nav && !nav->isNavigationBarHidden() && view->window()) {
        auto bar = nav->navigationBar();
        top = std::max(top, bar->convertRectTo(bar->bounds(), view.get()).maxY());
    }
    return top;
}
