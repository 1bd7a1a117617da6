// The "long-word" scene: what a peer's one-word message of thousands of letters looks like
// where the app shows it. Two conversation rows whose name and summary are such words (cut
// with "…" on their one line), a normal row between them, and a text bubble holding a
// 600-letter word, wrapped at characters inside the bubble's width. The "long-text-cut"
// scene: the newest message is one 64 KB word and a long Chinese text is above it; each
// bubble shows the first 1,000 characters of its text, wrapped at characters, and "…". The
// screen shows where the two meet: the Chinese bubble's end and the long word's start.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "ui/ScrollView.h"
#include "DVMessageOfTextCell.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatCache.h"
#include "KLChatListCell.h"
#include "KLMessageItem.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using appgallery::SceneContext;

namespace {

KLChatListItem row(int64_t id, const std::string& name, const std::string& content, int32_t unread) {
    KLChatListItem r;
    r.setGroupId(id);
    r.setCategoryType(KLChatListCategoryChat);
    r.setNickname(name);
    r.setContent(content);
    r.setUnReadCount(unread);
    r.setLastMsgTime(static_cast<int64_t>(fnd::Clock::now()) - 120);
    return r;
}

}  // namespace

APP_GALLERY_SCENE("long-word", [](SceneContext& ctx) {
    auto account = std::make_shared<KLAccount>();
    account->setUid(5);
    KLAccountManager::sharedAccountManager().setAccount(account);
    auto board = ctx.board("Alice");
    board->layoutIfNeeded();
    double top = board->safeAreaInsets().top;
    if (auto page = board->viewController())
        if (auto nav = page->navigationController()) top = nav->navigationBar()->frame().maxY();
    const double width = board->bounds().width();
    // A list, as the chat's table is: what it clips is scrolled to.
    auto root = std::make_shared<ui::ScrollView>(gfx::Rect{0, top, width, board->bounds().height() - top});
    root->setContentSize({root->bounds().width(), 100000});
    root->setBackgroundColor(UIColor::chatBackgroundColor());
    root->setClipsToBounds(true);
    board->addSubview(root);

    const std::string longWord(30000, 'w');
    double y = 0;
    for (const auto& item : {row(1, longWord, longWord, 3), row(2, "Somchai", "See you at five", 0),
                             row(3, "Anna", "Please read " + longWord, 0)}) {
        auto cell = KLChatListCell::initWithStyle(ui::TableViewCellStyle::Default, "KLChatListCell");
        cell->configForChatItem(item);
        cell->setFrame({0, y, width, 72});
        root->addSubview(cell);
        cell->layoutIfNeeded();
        cell->contentView()->setNeedsLayout();
        cell->layoutIfNeeded();
        y += 72;
    }

    y += 12;
    for (const std::string& content : {std::string("Hello"), "x" + std::string(600, 'k') + "x"}) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("gallery-long-" + std::to_string(content.size()));
        m->setMsgType(KLMessageTypeText);
        m->setContent(content);
        m->setIsMyMsg(false);
        m->setFromId(9);
        m->setStatus(KLMessageStatusSent);
        auto& cache = KLChatCache::shared();
        const int32_t W = DVMessageOfTextCell::textMaxWidth(ui::Screen::main().bounds().width());
        const double h = cache.sizeCacheWithFontContentMaxWidth(16, content, W).height;
        auto cell = std::make_shared<DVMessageOfTextCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        const double rowHeight = std::max(h + 12, 40.0) + 8 + 12;
        cell->setFrame({0, y, width, rowHeight});
        root->addSubview(cell);
        y += rowHeight;
    }
    root->layoutIfNeeded();
    // The cells have read the account; the gallery's other scenes run signed out.
    KLAccountManager::sharedAccountManager().clearAccountInfo();
});

APP_GALLERY_SCENE("long-text-cut", [](SceneContext& ctx) {
    auto board = ctx.board("Alice");
    board->layoutIfNeeded();
    double top = board->safeAreaInsets().top;
    if (auto page = board->viewController())
        if (auto nav = page->navigationController()) top = nav->navigationBar()->frame().maxY();
    const double width = board->bounds().width();
    auto root = std::make_shared<ui::ScrollView>(gfx::Rect{0, top, width, board->bounds().height() - top});
    root->setBackgroundColor(UIColor::chatBackgroundColor());
    root->setClipsToBounds(true);
    board->addSubview(root);

    std::string chinese;
    for (int i = 0; i < 60; ++i) chinese += "今天下午三点在会议室见面，请准时到达。";
    double y = 12;
    std::vector<double> rowHeights;
    for (const std::string& content : {chinese, std::string(64 * 1024, 'w')}) {
        auto m = std::make_shared<KLMessageItem>();
        m->setGuid("gallery-cut-" + std::to_string(content.size()));
        m->setMsgType(KLMessageTypeText);
        m->setContent(content);
        m->setIsMyMsg(content.size() > 10000);
        m->setFromId(9);
        m->setStatus(KLMessageStatusSent);
        const int32_t W = DVMessageOfTextCell::textMaxWidth(ui::Screen::main().bounds().width());
        const double h = KLChatCache::shared().sizeCacheWithFontContentMaxWidth(16, content, W).height;
        auto cell = std::make_shared<DVMessageOfTextCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        const double rowHeight = std::max(h + 12, 40.0) + 8 + 12;
        cell->setFrame({0, y, width, rowHeight});
        root->addSubview(cell);
        y += rowHeight;
        rowHeights.push_back(rowHeight);
    }
    root->setContentSize({width, y});
    root->layoutIfNeeded();
    // Where the rows meet, in the middle of the screen.
    const double meet = y - rowHeights.back();
    root->setContentOffset({0, std::clamp(meet - root->bounds().height() / 2, 0.0, y - root->bounds().height())});
    root->layoutIfNeeded();
});
