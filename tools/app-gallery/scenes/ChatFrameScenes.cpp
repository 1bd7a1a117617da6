// The chat screen's frame as the router opens it: the input bar with the keyboard up, the
// face, more-menu and voice panels, full-screen input, and the reminders (banner,
// new-message button, recent-photo suggestion). The input is driven through the bar's own
// buttons, as a finger would.
#include <memory>
#include <string>

#include "AppGallery.h"
#include "DVAttributedTextView.h"
#include "DVEmojiDataManager.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageInputView.h"
#include "KLContactItem.h"
#include "KLNavigationController.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/ViewController.h"

using appgallery::SceneContext;

namespace {

void settle(double seconds = 0.4) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

// The faces come from the emoji manager's own queue; their pictures animate from the moment
// they are set, so they must be set before time moves on.
void waitForFaces() {
    DVEmojiDataManager::sharedEmojiManager().waitForBuilds();
    fnd::RunLoop::main().drain();
}

std::shared_ptr<DVMT_BaseChatController> chatScene(SceneContext& ctx) {
    ui::Application::shared().becomeActive();
    auto chat = std::make_shared<DVMT_BaseChatController>();
    chat->setAllowsSendVoice(true);
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(880);
    contact->setContactId(880);
    contact->setNickname(std::string("客服"));
    chat->configCurrentChatViewControllerChatType(contact, 1);
    ctx.setRoot(std::make_shared<KLNavigationController>(chat));
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
    waitForFaces();
    ctx.window->layoutIfNeeded();
    return chat;
}

void press(const std::shared_ptr<DVMT_BaseChatController>& chat, const std::shared_ptr<ui::Button>& button) {
    if (button) chat->messageInputView()->messageStyleButtonClicked(*button);
    waitForFaces();
    settle();
    chat->view()->window()->layoutIfNeeded();
}

APP_GALLERY_SCENE("chat-frame-keyboard", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    chat->messageInputView()->inputTextView()->becomeFirstResponder();
    settle();
    ui::Keyboard::shared().type("明天上午十点的陪同翻译确认一下");
    settle();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-frame-face-panel", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    press(chat, chat->messageInputView()->faceBtn());
});

APP_GALLERY_SCENE("chat-frame-more-panel", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    press(chat, chat->messageInputView()->moreBtn());
});

APP_GALLERY_SCENE("chat-frame-voice-panel", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    press(chat, chat->messageInputView()->audioBtn());
});

APP_GALLERY_SCENE("chat-frame-full-screen-input", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    chat->messageInputView()->inputTextView()->becomeFirstResponder();
    settle();
    ui::Keyboard::shared().type("第一段：会议改到下午两点。\n第二段：请带上合同草稿。\n第三段：客户需要泰语和中文的同声传译。");
    settle();
    chat->messageInputView()->operationFullScreenItem();
    settle();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-frame-reminders", [](SceneContext& ctx) {
    auto chat = chatScene(ctx);
    chat->showChatReminderView(gfx::AttributedString("客服：您有一条新的预约消息"));
    auto button = chat->noRunToBottomMessageButton();
    button->setTitle(std::string("3"));
    button->setHidden(false);
    auto suggestion = chat->sendImageForecastBackground();
    chat->sendImageForecastImageView()->setImage(gfx::Image::named("icon_launch_guide_01"));
    suggestion->setHidden(false);
    suggestion->setAlpha(1);
    chat->view()->setNeedsLayout();
    settle(0.6);
    ctx.window->layoutIfNeeded();
});

}  // namespace
