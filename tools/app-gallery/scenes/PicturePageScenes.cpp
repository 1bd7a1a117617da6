// Scenes of the full-screen picture pages: a huge picture shown from its thumbnail with the
// view-original button, one still loading at 40 %, a GIF, the share sheet over a picture,
// and a long picture. The pictures come from the image cache as the chat left them there,
// so the scenes need no network (the loading one waits on a host that holds its answer).
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "DVAsset.h"
#include "DVGifPreviewController.h"
#include "DVImagePreviewController.h"
#include "DVZoomingScrollView.h"
#include "SignInFixture.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "service/LocalService.h"
#include "service/SampleMedia.h"
#include "ui/Animation.h"
#include "ui/ImageCache.h"
#include "ui/ProgressSpinnerView.h"

using appgallery::SceneContext;

namespace {

// A coast at dusk: sky, sea, a low sun, two headlands; the same on every run.
std::vector<uint8_t> coastPng(int w, int h) {
    gfx::Surface s(w, h);
    auto& c = s.canvas();
    const double W = w, H = h;
    c.drawLinearGradient({0, 0, W, H * 0.62},
                         {{0, gfx::Color::rgb(60, 80, 150)}, {1, gfx::Color::rgb(250, 170, 120)}}, {0, 0}, {0, H * 0.62});
    c.fillEllipse({W * 0.55, H * 0.46, W * 0.16, W * 0.16}, gfx::Color::rgb(255, 220, 120));
    c.drawLinearGradient({0, H * 0.6, W, H * 0.4},
                         {{0, gfx::Color::rgb(40, 90, 130)}, {1, gfx::Color::rgb(20, 40, 70)}}, {0, H * 0.6}, {0, H});
    c.fillEllipse({-W * 0.25, H * 0.5, W * 0.6, H * 0.3}, gfx::Color::rgb(40, 60, 50));
    c.fillEllipse({W * 0.7, H * 0.52, W * 0.5, H * 0.22}, gfx::Color::rgb(30, 50, 45));
    return s.pngData();
}

// A tall poster: bands of colour down its length.
std::vector<uint8_t> posterPng(int w, int h) {
    gfx::Surface s(w, h);
    auto& c = s.canvas();
    const gfx::Color bands[] = {gfx::Color::rgb(240, 230, 210), gfx::Color::rgb(102, 220, 121), gfx::Color::rgb(250, 200, 90),
                                gfx::Color::rgb(120, 170, 230), gfx::Color::rgb(230, 120, 110)};
    const int n = 10;
    for (int i = 0; i < n; ++i) c.fillRect({0, h * double(i) / n, double(w), h / double(n) + 1}, bands[i % 5]);
    for (int i = 0; i < n; ++i)
        c.fillEllipse({w * 0.25, h * (i + 0.2) / n, w * 0.5, w * 0.5}, gfx::Color::rgb(255, 255, 255).withAlpha(0.7));
    return s.pngData();
}

// Eight 96 x 96 frames of a dot going round a ring.
std::vector<uint8_t> ringGif() {
    const std::array<uint8_t, 12> palette = {0x00, 0x00, 0x00, 0x66, 0xDC, 0x79, 0xFF, 0xFF, 0xFF, 0x44, 0x44, 0x44};
    const std::string g = svc::fourColourGif(96, palette, 8, 10, [](int f, int x, int y) {
        const double a = f * M_PI / 4;
        const double cx = 48 + 30 * std::cos(a), cy = 48 + 30 * std::sin(a);
        const double d = std::hypot(x - cx, y - cy), r = std::hypot(x - 48.0, y - 48.0);
        return d <= 11 ? 1 : (std::fabs(r - 30) <= 2 ? 3 : 0);
    });
    return std::vector<uint8_t>(g.begin(), g.end());
}

// The bytes as the chat's loader left them: in the image cache under the address (of the
// gallery's private home, which the gallery service sets up, never the user's own).
void cache(const std::string& url, const std::vector<uint8_t>& bytes) {
    appgallery::galleryService();
    auto image = gfx::Image::decode(bytes);
    ui::ImageCache::shared().storeImageAndData(image, bytes, ui::ImageCache::cacheKeyForURL(url));
    ui::ImageCache::shared().waitForDiskQueue();
}

std::shared_ptr<DVAsset> asset(const std::string& url, double w, double h, DVAssetType type) {
    auto a = DVAsset::assetWithURL(url);
    a->setType(type);
    a->setOriginResolution({w, h});
    a->setFileSize(std::string("1572864"));
    return a;
}

template <class Page>
std::shared_ptr<Page> showPage(SceneContext& ctx, const std::shared_ptr<DVAsset>& a, bool waitForLoad = true) {
    auto page = std::make_shared<Page>(a);
    ctx.setRoot(page);
    fnd::RunLoop::main().drain();
    if (waitForLoad) fnd::RunLoop::main().runUntil([&] { return !a->loadingInProgress(); }, 10.0);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return page;
}

// Addresses no host answers for: the cache has them.
const std::string kCoast = "http://127.0.0.1:9/files/coast.png";
// Cached whole: kept apart from kCoast, whose scene must find only its thumbnail.
const std::string kCoastWhole = "http://127.0.0.1:9/files/coast-whole.png";
const std::string kPoster = "http://127.0.0.1:9/files/poster.png";
const std::string kRing = "http://127.0.0.1:9/files/ring.gif";

APP_GALLERY_SCENE("image-page", [](SceneContext& ctx) {
    // A huge picture: its 960 thumbnail is shown and the original offered with its size.
    cache(DVAsset::thumbnailURLForURL(kCoast), coastPng(960, 720));
    showPage<DVImagePreviewController>(ctx, asset(kCoast, 2400, 1800, DVAssetTypeImage));
});

APP_GALLERY_SCENE("image-page-loading", [](SceneContext& ctx) {
    auto& service = appgallery::galleryService();
    const std::string url = service.putFile("slow-coast.png", std::string(16, 'x'));
    service.setDelayForPath("/files/slow-coast.png", 30);
    auto a = asset(url, 800, 600, DVAssetTypeImage);
    // The chat's thumbnail stands in while the picture loads.
    a->setPlaceholderImage(gfx::Image::decode(coastPng(200, 150)));
    auto page = showPage<DVImagePreviewController>(ctx, a, false);
    auto info = std::make_shared<DVAssetLoadingProgress>();
    info->progress = 0.4;
    info->asset = a.get();
    info->weakAsset = a;
    fnd::NotificationCenter::defaultCenter().post(DVAssetLoadingPregressNotification, info);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("gif-page", [](SceneContext& ctx) {
    cache(kRing, ringGif());
    showPage<DVGifPreviewController>(ctx, asset(kRing, 96, 96, DVAssetTypeGif));
    ctx.renderTime = ui::mediaTime() + 0.25;
});

APP_GALLERY_SCENE("share-sheet", [](SceneContext& ctx) {
    cache(kCoastWhole, coastPng(1200, 900));
    auto page = showPage<DVImagePreviewController>(ctx, asset(kCoastWhole, 1200, 900, DVAssetTypeImage));
    page->showShareSheetHandle();
    fnd::RunLoop::main().drain();
    ctx.renderTime = ui::mediaTime() + 1;
});

APP_GALLERY_SCENE("image-page-long", [](SceneContext& ctx) {
    cache(kPoster, posterPng(600, 4000));
    showPage<DVImagePreviewController>(ctx, asset(kPoster, 600, 4000, DVAssetTypeImage));
});

}  // namespace
