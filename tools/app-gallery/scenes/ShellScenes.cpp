// Scenes of the app shell's pages: the main tab with its home page, the privacy consent
// over it, the common alert, the charge prompt and the version prompt. The main tab is the
// signed-in app's root, so its interpreter signs in first and the home page shows their
// figures as the service hands them out.
#include <memory>

#include "AlertController+CommonStyle.h"
#include "AppGallery.h"
#include "KLNavigationController.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLTabBarController.h"
#include "KLVersionUpdateController.h"
#include "SignInFixture.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "ui/Alert.h"

using appgallery::SceneContext;

namespace {

// The gallery draws pages without a service: the main tab's sign-in, profile and version
// requests stay off, the rest of its loading runs as in the app.
class GalleryTab : public KLTabBarController {
public:
    void connectIMClient() override {}
    void refreshUserInfo() override {}
    void reqForCheckVersion() override {}
};

std::shared_ptr<KLTabBarController> mainTab(SceneContext& ctx, bool agreed) {
    appgallery::signInFixtureInterpreter();
    fnd::UserDefaults::standard().registerDefaults({{KLUserDefaultsOfPrivacyGuideAgree, agreed}});
    auto tab = std::make_shared<GalleryTab>();
    ctx.setRoot(tab);
    fnd::RunLoop::main().drain();
    return tab;
}

APP_GALLERY_SCENE("main-tab", [](SceneContext& ctx) { mainTab(ctx, true); });

APP_GALLERY_SCENE("main-tab-privacy-consent", [](SceneContext& ctx) { mainTab(ctx, false); });

APP_GALLERY_SCENE("alert-common", [](SceneContext& ctx) {
    auto tab = mainTab(ctx, true);
    auto alert = AlertController::factoryCommonAlertCtl("定位服务未开启，请在系统设置中允许Vesparin访问您的位置。");
    alert->addAction(ui::AlertAction::create("取消", ui::AlertActionStyle::Cancel));
    alert->addAction(ui::AlertAction::create("去设置", ui::AlertActionStyle::Default));
    tab->present(alert, false);
});

APP_GALLERY_SCENE("alert-charge", [](SceneContext& ctx) {
    auto tab = mainTab(ctx, true);
    auto alert = AlertController::factoryChargeAlertCtlWithContentChargeBlockCancelBlock(
        "您的余额不足，视频翻译按分钟计费，请充值后再发起通话。", nullptr, nullptr);
    tab->present(alert, false);
});

APP_GALLERY_SCENE("version-prompt", [](SceneContext& ctx) {
    auto tab = mainTab(ctx, true);
    tab->showAlertControllerWithForceExistContentVersionJumpUrl(
        false, "1. 通话画面更清晰\n2. 修复了一些问题，提升了稳定性", "2.3.0", "https://m.vesparin.com/download");
});

}  // namespace
