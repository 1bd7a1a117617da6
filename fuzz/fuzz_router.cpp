// The page router's payloads as they arrive: the "pushUrl" text of a tapped remote
// notification (through the app delegate's reading of it) and route dictionaries of any
// shape (as notice cards hand them over), against a main tab of four stacks. Pages are
// made but never loaded: nothing here goes to the network.
#include <memory>

#include "AppDelegate.h"
#include "FuzzSupport.h"
#include "KLControllerPushHelper.h"
#include "foundation/Clock.h"
#include "foundation/Json.h"
#include "foundation/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {
std::shared_ptr<ui::Window> gWindow;
std::shared_ptr<AppDelegate> gDelegate;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("router");
    fnd::Clock::useVirtual();
    ui::resetForTesting();
    auto tabs = std::make_shared<ui::TabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> stacks;
    for (int i = 0; i < 4; ++i)
        stacks.push_back(std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()));
    tabs->setViewControllers(stacks);
    gWindow = std::make_shared<ui::Window>();
    gWindow->setRootViewController(tabs);
    gWindow->makeKeyAndVisible();
    gDelegate = std::make_shared<AppDelegate>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        gDelegate->didEnterForegroundWithRemoteNotiWithUserInfo(
            fnd::Json{{"aps", {{"klPush", {{"pushUrl", text}}}}}});
    }
    if (auto route = fnd::tryParseJson(text)) {
        int calls = 0;
        KLControllerPushHelper::getTargetControllerWithPushInfoCompletionHandler(
            *route, [&calls](bool, std::shared_ptr<ui::ViewController>) { ++calls; });
        if (calls > 1) std::abort();  // at most once
    }
    fnd::RunLoop::main().drain();
    return 0;
}
