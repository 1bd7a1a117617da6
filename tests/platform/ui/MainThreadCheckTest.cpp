// The debug build's main-thread check on the UI layer's entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "UiTest.h"
#include "foundation/MainThread.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using namespace ui;
using uitest::UiTest;

namespace {

// Records the location names reported by the violation handler. A mutex guards the list because
// reports arrive on the worker thread while the test reads on the main thread. TearDown restores
// the previous handler so other tests keep theirs.
class MainThreadCheck : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        previous_ = fnd::setMainThreadViolationHandler([this](const char* where) {
            std::lock_guard<std::mutex> lk(m_);
            seen_.push_back(where);
        });
    }
    void TearDown() override {
        fnd::setMainThreadViolationHandler(previous_);
        UiTest::TearDown();
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lk(m_);
        return seen_;
    }
    std::mutex m_;
    std::vector<std::string> seen_;
    fnd::MainThreadViolationHandler previous_;
};

TEST_F(MainThreadCheck, FiresForUiCallsFromAnotherThreadOnly) {
    // Builds without the check report nothing, so the test is skipped there.
    if (!fnd::kMainThreadChecked) GTEST_SKIP() << "release build: the check is compiled away";
    auto parent = View::make(gfx::Rect{0, 0, 100, 100});
    auto child = View::make();
    auto table = std::make_shared<TableView>(gfx::Rect{0, 0, 100, 100});
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    // On the main thread: silent.
    parent->addSubview(child);
    child->removeFromSuperview();
    parent->layoutIfNeeded();
    EXPECT_TRUE(seen().empty());
    // The same kinds of calls are made from another thread, and the thread is joined before the
    // list is read. Only the presence of each name is checked, since the push may report further
    // entries.
    std::thread([&] {
        parent->addSubview(child);
        parent->layoutIfNeeded();
        table->reloadData();
        nav->pushViewController(std::make_shared<ViewController>(), false);
    }).join();
    // Each entry point names itself (the push loads the pushed page's view on the way).
    const auto names = seen();
    for (const char* expected : {"View::addSubview", "View::layoutIfNeeded", "TableView::reloadData",
                                 "NavigationController::pushViewController"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(expected)), names.end()) << expected;
    }
}

}  // namespace
