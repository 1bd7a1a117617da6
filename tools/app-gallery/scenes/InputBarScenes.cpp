// Scenes of the chat input bar at the foot of a chat page: empty; grown to three lines
// with the full-screen button; quoting a message; stretched over the page in full-screen
// input with the line-feed hint and the keyboard up; and with the benefit chips above it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "DVAttributedTextView.h"
#include "DVMessageInputView.h"
#include "DVReplayMessageLabel.h"
#include "KLInputMenuItem.h"
#include "KLInputMenuView.h"
#include "UIColor+Theme.h"
#include "ui/Keyboard.h"

using appgallery::SceneContext;

namespace {

constexpr double kBarHeight = 53;

struct BarScene {
    std::shared_ptr<ui::View> page;
    std::shared_ptr<DVMessageInputView> bar;
    std::shared_ptr<ui::View> footer;  // the bar's colour under it, down to the screen's edge
};

// A chat page with the bar at its foot, above the home indicator; the menu strip hidden as
// the chat leaves it once it has loaded.
BarScene chatWithBar(SceneContext& ctx) {
    auto page = ctx.board("Alice");
    page->setBackgroundColor(UIColor::chatCellBackgroundColor());
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(UIColor::chatBackgroundColor());
    page->addSubview(footer);
    auto bar = DVMessageInputView::initWithFrame({});
    page->addSubview(bar);
    bar->configInputTopMenuList(std::nullopt);
    ctx.window->layoutIfNeeded();
    return {page, bar, footer};
}

// Places the bar on the page `height` high, its bottom on the safe area.
void placeBar(SceneContext& ctx, const BarScene& s, double height) {
    const gfx::Rect bounds = s.page->bounds();
    const double bottom = bounds.height() - ctx.window->safeAreaInsets().bottom;
    s.bar->setFrame({0, bottom - height, bounds.width(), height});
    s.footer->setFrame({0, bottom, bounds.width(), bounds.height() - bottom});
    ctx.window->layoutIfNeeded();
    // The chat grows the bar with its text, so the whole text shows from its first line.
    auto tv = s.bar->inputTextView();
    tv->setContentOffset({0, -tv->contentInset().top}, false);
}

// The height the chat gives the bar for its text: the text view's content plus the 13
// points around it, never below the one-line bar.
double heightForText(const BarScene& s, double extra) {
    auto tv = s.bar->inputTextView();
    const double content = tv->contentSize().height + tv->contentInset().top;
    return std::max(kBarHeight, std::ceil(content) + 13) + extra;
}

APP_GALLERY_SCENE("input-bar", [](SceneContext& ctx) {
    auto s = chatWithBar(ctx);
    placeBar(ctx, s, kBarHeight);
});

APP_GALLERY_SCENE("input-bar-three-lines", [](SceneContext& ctx) {
    auto s = chatWithBar(ctx);
    placeBar(ctx, s, kBarHeight);
    auto tv = s.bar->inputTextView();
    tv->setText("The customer asks whether the appointment can move to Thursday morning.");
    s.bar->textViewDidChange(*tv);
    placeBar(ctx, s, heightForText(s, 0));
});

APP_GALLERY_SCENE("input-bar-reply", [](SceneContext& ctx) {
    auto s = chatWithBar(ctx);
    placeBar(ctx, s, kBarHeight);
    s.bar->replyMessageLabel()->setText("Alice: 明天上午十点可以吗？[微笑]");
    s.bar->configComposeApplyMessageStateHeightConstraint(true, kBarHeight);
    s.bar->inputTextView()->setText("可以，我会准时到。");
    placeBar(ctx, s, kBarHeight + DVMessageInputView::kReplyStripHeightChange);
});

APP_GALLERY_SCENE("input-bar-full-screen", [](SceneContext& ctx) {
    auto s = chatWithBar(ctx);
    placeBar(ctx, s, kBarHeight);
    auto tv = s.bar->inputTextView();
    tv->setText("Dear Dr. Chen,\n\nThe patient reports a sharp pain in the lower back that started "
                "three days ago after lifting a heavy box. She has taken ibuprofen twice a day.\n\n"
                "病人说三天前搬重物后腰部开始剧痛，每天服用两次布洛芬。");
    s.bar->textViewDidChange(*tv);
    s.bar->operationFullScreenItem();
    // The chat stretches the bar from under the navigation bar down to the keyboard.
    tv->becomeFirstResponder();
    const gfx::Rect bounds = s.page->bounds();
    const double top = ctx.window->safeAreaInsets().top + 44;
    const double keyboard = ui::Keyboard::shared().height();
    s.bar->setFrame({0, top, bounds.width(), bounds.height() - keyboard - top});
    ctx.window->layoutIfNeeded();
    tv->setContentOffset({0, -tv->contentInset().top}, false);
});

APP_GALLERY_SCENE("input-bar-menu-strip", [](SceneContext& ctx) {
    auto s = chatWithBar(ctx);
    std::vector<std::shared_ptr<KLInputMenuItem>> items;
    const uint64_t chips[][2] = {{KLInputMenuItem::Gift, 0}, {KLInputMenuItem::Traffic, 1}, {KLInputMenuItem::Coupons, 2}};
    for (const auto& c : chips) {
        auto item = KLInputMenuItem::make();
        item->setType(c[0]);
        item->setStatus(c[1]);
        items.push_back(item);
    }
    s.bar->configInputTopMenuList(items);
    placeBar(ctx, s, kBarHeight + KLInputMenuView::kHeight);
});

}  // namespace
