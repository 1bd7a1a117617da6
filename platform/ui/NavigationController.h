#pragma once
// The navigation controller: a stack of pages with push, pop, pop to, pop to root and set
// stack; the bar with the top page's item (title, left and right items, back button) and
// look; the page's "bar hidden" flag; a delegate that hears will/did show and may supply
// an animator and an interaction controller for push and pop.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/BarItems.h"
#include "ui/GestureRecognizer.h"
#include "ui/Transition.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController;
class Label;
class Button;

enum class NavigationOperation { None = 0, Push = 1, Pop = 2 };

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav; (void)vc; (void)animated;
    }
    virtual void didShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav; (void)vc; (void)animated;
    }
    // A push that ended without showing its page (its transition was cancelled).
    virtual void didFailToShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav; (void)vc; (void)animated;
    }
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(
        NavigationController& nav, NavigationOperation op, ViewController& from, ViewController& to) {
        (void)nav; (void)op; (void)from; (void)to; return nullptr;
    }
    virtual std::shared_ptr<InteractiveTransitioning> interactionControllerForAnimationController(
        NavigationController& nav, AnimatedTransitioning& animator) {
        (void)nav; (void)animator; return nullptr;
    }
};

// The look of navigation bars; new bars start from NavigationBar::appearance().
struct NavigationBarLook {
    bool translucent = true;
    std::optional<gfx::Color> barTintColor;       // bar background
    std::optional<gfx::Color> backgroundColor;
    gfx::Color tintColor = gfx::Color::rgb(0, 122, 255);  // items
    TitleTextAttributes titleTextAttributes;
    std::optional<gfx::Color> hairlineColor;      // the bottom line; absent: light grey
    bool hairlineHidden = false;
    gfx::ImagePtr backIndicatorImage;
    // Space between bar button items and from the bar's edges.
    double itemSpacing = 8;
};

class NavigationBar : public View {
public:
    NavigationBar();
    static NavigationBarLook& appearance();

    const NavigationBarLook& look() const { return look_; }
    void setLook(const NavigationBarLook& look) { look_ = look; dirty_ = true; setNeedsLayout(); }
    NavigationBarLook& mutableLook() { dirty_ = true; setNeedsLayout(); return look_; }

    // The item shown (the top page's) and whether a back button shows.
    void showItem(std::shared_ptr<NavigationItem> item, std::shared_ptr<NavigationItem> backItem);
    std::shared_ptr<NavigationItem> topItem() const { return item_; }
    // The back button shown, or null. It is the same button across layouts while the pages
    // shown stay the same, so it can be held.
    std::shared_ptr<Button> backButton() const { return backButton_; }
    // What the back button says: the previous page's back item title, else its title when it
    // fits beside this page's title, else "返回" when that fits, else nothing (chevron only).
    // Empty with a custom back indicator image, which replaces chevron and title.
    std::string backButtonTitle() const;
    // The platform's back chevron (13 × 21 points) in `color`.
    static gfx::ImagePtr backChevronImage(gfx::Color color);
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    void layoutSubviews() override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // The look changes only through setLook and mutableLook, which lay the bar out again,
    // and the layout marks it for display when its colours changed.
    bool keepsDrawnContent() const override;
    // Height below the status bar.
    static constexpr double kBarHeight = 44;

private:
    void rebuild();
    void placeItems();
    // The bar's fill and its hairline (clear when hidden), as drawn.
    std::pair<gfx::Color, gfx::Color> colours() const;
    std::optional<std::pair<gfx::Color, gfx::Color>> drawnColours_;
    void updateBackButton(double maxWidth);
    NavigationBarLook look_;
    bool dirty_ = true;  // items changed since the views were made
    std::shared_ptr<NavigationItem> item_, backItem_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::vector<std::shared_ptr<View>> itemViews_;
    std::function<void()> backAction_;
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The presented controller over the top page, else the top page.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // The popped page, or null with one page or none.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // Pages removed from the stack, bottom first.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                      bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& d) { delegate_ = d; }

    // Hook points for extensions of every navigation controller: run before each push.
    static uint64_t addWillPushHook(std::function<void(NavigationController&, ViewController&, bool animated)> hook);
    static void removeWillPushHook(uint64_t id);

    // Asked before the back button or the edge swipe pops `top`; any hook answering false
    // keeps the page. Registered once by an extension of every navigation controller.
    static uint64_t addShouldPopHook(std::function<bool(NavigationController&, ViewController& top)> hook);
    static void removeShouldPopHook(uint64_t id);
    // Whether the hooks let `top` go.
    bool shouldPop(ViewController& top);

    // The swipe back from the left edge (ScreenEdgePanGestureRecognizer::kEdgeWidth): it pops
    // interactively, following the finger, and finishes past half the width or on a flick
    // faster than kSwipeFinishVelocity, else cancels. It never begins with one page, during a
    // transition, when the top page has interactivePopDisabled, or when a pop hook refuses.
    std::shared_ptr<ScreenEdgePanGestureRecognizer> interactivePopGestureRecognizer();
    bool canBeginInteractivePop();
    static constexpr double kSwipeFinishVelocity = 500;  // points per second

    // The view the pages' views lie in (the transition container).
    std::shared_ptr<View> containerView();
    bool isTransitioning() const { return transitioning_; }

    void loadView() override;
    void viewDidLoad() override;
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    friend class NavigationRootView;
    void layoutPages();
    void updateBar(const std::shared_ptr<ViewController>& top);
    void runTransition(NavigationOperation op, const std::shared_ptr<ViewController>& from,
                       const std::shared_ptr<ViewController>& to, bool animated,
                       std::function<void(bool completed)> done);
    std::shared_ptr<NavigationController> selfNav() { return sharedAs<NavigationController>(); }

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    bool transitioning_ = false;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::shared_ptr<TransitionContext> context_;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
    // The swipe's transition, from the moment it begins until it finishes or cancels.
    std::shared_ptr<PercentDrivenInteractiveTransition> swipePop_;
    bool swipeStarting_ = false;
    void handlePopGesture(PanGestureRecognizer& g);
};

}  // namespace ui
