// What a new interpreter meets first: the launch guide over the sign-in page (its first and
// last page), the sign-in page while the number is typed on the number pad, an alert over
// that keyboard, and a pushed page with its way back on the app's white bar.
#include <memory>
#include <string>

#include "AlertController+CommonStyle.h"
#include "AppDelegate.h"
#include "AppGallery.h"
#include "DDCodeSplitInputView.h"
#include "KLLoginAccountController.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "UIColor+Theme.h"
#include "foundation/RunLoop.h"
#include "ui/Alert.h"
#include "ui/IntroductionView.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

using appgallery::SceneContext;

namespace {

std::shared_ptr<KLLoginAccountController> signInTyping(SceneContext& ctx, const std::string& digits) {
    appgallery::galleryService();
    auto page = std::make_shared<KLLoginAccountController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    page->loadViewIfNeeded();
    ctx.window->layoutIfNeeded();
    auto field = page->phoneField();
    field->becomeFirstResponder();
    field->type(digits);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return page;
}

void guide(SceneContext& ctx, int page) {
    appgallery::galleryService();
    auto signIn = std::make_shared<KLLoginAccountController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(signIn));
    auto view = AppDelegate::makeLaunchGuide();
    ctx.window->addSubview(view);
    auto pager = view->pagingScrollView();
    pager->setContentOffset({pager->bounds().width() * page, 0});
    view->scrollViewDidScroll(*pager);
    ctx.window->layoutIfNeeded();
}

}  // namespace

APP_GALLERY_SCENE("launch-guide", [](SceneContext& ctx) { guide(ctx, 0); });

APP_GALLERY_SCENE("launch-guide-last", [](SceneContext& ctx) { guide(ctx, 2); });

APP_GALLERY_SCENE("signin-typing", [](SceneContext& ctx) { signInTyping(ctx, "1381234"); });

// The code boxes focused and empty: the cursor stands before the placeholder's words.
APP_GALLERY_SCENE("signin-code-empty", [](SceneContext& ctx) {
    auto page = signInTyping(ctx, "13800000001");
    page->codeView()->becomeResponder();
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("signin-alert-over-keyboard", [](SceneContext& ctx) {
    auto page = signInTyping(ctx, "1381234");
    auto alert = AlertController::factoryCommonAlertCtl("网络异常，请稍后重试");
    alert->addAction(ui::AlertAction::create("确定", ui::AlertActionStyle::Default));
    if (auto nav = page->navigationController()) nav->present(alert, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("pushed-page-back", [](SceneContext& ctx) {
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("消息");
    root->view()->setBackgroundColor(UIColor::commonBackgroundColor());
    auto nav = std::make_shared<KLNavigationController>(root);
    ctx.setRoot(nav);
    auto pushed = std::make_shared<ui::ViewController>();
    pushed->setTitle("系统通知");
    pushed->view()->setBackgroundColor(UIColor::commonBackgroundColor());
    nav->pushViewController(pushed, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});
