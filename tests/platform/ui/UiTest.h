#pragma once
// Fixture of the UI tests: virtual clock, a fresh UI stand-in, and a key window with a root
// controller on the tall phone profile.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Testing.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

// Readable failures for the geometry types.
namespace gfx {
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << "(" << s.width << " x " << s.height << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const EdgeInsets& i, std::ostream* os) {
    *os << "{t " << i.top << ", l " << i.left << ", b " << i.bottom << ", r " << i.right << "}";
}
inline void PrintTo(const Color& c, std::ostream* os) { *os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }
}  // namespace gfx

namespace uitest {

class UiTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        ui::resetForTesting();
    }
    void TearDown() override {
        fnd::RunLoop::main().drain();
        window_.reset();
        ui::resetForTesting();
        vs::TestCase::TearDown();
    }
    // A visible key window holding `root`.
    std::shared_ptr<ui::Window> showWindow(std::shared_ptr<ui::ViewController> root) {
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(std::move(root));
        window_->makeKeyAndVisible();
        return window_;
    }
    // Advances virtual time and serves what it made due.
    static void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    static void drain() { fnd::RunLoop::main().drain(); }
    std::shared_ptr<ui::Window> window_;
};

// A controller that writes its life-cycle calls into a shared log ("A.willAppear(1)").
class LoggingController : public ui::ViewController {
public:
    LoggingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool a) override { log_->push_back(name_ + ".willAppear(" + std::to_string(a) + ")"); }
    void viewDidAppear(bool a) override { log_->push_back(name_ + ".didAppear(" + std::to_string(a) + ")"); }
    void viewWillDisappear(bool a) override { log_->push_back(name_ + ".willDisappear(" + std::to_string(a) + ")"); }
    void viewDidDisappear(bool a) override { log_->push_back(name_ + ".didDisappear(" + std::to_string(a) + ")"); }
    const std::string& name() const { return name_; }
private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

}  // namespace uitest
