#pragma once
// Shared by the main tab and router tests: the signed-in interpreter and the local service
// of the message tests, plus a fresh UI stand-in with a key window on the virtual clock.
// WindowDriving alone serves fixtures that set up the service their own way.
#include <algorithm>
#include <memory>

#include "KLIMClientManager.h"
#include "KLMessageReadManager.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "foundation/Clock.h"
#include "service/ShellHandlers.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace shelltest {

// A key window for the page under test, and the virtual time a user waits through.
class WindowDriving {
protected:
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

class ShellServiceTest : public msgtest::MessageServiceTest, public WindowDriving {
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
        // The read manager is process-wide and batches on the clock: a batch a test left
        // waiting would keep its flag set into the next test, whose reads then never go out.
        auto& reads = KLMessageReadManager::shared();
        if (reads.isPostReadReq() || reads.isUpdateDB())
            advance(std::max(KLMessageReadManager::kReadRequestDelay, KLMessageReadManager::kReadFlagStoreDelay));
        signOutAndTakeOutcome(KLIMClientManager::shared());
        window_.reset();
        ui::resetForTesting();
        MessageServiceTest::TearDown();
    }
};

}  // namespace shelltest
