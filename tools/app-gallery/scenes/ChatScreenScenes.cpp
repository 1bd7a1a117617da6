// The chat screen as the router opens it, with its conversation layer: "chat" (the shared
// all-types conversation with a restored draft, the back badge of 12 unread messages
// elsewhere and the earpiece indicator), "chat-history" (older messages from the service
// until it has no more) and "chat-sending" (a picture uploading at 45 % and a queued video).
#include <filesystem>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "ChatAllTypesFixture.h"
#include "DVMT_BaseChatController.h"
#include "DVMessageOfMapCell.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLIMClientManager.h"
#include "KLAudioPlayer.h"
#include "KLChatListDBHelper.h"
#include "KLChatListItem.h"
#include "KLContactItem.h"
#include "KLMessageDBHelper.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/Image.h"
#include "kits/KLFileManagerHelper.h"
#include "service/LocalService.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"
#include "ui/ViewController.h"

using appgallery::SceneContext;

namespace {

constexpr int64_t kBadgeGid = 9120;

void settle(double seconds = 0.4) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

std::shared_ptr<KLContactItem> contact(int64_t gid, const std::string& name) {
    auto c = std::make_shared<KLContactItem>();
    c->setGroupId(gid);
    c->setContactId(gid);
    c->setNickname(name);
    return c;
}

std::shared_ptr<DVMT_BaseChatController> openChat(SceneContext& ctx, const std::shared_ptr<KLContactItem>& who) {
    ui::Application::shared().becomeActive();
    auto chat = std::make_shared<DVMT_BaseChatController>();
    chat->setAllowsSendVoice(true);
    chat->configCurrentChatViewControllerChatType(who, 1);
    ctx.setRoot(std::make_shared<KLNavigationController>(chat));
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return chat;
}

// Waits for the pictures the visible rows load from the service.
void waitForPictures() {
    fnd::RunLoop::main().runUntil([] { return false; }, 0.6);
    settle();
}

void chatScene(SceneContext& ctx) {
    const auto& fx = appgallery::chatAllTypesFixture();
    DVMessageOfMapCell::setStaticMapHost(appgallery::galleryService().httpBase());
    // What the screen reads as it opens: a draft kept for this conversation, 12 unread
    // messages in another one, and voices set to play through the earpiece.
    auto before = KLChatListDBHelper::selectChatListItemWithContactId(fx.chatId);
    auto row = before ? std::make_shared<KLChatListItem>(*before) : std::make_shared<KLChatListItem>();
    row->setGroupId(fx.chatId);
    row->setContactId(fx.customerUid);
    row->setRemindState(static_cast<KLChatUserRemindState>(1));
    row->setContent(std::string("明天上午十点在酒店大堂见"));
    KLChatListDBHelper::insertOrUpdateChatListItem(row);
    auto other = std::make_shared<KLChatListItem>();
    other->setGroupId(kBadgeGid);
    other->setContactId(kBadgeGid);
    other->setUnReadCount(12);
    KLChatListDBHelper::insertOrUpdateChatListItem(other);
    auto& defaults = fnd::UserDefaults::standard();
    const bool earpiece = defaults.boolForKey(KLAudioPlayer::kPlayStateKey);
    defaults.setBool(KLAudioPlayer::kPlayStateKey, true);

    auto chat = openChat(ctx, contact(fx.chatId, "Alice"));
    // The bar is rebuilt once the opening read report has been counted.
    waitForPictures();
    appgallery::waitForVoiceDownloads();
    chat->delayedCalls().cancelAll();

    defaults.setBool(KLAudioPlayer::kPlayStateKey, earpiece);
    KLChatListDBHelper::deleteChatListWithContact(other);
    if (before) KLChatListDBHelper::insertOrUpdateChatListItem(before);
    else KLChatListDBHelper::deleteChatListWithContact(row);
    DVMessageOfMapCell::setStaticMapHost("");
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("chat", chatScene);

APP_GALLERY_SCENE("chat-en", [](SceneContext& ctx) {
    appgallery::SceneLanguage lang("en");
    chatScene(ctx);
});

APP_GALLERY_SCENE("chat-th", [](SceneContext& ctx) {
    appgallery::SceneLanguage lang("th");
    chatScene(ctx);
});

APP_GALLERY_SCENE("chat-history", [](SceneContext& ctx) {
    if (!KLAccountManager::currentAccount()) appgallery::signInFixtureInterpreter();
    static constexpr int64_t gid = 9130;
    const int64_t now = static_cast<int64_t>(fnd::Clock::now());
    // Two messages in the store; the service holds three older ones, then nothing.
    const char* stored[] = {"好的，我已经到酒店门口了。", "请稍等，我马上下来。"};
    for (int i = 0; i < 2; ++i) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(gid);
        m->setFromId(gid);
        m->setGuid("history-stored-" + std::to_string(i));
        m->setMsgid(7100 + i);
        m->setMsgTime(now - 600 + i * 60);
        m->setContent(std::string(stored[i]));
        m->setViewed(true);
        KLMessageDBHelper::insertMessage(m);
    }
    const int64_t uid = KLAccountManager::currentUid();
    // The history is asked over the signed-in IM link, as in the app.
    auto& service = appgallery::galleryService();
    const bool signInHere = !service.isSignedIn(static_cast<uint64_t>(uid));
    if (signInHere) {
        auto account = KLAccountManager::currentAccount();
        KLIMClientManager::shared().loginWithUidSessionId(static_cast<int32_t>(uid), account->sessionId().value_or(""));
        fnd::RunLoop::main().runUntil([&] { return service.isSignedIn(static_cast<uint64_t>(uid)); }, 5.0);
    }
    appgallery::galleryService().registerHandler(
        DVMT_BaseChatController::kHistoryInterface, [now, uid](const svc::Request& r) -> svc::Reply {
            const std::string anchor = r.params.value("msgid", "");
            if (anchor != "7100") return svc::Reply::ok(svc::Json::array());
            const char* texts[] = {"您好，我是您这次的陪同翻译。", "明天的行程发给您了吗？", "发了，请查收。"};
            svc::Json list = svc::Json::array();
            for (int i = 0; i < 3; ++i) {
                const bool mine = i != 1;
                list.push_back({{"gid", gid},
                                {"guid", mine ? uid : gid},
                                {"promsgid", "history-" + std::to_string(i)},
                                {"msgid", 7000 + i},
                                {"time", now - 7200 + i * 90},
                                {"content", svc::Json{{"type", "0"}, {"content", texts[i]}}.dump()}});
            }
            return svc::Reply::ok(list);
        });
    auto chat = openChat(ctx, contact(gid, "Bob Chen"));
    for (int pull = 0; pull < 3; ++pull) {
        chat->isLoading = true;
        chat->freshMoreMessages();
        fnd::RunLoop::main().runUntil([&] { return !chat->isLoading; }, 5.0);
        settle();
    }
    chat->messageTableView()->setContentOffset({0, chat->messageTableView()->minimumContentOffset().y});
    ctx.window->layoutIfNeeded();
    // The interpreter's own avatar comes over HTTP on the loader's thread, which no virtual
    // time waits for: without this the picture is taken with or without it, by chance.
    if (auto account = KLAccountManager::currentAccount(); account && account->avatarUrl() && !account->avatarUrl()->empty()) {
        const std::string url = *account->avatarUrl();
        fnd::RunLoop::main().runUntil([&] { return ui::ImageCache::shared().imageFromMemory(url) != nullptr; }, 10.0);
        settle();
        ctx.window->layoutIfNeeded();
    }
    // The link is this scene's: it ends here, not at the program's exit.
    if (signInHere) {
        KLIMClientManager::shared().logout();
        fnd::RunLoop::main().runUntil([&] { return !service.isSignedIn(static_cast<uint64_t>(uid)); }, 5.0);
    }
});

APP_GALLERY_SCENE("chat-sending", [](SceneContext& ctx) {
    if (!KLAccountManager::currentAccount()) appgallery::signInFixtureInterpreter();
    static constexpr int64_t gid = 9140;
    const int64_t now = static_cast<int64_t>(fnd::Clock::now());
    const std::string dir = KLFileManagerHelper::imageDirectoryPathOfCurrentUser();
    std::filesystem::create_directories(dir);
    const std::string picture = dir + "/sending-harbour.png";
    gfx::Image::linearGradient({800, 600}, {{0, gfx::Color::rgb(110, 170, 220)}, {1, gfx::Color::rgb(240, 220, 170)}},
                               {0, 0}, {0, 600})
        ->writePng(picture);
    const std::string cover = dir + "/sending-clip.png";
    gfx::Image::solidColor(gfx::Color::rgb(50, 70, 100), {640, 360})->writePng(cover);
    auto own = [&](const std::string& guid, KLMessageType type, KLMessageStatus status, int64_t at) {
        auto m = std::make_shared<KLMessageItem>();
        m->setChatId(gid);
        m->setFromId(KLAccountManager::currentUid());
        m->setIsMyMsg(true);
        m->setGuid(guid);
        m->setMsgType(type);
        m->setStatus(status);
        m->setMsgTime(at);
        return m;
    };
    auto text = own("sending-text", KLMessageTypeText, KLMessageStatusSent, now - 300);
    text->setMsgid(7300);
    text->setContent(std::string("我把现场的照片和视频发给您。"));
    auto image = own("sending-picture", KLMessageTypeImage, KLMessageStatusSending, now - 60);
    image->setFilepath(picture);
    image->setFilename(std::string("sending-harbour.png"));
    image->setWidth(800);
    image->setHeight(600);
    auto video = own("sending-video", KLMessageTypeShortVideo, KLMessageStatusQueued, now - 50);
    video->setFilepath(cover);
    video->setFilename(std::string("sending-clip.png"));
    video->setWidth(640);
    video->setHeight(360);
    video->setDuration(12);
    for (const auto& m : {text, image, video}) KLMessageDBHelper::insertMessage(m);

    auto chat = openChat(ctx, contact(gid, "Carol Wang"));
    chat->sendMessageUploadingFileProgressGuidIndexId(0.45, "sending-picture", 0);
    // The cell counts its percentage up to the reported one.
    for (int i = 0; i < 10; ++i) settle(0.3);
    ctx.window->layoutIfNeeded();
});

}  // namespace
