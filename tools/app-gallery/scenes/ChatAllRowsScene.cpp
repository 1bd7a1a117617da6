// The "chat-all-rows" scenes: the shared all-types conversation drawn with the chat's own
// rows, each cell chosen and each row sized by the cell utility, as the chat table does.
// The conversation is taller than a phone, so "chat-all-rows" shows its start and
// "chat-all-rows-2" to "chat-all-rows-5" the screens that follow, as after scrolling.
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "ui/ScrollView.h"
#include "ChatAllTypesFixture.h"
#include "DVBaseMessageCell.h"
#include "DVMessageOfGifImageCell.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfMapCell.h"
#include "DVMessageOfVoiceCell.h"
#include "DVOtherMessageOfRedPacketCell.h"
#include "DVOtherMessageOfTimeCell.h"
#include "DVTableViewCellUtility.h"
#include "KLMessageItem.h"
#include "SignInFixture.h"
#include "UIColor+Theme.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"

using appgallery::SceneContext;

namespace {

void chatAllRows(SceneContext& ctx, int page) {
    const auto& fx = appgallery::chatAllTypesFixture();
    DVMessageOfMapCell::setStaticMapHost(appgallery::galleryService().httpBase());
    auto board = ctx.board("Alice");
    board->layoutIfNeeded();
    double top = board->safeAreaInsets().top;
    if (auto p = board->viewController())
        if (auto nav = p->navigationController()) top = nav->navigationBar()->frame().maxY();
    // A list, as the chat's table is: what it clips is scrolled to.
    auto root = std::make_shared<ui::ScrollView>(gfx::Rect{0, top, board->bounds().width(), board->bounds().height() - top});
    root->setContentSize({root->bounds().width(), 100000});
    root->setBackgroundColor(UIColor::chatBackgroundColor());
    root->setClipsToBounds(true);
    board->addSubview(root);
    const double width = root->bounds().width(), visible = root->bounds().height() - board->safeAreaInsets().bottom;

    // Rows of earlier screens are skipped whole: each screen starts at the first row that
    // did not fit on the one before.
    struct Row { std::shared_ptr<KLMessageItem> m; double h; };
    std::vector<Row> rows;
    for (const auto& m : fx.messages) rows.push_back({m, DVTableViewCellUtility::heightForRowWithMessageChatType(*m, 1)});
    size_t first = 0;
    for (int p = 0; p < page; ++p) {
        double used = 8;
        while (first < rows.size() && used + rows[first].h <= visible) used += rows[first++].h;
    }

    std::vector<std::shared_ptr<DVBaseMessageCell>> cells;
    double y = 8;
    for (size_t i = first; i < rows.size() && y < visible; ++i) {
        const auto& [m, h] = rows[i];
        std::shared_ptr<ui::View> view;
        if (m->categoryType() == KLMessageCategoryDate) {
            auto cell = std::make_shared<DVOtherMessageOfTimeCell>();
            cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(m, 1, false, false);
            view = cell;
        } else if (m->categoryType() == KLMessageCategoryNotice) {
            auto cell = std::make_shared<DVOtherMessageOfRedPacketCell>();
            cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(m, 1, false, false);
            view = cell;
        } else {
            auto cell = DVTableViewCellUtility::makeCellWithIdentifier(DVTableViewCellUtility::cellIdentifierWithMessage(*m));
            cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
            if (auto it = fx.uploadProgress.find(m->guid().value_or("")); it != fx.uploadProgress.end())
                cell->setProgressAnimated(it->second, false);
            if (m->guid() == fx.playingVoiceGuid)
                if (auto voice = std::dynamic_pointer_cast<DVMessageOfVoiceCell>(cell)) voice->startPlayAudio();
            cells.push_back(cell);
            view = cell;
        }
        view->setFrame({0, y, width, h});
        root->addSubview(view);
        y += h;
    }
    root->layoutIfNeeded();
    // The pictures arrive from the service: wait until every loading row has its answer.
    fnd::RunLoop::main().runUntil(
        [&] {
            for (const auto& c : cells) {
                auto* image = dynamic_cast<DVMessageOfImageCell*>(c.get());
                if (image && image->loadIndicatorView() && image->loadIndicatorView()->isAnimating()) return false;
                auto* map = dynamic_cast<DVMessageOfMapCell*>(c.get());
                if (map && map->contentImageView()->image() == gfx::Image::named("icon_message_cell_map")) return false;
            }
            return true;
        },
        10.0);
    fnd::RunLoop::main().drain();
    DVMessageOfMapCell::setStaticMapHost("");
    ctx.window->layoutIfNeeded();
    // The pulse and the speaker frames shown part-way, as a glance at the screen would.
    ctx.renderTime = ui::mediaTime() + 0.35;
}

}  // namespace

APP_GALLERY_SCENE("chat-all-rows", [](SceneContext& ctx) { chatAllRows(ctx, 0); });
APP_GALLERY_SCENE("chat-all-rows-2", [](SceneContext& ctx) { chatAllRows(ctx, 1); });
APP_GALLERY_SCENE("chat-all-rows-3", [](SceneContext& ctx) { chatAllRows(ctx, 2); });
APP_GALLERY_SCENE("chat-all-rows-4", [](SceneContext& ctx) { chatAllRows(ctx, 3); });
APP_GALLERY_SCENE("chat-all-rows-5", [](SceneContext& ctx) { chatAllRows(ctx, 4); });
