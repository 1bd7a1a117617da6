// The profile and its neighbours: the profile page (Chinese and English), the nickname
// editor over its limit, the mine page, the feedback form (fresh, and with pictures and
// the keyboard up), the about page, the agreement list and the forced version prompt.
#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLAboutController.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLEditTextController.h"
#include "KLFeedbackController.h"
#include "KLChargebackInputCell.h"
#include "KLChargebackReasonTypeCell.h"
#include "KLMineController.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "KLPrivacyPolicyController.h"
#include "KLUserInfoSetController.h"
#include "KLVersionUpdateController.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "kits/KLLocalizedHelper.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLPhotoPickerPicListVC.h"
#include "ui/NavigationController.h"
#include "ui/ImageCache.h"
#include "ui/Keyboard.h"
#include "ui/TableView.h"

using appgallery::SceneContext;

namespace {

// The portrait is stored in the image cache under this key, so the avatar is found in memory by
// this URL.
constexpr const char* kAvatarUrl = "https://files.vesparin.com/avatar/gallery-mine-4242.png";

// Drawn on a 200x200 surface at scale 2, back to front: background, shoulders, face, then hair
// over the top of the face.
gfx::ImagePtr portrait() {
    gfx::Surface s(200, 200, 2);
    auto& c = s.canvas();
    c.fillRect({0, 0, 200, 200}, gfx::Color::rgb(0x8f, 0xc9, 0xe8));
    c.fillRoundedRect({40, 130, 120, 90}, 50, gfx::Color::rgb(0x2c, 0x3e, 0x50));
    c.fillRoundedRect({65, 40, 70, 84}, 35, gfx::Color::rgb(0xf8, 0xd5, 0xb8));
    c.fillRoundedRect({60, 30, 80, 34}, 17, gfx::Color::rgb(0x3b, 0x2a, 0x20));
    return s.makeImage();
}

// Ends any running view-controller transitions first, then drains the run loop, so work queued
// when those transitions complete also runs before the caller continues.
void settle() {
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
}

// Stores the portrait in the image cache before the account is set, so the picture is already in
// memory when pages read the account's avatar URL.
void signedIn() {
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("林悦"));
    account->setGender(KLAccountGenderFemale);
    account->setBalance(std::string("1280.5"));
    ui::ImageCache::shared().storeImageInMemory(portrait(), kAvatarUrl);
    account->setAvatarUrl(std::string(kAvatarUrl));
    KLAccountManager::sharedAccountManager().setAccount(account);
}

// Puts the page over a blank root controller so it is shown pushed, with a back button. Settling
// after the root is set and again after the push means both steps are finished before layout.
// Returns the same page so scenes can keep working on it.
template <class Page>
std::shared_ptr<Page> pushed(SceneContext& ctx, std::shared_ptr<Page> page) {
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    settle();
    nav->pushViewController(page, false);
    settle();
    ctx.window->layoutIfNeeded();
    return page;
}

APP_GALLERY_SCENE("profile", [](SceneContext& ctx) {
    signedIn();
    pushed(ctx, std::make_shared<KLUserInfoSetController>());
});

APP_GALLERY_SCENE("profile-en", [](SceneContext& ctx) {
    signedIn();
    // Opened in English: the texts the page sets once are English too.
    KLLocalizedHelper::shared().setCurrentLanguageTypeCallback(1, nullptr);
    pushed(ctx, std::make_shared<KLUserInfoSetController>());
    ctx.window->layoutIfNeeded();
    // Runs after the page has built and laid out its texts: later scenes start in Chinese, while
    // this page keeps the English texts it has already set.
    KLLocalizedHelper::shared().setCurrentLanguage("zh");
});

APP_GALLERY_SCENE("nickname-over-limit", [](SceneContext& ctx) {
    signedIn();
    auto editor = std::make_shared<KLEditTextController>();
    // Set before the push so the editor opens holding this text, which is longer than the nickname
    // limit the scene shows.
    editor->lastText = "林悦 Lin Yue 翻译 Interpreter 曼谷";
    pushed(ctx, editor);
    ctx.window->layoutIfNeeded();
});

// As a route opens it, over another page: with its back button.
APP_GALLERY_SCENE("mine", [](SceneContext& ctx) {
    // Built the same way as pushed(), written out in place.
    signedIn();
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    settle();
    nav->pushViewController(std::make_shared<KLMineController>(), false);
    settle();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("feedback", [](SceneContext& ctx) {
    signedIn();
    pushed(ctx, std::make_shared<KLFeedbackController>());
});

APP_GALLERY_SCENE("feedback-en", [](SceneContext& ctx) {
    // Lives until the builder returns and is created before signedIn and the push, so the page is
    // built while this language is set.
    appgallery::SceneLanguage lang("en");
    signedIn();
    pushed(ctx, std::make_shared<KLFeedbackController>());
});

APP_GALLERY_SCENE("feedback-th", [](SceneContext& ctx) {
    appgallery::SceneLanguage lang("th");
    signedIn();
    pushed(ctx, std::make_shared<KLFeedbackController>());
});

APP_GALLERY_SCENE("feedback-pictures-keyboard", [](SceneContext& ctx) {
    signedIn();
    auto page = pushed(ctx, std::make_shared<KLFeedbackController>());
    // Four 120x120 pictures, one per shade, each with a translucent white circle, are written as
    // PNG files and added to the page by name, path and size. reloadData then makes the table show
    // them.
    const std::string dir = fnd::AppHome::tmp() + "/gallery-feedback";
    fnd::AppHome::ensureDirectory(dir);
    const gfx::Color shades[] = {gfx::Color::rgb(0xe8, 0x9a, 0x5b), gfx::Color::rgb(0x5b, 0x8d, 0xe8),
                                 gfx::Color::rgb(0x66, 0xdc, 0x79), gfx::Color::rgb(0xc2, 0x5b, 0xe8)};
    for (int i = 0; i < 4; ++i) {
        gfx::Surface s(120, 120, 1);
        s.canvas().fillRect({0, 0, 120, 120}, shades[i]);
        s.canvas().fillRoundedRect({30, 30, 60, 60}, 30, gfx::Color::white(1, 0.7));
        const std::string path = dir + "/p" + std::to_string(i) + ".png";
        s.writePng(path);
        page->appendPicture("p" + std::to_string(i) + ".png", path, {120, 120});
    }
    page->tableView()->reloadData();
    ctx.window->layoutIfNeeded();
    // A reason chosen as a tap chooses it.
    if (auto reason = std::dynamic_pointer_cast<KLChargebackReasonTypeCell>(page->tableView()->cellForRow({0, 0})))
        reason->didSelectItem(*reason->mCollectionView(), {0, 1});
    ctx.window->layoutIfNeeded();
    // Gives the text view focus and settles so the keyboard is up, then types the text and settles
    // again so the page has reacted to the typing.
    if (auto input = std::dynamic_pointer_cast<KLChargebackInputCell>(page->tableView()->cellForRow({0, 1}))) {
        input->textView()->becomeFirstResponder();
        settle();
        ui::Keyboard::shared().type("通话中偶尔听不到对方的声音");
        settle();
    }
    // Typing keeps the text in sight above the keyboard; the pictures follow below it.
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("photo-picker", [](SceneContext& ctx) {
    signedIn();
    const std::string dir = fnd::AppHome::tmp() + "/gallery-album";
    fnd::AppHome::ensureDirectory(dir);
    // Cleared first so only the seven pictures made here are in the library. Colors vary with i: i
    // = 0 gives (40, 180, 120), and i = 6 gives (220, 90, 180).
    KLPhotoLibrary::shared().removeAllAssets();
    for (int i = 0; i < 7; ++i) {
        gfx::Surface s(160, 160, 1);
        s.canvas().fillRect({0, 0, 160, 160}, gfx::Color::rgb(40 + 30 * i, 180 - 15 * i, 120 + 10 * i));
        s.canvas().fillRoundedRect({50, 50, 60, 60}, 30, gfx::Color::white(1, 0.6));
        const std::string path = dir + "/a" + std::to_string(i) + ".png";
        s.writePng(path);
        KLPhotoLibrary::shared().addAsset(KLPhotoAssetMediaType::Image, path, 160, 160);
    }
    auto feedback = pushed(ctx, std::make_shared<KLFeedbackController>());
    feedback->showPhotoPickerCtl();
    settle();
    // The sheet's slide-up ends on the animation clock.
    fnd::Clock::advance(1);
    settle();
    // The picker is expected to be presented inside a navigation controller with the picture list
    // on top. If either cast fails, nothing is selected. Otherwise items 1 and 4 are toggled,
    // selecting two pictures.
    auto pickerNav = std::dynamic_pointer_cast<ui::NavigationController>(feedback->presentedViewController());
    if (auto list = pickerNav ? std::dynamic_pointer_cast<KLPhotoPickerPicListVC>(pickerNav->topViewController()) : nullptr) {
        list->toggleItemAtIndex(1);
        list->toggleItemAtIndex(4);
    }
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("about", [](SceneContext& ctx) {
    signedIn();
    pushed(ctx, std::make_shared<KLAboutController>());
});

APP_GALLERY_SCENE("agreements", [](SceneContext& ctx) {
    signedIn();
    pushed(ctx, std::make_shared<KLPrivacyPolicyController>());
});

// The forced version prompt is presented without animation over a blank root; unlike the other
// scenes, no account is set.
APP_GALLERY_SCENE("version-prompt-forced", [](SceneContext& ctx) {
    auto base = std::make_shared<ui::ViewController>();
    ctx.setRoot(base);
    settle();
    auto prompt = std::make_shared<KLVersionUpdateController>();
    prompt->setForceUpdate(true);
    prompt->setTargetVersion("2.3.0");
    prompt->setUpdateContent("1. 通话画面更清晰\n2. 修复了一些问题，提升了稳定性");
    prompt->setTargetUrl("https://m.vesparin.com/download");
    base->present(prompt, false);
    settle();
    ctx.window->layoutIfNeeded();
});

}  // namespace
