// The "chat-text-rows" scene: a conversation drawn with the chat's own rows (received and
// own texts, a web link, a phone number, faces, a quoted reply, a failed and a sending own
// text, date rows and both recall notices), the long-press menu open over one bubble and
// the play-mode banner at the top. Rows are sized as the chat sizes them.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "AppGallery.h"
#include "DVMessageOfTextCell.h"
#include "DVMessageSplitItem.h"
#include "DVMessageUtility.h"
#include "DVOtherMessageOfRedPacketCell.h"
#include "DVOtherMessageOfTimeCell.h"
#include "DVTableViewCellUtility.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatCache.h"
#include "KLContactItem.h"
#include "KLContactListDBHelper.h"
#include "KLMenuCtlView.h"
#include "KLMessageItem.h"
#include "KLVoicePlayModeRemindView.h"
#include "UIColor+Theme.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using appgallery::SceneContext;

namespace {

constexpr int32_t kMyUid = 5;
constexpr int64_t kChatId = 7;
constexpr int64_t kPeerUid = 9;

// The interpreter signed in, with the customer as a contact.
void signInForScene() {
    static bool seeded = false;
    auto account = std::make_shared<KLAccount>();
    account->setUid(kMyUid);
    account->setNickname("Lin");
    KLAccountManager::sharedAccountManager().setAccount(account);
    if (seeded) return;
    seeded = true;
    auto contact = std::make_shared<KLContactItem>();
    contact->setGroupId(kChatId);
    contact->setContactId(kPeerUid);
    contact->setNickname("Alice");
    KLContactListDBHelper::insertOrReplaceContact(contact);
}

std::shared_ptr<KLMessageItem> text(const std::string& content, bool mine, KLMessageStatus status = KLMessageStatusSent) {
    static int serial = 0;
    auto m = std::make_shared<KLMessageItem>();
    m->setGuid("gallery-text-" + std::to_string(++serial));
    m->setMsgType(KLMessageTypeText);
    m->setContent(content);
    m->setIsMyMsg(mine);
    m->setChatId(kChatId);
    m->setFromId(mine ? kMyUid : kPeerUid);
    m->setStatus(status);
    return m;
}

std::string quoted(const std::string& summary, double time, const std::string& reply) {
    DVMessageSplitItem r;
    r.messageSplitType = DVMessageSplitTypeReply;
    r.atUid = std::to_string(kPeerUid);
    r.applyMsgid = "1";
    r.applyTime = std::to_string(static_cast<int64_t>(time));
    r.content = summary;
    DVMessageSplitItem t;
    t.content = reply;
    return DVMessageUtility::messageContentWithSplitItems({r, t});
}


}  // namespace

APP_GALLERY_SCENE("chat-text-rows", [](SceneContext& ctx) {
    signInForScene();
    auto board = ctx.board("Alice");
    board->layoutIfNeeded();
    // The chat's view starts under the navigation bar.
    double top = board->safeAreaInsets().top;
    if (auto page = board->viewController())
        if (auto nav = page->navigationController()) top = nav->navigationBar()->frame().maxY();
    auto root = std::make_shared<ui::View>(gfx::Rect{0, top, board->bounds().width(), board->bounds().height() - top});
    root->setBackgroundColor(UIColor::chatBackgroundColor());
    root->setClipsToBounds(true);
    board->addSubview(root);
    const double width = root->bounds().width();
    const double now = fnd::Clock::now();
    const bool compact = ui::Screen::main().bounds().height() < 700;
    double y = 0;

    auto addRow = [&](const std::shared_ptr<ui::View>& cell, double height) {
        cell->setFrame({0, y, width, height});
        root->addSubview(cell);
        y += height;
    };
    auto dateRow = [&](double date) {
        auto m = std::make_shared<KLMessageItem>();
        m->setCategoryType(KLMessageCategoryDate);
        m->setDate(date);
        auto cell = std::make_shared<DVOtherMessageOfTimeCell>();
        cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(m, 1, false, false);
        addRow(cell, 48);
    };
    auto recallRow = [&](bool mine) {
        auto m = std::make_shared<KLMessageItem>();
        m->setMsgType(KLMessageTypeRecalled);
        m->setFromId(mine ? kMyUid : kPeerUid);
        auto cell = std::make_shared<DVOtherMessageOfRedPacketCell>();
        cell->configOtherMessageChatTypeIsEditingIsChatSkinEnable(m, 1, false, false);
        addRow(cell, 48);
    };
    auto textRow = [&](const std::shared_ptr<KLMessageItem>& m) {
        auto cell = std::make_shared<DVMessageOfTextCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        addRow(cell, DVTableViewCellUtility::heightForRowWithMessageChatType(*m, 1));
        return cell;
    };

    // The rows begin under the banner's 45 points, as after a scroll.
    y = 45;
    dateRow(now - 86400 - 3600);
    textRow(text("Hello! Are you free tomorrow at 3 pm? You can call me on 138 1234 5678", false));
    textRow(text("Yes, of course.", true));
    auto pressed = textRow(text("The agenda is at www.example.com/agenda", false));
    dateRow(now - 600);
    if (!compact) textRow(text(quoted("The agenda is at www.example.com/agenda", now - 700, "Got it, I will read it tonight [OK]"), true));
    recallRow(false);
    textRow(text("Sorry, wrong file.", true, KLMessageStatusFailed));
    textRow(text("See you then [微笑][再见]", true, KLMessageStatusSending));
    recallRow(true);
    root->layoutIfNeeded();

    // The menu open over the pressed bubble, as the chat shows it on the key window.
    const auto& bubble = pressed->messageBackgroudView();
    bubble->setHighlighted(true);
    auto menu = std::make_shared<KLMenuCtlView>();
    menu->setupItemTypes({"0", "1", "5", "9"});
    menu->setSuperViewTargetRect(ctx.window, bubble->convertRectTo(bubble->bounds(), nullptr));

    auto banner = KLVoicePlayModeRemindView::initWithImageTitle("icon_audioPlay_status_playrecord_mode", "当前为听筒播放模式");
    banner->showWithSuperViewDuration(root, 60);
    ctx.renderTime = ui::mediaTime() + 1;
    // The cells have read the account; the gallery's other scenes run signed out.
    KLAccountManager::sharedAccountManager().clearAccountInfo();
});
