// Scenes of a call's views: the in-call panel in each of its six button sets over a call's
// picture, the incoming-call banner for a video and a voice request, the peer's info view
// in its video and voice layouts, and the own camera's live picture as the small tile over
// the peer's tile, which waits for video.
#include <memory>

#include "AppGallery.h"
#include "DVAssistiveTouchView.h"
#include "DVFacetimeInfoView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "KLCallMiniView.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLScreenMetrics.h"
#include "UIColor+KLBaseKit.h"
#include "foundation/RunLoop.h"
#include "media/CameraSource.h"
#include "ui/Screen.h"
#include "ui/Toolbar.h"

using appgallery::SceneContext;

namespace {

media::RtcVideoFramePtr patternFrame(const char* camera, int64_t index) {
    auto source = media::makeCameraSource(camera, 320, 240);
    auto frame = std::make_shared<media::RtcVideoFrame>();
    frame->width = 320;
    frame->height = 240;
    frame->index = index;
    if (source) frame->bgra = source->frame(index);
    return frame;
}

// A call's page prefers the light status bar over its dark pictures.
class CallPage : public ui::ViewController {
public:
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
};

// A full-screen call page; its view holds what the scene adds.
std::shared_ptr<ui::View> callPage(SceneContext& ctx) {
    auto page = std::make_shared<CallPage>();
    page->view()->setBackgroundColor(gfx::Color{0.6, 0.6, 0.6, 1});
    ctx.setRoot(page);
    return page->view();
}

std::shared_ptr<ui::VideoView> peerVideo(const std::shared_ptr<ui::View>& page) {
    auto video = std::make_shared<ui::VideoView>(page->bounds());
    video->renderFrame(patternFrame("back", 42));
    page->addSubview(video);
    return video;
}

std::shared_ptr<KLContactItem> caller() {
    auto c = std::make_shared<KLContactItem>();
    c->setContactId(20001);
    c->setNickname(std::string("林悦"));
    return c;
}

// The blurred avatar behind a voice call: the placeholder avatar under a dark bar.
void blurredAvatar(const std::shared_ptr<ui::View>& page) {
    auto image = std::make_shared<ui::ImageView>(page->bounds());
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setImage(gfx::Image::named("icon_common_avatar_boy"));
    page->addSubview(image);
    auto bar = std::make_shared<ui::Toolbar>(page->bounds());
    bar->setBarStyle(ui::BarStyle::Black);
    image->addSubview(bar);
}

void menuScene(SceneContext& ctx, int64_t status) {
    auto page = callPage(ctx);
    const bool video = status >= 3;
    if (video)
        peerVideo(page);
    else
        blurredAvatar(page);
    auto menu = std::make_shared<KLFaceTimeMenuContainerView>(page->bounds());
    menu->setBackgroundColor(gfx::Color{0, 0, 0, 0});
    page->addSubview(menu);
    menu->bottomMenuView()->configMenuViewStatus(status, video, video);
    if (status == 2 || status == 5) menu->configMenuTimeLabelWithTime(65);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("call-menu-0", [](SceneContext& ctx) { menuScene(ctx, 0); });
APP_GALLERY_SCENE("call-menu-1", [](SceneContext& ctx) { menuScene(ctx, 1); });
APP_GALLERY_SCENE("call-menu-2", [](SceneContext& ctx) { menuScene(ctx, 2); });
APP_GALLERY_SCENE("call-menu-3", [](SceneContext& ctx) { menuScene(ctx, 3); });
APP_GALLERY_SCENE("call-menu-4", [](SceneContext& ctx) { menuScene(ctx, 4); });
APP_GALLERY_SCENE("call-menu-5", [](SceneContext& ctx) { menuScene(ctx, 5); });

void bannerScene(SceneContext& ctx, bool video) {
    auto board = ctx.board("消息");
    const double w = ui::Screen::main().bounds().size.width;
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(std::string("9001"));
    auto banner = std::make_shared<KLCallMiniView>(gfx::Rect{8, KLStatusBarHeight() + 2, w - 16, 102}, caller(), video,
                                                   config);
    banner->setBackgroundColor(UIColor::colorWithHexString("#333333"));
    banner->setBorderColor(gfx::Color{0, 0, 0, 0});
    banner->setCornerRadius(10);
    ctx.window->addSubview(banner);
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("call-banner-video", [](SceneContext& ctx) { bannerScene(ctx, true); });
APP_GALLERY_SCENE("call-banner-voice", [](SceneContext& ctx) { bannerScene(ctx, false); });

void infoScene(SceneContext& ctx, bool video) {
    auto page = callPage(ctx);
    blurredAvatar(page);
    const double h = ui::Screen::main().bounds().size.height;
    auto info = std::make_shared<DVFacetimeInfoView>();
    info->setFrame({0, h * (video ? 0.25 : 0.2), page->bounds().size.width, 190});
    page->addSubview(info);
    info->configInfo(caller(), 1);
    info->configInfoViewWithFacetimeType(video ? 0 : 1, video);
    auto menu = std::make_shared<KLFaceTimeMenuContainerView>(page->bounds());
    page->addSubview(menu);
    menu->bottomMenuView()->configMenuViewStatus(video ? 4 : 1, video, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("call-info-video", [](SceneContext& ctx) { infoScene(ctx, true); });
APP_GALLERY_SCENE("call-info-voice", [](SceneContext& ctx) { infoScene(ctx, false); });

APP_GALLERY_SCENE("call-tile", [](SceneContext& ctx) {
    auto page = callPage(ctx);
    // The peer sends no video yet: its tile shows the darkened stand-in for the avatar.
    auto remote = std::make_shared<DVRTCVideoAssistiveTouchView>(page->bounds());
    remote->setChatUser(caller());
    remote->blurImageView();
    page->addSubview(remote);
    const double w = page->bounds().size.width;
    auto tile = std::make_shared<DVAssistiveTouchView>(gfx::Rect{w - 90 - 15, KLStatusBarHeight() + 15, 90, 166});
    tile->renderFrame(patternFrame("front", 12));
    page->addSubview(tile);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

}  // namespace
