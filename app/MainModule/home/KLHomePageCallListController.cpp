#include "KLHomePageCallListController.h"

void KLHomePageCallListController::viewDidLoad() { view()->setBackgroundColor(gfx::Color::clear()); }
