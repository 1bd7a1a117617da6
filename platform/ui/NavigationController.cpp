/*
 * Runs a stack of child view controllers behind a navigation bar, and animates moving between
 * them. Push, pop and setViewControllers first change stack_ and the parent links. They then
 * refresh the bar through updateBar and hand over to runTransition. A completion block ends the
 * appearance callbacks, and on a cancelled transition it rolls the stack back. runTransition uses
 * an animator when the delegate gives one or the left-edge swipe starts a pop, and otherwise
 * slides the frames itself. NavigationBar rebuilds its subviews only when marked dirty, and places
 * them on every layout pass. Process-wide hooks run before each push and can veto a pop, and
 * transitioning_ and context_ block overlapping operations.
 */
#include "ui/NavigationController.h"

#include <typeinfo>

#include <algorithm>

#include "foundation/Logger.h"
#include "foundation/MainThread.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "graphics/Surface.h"
#include "graphics/TextLayout.h"
#include <cairo.h>
#include <cmath>

namespace ui {

namespace {

// Hooks registered by extensions, in the order they came, by id.
template <class F>
using Hooks = std::vector<std::pair<uint64_t, std::function<F>>>;
// One counter serves both hook lists, so an id never repeats across push and pop hooks, and no
// hook gets id 0.
uint64_t gNextHook = 1;

template <class F>
uint64_t addHook(Hooks<F>& hooks, std::function<F> hook) {
    uint64_t id = gNextHook++;
    hooks.emplace_back(id, std::move(hook));
    return id;
}
template <class F>
void removeHook(Hooks<F>& hooks, uint64_t id) {
    // Removes every entry with this id; an unknown id leaves the list unchanged.
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](auto& p) { return p.first == id; }), hooks.end());
}

Hooks<void(NavigationController&, ViewController&, bool)>& pushHooks() {
    static Hooks<void(NavigationController&, ViewController&, bool)> h;
    return h;
}
Hooks<bool(NavigationController&, ViewController&)>& popHooks() {
    static Hooks<bool(NavigationController&, ViewController&)> h;
    return h;
}

// The platform's own push and pop (the page slides in from the right, the one below moves a
// third of the way), as an animator so the edge swipe can drive it.
class SlideAnimator : public AnimatedTransitioning {
public:
    explicit SlideAnimator(NavigationOperation op) : op_(op) {}
    double transitionDuration(TransitionContext*) override { return kNavigationTransitionDuration; }
    // A push puts the incoming page on top; a pop (or a push with no outgoing page) inserts it
    // below the outgoing page so the leaving page slides off over it. The start offset is set
    // outside any animation so only the move to b is animated.
    void animateTransition(TransitionContext& context) override {
        auto container = context.containerView();
        auto to = context.viewForKey(TransitionKey::To);
        auto from = context.viewForKey(TransitionKey::From);
        gfx::Rect b = container->bounds();
        bool push = op_ == NavigationOperation::Push;
        if (push || !from) container->addSubview(to);
        else container->insertSubviewBelow(to, from.get());
        performWithoutAnimation([&] { to->setFrame(push ? b.offset(b.width(), 0) : b.offset(-b.width() * 0.3, 0)); });
        // Holds the context strongly so it outlives this call until the completion block reports
        // the outcome. The context must therefore already be owned by a shared_ptr.
        auto ctx = std::static_pointer_cast<TransitionContext>(context.shared_from_this());
        AnimationOptions options;
        // A linear curve keeps the on-screen position proportional to the swipe fraction during an
        // interactive pop.
        options.curve = context.isInteractive() ? AnimationCurve::Linear : AnimationCurve::EaseInOut;
        animate(
            kNavigationTransitionDuration, options,
            [&] {
                to->setFrame(b);
                if (from) from->setFrame(push ? b.offset(-b.width() * 0.3, 0) : b.offset(b.width(), 0));
            },
            [ctx, from, to, b](bool) {
                bool cancelled = ctx->transitionWasCancelled();
                performWithoutAnimation([&] {
                    if (from) from->setFrame(b);
                    to->setFrame(b);
                });
                ctx->completeTransition(!cancelled);
            });
    }

private:
    NavigationOperation op_;
};

}  // namespace

// The navigation controller's own view: pages in the container, the bar on top.
class NavigationRootView : public View {
public:
    // nav_ is a raw pointer; every layout pass of this view is forwarded to layoutPages so pages
    // and bar follow the view's size.
    explicit NavigationRootView(gfx::Rect frame, NavigationController* nav) : View(frame), nav_(nav) {}
    void layoutSubviews() override {
        View::layoutSubviews();
        if (nav_) nav_->layoutPages();
    }
    NavigationController* nav_;
};

// ---------------------------------------------------------------- bar

NavigationBarLook& NavigationBar::appearance() {
    static NavigationBarLook look;
    return look;
}

NavigationBar::NavigationBar() : look_(appearance()) {}

// Detaches the change handler from the previous item. Showing a different item or back item drops
// the back button so rebuild makes a fresh one. The new handler captures the bar weakly so the
// item does not keep the bar alive; each item change marks the bar dirty and asks for layout.
void NavigationBar::showItem(std::shared_ptr<NavigationItem> item, std::shared_ptr<NavigationItem> backItem) {
    if (item_ && item_ != item) item_->setChangeHandler(nullptr);
    if (item_ != item || backItem_ != backItem) backButton_.reset();  // a new page: a new button
    item_ = std::move(item);
    backItem_ = std::move(backItem);
    if (item_) {
        std::weak_ptr<Responder> w = weak_from_this();
        item_->setChangeHandler([w] {
            if (auto bar = std::dynamic_pointer_cast<NavigationBar>(w.lock())) {
                bar->dirty_ = true;
                bar->setNeedsLayout();
            }
        });
    }
    dirty_ = true;
    setNeedsLayout();
}

// Only one colour is cached, shared by every bar: asking for another colour redraws the 13 by 21
// point chevron at scale 3 and replaces the cache.
gfx::ImagePtr NavigationBar::backChevronImage(gfx::Color color) {
    // Bars are laid out often and nearly always in one tint: keep the last one drawn.
    static gfx::Color lastColor;
    static gfx::ImagePtr last;
    if (last && lastColor == color) return last;
    constexpr double kW = 13, kH = 21, kScale = 3;
    gfx::Surface surface(kW, kH, kScale);
    cairo_t* cr = surface.canvas().cairo();
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 10.5, 2);
    cairo_line_to(cr, 2.5, 10.5);
    cairo_line_to(cr, 10.5, 19);
    cairo_stroke(cr);
    last = surface.makeImage();
    lastColor = color;
    return last;
}

namespace {
constexpr double kBackTitleFont = 17;
constexpr double kChevronGap = 6;  // between the chevron and the back title
const char* const kDefaultBackTitle = "返回";

double textWidth(const std::string& text, const gfx::Font& font) {
    gfx::TextAttributes a;
    a.font = font;
    return std::ceil(gfx::TextLayout::measure(gfx::AttributedString(text, a)).width);
}
}  // namespace

// Returns empty when there is no item or back item, or when a custom back indicator image is set.
// A back item's own backBarButtonItem title is used as is, without a width check. Otherwise the
// previous page's title is used if it fits the room, then the default back title, else none. For
// example: bar 375 wide, title 100, spacing 8 gives room 187.5 - 50 - 16 - 13 - 6 = 102.5.
std::string NavigationBar::backButtonTitle() const {
    if (!item_ || !backItem_ || look_.backIndicatorImage) return {};
    if (auto b = backItem_->backBarButtonItem()) return b->title();
    // Room from the chevron to the page's own title, which stays centred.
    gfx::Font titleFont = look_.titleTextAttributes.font.value_or(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    // A title view counts at its current bounds width; a plain title is measured in the bar's
    // title font, or semibold 17 when none is set.
    double title = item_->titleView() ? item_->titleView()->bounds().width() : textWidth(item_->title(), titleFont);
    double room = bounds().midX() - title / 2 - look_.itemSpacing * 2 - 13 - kChevronGap;
    gfx::Font font = gfx::Font::systemFont(kBackTitleFont);
    const std::string& previous = backItem_->title();
    if (!previous.empty() && textWidth(previous, font) <= room) return previous;
    if (textWidth(kDefaultBackTitle, font) <= room) return kDefaultBackTitle;
    return {};
}

// Clears dirty_ first so the layout pass that follows rebuilds only after another change. The
// wanted list holds the left items, right items and title view, in that order. A back button is
// wanted only when the page has no left items, a page lies below it, and it does not hide the back
// button.
void NavigationBar::rebuild() {
    dirty_ = false;
    std::vector<std::shared_ptr<View>> wanted;
    if (item_) {
        if (!item_->leftBarButtonItems().empty()) {
            for (auto& it : item_->leftBarButtonItems()) wanted.push_back(it->view());
        }
        for (auto& it : item_->rightBarButtonItems()) wanted.push_back(it->view());
        if (auto tv = item_->titleView()) wanted.push_back(tv);
    }
    bool wantsBack = item_ && item_->leftBarButtonItems().empty() && backItem_ && !item_->hidesBackButton();
    // Old item views that are no longer wanted are removed only if still inside this bar, so a
    // view already moved elsewhere is left where it is. The back button is handled separately
    // below.
    for (auto& v : itemViews_)
        if (std::find(wanted.begin(), wanted.end(), v) == wanted.end() && v != backButton_ && v->superview().get() == this)
            v->removeFromSuperview();
    if (!wantsBack && backButton_) {
        backButton_->removeFromSuperview();
        backButton_.reset();
    }
    // The back button captures the bar weakly and calls whatever backAction_ is set at tap time,
    // so it works even when the action is set after the button is made.
    if (wantsBack && !backButton_) {
        auto back = Button::create(ButtonType::System);
        std::weak_ptr<Responder> w = weak_from_this();
        back->addTarget(
            [w](Control&) {
                auto bar = std::dynamic_pointer_cast<NavigationBar>(w.lock());
                if (bar && bar->backAction_) bar->backAction_();
            },
            TouchUpInside);
        back->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
        backButton_ = back;
    }
    itemViews_ = wanted;
    for (auto& v : wanted)
        if (v->superview().get() != this) addSubview(v);
    if (backButton_ && backButton_->superview().get() != this) addSubview(backButton_);
    // The title label is created lazily, and stays attached only while the item has no title view.
    bool showsTitleLabel = item_ && !item_->titleView();
    if (showsTitleLabel && !titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    }
    if (titleLabel_) {
        if (showsTitleLabel && titleLabel_->superview().get() != this) addSubview(titleLabel_);
        if (!showsTitleLabel) titleLabel_->removeFromSuperview();
    }
}

// Expects backButton_ to be set; placeItems calls this only in that case. The title is shifted
// right of the chevron by the gap, and the gap is added to the width. The width is at least 30 and
// at most maxWidth: a fitted width of 60 with a title gives min(maxWidth, 66).
void NavigationBar::updateBackButton(double maxWidth) {
    auto& back = backButton_;
    std::string title = backButtonTitle();
    back->setTintColor(look_.tintColor);
    back->setImage(look_.backIndicatorImage ? look_.backIndicatorImage : backChevronImage(look_.tintColor));
    back->setTitle(title.empty() ? std::nullopt : std::optional<std::string>(title));
    back->titleLabel()->setFont(gfx::Font::systemFont(kBackTitleFont));
    back->setTitleEdgeInsets({0, title.empty() ? 0 : kChevronGap, 0, title.empty() ? 0 : -kChevronGap});
    gfx::Size s = back->sizeThatFits({});
    double w = std::min(maxWidth, std::max(s.width + (title.empty() ? 0 : kChevronGap), 30.0));
    gfx::Rect b = bounds();
    // The button sits in the bottom kBarHeight strip; the part above it is the status bar area.
    back->setFrame({look_.itemSpacing, b.height() - kBarHeight, w, kBarHeight});
}

// Left items are placed left to right from the spacing inset, and right items right to left from
// the far edge. Each item is centred vertically in the bottom strip at its own bounds size, and
// after each one the cursor moves past it plus the spacing.
void NavigationBar::placeItems() {
    if (!item_) return;
    gfx::Rect b = bounds();
    double top = b.height() - kBarHeight;
    double spacing = look_.itemSpacing;
    double left = spacing, right = b.width() - spacing;
    if (!item_->leftBarButtonItems().empty()) {
        for (auto& it : item_->leftBarButtonItems()) {
            auto v = it->view();
            gfx::Size s = v->bounds().size;
            v->setFrame({left, top + (kBarHeight - s.height) / 2, s.width, s.height});
            left += s.width + spacing;
        }
    } else if (backButton_) {
        // Caps the back button at half the bar less the spacing, so it never crosses the centre.
        updateBackButton(b.midX() - spacing);
        left += backButton_->frame().width() + spacing;
    }
    for (auto& it : item_->rightBarButtonItems()) {
        auto v = it->view();
        gfx::Size s = v->bounds().size;
        right -= s.width;
        v->setFrame({right, top + (kBarHeight - s.height) / 2, s.width, s.height});
        right -= spacing;
    }
    // Title: centred on the bar, kept clear of the items.
    double room = std::max(0.0, std::min(b.midX() - left, right - b.midX()) * 2);
    if (auto tv = item_->titleView()) {
        gfx::Size s = tv->bounds().size;
        double w = std::min(s.width, room);
        tv->setFrame({b.midX() - w / 2, top + (kBarHeight - s.height) / 2, w, s.height});
    } else if (titleLabel_) {
        titleLabel_->setFont(look_.titleTextAttributes.font.value_or(gfx::Font::systemFont(17, gfx::FontWeight::Semibold)));
        titleLabel_->setTextColor(look_.titleTextAttributes.color.value_or(gfx::Color::black()));
        titleLabel_->setText(item_->title());
        titleLabel_->setFrame({b.midX() - room / 2, top, room, kBarHeight});
    }
}

// Pushing the look's tint onto the bar lets item views without a tint inherit it. A redraw is
// requested only when the background or hairline colour actually changed since the last draw.
void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    // Items without a tint of their own take the bar's.
    setTintColor(look_.tintColor);
    if (dirty_) rebuild();
    placeItems();
    const auto now = colours();
    if (drawnColours_ != now) {
        drawnColours_ = now;
        setNeedsDisplay();
    }
}

std::pair<gfx::Color, gfx::Color> NavigationBar::colours() const {
    // barTintColor wins over backgroundColor, with near-white as the fallback. A translucent bar
    // turns a fully opaque colour to 0.94 alpha.
    gfx::Color bg = look_.barTintColor.value_or(look_.backgroundColor.value_or(gfx::Color::white(0.97)));
    if (look_.translucent && bg.a >= 1) bg = bg.withAlpha(0.94);
    const gfx::Color line = look_.hairlineHidden ? gfx::Color::clear() : look_.hairlineColor.value_or(gfx::Color::white(0, 0.3));
    return {bg, line};
}

// Compares dynamic types, so this is true only for a NavigationBar itself and false for any
// subclass.
bool NavigationBar::keepsDrawnContent() const { return typeid(*this) == typeid(NavigationBar); }

void NavigationBar::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Rect b = bounds();
    const auto [bg, line] = colours();
    canvas.fillRect(b, bg);
    // The hairline is a 0.5 point strip along the bottom edge, skipped when its colour is clear.
    if (!line.isClear()) canvas.fillRect({b.x(), b.maxY() - 0.5, b.width(), 0.5}, line);
}

// ---------------------------------------------------------------- controller

NavigationController::NavigationController() = default;

// A null root leaves an empty stack; otherwise the root becomes a child at once, completing its
// parent move before any view exists.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (!root) return;
    stack_.push_back(root);
    addChild(root);
    root->didMoveToParent(this);
}

uint64_t NavigationController::addWillPushHook(std::function<void(NavigationController&, ViewController&, bool)> hook) {
    return addHook(pushHooks(), std::move(hook));
}

void NavigationController::removeWillPushHook(uint64_t id) { removeHook(pushHooks(), id); }

uint64_t NavigationController::addShouldPopHook(std::function<bool(NavigationController&, ViewController&)> hook) {
    return addHook(popHooks(), std::move(hook));
}

void NavigationController::removeShouldPopHook(uint64_t id) { removeHook(popHooks(), id); }

// Iterates a copy so a hook that adds or removes hooks does not disturb the loop; the first hook
// returning false vetoes the pop.
bool NavigationController::shouldPop(ViewController& top) {
    auto hooks = popHooks();
    for (auto& h : hooks)
        if (!h.second(*this, top)) return false;
    return true;
}

std::shared_ptr<ScreenEdgePanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
    loadViewIfNeeded();
    return popGesture_;
}

// Needs at least two pages, no running or custom transition, and nothing presented. The top page
// must not disable the swipe, and every pop hook must agree.
bool NavigationController::canBeginInteractivePop() {
    if (stack_.size() < 2 || transitioning_ || context_ || presentedViewController()) return false;
    auto top = topViewController();
    return !top->interactivePopDisabled() && shouldPop(*top);
}

// The width is floored at 1 so progress never divides by zero.
void NavigationController::handlePopGesture(PanGestureRecognizer& g) {
    auto v = viewIfLoaded();
    if (!v) return;
    double width = std::max(1.0, v->bounds().width());
    switch (g.state()) {
    case GestureState::Began: {
        if (!canBeginInteractivePop()) return;
        // swipeStarting_ is true only while popViewController runs, so runTransition can tell this
        // pop comes from the swipe and route it through swipePop_.
        swipePop_ = std::make_shared<PercentDrivenInteractiveTransition>();
        swipeStarting_ = true;
        popViewController(true);
        swipeStarting_ = false;
        if (swipePop_ && !swipePop_->isRunning()) swipePop_.reset();  // the pop did not happen
        break;
    }
    case GestureState::Changed:
        // Progress is the rightward drag over the view width; the transition clamps it to 0..1.
        if (swipePop_) swipePop_->updateInteractiveTransition(g.translationInView(v.get()).x / width);
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        // Moves swipePop_ out first so events after the end find no transition to drive.
        auto pop = std::move(swipePop_);
        if (!pop) return;
        double progress = g.translationInView(v.get()).x / width;
        double velocity = g.velocityInView(v.get()).x;
        // Only an Ended gesture can finish: past halfway, or flung right faster than
        // kSwipeFinishVelocity. Example: a 150 drag on a 375 view is 0.4, so it finishes only on
        // velocity; Cancelled always cancels.
        bool finish = g.state() == GestureState::Ended && (progress > 0.5 || velocity > kSwipeFinishVelocity);
        if (finish) pop->finishInteractiveTransition();
        else pop->cancelInteractiveTransition();
        break;
    }
    default: break;
    }
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    // A presented controller counts as visible ahead of the top page.
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

// The root view starts at the main screen's size. The container is added before the bar so the bar
// draws over the pages.
void NavigationController::loadView() {
    auto v = std::make_shared<NavigationRootView>(Screen::main().bounds(), this);
    v->setBackgroundColor(gfx::Color::white());
    container_ = std::make_shared<View>(v->bounds());
    v->addSubview(container_);
    bar_ = std::make_shared<NavigationBar>();
    std::weak_ptr<Responder> w = weak_from_this();
    // A bar back tap asks the pop hooks again before popping; the controller is captured weakly so
    // the bar does not keep it alive.
    bar_->setBackAction([w] {
        auto n = std::dynamic_pointer_cast<NavigationController>(w.lock());
        if (n && n->topViewController() && n->shouldPop(*n->topViewController())) n->popViewController(true);
    });
    v->addSubview(bar_);
    popGesture_ = std::make_shared<ScreenEdgePanGestureRecognizer>();
    popGesture_->setEdges(RectEdgeLeft);
    popGesture_->addTarget([w](GestureRecognizer& g) {
        if (auto n = std::dynamic_pointer_cast<NavigationController>(w.lock())) n->handlePopGesture(static_cast<PanGestureRecognizer&>(g));
    });
    v->addGestureRecognizer(popGesture_);
    setView(v);
}

// Only the top page's view is installed when the view loads; pages below load their views when
// they are shown.
void NavigationController::viewDidLoad() {
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(container_->bounds());
        container_->addSubview(tv);
        updateBar(top);
    }
}

std::shared_ptr<View> NavigationController::containerView() {
    loadViewIfNeeded();
    return container_;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    loadViewIfNeeded();
    return bar_;
}

// The animated flag is ignored. The value is stored so layoutPages applies it again on each pass.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

// Appearance callbacks are forwarded to the top page only.
std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    if (auto t = topViewController()) return {t};
    return {};
}

// The bar spans the status bar height plus kBarHeight. Page views are resized to the container
// only while no transition runs, so layout does not snap frames that are mid-slide.
void NavigationController::layoutPages() {
    auto v = viewIfLoaded();
    if (!v) return;
    gfx::Rect b = v->bounds();
    container_->setFrame(b);
    double status = Screen::main().profile().statusBarHeight;
    bar_->setFrame({0, 0, b.width(), status + NavigationBar::kBarHeight});
    bar_->setHidden(barHidden_);
    if (!transitioning_) {
        for (auto& sv : container_->subviews()) sv->setFrame(container_->bounds());
    }
}

// The back item is the navigation item of the page just below top; the root page, or a page not in
// the stack, gets none. The top page's preference for a hidden bar is applied, and a tab bar
// controller is told to update its bottom bar.
void NavigationController::updateBar(const std::shared_ptr<ViewController>& top) {
    if (!bar_ || !top) return;
    std::shared_ptr<NavigationItem> back;
    auto it = std::find(stack_.begin(), stack_.end(), top);
    if (it != stack_.end() && it != stack_.begin()) back = (*(it - 1))->navigationItem();
    bar_->showItem(top->navigationItem(), back);
    setNavigationBarHidden(top->prefersNavigationBarHidden());
    if (auto tabs = tabBarController()) tabs->updateBottomBarForStack();
}

// Sets transitioning_ until the completion runs. The delegate is asked for an animator only when
// there is an outgoing page and the move is animated. A swipe pop with no delegate animator falls
// back to SlideAnimator.
void NavigationController::runTransition(NavigationOperation op, const std::shared_ptr<ViewController>& from,
                                         const std::shared_ptr<ViewController>& to, bool animated,
                                         std::function<void(bool)> done) {
    auto self = selfNav();
    auto container = containerView();
    auto toView = to->view();
    auto fromView = from ? from->viewIfLoaded() : nullptr;
    transitioning_ = true;
    auto d = delegate();
    std::shared_ptr<AnimatedTransitioning> animator;
    if (d && from && animated) animator = d->animationControllerForOperation(*this, op, *from, *to);
    bool swipe = swipeStarting_ && swipePop_ && op == NavigationOperation::Pop;
    if (swipe && !animator) animator = std::make_shared<SlideAnimator>(op);
    if (animator) {
        std::weak_ptr<Responder> w = weak_from_this();
        auto ctx = std::make_shared<TransitionContext>(
            container, from, to, animated, container->bounds(),
            [w, done, fromView, toView, animator](bool completed) {
                auto n = std::dynamic_pointer_cast<NavigationController>(w.lock());
                if (!n) return;
                // The page that is not shown leaves the container.
                auto gone = completed ? fromView : toView;
                if (gone && gone->superview() == n->container_) gone->removeFromSuperview();
                auto shown = completed ? toView : fromView;
                if (shown && shown->superview() != n->container_) n->container_->addSubview(shown);
                n->transitioning_ = false;
                n->context_.reset();
                done(completed);
                animator->animationEnded(completed);
                if (auto v = n->viewIfLoaded()) v->setNeedsLayout();
            });
        ctx->setAnimator(animator);
        context_ = ctx;
        std::shared_ptr<InteractiveTransitioning> interaction;
        if (d) interaction = d->interactionControllerForAnimationController(*this, *animator);
        // A swipe drives the pop unless the delegate brings its own interaction.
        if (!interaction && swipe) interaction = swipePop_;
        else if (swipe) swipePop_.reset();
        if (interaction) {
            ctx->setInteractive(true);
            interaction->startInteractiveTransition(*ctx);
        } else {
            animator->animateTransition(*ctx);
        }
        return;
    }
    // Without an animator the controller slides the frames itself: the new page starts a full
    // width to the right on push, or 30% to the left on pop.
    gfx::Rect b = container->bounds();
    if (op == NavigationOperation::Push || !fromView) container->addSubview(toView);
    else container->insertSubviewBelow(toView, fromView.get());
    if (animated) {
        performWithoutAnimation([&] {
            toView->setFrame(op == NavigationOperation::Push ? b.offset(b.width(), 0) : b.offset(-b.width() * 0.3, 0));
        });
        animate(kNavigationTransitionDuration, [&] {
            toView->setFrame(b);
            if (fromView)
                fromView->setFrame(op == NavigationOperation::Push ? b.offset(-b.width() * 0.3, 0) : b.offset(b.width(), 0));
        });
    } else {
        toView->setFrame(b);
    }
    std::weak_ptr<Responder> w = weak_from_this();
    // This path always reports completion, so a push or pop without an animator cannot be
    // cancelled. The outgoing view is removed and its frame reset so it comes back unshifted
    // later.
    ViewController::runTransition(animated, kNavigationTransitionDuration, [w, fromView, toView, done] {
        auto n = std::dynamic_pointer_cast<NavigationController>(w.lock());
        if (!n) return;
        if (fromView && fromView != toView && fromView->superview() == n->container_) {
            fromView->removeFromSuperview();
            fromView->setFrame(n->container_->bounds());
        }
        n->transitioning_ = false;
        done(true);
    });
}

// Must run on the main thread. A controller already in the stack, one that has a parent, or the
// navigation controller itself is refused. Push hooks run on a copy of the list before anything
// changes.
void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    fnd::assertMainThread("NavigationController::pushViewController");
    if (!vc) return;
    ViewController::finishRunningTransitions();
    if (context_) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "push during a custom transition; ignored");
        return;
    }
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc->parent() || vc.get() == this) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "push of a controller already shown; ignored");
        return;
    }
    auto self = selfNav();
    auto hooks = pushHooks();
    for (auto& h : hooks) h.second(*this, *vc, animated);
    auto from = topViewController();
    addChild(vc);
    stack_.push_back(vc);
    // Before the view exists, the page is only recorded and its parent move completed; its view is
    // installed when the controller's view loads.
    if (!isViewLoaded()) {
        vc->didMoveToParent(this);
        return;
    }
    bool visible = isVisible();
    // Pushing while not visible is never animated, and no appearance callbacks are sent.
    if (!visible) animated = false;
    vc->loadViewIfNeeded();
    vc->setMovingToParent(true);
    auto d = delegate();
    if (d) d->willShowViewController(*this, *vc, animated);
    updateBar(vc);
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        vc->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<NavigationControllerDelegate> wd = delegate_;
    // The delegate is captured weakly so a pending transition does not keep it alive.
    runTransition(NavigationOperation::Push, from, vc, animated, [self, from, vc, visible, animated, wd](bool completed) {
        vc->setMovingToParent(false);
        if (completed) {
            vc->didMoveToParent(self.get());
            if (visible) {
                if (from) from->endAppearanceTransition();
                vc->endAppearanceTransition();
            }
            if (auto d = wd.lock()) d->didShowViewController(*self, *vc, animated);
            return;
        }
        // A cancelled push takes the page back out of the stack and its parent. The appearance
        // callbacks are reversed at once, and the bar shows the previous page again.
        auto& st = self->stack_;
        st.erase(std::remove(st.begin(), st.end(), vc), st.end());
        vc->willMoveToParent(nullptr);
        vc->removeFromParent();
        if (visible) {
            vc->beginAppearanceTransition(false, false);
            vc->endAppearanceTransition();
            if (from) {
                from->beginAppearanceTransition(true, false);
                from->endAppearanceTransition();
            }
        }
        self->updateBar(from);
        if (auto d = wd.lock()) d->didFailToShowViewController(*self, *vc, animated);
    });
}

// Fewer than two pages pops nothing and returns null. Otherwise it pops to the page below the top
// and returns the former top.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    fnd::assertMainThread("NavigationController::popViewController");
    if (stack_.size() < 2) return nullptr;
    ViewController::finishRunningTransitions();
    if (context_) {
        fnd::Logger::shared().log(fnd::LogLevel::Warning, "pop during a custom transition; ignored");
        return nullptr;
    }
    auto to = stack_[stack_.size() - 2];
    auto popped = popToViewController(to, animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    // Popping to a page not in the stack, or to the current top, changes nothing and returns
    // empty.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    ViewController::finishRunningTransitions();
    if (context_) return {};
    auto self = selfNav();
    // The stack is trimmed right away. removed keeps the popped pages in stack order, so its last
    // entry is the page now leaving the screen.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    auto from = removed.back();
    auto to = vc;
    // Pages between leave without being seen.
    for (size_t i = 0; i + 1 < removed.size(); ++i) {
        auto& m = removed[i];
        m->setMovingFromParent(true);
        m->willMoveToParent(nullptr);
        if (auto mv = m->viewIfLoaded(); mv && container_ && mv->superview() == container_) mv->removeFromSuperview();
        m->removeFromParent();
        m->setMovingFromParent(false);
    }
    // The leaving page stays a child until the completion, so a cancelled interactive pop can keep
    // it.
    from->setMovingFromParent(true);
    from->willMoveToParent(nullptr);
    if (!isViewLoaded()) {
        from->removeFromParent();
        from->setMovingFromParent(false);
        return removed;
    }
    bool visible = isVisible();
    if (!visible) animated = false;
    auto d = delegate();
    if (d) d->willShowViewController(*this, *to, animated);
    updateBar(to);
    if (visible) {
        from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<NavigationControllerDelegate> wd = delegate_;
    runTransition(NavigationOperation::Pop, from, to, animated, [self, from, to, visible, animated, wd](bool completed) {
        if (completed) {
            from->removeFromParent();
            from->setMovingFromParent(false);
            if (visible) {
                from->endAppearanceTransition();
                to->endAppearanceTransition();
            }
            if (auto d = wd.lock()) d->didShowViewController(*self, *to, animated);
            return;
        }
        // Cancelled (an interactive pop let go early): the page stays.
        self->stack_.push_back(from);
        from->setMovingFromParent(false);
        if (visible) {
            to->beginAppearanceTransition(false, false);
            to->endAppearanceTransition();
            from->beginAppearanceTransition(true, false);
            from->endAppearanceTransition();
        }
        self->updateBar(from);
    });
    return removed;
}

// An empty stack returns empty; a single page returns empty through popToViewController.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

// An empty list is ignored. Old pages that are not in the new list are detached now, except the
// old top, which leaves only after the transition. Pages new to the stack are taken from any
// previous parent and added as children; their didMoveToParent waits for finishAdds.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    if (vcs.empty()) return;
    ViewController::finishRunningTransitions();
    if (context_) return;
    auto self = selfNav();
    auto oldTop = topViewController();
    auto newTop = vcs.back();
    auto inNew = [&](const std::shared_ptr<ViewController>& c) { return std::find(vcs.begin(), vcs.end(), c) != vcs.end(); };
    auto inOld = [&](const std::shared_ptr<ViewController>& c) {
        return std::find(stack_.begin(), stack_.end(), c) != stack_.end();
    };
    for (auto& c : stack_) {
        if (inNew(c) || c == oldTop) continue;
        c->willMoveToParent(nullptr);
        if (auto cv = c->viewIfLoaded(); cv && container_ && cv->superview() == container_) cv->removeFromSuperview();
        c->removeFromParent();
    }
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& c : vcs) {
        if (inOld(c)) continue;
        if (c->parent()) {
            c->willMoveToParent(nullptr);
            c->removeFromParent();
        }
        addChild(c);
        added.push_back(c);
    }
    // The animation looks like a push when the new top is new to the stack, and like a pop when it
    // was already in it.
    bool wasPushLike = !inOld(newTop);
    bool oldLeaves = oldTop && !inNew(oldTop);
    stack_ = std::move(vcs);
    auto finishAdds = [self, added] {
        for (auto& c : added) c->didMoveToParent(self.get());
    };
    // With no view yet, or with the top page unchanged, nothing animates: parent moves finish at
    // once and only the bar is refreshed.
    if (!isViewLoaded() || newTop == oldTop) {
        finishAdds();
        if (oldLeaves) oldTop->removeFromParent();
        if (isViewLoaded()) updateBar(newTop);
        return;
    }
    bool visible = isVisible();
    if (!visible) animated = false;
    newTop->loadViewIfNeeded();
    if (oldLeaves) oldTop->willMoveToParent(nullptr);
    auto d = delegate();
    if (d) d->willShowViewController(*this, *newTop, animated);
    updateBar(newTop);
    if (visible) {
        if (oldTop) oldTop->beginAppearanceTransition(false, animated);
        newTop->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<NavigationControllerDelegate> wd = delegate_;
    runTransition(wasPushLike ? NavigationOperation::Push : NavigationOperation::Pop, oldTop, newTop, animated,
                  [self, oldTop, newTop, oldLeaves, visible, animated, wd, finishAdds](bool) {
                      finishAdds();
                      if (oldLeaves) oldTop->removeFromParent();
                      if (visible) {
                          if (oldTop) oldTop->endAppearanceTransition();
                          newTop->endAppearanceTransition();
                      }
                      if (auto d = wd.lock()) d->didShowViewController(*self, *newTop, animated);
                  });
}

// ---------------------------------------------------------------- transitions

TransitionContext::TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                                     std::shared_ptr<ViewController> to, bool animated, gfx::Rect finalFrame,
                                     std::function<void(bool)> onComplete)
    : container_(std::move(container)), from_(from), to_(to), animated_(animated), finalFrame_(finalFrame),
      onComplete_(std::move(onComplete)) {}

// The controllers are held weakly, so either key yields null once that controller is released.
std::shared_ptr<ViewController> TransitionContext::viewControllerForKey(TransitionKey key) const {
    return key == TransitionKey::From ? from_.lock() : to_.lock();
}

std::shared_ptr<View> TransitionContext::viewForKey(TransitionKey key) const {
    auto vc = viewControllerForKey(key);
    return vc ? vc->view() : nullptr;
}

// The outgoing page starts at the container frame and the incoming page ends there; any other
// controller gets an empty rect.
gfx::Rect TransitionContext::initialFrameFor(const ViewController* vc) const {
    auto from = from_.lock();
    if (from && vc == from.get()) return finalFrame_;
    return {};
}

gfx::Rect TransitionContext::finalFrameFor(const ViewController* vc) const {
    auto to = to_.lock();
    if (to && vc == to.get()) return finalFrame_;
    return {};
}

// Runs at most once. keep holds the context alive while the callback resets the owner's context_,
// which may be its last strong reference. The callback is moved out so it is released after use.
void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) return;
    completed_ = true;
    auto keep = weak_from_this().lock();
    auto cb = std::move(onComplete_);
    if (cb) cb(didComplete);
}

// Destroying a running transition cancels it, so its context still completes instead of staying
// open.
PercentDrivenInteractiveTransition::~PercentDrivenInteractiveTransition() {
    if (context_) cancelInteractiveTransition();
}

// Keeps the context and runs the animator inside capture_ at the current fraction, so later
// updates position the animations. A finish or cancel requested before the start is applied now.
void PercentDrivenInteractiveTransition::startInteractiveTransition(TransitionContext& context) {
    context_ = std::static_pointer_cast<TransitionContext>(context.shared_from_this());
    capture_.setFraction(percent_);
    auto animator = context.animator();
    capture_.capture([&] {
        if (animator) animator->animateTransition(context);
    });
    if (pending_ == Pending::Finish) finishInteractiveTransition();
    else if (pending_ == Pending::Cancel) cancelInteractiveTransition();
    pending_ = Pending::None;
}

// The fraction is clamped to 0..1 before it reaches the captured animations and the context.
void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percent) {
    percent_ = std::clamp(percent, 0.0, 1.0);
    capture_.setFraction(percent_);
    if (context_) context_->updateInteractiveTransition(percent_);
}

// Without a context the request is only remembered for startInteractiveTransition. The context is
// moved out before finishing, so a re-entrant call sees no transition; the animations are then set
// to their end and released.
void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    if (!context_) {
        pending_ = Pending::Finish;
        return;
    }
    auto ctx = std::move(context_);
    context_.reset();
    ctx->finishInteractiveTransition();
    capture_.setFraction(1);
    capture_.release();
}

// Mirrors finish, but sets the captured animations back to their start.
void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    if (!context_) {
        pending_ = Pending::Cancel;
        return;
    }
    auto ctx = std::move(context_);
    context_.reset();
    ctx->cancelInteractiveTransition();
    capture_.setFraction(0);
    capture_.release();
}

// Reports 0 when no transition, or no animator, is attached.
double PercentDrivenInteractiveTransition::duration() const {
    if (!context_ || !context_->animator()) return 0;
    return context_->animator()->transitionDuration(context_.get());
}

}  // namespace ui
