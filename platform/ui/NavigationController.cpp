#include "ui/NavigationController.h"

#include <algorithm>

#include "foundation/Logger.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace ui {

namespace {

std::vector<std::pair<uint64_t, std::function<void(NavigationController&, ViewController&, bool)>>>& pushHooks() {
    static std::vector<std::pair<uint64_t, std::function<void(NavigationController&, ViewController&, bool)>>> h;
    return h;
}
uint64_t gNextPushHook = 1;

}  // namespace

// The navigation controller's own view: pages in the container, the bar on top.
class NavigationRootView : public View {
public:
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

void NavigationBar::showItem(std::shared_ptr<NavigationItem> item, std::shared_ptr<NavigationItem> backItem) {
    if (item_ && item_ != item) item_->setChangeHandler(nullptr);
    item_ = std::move(item);
    backItem_ = std::move(backItem);
    if (item_) {
        std::weak_ptr<Responder> w = weak_from_this();
        item_->setChangeHandler([w] {
            if (auto v = std::dynamic_pointer_cast<View>(w.lock())) v->setNeedsLayout();
        });
    }
    setNeedsLayout();
}

void NavigationBar::rebuild() {
    for (auto& v : itemViews_)
        if (v->superview().get() == this) v->removeFromSuperview();
    itemViews_.clear();
    if (titleLabel_) titleLabel_->removeFromSuperview();
    backButton_.reset();
    if (!item_) return;
    gfx::Rect b = bounds();
    double top = b.height() - kBarHeight;
    double spacing = look_.itemSpacing;
    double left = spacing, right = b.width() - spacing;
    // Left side: the page's items, or a back button when the page is not the first.
    if (!item_->leftBarButtonItems().empty()) {
        for (auto& it : item_->leftBarButtonItems()) {
            auto v = it->view();
            gfx::Size s = v->bounds().size;
            v->setFrame({left, top + (kBarHeight - s.height) / 2, s.width, s.height});
            addSubview(v);
            itemViews_.push_back(v);
            left += s.width + spacing;
        }
    } else if (backItem_ && !item_->hidesBackButton()) {
        auto back = Button::create(ButtonType::System);
        if (look_.backIndicatorImage) back->setImage(look_.backIndicatorImage);
        std::string t = backItem_->backBarButtonItem() ? backItem_->backBarButtonItem()->title() : std::string("‹");
        back->setTitle(t);
        back->setTintColor(look_.tintColor);
        back->titleLabel()->setFont(gfx::Font::systemFont(t == "‹" ? 30 : 17));
        std::weak_ptr<Responder> w = weak_from_this();
        back->addTarget(
            [w](Control&) {
                auto bar = std::dynamic_pointer_cast<NavigationBar>(w.lock());
                if (bar && bar->backAction_) bar->backAction_();
            },
            TouchUpInside);
        gfx::Size s = back->sizeThatFits({});
        back->setFrame({left, top, std::max(s.width, 30.0), kBarHeight});
        addSubview(back);
        itemViews_.push_back(back);
        backButton_ = back;
        left += back->frame().width() + spacing;
    }
    for (auto& it : item_->rightBarButtonItems()) {
        auto v = it->view();
        gfx::Size s = v->bounds().size;
        right -= s.width;
        v->setFrame({right, top + (kBarHeight - s.height) / 2, s.width, s.height});
        addSubview(v);
        itemViews_.push_back(v);
        right -= spacing;
    }
    // Title: centred on the bar, kept clear of the items.
    double room = std::max(0.0, std::min(b.midX() - left, right - b.midX()) * 2);
    if (auto tv = item_->titleView()) {
        gfx::Size s = tv->bounds().size;
        double w = std::min(s.width, room);
        tv->setFrame({b.midX() - w / 2, top + (kBarHeight - s.height) / 2, w, s.height});
        addSubview(tv);
        itemViews_.push_back(tv);
    } else {
        if (!titleLabel_) {
            titleLabel_ = std::make_shared<Label>();
            titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        }
        titleLabel_->setFont(look_.titleTextAttributes.font.value_or(gfx::Font::systemFont(17, gfx::FontWeight::Semibold)));
        titleLabel_->setTextColor(look_.titleTextAttributes.color.value_or(gfx::Color::black()));
        titleLabel_->setText(item_->title());
        titleLabel_->setFrame({b.midX() - room / 2, top, room, kBarHeight});
        addSubview(titleLabel_);
    }
}

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    // Items without a tint of their own take the bar's.
    setTintColor(look_.tintColor);
    rebuild();
}

void NavigationBar::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Rect b = bounds();
    gfx::Color bg = look_.barTintColor.value_or(look_.backgroundColor.value_or(gfx::Color::white(0.97)));
    if (look_.translucent && bg.a >= 1) bg = bg.withAlpha(0.94);
    canvas.fillRect(b, bg);
    if (!look_.hairlineHidden) {
        gfx::Color line = look_.hairlineColor.value_or(gfx::Color::white(0, 0.3));
        canvas.fillRect({b.x(), b.maxY() - 0.5, b.width(), 0.5}, line);
    }
}

// ---------------------------------------------------------------- controller

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (!root) return;
    stack_.push_back(root);
    addChild(root);
    root->didMoveToParent(this);
}

uint64_t NavigationController::addWillPushHook(std::function<void(NavigationController&, ViewController&, bool)> hook) {
    uint64_t id = gNextPushHook++;
    pushHooks().emplace_back(id, std::move(hook));
    return id;
}

void NavigationController::removeWillPushHook(uint64_t id) {
    auto& h = pushHooks();
    h.erase(std::remove_if(h.begin(), h.end(), [&](auto& p) { return p.first == id; }), h.end());
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::loadView() {
    auto v = std::make_shared<NavigationRootView>(Screen::main().bounds(), this);
    v->setBackgroundColor(gfx::Color::white());
    container_ = std::make_shared<View>(v->bounds());
    v->addSubview(container_);
    bar_ = std::make_shared<NavigationBar>();
    std::weak_ptr<Responder> w = weak_from_this();
    bar_->setBackAction([w] {
        if (auto n = std::dynamic_pointer_cast<NavigationController>(w.lock())) n->popViewController(true);
    });
    v->addSubview(bar_);
    setView(v);
}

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

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
    if (auto t = topViewController()) return {t};
    return {};
}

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

void NavigationController::updateBar(const std::shared_ptr<ViewController>& top) {
    if (!bar_ || !top) return;
    std::shared_ptr<NavigationItem> back;
    auto it = std::find(stack_.begin(), stack_.end(), top);
    if (it != stack_.end() && it != stack_.begin()) back = (*(it - 1))->navigationItem();
    bar_->showItem(top->navigationItem(), back);
    setNavigationBarHidden(top->prefersNavigationBarHidden());
}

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
        auto interaction = d->interactionControllerForAnimationController(*this, *animator);
        if (interaction) {
            ctx->setInteractive(true);
            interaction->startInteractiveTransition(*ctx);
        } else {
            animator->animateTransition(*ctx);
        }
        return;
    }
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

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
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
    if (!isViewLoaded()) {
        vc->didMoveToParent(this);
        return;
    }
    bool visible = isVisible();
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

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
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
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    ViewController::finishRunningTransitions();
    if (context_) return {};
    auto self = selfNav();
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

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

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
    bool wasPushLike = !inOld(newTop);
    bool oldLeaves = oldTop && !inNew(oldTop);
    stack_ = std::move(vcs);
    auto finishAdds = [self, added] {
        for (auto& c : added) c->didMoveToParent(self.get());
    };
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

std::shared_ptr<ViewController> TransitionContext::viewControllerForKey(TransitionKey key) const {
    return key == TransitionKey::From ? from_.lock() : to_.lock();
}

std::shared_ptr<View> TransitionContext::viewForKey(TransitionKey key) const {
    auto vc = viewControllerForKey(key);
    return vc ? vc->view() : nullptr;
}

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

void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) return;
    completed_ = true;
    auto keep = weak_from_this().lock();
    auto cb = std::move(onComplete_);
    if (cb) cb(didComplete);
}

PercentDrivenInteractiveTransition::~PercentDrivenInteractiveTransition() {
    if (context_) cancelInteractiveTransition();
}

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

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percent) {
    percent_ = std::clamp(percent, 0.0, 1.0);
    capture_.setFraction(percent_);
    if (context_) context_->updateInteractiveTransition(percent_);
}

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

double PercentDrivenInteractiveTransition::duration() const {
    if (!context_ || !context_->animator()) return 0;
    return context_->animator()->transitionDuration(context_.get());
}

}  // namespace ui
