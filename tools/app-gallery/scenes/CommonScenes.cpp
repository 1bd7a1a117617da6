// Scenes of the app shell's own pieces: the palette, every placeholder state, the buttons
// in their states, badges, the progress ring, the placeholder text view and a fade push
// caught halfway.
#include <string>

#include "AppGallery.h"
#include "DVControllerTransitionAnimator.h"
#include "DVNavigationControllerDelegate.h"
#include "KLBlackGradientButton.h"
#include "KLGradientButton.h"
#include "KLVerticalButton.h"
#include "KLNavigationController.h"
#include "KLRoundAnimationView.h"
#include "PlaceholderTextView.h"
#include "UIBarItem+YLBadge.h"
#include "UIColor+Theme.h"
#include "UIView+KLPlaceholderView.h"
#include "UIViewController+AnimatedTransition.h"
#include "YLBadge.h"
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "foundation/RunLoop.h"

using appgallery::SceneContext;

namespace {

// Content starts below the navigation bar.
double top(const SceneContext&) { return ui::Screen::main().profile().statusBarHeight + 44 + 16; }

// Builds a 13-point dark gray label at the given frame and adds it to the board. Every scene here
// uses it for a one-line caption above or beside the piece it names, and none of them uses the
// returned label.
std::shared_ptr<ui::Label> caption(ui::View& board, const std::string& text, gfx::Rect frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    label->setFont(gfx::Font::systemFont(13));
    label->setTextColor(UIColor::textDarkGrayColor());
    board.addSubview(label);
    return label;
}

// Shows a placeholder for the given type on a white board. With withHandler set, it passes a
// non-null closure with an empty body, so a tap does nothing. Without it, it passes nullptr, so
// the handler and no-handler variants of one type differ only in that argument.
void placeholderScene(SceneContext& ctx, const std::string& title, int64_t type, bool withHandler) {
    auto board = ctx.board(title);
    board->setBackgroundColor(gfx::Color::white());
    yf_showPlaceholderViewWithTypeTapHandle(board, type, withHandler ? std::function<void()>([] {}) : nullptr);
}

APP_GALLERY_SCENE("placeholder-loading", [](SceneContext& ctx) {
    placeholderScene(ctx, "正在加载", KLPlaceholderTypeLoading, false);
    // A moment into the loading animation, so a middle frame shows.
    ctx.renderTime = ui::mediaTime() + 0.3;
});
// The same no-data type as the next scene, under the same title; only the tap handler is set here.
APP_GALLERY_SCENE("placeholder-no-data", [](SceneContext& ctx) {
    placeholderScene(ctx, "暂无数据", KLPlaceholderTypeNoData, true);
});
APP_GALLERY_SCENE("placeholder-no-data-without-handler", [](SceneContext& ctx) {
    placeholderScene(ctx, "暂无数据", KLPlaceholderTypeNoData, false);
});
APP_GALLERY_SCENE("placeholder-no-search-result", [](SceneContext& ctx) {
    placeholderScene(ctx, "无搜索结果", KLPlaceholderTypeNoSearchResult, false);
});
APP_GALLERY_SCENE("placeholder-no-messages", [](SceneContext& ctx) {
    placeholderScene(ctx, "暂无消息", KLPlaceholderTypeNoMessage, false);
});
APP_GALLERY_SCENE("placeholder-no-network", [](SceneContext& ctx) {
    placeholderScene(ctx, "暂无网络", KLPlaceholderTypeNoNetwork, false);
});
// Shows the call-records placeholder with a handler, like the no-data scene above.
APP_GALLERY_SCENE("placeholder-no-call-records", [](SceneContext& ctx) {
    placeholderScene(ctx, "暂无通话记录", KLPlaceholderTypeNoCallRecords, true);
});

// Draws one row per theme colour: a small bordered chip followed by the colour's accessor name.
APP_GALLERY_SCENE("theme-palette", [](SceneContext& ctx) {
    auto board = ctx.board("Palette");
    board->setBackgroundColor(gfx::Color::white());
    struct Swatch {
        const char* name;
        gfx::Color color;
    };
    // Twenty entries, so the list takes 600 points of height at 30-point rows and 500 at 25-point
    // rows.
    const Swatch swatches[] = {
        {"mainColor", UIColor::mainColor()},
        {"commonBackgroundColor", UIColor::commonBackgroundColor()},
        {"navBackgroundColor", UIColor::navBackgroundColor()},
        {"chatCellBackgroundColor", UIColor::chatCellBackgroundColor()},
        {"tableViewSeparatorColor", UIColor::tableViewSeparatorColor()},
        {"badgeBackgroundColor", UIColor::badgeBackgroundColor()},
        {"buttonHighlightedBackgroundColor", UIColor::buttonHighlightedBackgroundColor()},
        {"buttonGrayNormalBackgroundColor", UIColor::buttonGrayNormalBackgroundColor()},
        {"buttonDisableBackgroundColor", UIColor::buttonDisableBackgroundColor()},
        {"redPointColor", UIColor::redPointColor()},
        {"redPacketNavColor", UIColor::redPacketNavColor()},
        {"redPacketMainColor", UIColor::redPacketMainColor()},
        {"attendanceGreenColor", UIColor::attendanceGreenColor()},
        {"layerBorderColor", UIColor::layerBorderColor()},
        {"textBlueColor", UIColor::textBlueColor()},
        {"textBlackColor", UIColor::textBlackColor()},
        {"textDarkGrayColor", UIColor::textDarkGrayColor()},
        {"textLightGrayColor", UIColor::textLightGrayColor()},
        {"textPlaceholderColor", UIColor::textPlaceholderColor()},
        {"textGreenColor", UIColor::textGreenColor()},
    };
    // Starts 8 points above the usual content top to win back room for the long list. Rows are 30
    // points tall on screens taller than 700 points and 25 on shorter ones.
    double y = top(ctx) - 8, row = ui::Screen::main().profile().size.height > 700 ? 30 : 25;
    for (const auto& s : swatches) {
        // The chip is inset 3 points at the top and bottom of its row, so it is 24 points tall in
        // a 30-point row and 19 in a 25-point one.
        auto chip = std::make_shared<ui::View>(gfx::Rect{16, y + 3, 40, row - 6});
        chip->setBackgroundColor(s.color);
        chip->setCornerRadius(4);
        chip->setBorderWidth(0.5);
        chip->setBorderColor(UIColor::layerBorderColor());
        board->addSubview(chip);
        caption(*board, s.name, {68, y, 290, row});
        y += row;
    }
});

// Shows three states each of the gradient and black gradient buttons, then the vertical button.
APP_GALLERY_SCENE("buttons", [](SceneContext& ctx) {
    auto board = ctx.board("Buttons");
    double y = top(ctx);
    const char* states[] = {"normal", "highlighted", "disabled"};
    // Each block takes 78 points: an 18-point caption, a 4-point gap, a 44-point button and 12
    // points of space. The six blocks therefore take 468 points before the vertical button.
    for (int i = 0; i < 3; ++i) {
        caption(*board, std::string("KLGradientButton ") + states[i], {20, y, 335, 18});
        auto b = std::make_shared<KLGradientButton>(gfx::Rect{20, y + 22, 335, 44});
        // Only the disabled gradient button gets a radius of 22, which is half its 44-point
        // height.
        if (i == 2) b->setMCornerRadius(22);
        b->setTitle("登录");
        if (i == 1) b->setHighlighted(true);
        if (i == 2) b->setEnabled(false);
        board->addSubview(b);
        y += 78;
    }
    for (int i = 0; i < 3; ++i) {
        caption(*board, std::string("KLBlackGradientButton ") + states[i], {20, y, 335, 18});
        auto b = std::make_shared<KLBlackGradientButton>(gfx::Rect{20, y + 22, 335, 44});
        b->setTitle("Continue");
        if (i == 1) b->setHighlighted(true);
        if (i == 2) b->setEnabled(false);
        board->addSubview(b);
        y += 78;
    }
    caption(*board, "KLVerticalButton", {20, y, 335, 18});
    auto v = std::make_shared<KLVerticalButton>(gfx::Rect{20, y + 22, 72, 72});
    v->setImage(appgallery::picture("pic_placeholder_Logo", {40, 40}));
    v->setTitle("ไทย");
    v->setTitleColor(UIColor::textBlackColor());
    v->titleLabel()->setFont(gfx::Font::systemFont(12));
    board->addSubview(v);
});

// Puts badges both on tab bar items and on plain views, so tab items and standalone badges show in
// one screenshot.
APP_GALLERY_SCENE("badges", [](SceneContext& ctx) {
    auto page = std::make_shared<ui::ViewController>();
    page->setTitle("Badges");
    page->view()->setBackgroundColor(UIColor::commonBackgroundColor());
    auto nav = std::make_shared<KLNavigationController>(page);
    auto item = std::make_shared<ui::TabBarItem>("消息", appgallery::picture("icon_placeholder_noMessage", {30, 25}),
                                                nullptr);
    nav->setTabBarItem(item);
    auto second = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    second->setTabBarItem(std::make_shared<ui::TabBarItem>(
        "通话", appgallery::picture("icon_placeholder_noConnect_data", {30, 25}), nullptr));
    // The tab bar controller has to be the root before the badges are set on its items.
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({nav, second});
    ctx.setRoot(tabs);
    // The first tab is given the number 123, and the second tab is given empty text.
    yl_showBadgeNumber(*item, 123);
    yl_showBadgeText(*second->tabBarItem(), "");

    auto board = page->view();
    struct Case {
        const char* label;
        const char* text;
        int64_t alignment;
        double maxDigit;
    };
    // Each case sets the badge's text, its alignment value and its maxDigit. The caption label
    // only names the case; the badge itself renders the text.
    const Case cases[] = {
        {"5", "5", 0, 2},          {"123 → 99+", "123", 0, 2}, {"abc", "abc", 0, 2},
        {"1000, maxDigit 3", "1000", 0, 3}, {"dot", "", 0, 2},  {"-7", "-7", 0, 2},
        {"top left", "8", 1, 2},   {"bottom centre", "新", 7, 2}, {"middle right", "12", 5, 2},
    };
    double y = top(ctx);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Lays the cases out three to a row, with columns 115 points apart and rows 90 apart. For
        // example, i = 5 lands at x = 30 + 2 × 115 = 260 in the second row, at y + 90.
        double x = 30 + (i % 3) * 115, yy = y + (i / 3) * 90;
        auto host = std::make_shared<ui::View>(gfx::Rect{x, yy + 14, 40, 40});
        host->setBackgroundColor(UIColor::textLightGrayColor());
        host->setCornerRadius(6);
        board->addSubview(host);
        auto badge = std::make_shared<YLBadge>();
        badge->setMaxDigit(cases[i].maxDigit);
        badge->setAlignment(cases[i].alignment);
        badge->setBackgroundColor(UIColor::badgeBackgroundColor());
        // Only the third case, "abc", gets a white 1.5-point border.
        if (i == 2) {
            badge->setBorderWidth(1.5);
            badge->setBorderColor(gfx::Color::white());
        }
        host->addSubview(badge);
        // The badge is laid out inside its host before its text is set, so the text arrives after
        // the first layout pass.
        badge->layoutIfNeeded();
        badge->setText(std::string(cases[i].text));
        // The caption starts 10 points left of the host and sits at yy + 60. That is 6 points
        // below the host's bottom edge at yy + 14 + 40.
        caption(*board, cases[i].label, {x - 10, yy + 60, 110, 18});
    }
});

// Shows three rings with the default configuration but different stroke ends. Below them, the
// video cell's smaller ring sits over a dark panel.
APP_GALLERY_SCENE("progress-ring", [](SceneContext& ctx) {
    auto board = ctx.board("KLRoundAnimationView");
    double y = top(ctx);
    const double ends[] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        // The rings sit at x = 30, 145 and 260, each 80 points square.
        auto ring = std::make_shared<KLRoundAnimationView>(gfx::Rect{30 + i * 115.0, y, 80, 80});
        board->addSubview(ring);
        double end = ends[i];
        ring->updateWithConfigure([end](KLRoundAnimationViewConfigure& c) { c.strokeEnd = end; });
        ring->startAnimation();
        char text[32];
        // The %.1f format turns the end values into captions such as "strokeEnd 0.5".
        std::snprintf(text, sizeof text, "strokeEnd %.1f", end);
        caption(*board, text, {20 + i * 115.0, y + 88, 110, 18});
    }
    // The video cell's ring over a dark preview.
    auto preview = std::make_shared<ui::View>(gfx::Rect{30, y + 130, 315, 180});
    preview->setBackgroundColor(gfx::Color::rgb(40, 44, 52));
    preview->setCornerRadius(8);
    board->addSubview(preview);
    // Centres the 40-point ring in the 315 × 180 preview: (315 − 40) / 2 = 137.5 and (180 − 40) /
    // 2 = 70.
    auto ring = std::make_shared<KLRoundAnimationView>(gfx::Rect{137.5, 70, 40, 40});
    preview->addSubview(ring);
    ring->updateWithConfigure([](KLRoundAnimationViewConfigure& c) {
        c.outBackgroundColor = gfx::Color::clear();
        c.inBackgroundColor = gfx::Color::white();
        c.outLineWidth = c.inLineWidth = 1;
        c.strokeStart = 0;
        c.strokeEnd = 0.8;
        c.position = 1;
        c.duration = 1;
    });
    ring->startAnimation();
    caption(*board, "video cell: 40 × 40, arc 0 → 0.8, quarter turn in", {30, y + 318, 315, 18});
    // The frame is taken 0.25 seconds in, which is a quarter of the 1-second duration set on the
    // video ring.
    ctx.renderTime = ui::mediaTime() + 0.25;
});

// Shows two text views with the same font and placeholder: one left empty and one filled with
// mixed-script text.
APP_GALLERY_SCENE("placeholder-text-view", [](SceneContext& ctx) {
    auto board = ctx.board("PlaceholderTextView");
    double y = top(ctx);
    caption(*board, "empty, with a placeholder", {20, y, 335, 18});
    auto empty = std::make_shared<PlaceholderTextView>(gfx::Rect{20, y + 22, 335, 90});
    empty->setFont(gfx::Font::systemFont(15));
    empty->setBackgroundColor(gfx::Color::white());
    empty->setCornerRadius(6);
    empty->setPlaceholder(std::string("请描述您遇到的问题"));
    board->addSubview(empty);
    caption(*board, "with text", {20, y + 130, 335, 18});
    auto filled = std::make_shared<PlaceholderTextView>(gfx::Rect{20, y + 152, 335, 90});
    filled->setFont(gfx::Font::systemFont(15));
    filled->setBackgroundColor(gfx::Color::white());
    filled->setCornerRadius(6);
    filled->setPlaceholder(std::string("请描述您遇到的问题"));
    filled->setText("通话中声音断断续续 / The call audio keeps dropping / เสียงขาดหาย");
    filled->setTextColor(UIColor::textBlackColor());
    // Only the filled view is put into editing, so the screenshot shows an active view with text
    // beside an idle one without.
    filled->beginEditing();
    board->addSubview(filled);
});

// A page that takes the ready-made fade for push and pop.
class FadePage : public ui::ViewController, public DVNavigationController {
public:
    // Hands every operation, push or pop, to the ready-made animator, passing the operation and
    // both controllers through unchanged.
    std::shared_ptr<DVAnimatedTransitoning> animationTransitionOperationFromViewControllerToViewController(
        int64_t operation, const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override {
        return DVControllerTransitionAnimator::animatorWithTransitionOperationFromViewControllerToViewController(
            operation, from, to);
    }
};

// Pushes a FadePage onto a navigation controller that uses the default delegate, and renders the
// screen halfway through the transition.
APP_GALLERY_SCENE("fade-push-halfway", [](SceneContext& ctx) {
    auto first = std::make_shared<ui::ViewController>();
    first->setTitle("第一页");
    first->view()->setBackgroundColor(gfx::Color::rgb(0x4a, 0x90, 0xd9));
    auto nav = std::make_shared<KLNavigationController>(first);
    nav->setDelegate(DVNavigationControllerDelegate::defaultDelegate());
    ctx.setRoot(nav);
    // Draining the run loop lets the first page finish setting up before the push starts.
    fnd::RunLoop::main().drain();
    auto second = std::make_shared<FadePage>();
    second->setTitle("第二页");
    second->view()->setBackgroundColor(UIColor::mainColor());
    nav->pushViewController(second, true);
    // Half the default transition duration puts the capture at the midpoint of the fade.
    ctx.renderTime = ui::mediaTime() + DVAnimatedTransitoning::kDefaultDuration / 2;
});

}  // namespace
