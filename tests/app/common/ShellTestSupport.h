#pragma once
// Shared by the main tab and router tests: the signed-in interpreter and the local service
// of the message tests, plus a fresh UI stand-in with a key window on the virtual clock.
#include <memory>

#include "KLIMClientManager.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "foundation/Clock.h"
#include "service/ShellHandlers.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace shelltest {

class ShellServiceTest : public msgtest::MessageServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        auto account = KLAccountManager::currentAccount();
        account->setSessionId(std::string(msgtest::kSession));
    }
    void TearDown() override {
        fnd::RunLoop::main().drain();
        KLIMClientManager::shared().logout();
        window_.reset();
        ui::resetForTesting();
        MessageServiceTest::TearDown();
    }
    std::shared_ptr<ui::Window> showWindow(std::shared_ptr<ui::ViewController> root) {
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::move(root));
        window_->makeKeyAndVisible();
        return window_;
    }
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    static void settle() {
        ui::ViewController::finishRunningTransitions();
        fnd::RunLoop::main().drain();
    }
    std::shared_ptr<ui::Window> window_;
};

}  // namespace shelltest
