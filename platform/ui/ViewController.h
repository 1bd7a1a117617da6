#pragma once
// View controllers: a lazily loaded view, the appearance calls (will/did appear and
// disappear with the animated flag) in the platform's order for push, pop, present and
// dismiss, containment, modal presentation (a custom or "over" style keeps the presenter
// on screen, so it gets no disappear/appear calls), status-bar flags and the per-page flags
// of the navigation bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Responder.h"
#include "ui/View.h"

namespace ui {

class NavigationController;
class TabBarController;
class NavigationItem;
class TabBarItem;
class Window;
class TransitionCoordinator;

enum class ModalPresentationStyle {
    FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Custom = 4,
    OverFullScreen = 5, OverCurrentContext = 6, Automatic = -2,
};
// True for the styles that leave the presenter's view on screen.
bool keepsPresenterOnScreen(ModalPresentationStyle style);

enum class StatusBarStyle { Default, LightContent, DarkContent };

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// Durations of the stand-in's transitions.
inline constexpr double kNavigationTransitionDuration = 0.35;
inline constexpr double kModalTransitionDuration = 0.4;

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    template <class T = ViewController, class... A>
    static std::shared_ptr<T> make(A&&... args) { return std::make_shared<T>(std::forward<A>(args)...); }

    // --- The view.
    // Loads the view on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { (void)view(); }
    void setView(std::shared_ptr<View> view);
    // Default: a plain view the size of the screen.
    virtual void loadView();

    // --- Life cycle.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // Hook points for extensions that must act on every controller: run after each
    // controller's viewWillDisappear (registered once per process).
    static uint64_t addViewWillDisappearHook(std::function<void(ViewController&, bool animated)> hook);
    static void removeViewWillDisappearHook(uint64_t id);

    AppearanceState appearanceState() const { return appearance_; }
    bool isVisible() const {
        return appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing;
    }
    // Manual appearance calls, as containers make them; repeated calls in the same
    // direction are ignored. Forwards to the children the container shows.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // The children that get this controller's appearance calls.
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

    // --- Title and bar items.
    const std::string& title() const { return title_; }
    // Also the navigation item's and the tab bar item's title.
    virtual void setTitle(const std::string& title);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);

    // --- Containment.
    std::shared_ptr<ViewController> parent() const;
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    // Calls willMoveToParent(this) on the child; the caller adds its view and then calls
    // child->didMoveToParent(this).
    void addChild(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParent(nullptr) (the caller called willMoveToParent(nullptr) before).
    void removeFromParent();
    virtual void willMoveToParent(ViewController* parent) { (void)parent; }
    virtual void didMoveToParent(ViewController* parent) { (void)parent; }
    bool isMovingToParent() const { return movingToParent_; }
    bool isMovingFromParent() const { return movingFromParent_; }
    std::shared_ptr<NavigationController> navigationController() const;
    // Where content starts in the view: below the safe area's top and, while the page is in a
    // window, below its navigation controller's visible bar (the view runs under the bar).
    double contentTopBelowNavigationBar() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // --- Presentation.
    // Presents over the window of this controller's outermost container. Ignored (logged)
    // when that container already presents something or is not in a window.
    void present(const std::shared_ptr<ViewController>& controller, bool animated,
                 std::function<void()> completion = nullptr);
    // Dismisses what this controller (or its container) presents, the whole chain above it;
    // with nothing presented, dismisses this controller itself. Only the top one animates.
    void dismiss(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    // When on (the default), an Automatic style presents full screen; when off, Automatic
    // is a page sheet that leaves the presenter on screen.
    bool automaticallySetsModalPresentationStyle() const { return autoModalStyle_; }
    void setAutomaticallySetsModalPresentationStyle(bool on) { autoModalStyle_ = on; }
    // The style a presentation actually uses.
    ModalPresentationStyle effectivePresentationStyle() const;

    // --- Status bar.
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
    void setModalPresentationCapturesStatusBarAppearance(bool v) { capturesStatusBar_ = v; }
    void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
    int statusBarAppearanceUpdateCount() const { return statusBarUpdates_; }

    // --- Interface orientation (InterfaceOrientation.h).
    virtual bool shouldAutorotate() const { return true; }
    // A mask; all but upside down by default.
    virtual uint64_t supportedInterfaceOrientations() const;
    // The current status-bar orientation by default.
    virtual int64_t preferredInterfaceOrientationForPresentation() const;
    // The window's size is changing (a rotation). The default passes it on to the children
    // on screen and the presented page.
    virtual void viewWillTransitionToSizeWithTransitionCoordinator(gfx::Size size,
                                                                   const std::shared_ptr<TransitionCoordinator>& coordinator);

    // --- Navigation flags of the page.
    bool prefersNavigationBarHidden() const { return prefersNavBarHidden_; }
    void setPrefersNavigationBarHidden(bool hidden) { prefersNavBarHidden_ = hidden; }
    bool interactivePopDisabled() const { return interactivePopDisabled_; }
    void setInteractivePopDisabled(bool disabled) { interactivePopDisabled_ = disabled; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool v) { hidesBottomBar_ = v; }

    std::shared_ptr<Responder> nextResponder() const override;

    // The outermost container of this controller (itself when it has no parent).
    std::shared_ptr<ViewController> rootAncestor();
    // The window the controller's view lies in.
    std::shared_ptr<Window> viewWindow() const;

    // Finishes every animated transition still running (a new one starts from the end
    // state of the previous), as the stand-in runs one transition at a time.
    static void finishRunningTransitions();
    // Tests: drop running transitions without finishing them.
    static void resetTransitionsForTesting();

protected:
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;
    void setMovingToParent(bool v) { movingToParent_ = v; }
    void setMovingFromParent(bool v) { movingFromParent_ = v; }
    // Runs `finish` after `seconds` (or now when not animated); finishRunningTransitions()
    // runs it early.
    static void runTransition(bool animated, double seconds, std::function<void()> finish);

private:
    void attachViewOwnership();
    // Controllers shown on screen by a presentation chain ending at this controller.
    std::shared_ptr<ViewController> self() { return sharedAs<ViewController>(); }

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    // The parent clears this when it goes (a container may adopt children in its constructor,
    // before it is owned by a shared_ptr).
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<Window> presentationWindow_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::Automatic;
    ModalPresentationStyle usedStyle_ = ModalPresentationStyle::FullScreen;
    bool autoModalStyle_ = true;
    bool capturesStatusBar_ = false;
    int statusBarUpdates_ = 0;
    bool prefersNavBarHidden_ = false;
    bool interactivePopDisabled_ = false;
    bool hidesBottomBar_ = false;
    bool movingToParent_ = false, movingFromParent_ = false;
    bool beingPresented_ = false, beingDismissed_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    std::vector<std::weak_ptr<ViewController>> forwarded_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
