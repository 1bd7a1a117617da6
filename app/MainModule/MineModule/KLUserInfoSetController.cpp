#include "KLUserInfoSetController.h"

void KLUserInfoSetController::viewDidLoad() { view()->setBackgroundColor(gfx::Color::white()); }
