// The web page controller over the real browser engine and the local service's own pages:
// a page that cannot load shows the retry view (never a blank page or the engine's error
// page), and the recommendation page's button closes the page through the script bridge.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "KLInterfaceConfig.h"
#include "KLNavigationController.h"
#include "KLPlaceholderView.h"
#include "KLWebViewController.h"
#include "UIView+KLPlaceholderView.h"
#include "platform/ui/UiTest.h"
#include "service/LocalService.h"
#include "ui/web/WebKitEngine.h"

using uitest::UiTest;

namespace {

// A cap, not a pace: the browser engine runs in processes of its own, which a loaded machine
// can starve for many seconds; a page that never comes still fails.
constexpr double kEngineWait = 90;

class WebPageEngine : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::web::installWebKitEngine({{"zh-CN"}});
        ASSERT_TRUE(service.start());
        KLInterfaceConfig::shared().reset();
        KLInterfaceConfig::shared().setHostUrl(service.httpBase());
        nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
        showWindow(nav);
    }
    void TearDown() override {
        nav.reset();
        ui::setWebEngineFactory(nullptr);
        KLInterfaceConfig::shared().reset();
        service.stop();
        UiTest::TearDown();
    }
    std::shared_ptr<KLWebViewController> open(const std::string& url) {
        auto page = std::make_shared<KLWebViewController>();
        page->setUrl(url);
        nav->pushViewController(page, false);
        drain();
        return page;
    }
    static bool showsRetry(KLWebViewController& page) {
        auto c = yf_placeholderContainer(*page.view());
        return c && std::dynamic_pointer_cast<KLPlaceholderView>(c->placeHolderView()) && page.webView()->isHidden();
    }
    svc::LocalService service;
    std::shared_ptr<KLNavigationController> nav;
};

TEST_F(WebPageEngine, PagesThatCannotLoadShowTheRetryView) {
    // A loopback port nobody listens on, and a port the engine refuses to reach at all.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    for (const std::string url : {"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/",
                                  std::string("http://127.0.0.1:6000/")}) {
        auto page = open(url);
        ASSERT_TRUE(page->webView()->hasEngine()) << "no display and no Xvfb";
        EXPECT_TRUE(waitFor([&] { return showsRetry(*page); }, kEngineWait)) << url;
        nav->popViewController(false);
        drain();
    }
    ::close(fd);
}

TEST_F(WebPageEngine, TheServicePagesLoadWithTitlesAndTheBridgeClosesThePage) {
    auto privacy = open(KLInterfaceConfig::shared().privacyUrl());
    ASSERT_TRUE(waitFor([&] { return privacy->navigationItem()->title() == "隐私政策"; }, kEngineWait));
    EXPECT_FALSE(showsRetry(*privacy));

    auto recommend = open(KLInterfaceConfig::shared().recommendlUrl());
    ASSERT_TRUE(waitFor([&] { return recommend->navigationItem()->title() == "推荐给朋友"; }, kEngineWait));
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    recommend->webView()->evaluateJavaScript("document.querySelector('section.on button').click();");
    EXPECT_TRUE(waitFor([&] { return nav->viewControllers().size() == 2u; }, kEngineWait));
}

}  // namespace
