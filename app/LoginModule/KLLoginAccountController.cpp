#include "KLLoginAccountController.h"

#include "kits/KLLocalizedHelper.h"

void KLLoginAccountController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::white());
    setTitle(KLLocalizedHelper::shared().localizedStringForKey("登录"));
}
