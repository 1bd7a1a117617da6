#pragma once
// The profile-area pages under test: the signed-in interpreter of the home tests, a page
// pushed on a navigation controller in a key window, and readers for what the service got.
#include <memory>
#include <string>
#include <vector>

#include "KLNavigationController.h"
#include "app/MainModule/home/HomeTestSupport.h"
#include "kits/KLLocalizedHelper.h"
#include "service/AccountHandlers.h"
#include "service/MineHandlers.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "ui/ImageCache.h"

namespace minetest {

class MinePageTest : public hometest::HomeServiceTest {
protected:
    void SetUp() override {
        HomeServiceTest::SetUp();
        ui::ImageCache::shared().clearMemory();
    }
    void TearDown() override {
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
        nav.reset();
        HomeServiceTest::TearDown();
    }
    // `page` pushed over a plain root page.
    template <class Page>
    std::shared_ptr<Page> push(std::shared_ptr<Page> page) {
        nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
        showWindow(nav);
        // As on the phone: the home indicator's inset is read from the active app's window.
        ui::Application::shared().becomeActive();
        settle();
        nav->pushViewController(page, false);
        settle();
        window_->layoutIfNeeded();
        return page;
    }
    std::shared_ptr<ui::AlertController> shownAlert(ui::ViewController& page) const {
        return std::dynamic_pointer_cast<ui::AlertController>(page.presentedViewController());
    }
    // The params of every request of `interface`, in order.
    std::vector<fnd::Json> sent(const std::string& interface) const {
        std::vector<fnd::Json> out;
        for (const auto& r : service->requests())
            if (r.interface == interface) out.push_back(r.params);
        return out;
    }
    // Serves the loop until the request channel is idle and `pred` holds.
    bool settleUntil(const std::function<bool()>& pred) {
        return runUntilWithClock([&] { return KLUdpNetwork::shared().pendingTaskCount() == 0 && pred(); }, 0.0, 10.0);
    }
    std::shared_ptr<KLNavigationController> nav;
};

}  // namespace minetest
