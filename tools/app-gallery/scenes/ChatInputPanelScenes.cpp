// Scenes of the chat's input panels: the more-menu with its four items, and the emoji
// keyboard with a recent row of faces and emoji and its delete key shown. Each panel lies
// at the bottom of a board, where the chat screen puts it under the input bar.
#include <memory>

#include "AppGallery.h"
#include "DVEmojiDataManager.h"
#include "DVEmojiMenuView.h"
#include "DVMoreMenuView.h"
#include "ui/Screen.h"

using appgallery::SceneContext;

namespace {

constexpr double kPanelHeight = 240;

gfx::Rect panelFrame() {
    const auto& p = ui::Screen::main().profile();
    return {0, p.size.height - p.safeAreaInsets.bottom - kPanelHeight, p.size.width, kPanelHeight};
}

APP_GALLERY_SCENE("more-menu", [](SceneContext& ctx) {
    auto board = ctx.board("更多");
    auto menu = std::make_shared<DVMoreMenuView>(panelFrame());
    auto& manager = DVEmojiDataManager::sharedEmojiManager();
    manager.configMoreMenuViewDataSourceIsStaff(1, false);
    menu->setDataSource(manager.moreMenuDataSource());
    board->addSubview(menu);
});

APP_GALLERY_SCENE("emoji-keyboard", [](SceneContext& ctx) {
    auto board = ctx.board("表情");
    // The bundle's faces and emoji, with a recent row as picks leave it: faces and emoji mixed.
    auto faces = DVEmojiDataManager::sharedEmojiManager().defaultFaceGroup();
    auto group = std::make_shared<DVEmojiGroup>(*faces);
    const DVEmojiList& f = faces->data();
    const DVEmojiList& e = faces->emojiData();
    DVEmojiList recent;
    if (f.size() > 20 && e.size() > 40) recent = {f[13], e[1], f[1], e[40], f[18], e[19], f[20]};
    group->setRecentData(recent);
    auto keyboard = std::make_shared<DVEmojiMenuView>(panelFrame());
    board->addSubview(keyboard);
    keyboard->setEmojiGroupData({group});
    keyboard->layoutIfNeeded();
    keyboard->configEmojiDeleteBtnShow(true);
});

}  // namespace
