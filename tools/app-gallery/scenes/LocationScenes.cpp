// The location screens: the picker (low and high, searching, nothing found), the map page
// of a received location and its route sheet, and location bubbles in a chat with maps
// drawn by the gallery's local service. The map kit plays the bundle's fixture: a fix at
// Tiananmen, places around it.
#include <string>

#include "AppGallery.h"
#include "DVMessageOfMapCell.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLocationSearchController.h"
#include "KLMapNavigateController.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "UIColor+Theme.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/GeoFixture.h"
#include "service/LocalService.h"
#include "ui/Application.h"
#include "ui/NetworkImage.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

using appgallery::SceneContext;

namespace {

// Moves the clock forward by `seconds` and drains the main loop, so work that becomes due within
// that span can run.
void settle(double seconds) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

// The picker pushed over an empty page, located and listed.
std::shared_ptr<KLLocationSearchController> picker(SceneContext& ctx) {
    // The geo fixture is reset so each scene starts from the same location state.
    kits::GeoFixture::resetForTesting();
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    auto page = std::make_shared<KLLocationSearchController>();
    nav->pushViewController(page, false);
    ctx.window->layoutIfNeeded();
    // Two advances, each followed by a drain, so work queued during the first 0.5 gets its own 0.4
    // to run.
    settle(0.5);
    settle(0.4);
    ctx.window->layoutIfNeeded();
    return page;
}

void search(SceneContext& ctx, const std::string& text) {
    auto page = picker(ctx);
    page->headerView();
    page->searchBar()->inputView()->becomeFirstResponder();
    // Focus first, wait 0.4, then insert the text and wait 0.1 so the search can answer before
    // layout.
    settle(0.4);
    page->searchBar()->inputView()->insertText(text);
    settle(0.1);
    ctx.window->layoutIfNeeded();
}

std::shared_ptr<KLMapNavigateController> mapPage(SceneContext& ctx) {
    kits::GeoFixture::resetForTesting();
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    auto page = std::make_shared<KLMapNavigateController>();
    // The coordinate is given latitude first here, whereas location() below takes longitude before
    // latitude.
    page->setBd09Coordinate({39.9172, 116.4039});
    page->setMapTitle("天安门城楼");
    page->setAddress("北京市东城区东长安街天安门");
    nav->pushViewController(page, false);
    ctx.window->layoutIfNeeded();
    settle(1.2);
    ctx.window->layoutIfNeeded();
    return page;
}

std::shared_ptr<KLMessageItem> location(const std::string& name, const std::string& address, double lng, double lat,
                                        bool mine, int64_t from) {
    // The serial makes each location message's guid unique in the process: the first call gives
    // "gallery-location-1".
    static int serial = 0;
    auto m = std::make_shared<KLMessageItem>();
    m->setGuid("gallery-location-" + std::to_string(++serial));
    m->setMsgType(KLMessageTypeLocation);
    m->setContent(name);
    // The address goes into the message's filename field.
    m->setFilename(address);
    m->setLongitude(lng);
    m->setLatitude(lat);
    m->setIsMyMsg(mine);
    m->setChatId(7);
    m->setFromId(from);
    m->setStatus(KLMessageStatusSent);
    return m;
}

}  // namespace

APP_GALLERY_SCENE("location-picker", [](SceneContext& ctx) { picker(ctx); });

APP_GALLERY_SCENE("location-picker-high", [](SceneContext& ctx) {
    auto page = picker(ctx);
    // The list dragged up by its header.
    const double y = page->bottomOriginY() + 8;
    std::vector<ui::drive::PanStep> steps{{{20, y}, 0}};
    for (int i = 1; i <= 10; ++i) steps.push_back({{20, y - 12.0 * i}, 1.0 / 60});
    ui::drive::pan(steps);
    settle(0.4);
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("location-search", [](SceneContext& ctx) { search(ctx, "天安门"); });

APP_GALLERY_SCENE("location-search-empty", [](SceneContext& ctx) { search(ctx, "火星基地"); });

APP_GALLERY_SCENE("map-page", [](SceneContext& ctx) { mapPage(ctx); });

APP_GALLERY_SCENE("map-route-sheet", [](SceneContext& ctx) {
    // Set before the map page is built, so the route sheet sees these schemes as installed.
    ui::Application::shared().setInstalledSchemes({"baidumap", "iosamap"});
    auto page = mapPage(ctx);
    page->navigateHandle();
    settle(0.5);
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("chat-location-rows", [](SceneContext& ctx) {
    appgallery::signInFixtureInterpreter();
    // Static maps come from the gallery's local service during this scene. The host is set back to
    // "" at the end, so it does not carry over to other scenes.
    DVMessageOfMapCell::setStaticMapHost(appgallery::galleryService().httpBase());
    auto board = ctx.board("Alice");
    board->layoutIfNeeded();
    // Rows start under the navigation bar when the board sits in a navigation controller, and
    // otherwise under the safe-area top.
    double top = board->safeAreaInsets().top;
    if (auto page = board->viewController())
        if (auto nav = page->navigationController()) top = nav->navigationBar()->frame().maxY();
    auto root = std::make_shared<ui::View>(gfx::Rect{0, top, board->bounds().width(), board->bounds().height() - top});
    root->setBackgroundColor(UIColor::chatBackgroundColor());
    root->setClipsToBounds(true);
    board->addSubview(root);
    auto account = KLAccountManager::sharedAccountManager().account();
    // Falls back to uid 1 when no account is set. The second row is marked as the user's own and
    // uses this uid.
    const int64_t me = account ? account->uid() : 1;
    const std::shared_ptr<KLMessageItem> rows[] = {
        location("天安门广场", "北京市东城区东长安街", 116.4043, 39.9155, false, 9),
        location("中国国家博物馆", "北京市东城区东长安街16号", 116.4086, 39.9128, true, me),
        location("Siam Paragon", "991 Rama I Rd, Pathum Wan, Bangkok", 100.5349, 13.7467, false, 9),
    };
    std::vector<std::shared_ptr<DVMessageOfMapCell>> cells;
    // Rows are 156 tall starting at 8: the cells sit at y 8, 164 and 320.
    double y = 8;
    for (const auto& m : rows) {
        auto cell = std::make_shared<DVMessageOfMapCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        cell->setFrame({0, y, root->bounds().width(), 156});
        root->addSubview(cell);
        cells.push_back(cell);
        y += 156;
    }
    const auto placeholder = gfx::Image::named("icon_message_cell_map");
    // Waits up to 10 until no cell's image is still the placeholder, that is, until every map has
    // arrived.
    fnd::RunLoop::main().runUntil(
        [&] {
            for (const auto& c : cells)
                if (c->contentImageView()->image() == placeholder) return false;
            return true;
        },
        10.0);
    DVMessageOfMapCell::setStaticMapHost("");
    ctx.window->layoutIfNeeded();
});
