// The sign-in page in its states, against the gallery's embedded service, and the split-box
// code input on its own.
#include <string>

#include "AppGallery.h"
#include "DDCodeSplitInputView.h"
#include "KLLoginAccountController.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/KLLocalizedHelper.h"
#include "service/LocalService.h"
#include "ui/Hud.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

using appgallery::SceneContext;

namespace {

// The gallery service is started first so the page's requests have a host; the view is loaded and
// laid out without draining the run loop.
std::shared_ptr<KLLoginAccountController> showSignIn(SceneContext& ctx) {
    appgallery::galleryService();
    auto page = std::make_shared<KLLoginAccountController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    // Loads the view now so that the phone field, code view and count button exist before a scene
    // uses them.
    page->loadViewIfNeeded();
    ctx.window->layoutIfNeeded();
    return page;
}

// Focuses the field first so the typed digits go into it.
void typePhone(KLLoginAccountController& page, const std::string& digits) {
    auto field = page.phoneField();
    field->becomeFirstResponder();
    field->type(digits);
}

// A code request through the service; the page then counts down.
void requestCode(KLLoginAccountController& page) {
    page.getSmsCode();
    // Waits up to 10 seconds until the count button starts counting, which it does only after the
    // service has answered.
    fnd::RunLoop::main().runUntil([&] { return page.countBtn()->isCounting(); }, 10);
}

}  // namespace

APP_GALLERY_SCENE("signin", [](SceneContext& ctx) { showSignIn(ctx); });

APP_GALLERY_SCENE("signin-th", [](SceneContext& ctx) {
    appgallery::galleryService();  // its private home first: the language lives in its defaults
    // Set before the page is built so that it takes the Thai strings; it is reset to Chinese at
    // the end so later scenes start in Chinese.
    KLLocalizedHelper::shared().setCurrentLanguage("th");
    auto page = showSignIn(ctx);
    typePhone(*page, "0812345678");
    KLLocalizedHelper::shared().setCurrentLanguage("zh");
});

APP_GALLERY_SCENE("signin-filled", [](SceneContext& ctx) {
    auto page = showSignIn(ctx);
    // A number of its own per profile: the service allows one code a minute per number.
    static int run = 0;
    // run alternates: the first call gets 0 and uses …03, the second gets 1 and uses …02.
    typePhone(*page, run++ % 2 ? "13800000002" : "13800000003");
    // The agreement box is ticked before the code is asked for, as a user would tick it.
    page->clickAgreeBtn();
    requestCode(*page);
    // Moves the virtual clock 18 seconds into the countdown.
    fnd::Clock::advance(18);
    fnd::RunLoop::main().drain();
    // Hides the HUD left over from the code request so that it does not cover the form.
    ui::kl_hideHUD(page->view());
    // Two digits of the four, so the code input shows a partial entry.
    page->codeView()->textField()->type("12");
});

APP_GALLERY_SCENE("signin-error", [](SceneContext& ctx) {
    auto page = showSignIn(ctx);
    typePhone(*page, "13800000001");
    page->clickAgreeBtn();
    page->codeView()->setInputStr("");
    auto nav = page->navigationController();
    // Shown on the navigation controller's view when there is one, so the error sits over the
    // whole screen.
    ui::kl_showErrorDuration(nav ? nav->view() : page->view(), "验证码错误", 1.0);
});

APP_GALLERY_SCENE("code-input", [](SceneContext& ctx) {
    auto board = ctx.board("验证码输入");
    board->setBackgroundColor(gfx::Color::white());
    struct Row {
        const char* caption;
        const char* text;
        bool secure;
        bool cursor;
    };
    const Row rows[] = {
        {"empty, placeholder", "", false, false},
        {"two digits, cursor", "12", false, true},
        {"full", "1234", false, false},
        {"secure", "123", true, false},
    };
    // Starts below the status bar and the 44-point bar, with 24 points of space.
    double y = ui::Screen::main().profile().statusBarHeight + 44 + 24;
    for (const auto& r : rows) {
        auto caption = std::make_shared<ui::Label>(gfx::Rect(30, y, 315, 18));
        caption->setText(r.caption);
        caption->setFont(gfx::Font::systemFont(13));
        caption->setTextColor(UIColor::textDarkGrayColor());
        board->addSubview(caption);
        auto input = DDCodeSplitInputView::create(gfx::Rect(30, y + 22, 315, 47));
        input->setLength(4);
        input->setFont(gfx::Font::systemFont(20));
        input->setBottomLineMargin(17);
        input->setBottomLineHeight(0.5);
        input->setBottomLineColor(UIColor::colorWithHexString("D8D8D8"));
        input->setPlaceholderText(std::string("输入短信验证码"));
        input->setPlaceHolderTextColor(UIColor::textPlaceholderColor());
        input->setCursorColor(UIColor::textGreenColor());
        input->setSecureTextEntry(r.secure);
        input->setShowCursor(r.cursor);
        input->setInputStr(r.text);
        board->addSubview(input);
        // The cursor image is unhidden by hand for the row that shows it.
        if (r.cursor) input->cursorIV()->setHidden(false);
        // Each row is 96 high: the 18-point caption, a 4-point gap, the 47-point input and 27
        // points of space.
        y += 96;
    }
});
