// The chat's message table layer and the full-screen text review.
//
// "chat-table": the shared all-types conversation appended through the chat controller's
// own table layer (date rows, cells, heights), then, while the reader looks at older rows,
// two received messages arrive and the new-message button counts 2.
// "text-review", "text-review-step-3": a text message double-tapped open, at the standard
// size and at the largest; "text-review-menu": a word long-pressed, selected, with the
// edit menu over it (the stand-in has no system menu of its own, so the scene draws what
// the menu offers where it points).
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "ChatAllTypesFixture.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageCellGestureManager.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfMapCell.h"
#include "DVMessageUtility.h"
#include "KLChatContentReviewController.h"
#include "KLContactItem.h"
#include "KLMessageDisplayView.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/Application.h"
#include "ui/EditMenu.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"

using appgallery::SceneContext;

namespace {

void settle(double seconds = 0.4) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

// A conversation of its own, so the rows come only through the table layer.
constexpr int64_t kTableSceneChat = 7047;

std::shared_ptr<KLMessageItem> received(int64_t time, const std::string& text) {
    auto m = std::make_shared<KLMessageItem>();
    m->setGuid("chat-table-" + std::to_string(time));
    m->setChatId(kTableSceneChat);
    m->setFromId(9);
    m->setMsgType(KLMessageTypeText);
    m->setMsgTime(time);
    m->setContent(text);
    m->setIsRead(true);
    return m;
}

APP_GALLERY_SCENE("chat-table", [](SceneContext& ctx) {
    const auto& fx = appgallery::chatAllTypesFixture();
    DVMessageOfMapCell::setStaticMapHost(appgallery::galleryService().httpBase());
    ui::Application::shared().becomeActive();
    auto chat = std::make_shared<DVMT_BaseChatController>();
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(kTableSceneChat);
    contact->setContactId(fx.customerUid);
    contact->setNickname(std::string("Alice"));
    chat->configCurrentChatViewControllerChatType(contact, 1);
    ctx.setRoot(std::make_shared<KLNavigationController>(chat));
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();

    // The fixture's records as a sync would hand them over (its own date rows are the
    // layer's to make).
    std::vector<std::shared_ptr<KLMessageItem>> list;
    for (const auto& m : fx.messages) {
        if (m->categoryType() == KLMessageCategoryDate) continue;
        auto copy = std::make_shared<KLMessageItem>(*m);
        copy->setChatId(kTableSceneChat);
        copy->setMsgTime(static_cast<int64_t>(m->date().value_or(0)));
        list.push_back(copy);
    }
    chat->isShouldRunToBottom = true;
    chat->insertMessageList(list);
    settle();
    ctx.window->layoutIfNeeded();
    // The reader goes back a few screens; two messages arrive meanwhile.
    auto table = chat->messageTableView();
    table->setContentOffset({0, std::max(0.0, table->contentSize().height - 3 * table->bounds().height())});
    ctx.window->layoutIfNeeded();
    const int64_t last = list.empty() ? 0 : list.back()->msgTime();
    chat->insertOneDataMessageIsSend(received(last + 30, "Are you free at three?"), false);
    chat->insertOneDataMessageIsSend(received(last + 45, "The client moved the meeting."), false);
    ctx.window->layoutIfNeeded();
    fnd::RunLoop::main().runUntil(
        [&] {
            for (const auto& c : table->visibleCells()) {
                auto* image = dynamic_cast<DVMessageOfImageCell*>(c.get());
                if (image && image->loadIndicatorView() && image->loadIndicatorView()->isAnimating()) return false;
            }
            return true;
        },
        10.0);
    appgallery::waitForVoiceDownloads();
    settle();
    DVMessageOfMapCell::setStaticMapHost("");
    ctx.window->layoutIfNeeded();
});

constexpr const char* kReviewText =
    "明天上午十点在会展中心东门集合，陪同客户参观展位后到三楼会议室进行商务洽谈。See you at the east gate!";

std::shared_ptr<KLChatContentReviewController> reviewScene(SceneContext& ctx) {
    appgallery::chatAllTypesFixture();
    ui::Application::shared().becomeActive();
    auto chat = std::make_shared<DVMT_BaseChatController>();
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(kTableSceneChat + 1);
    contact->setContactId(9);
    contact->setNickname(std::string("Alice"));
    chat->configCurrentChatViewControllerChatType(contact, 1);
    auto nav = std::make_shared<KLNavigationController>(chat);
    ctx.setRoot(nav);
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
    auto message = std::make_shared<KLMessageItem>();
    message->setGuid("text-review-scene");
    message->setMsgType(KLMessageTypeText);
    message->setContent(DVMessageUtility::messageContentWithSplitItems(
        DVMessageUtility::splitMessageContentWithInputText(gfx::AttributedString(kReviewText))));
    // As a double tap on the bubble opens it.
    DVMessageCellGestureManager::sharedManager()->messageCellDidDoubleTapIsTranslate(message, false);
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return std::dynamic_pointer_cast<KLChatContentReviewController>(nav->viewControllers().back());
}

// What the edit menu offers, drawn as the system draws it: a dark rounded bar of titles
// above the selection it points at.
void drawEditMenu(SceneContext& ctx) {
    auto& menu = ui::EditMenu::shared();
    auto target = menu.targetView();
    if (!menu.isMenuVisible() || !target || !menu.targetRect()) return;
    const auto rect = target->convertRectTo(*menu.targetRect(), ctx.window.get());
    auto bar = std::make_shared<ui::View>();
    bar->setBackgroundColor(gfx::Color::rgb(40, 40, 40));
    bar->setCornerRadius(8);
    bar->setClipsToBounds(true);
    double x = 0;
    const auto items = menu.visibleItems();
    for (size_t i = 0; i < items.size(); ++i) {
        auto label = std::make_shared<ui::Label>();
        label->setText(items[i].title);
        label->setFont(gfx::Font::systemFont(14));
        label->setTextColor(gfx::Color::white());
        label->setTextAlignment(gfx::TextAlignment::Center);
        const double w = label->sizeThatFits({200, 36}).width + 24;
        label->setFrame({x, 0, w, 36});
        bar->addSubview(label);
        x += w;
        if (i + 1 < items.size()) {
            auto rule = std::make_shared<ui::View>(gfx::Rect{x, 8, 0.5, 20});
            rule->setBackgroundColor(gfx::Color::rgb(110, 110, 110));
            bar->addSubview(rule);
            x += 0.5;
        }
    }
    const double W = ctx.window->bounds().width();
    const double left = std::clamp(rect.midX() - x / 2, 8.0, W - 8 - x);
    bar->setFrame({left, rect.y() - 36 - 10, x, 36});
    ctx.window->addSubview(bar);
}

APP_GALLERY_SCENE("text-review", [](SceneContext& ctx) { reviewScene(ctx); });

APP_GALLERY_SCENE("text-review-step-3", [](SceneContext& ctx) {
    auto review = reviewScene(ctx);
    if (!review) return;
    review->slider()->setIndex(3);
    review->slider()->sendActionsForControlEvents(ui::ValueChanged);
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("text-review-menu", [](SceneContext& ctx) {
    auto review = reviewScene(ctx);
    if (!review) return;
    auto text = review->textView();
    ui::drive::longPress(ui::drive::pointIn(*text, {text->bounds().width() * 0.3, 30}));
    settle();
    ctx.window->layoutIfNeeded();
    drawEditMenu(ctx);
    ctx.window->layoutIfNeeded();
});

}  // namespace
