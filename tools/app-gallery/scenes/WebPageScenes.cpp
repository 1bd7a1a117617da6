// Web pages inside the app, shown by the browser engine: the service's agreement page as
// the embedded local service serves it, and a page whose load failed (its retry view).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLInterfaceConfig.h"
#include "KLNavigationController.h"
#include "KLWebViewController.h"
#include "SignInFixture.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"

using appgallery::SceneContext;

namespace {

std::shared_ptr<KLWebViewController> pushWebPage(SceneContext& ctx, const std::string& url) {
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    auto page = std::make_shared<KLWebViewController>();
    page->setUrl(url);
    nav->pushViewController(page, false);
    fnd::RunLoop::main().drain();
    return page;
}

APP_GALLERY_SCENE("web-page-agreement", [](SceneContext& ctx) {
    // The scene's page alone gets the engine: the other scenes draw without one.
    ui::web::installWebKitEngine({{"zh-CN"}});
    auto& service = appgallery::galleryService();
    KLInterfaceConfig::shared().reset();
    KLInterfaceConfig::shared().setHostUrl(service.httpBase());
    auto page = pushWebPage(ctx, KLInterfaceConfig::shared().userProtocolUrl());
    ui::WebView::settleAll(20.0);
    // The progress line empties a moment after the page has loaded.
    fnd::Clock::advance(0.5);
    fnd::RunLoop::main().drain();
    ui::setWebEngineFactory(nullptr);
    KLInterfaceConfig::shared().reset();
});

APP_GALLERY_SCENE("web-page-failed", [](SceneContext& ctx) {
    // A real load that fails: a loopback port bound by no server that listens refuses it.
    ui::web::installWebKitEngine({{"zh-CN"}});
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    auto page = pushWebPage(ctx, "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/mobile/H5/index.html");
    ui::WebView::settleAll(20.0);
    ::close(fd);
    ui::setWebEngineFactory(nullptr);
    fnd::Clock::advance(0.5);
    fnd::RunLoop::main().drain();
});

}  // namespace
