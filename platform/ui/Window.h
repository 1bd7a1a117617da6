#pragma once
// Windows: top-level views on the screen, ordered by level (the call window floats over
// the main one, alerts over both), one of them key. A window delivers the touches that
// hit it and runs the layout pass of its tree on the main run loop.
#include <memory>

#include "ui/View.h"

namespace ui {

class ViewController;

namespace WindowLevel {
inline constexpr double Normal = 0;
inline constexpr double StatusBar = 1000;
inline constexpr double Alert = 2000;
}  // namespace WindowLevel

class Window : public View {
public:
    // Full screen by default.
    Window();
    explicit Window(gfx::Rect frame);
    ~Window() override;

    double windowLevel() const { return level_; }
    void setWindowLevel(double level);

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // The new root's view fills the window; on a visible window the old root disappears
    // and the new one appears.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    // Hiding removes the window from the screen (and from key status).
    void setHidden(bool hidden) override;
    bool isVisible() const { return !isHidden(); }

    gfx::EdgeInsets windowSafeAreaInsets() const;

    // False for a window that floats over the app (a call) and must never decide the
    // status bar's look, whatever its root controller prefers.
    virtual bool canAffectStatusBarAppearance() const { return true; }

    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    void setFirstResponder(const std::shared_ptr<Responder>& responder) { firstResponder_ = responder; }

    std::shared_ptr<Responder> nextResponder() const override;
    void layoutSubviews() override;

    // Runs the pending layout pass now (normally run by the main run loop).
    void runLayoutPass();

private:
    friend class View;
    friend class Application;
    void scheduleLayoutPass();
    void rootAppearance(bool appearing);
    double level_ = WindowLevel::Normal;
    std::shared_ptr<ViewController> root_;
    std::weak_ptr<Responder> firstResponder_;
    bool layoutScheduled_ = false;
    uint64_t orderStamp_ = 0;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
