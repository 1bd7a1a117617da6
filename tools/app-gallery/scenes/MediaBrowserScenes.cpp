// Scenes of the media browser: the zoom from a picture message in the chat onto the
// browser (at 0, 0.2 and 0.4 s), a video page playing at 1 s with its controls, and a
// video page whose video could not be fetched (the controls preparing over the
// placeholder). Pictures and the clip are drawn here; nothing leaves the machine.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "DVAsset.h"
#include "DVBrowserContainerController.h"
#include "DVVideoPreviewController.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "UIColor+Theme.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "GalleryClip.h"
#include "foundation/RunLoop.h"
#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "media/AssetWriter.h"
#include "media/Player.h"
#include "service/LocalService.h"
#include "ui/Animation.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

using appgallery::SceneContext;

namespace {

// Moves the fake clock forward in frames of 1/30 s and runs the main run loop until idle after
// each frame, so timers and animations see time pass in steps rather than in one jump. The 1e-9
// margin keeps rounding from adding a frame: for one second, t is the sum of thirty steps of 1/30
// and may land a hair under 1.0, which would otherwise pass the test and run a 31st frame.
void step(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 1.0 / 30) {
        fnd::Clock::advance(1.0 / 30);
        fnd::RunLoop::main().runUntilIdle();
    }
}

// A lake under hills at noon; the same on every run.
gfx::ImagePtr lakePicture(int w, int h) {
    // Layers are painted back to front: the sky over the top 55%, the sun, two overlapping hills,
    // then the water from 58% to the bottom. Each later fill covers the earlier ones where they
    // overlap.
    gfx::Surface s(w, h);
    auto& c = s.canvas();
    const double W = w, H = h;
    c.drawLinearGradient({0, 0, W, H * 0.55}, {{0, gfx::Color::rgb(120, 180, 240)}, {1, gfx::Color::rgb(210, 235, 250)}},
                         {0, 0}, {0, H * 0.55});
    // Width and height are both W * 0.14, so the sun stays round whatever the picture's aspect
    // ratio is.
    c.fillEllipse({W * 0.7, H * 0.12, W * 0.14, W * 0.14}, gfx::Color::rgb(255, 245, 200));
    // The first hill starts at -0.2 W, so its left edge runs off the picture.
    c.fillEllipse({-W * 0.2, H * 0.35, W * 0.8, H * 0.45}, gfx::Color::rgb(70, 130, 80));
    c.fillEllipse({W * 0.4, H * 0.4, W * 0.9, H * 0.4}, gfx::Color::rgb(50, 110, 70));
    c.drawLinearGradient({0, H * 0.58, W, H * 0.42}, {{0, gfx::Color::rgb(60, 140, 190)}, {1, gfx::Color::rgb(20, 60, 110)}},
                         {0, H * 0.58}, {0, H});
    // Encodes the surface to PNG and decodes it again, so the caller gets an image that does not
    // depend on the local surface, which goes out of scope here.
    return gfx::Image::decode(s.pngData());
}

// The chat as the browser finds it: a conversation page with a sent picture.
struct ChatWithPicture {
    // Root of the window for the scene; the browser is pushed onto it.
    std::shared_ptr<KLNavigationController> nav;
    // The on-page thumbnail that the asset names as its from view, the view the browser's zoom
    // starts at.
    std::shared_ptr<ui::ImageView> thumb;
    // Wraps the same picture as the thumbnail, so the browser and the chat show one image.
    std::shared_ptr<DVAsset> asset;
};

// Builds a navigation controller over a plain page and makes it the window's root. It adds a text
// bubble and an 800x600 picture shown as a 160x120 thumbnail. The asset is tied to the thumbnail
// and loaded, and the run loop is drained so the load's notification arrives before the window is
// laid out.
ChatWithPicture chatWithPicture(SceneContext& ctx) {
    ChatWithPicture out;
    auto chat = std::make_shared<ui::ViewController>();
    chat->setTitle("Vesparin客服");
    out.nav = std::make_shared<KLNavigationController>(chat);
    ctx.setRoot(out.nav);
    auto page = chat->view();
    page->setBackgroundColor(UIColor::commonBackgroundColor());
    auto text = ui::Label::withText("这是昨天的照片", gfx::Font::systemFont(16), gfx::Color::rgb(51, 51, 51));
    text->setBackgroundColor(gfx::Color::white());
    text->setFrame({64, 150, 150, 40});
    text->setTextAlignment(gfx::TextAlignment::Center);
    text->setCornerRadius(6);
    text->setClipsToBounds(true);
    page->addSubview(text);
    auto picture = lakePicture(800, 600);
    out.thumb = std::make_shared<ui::ImageView>(picture);
    // 800x600 and 160x120 are both 4:3, so aspect fill scales by 0.2 and crops nothing here.
    out.thumb->setContentMode(ui::ContentMode::ScaleAspectFill);
    out.thumb->setCornerRadius(6);
    out.thumb->setClipsToBounds(true);
    // x = 375 - 64 - 160 = 151, so the thumbnail's right edge sits 64 pt from the right edge of a
    // 375-wide page, matching the text bubble's 64 pt left inset.
    out.thumb->setFrame({375 - 64 - 160, 220, 160, 120});
    page->addSubview(out.thumb);
    out.asset = DVAsset::assetWithImage(picture);
    out.asset->setFromView(out.thumb);
    out.asset->loadUnderlyingAssetAndNotify();
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return out;
}

void opening(SceneContext& ctx, double at) {
    // Each call replaces the chat kept by the previous call, which releases that scene's views.
    static ChatWithPicture keep;  // the scene is rendered after the builder returns
    keep = chatWithPicture(ctx);
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex({keep.asset}, 0);
    // Read before the push, so renderTime counts from the start of the transition: with at = 0.2,
    // the frame is taken 0.2 s into the zoom.
    const double t0 = ui::mediaTime();
    keep.nav->pushViewController(browser, true);
    // Lets the animated push begin before the render time is set.
    fnd::RunLoop::main().drain();
    ctx.renderTime = t0 + at;
}

// The three scenes share one build and differ only in how far into the zoom they are rendered.
APP_GALLERY_SCENE("browser-opening-start", [](SceneContext& ctx) { opening(ctx, 0); });
APP_GALLERY_SCENE("browser-opening-mid", [](SceneContext& ctx) { opening(ctx, 0.2); });
APP_GALLERY_SCENE("browser-opening-end", [](SceneContext& ctx) { opening(ctx, 0.4); });

// Three seconds of a landscape clip: a boat crossing a lake.
std::string galleryVideo() {
    // The painter is called once per frame with frame index i and a 320x240 buffer of 4 bytes per
    // pixel. Rows below 55% of the height are water. The boat is a band 50 px wide between 55% and
    // 65% of the height, with its left edge at bx = 40 + 2.5 i. For example, at i = 40 it spans x
    // = 140 to 190.
    return gallery::galleryClipFile(fnd::AppHome::tmp() + "/gallery-browser-clip.mp4", 320, 240, [](int i, int w, int h, uint8_t* px) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pixel offset is worked out in size_t from the row, so the product is not
                // computed in int.
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                const bool water = y > h * 0.55;
                const double bx = 40 + i * 2.5;
                const bool boat = water && y > h * 0.55 && y < h * 0.65 && x > bx && x < bx + 50;
                // On water the first byte grows with depth: about 172 at the waterline (150 + 40 *
                // 0.55) and near 190 at the bottom.
                p[0] = boat ? 40 : (water ? uint8_t(150 + 40 * double(y) / h) : 240);
                p[1] = boat ? 60 : (water ? 110 : uint8_t(200 - 60 * double(y) / h));
                p[2] = boat ? 200 : (water ? 40 : 130);
                p[3] = 255;
            }
    });
}

// The page as the chat opens it: in the browser, pushed over the conversation.
std::shared_ptr<DVVideoPreviewController> videoPage(SceneContext& ctx, const std::shared_ptr<DVAsset>& asset) {
    // Pushes the browser without animation, so the page is in place at once. The cast yields null
    // when the browser's current preview is not a video page; both callers check for that.
    auto chat = std::make_shared<ui::ViewController>();
    chat->setTitle("Vesparin客服");
    auto nav = std::make_shared<KLNavigationController>(chat);
    ctx.setRoot(nav);
    auto browser = DVBrowserContainerController::initWithAssets({asset});
    nav->pushViewController(browser, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return std::dynamic_pointer_cast<DVVideoPreviewController>(browser->currentPreviewCtl());
}

APP_GALLERY_SCENE("video-page", [](SceneContext& ctx) {
    const std::string path = galleryVideo();
    auto asset = DVAsset::assetWithvideoURL("file://" + path);
    auto page = videoPage(ctx, asset);
    if (!page) return;
    // Waits, up to the limit of 10, until the page reports playing. The step that follows then
    // puts the clip one second past its start.
    fnd::RunLoop::main().runUntil([&] { return page->isPlaying(); }, 10);
    step(1.0);
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("video-page-preparing", [](SceneContext& ctx) {
    auto& service = appgallery::galleryService();
    // The stored body is 64 bytes of 'x', not a video, and the next line makes the service answer
    // 500 for its path, so fetching the clip fails.
    const std::string url = service.putFile("gallery-missing-clip.mp4", std::string(64, 'x'));
    service.setStatusForPath("/files/gallery-missing-clip.mp4", 500);
    auto asset = DVAsset::assetWithvideoURL(url);
    // Gives the page a picture to show while it has no video.
    asset->setPlaceholderImage(lakePicture(640, 480));
    auto page = videoPage(ctx, asset);
    if (!page) return;
    // Waits until the page has no player, the state this scene shows over the placeholder.
    fnd::RunLoop::main().runUntil([&] { return !page->mPlayer(); }, 10);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

}  // namespace
