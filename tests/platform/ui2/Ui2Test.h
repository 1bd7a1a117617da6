#pragma once
// Fixture of the list, text input, web page and network image tests: virtual clock, a
// fresh UI stand-in, list failures recorded instead of stopping the process, and a key
// window on the tall phone profile.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/AttributedString.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/IndexPath.h"
#include "ui/InputTesting.h"
#include "ui/ListFailure.h"
#include "ui/Screen.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace gfx {
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << "(" << s.width << " x " << s.height << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const TextRange& r, std::ostream* os) { *os << "{" << r.location << ", " << r.length << "}"; }
}  // namespace gfx

namespace ui {
inline void PrintTo(const IndexPath& p, std::ostream* os) { *os << p.str(); }
}  // namespace ui

namespace ui2test {

class Ui2Test : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        ui::resetInputForTesting();
        ui::setListFailureHandler([this](const std::string& m) { failures.push_back(m); });
    }
    void TearDown() override {
        fnd::RunLoop::main().drain();
        window_.reset();
        ui::setListFailureHandler(nullptr);
        ui::resetInputForTesting();
        ui::resetForTesting();
        vs::TestCase::TearDown();
    }
    // A visible key window whose root controller's view holds `content`.
    std::shared_ptr<ui::Window> show(const std::shared_ptr<ui::View>& content) {
        window_ = std::make_shared<ui::Window>();
        auto root = std::make_shared<ui::ViewController>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        root->view()->addSubview(content);
        drain();
        return window_;
    }
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    static void drain() { fnd::RunLoop::main().drain(); }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::string> failures;
};

}  // namespace ui2test
