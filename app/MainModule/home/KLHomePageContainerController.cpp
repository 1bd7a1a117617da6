#include "KLHomePageContainerController.h"

#include "KLPageRegistry.h"
#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "kits/KLLocalizedHelper.h"

void KLHomePageContainerController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::commonBackgroundColor());
    setTitle(KLLocalizedHelper::shared().localizedStringForKey("tab_index_home"));
    // Until the dashboard exists the page shows the no-data state rather than a blank page.
    yf_showPlaceholderViewWithTypeTapHandle(view(), KLPlaceholderTypeNoData, nullptr);
}

void KLHomePageContainerController::registerPage() {
    KLPageRegistry::registerPlain<KLHomePageContainerController>("KLHomePageContainerController");
}
