/*
 * Shows a content view in a window of its own above the status bar. The window slides down from
 * above the screen to y = verticalAdjustment, and slides back up to dismiss. pop builds the window
 * and a pan recognizer whose events go to dragTo. dragTo follows upward drags and, on release,
 * either dismisses the container or springs it back. dismissWithDuration removes the recognizer,
 * the view and the window after the exit animation, then runs didDismissBlock.
 */
#include "ui/PopupContainer.h"

#include <cmath>

#include "ui/Animation.h"

namespace ui {

PopupContainer::PopupContainer(std::shared_ptr<View> content) : content_(std::move(content)) {
    setBackgroundColor(gfx::Color{0, 0, 0, 0});
}

PopupContainer::~PopupContainer() = default;

gfx::Rect PopupContainer::shownFrame() const {
    const gfx::Rect c = content_ ? content_->frame() : gfx::Rect{};
    return {c.origin.x, verticalAdjustment, c.size.width, c.size.height};
}

void PopupContainer::pop(std::function<void()> didPop) {
    // A second pop while showing, or a pop without content, does nothing.
    if (showing_ || !content_) return;
    showing_ = true;
    const gfx::Rect shown = shownFrame();
    content_->setFrame({0, 0, shown.size.width, shown.size.height});
    addSubview(content_);
    setFrame({0, 0, shown.size.width, shown.size.height});
    // The window starts exactly its own height above the top of the screen, so the entry animation
    // slides it in.
    window_ = std::make_shared<Window>(gfx::Rect{shown.origin.x, -shown.size.height, shown.size.width, shown.size.height});
    window_->setWindowLevel(WindowLevel::StatusBar + 1);
    window_->setBackgroundColor(gfx::Color{0, 0, 0, 0});
    // Being a subview of the window is what keeps the container alive while it shows.
    window_->addSubview(std::static_pointer_cast<View>(shared_from_this()));
    std::weak_ptr<Responder> weakSelf = weak_from_this();
    pan_ = std::make_shared<PanGestureRecognizer>([weakSelf](GestureRecognizer& r) {
        auto self = std::static_pointer_cast<PopupContainer>(weakSelf.lock());
        if (!self) return;
        auto& pan = static_cast<PanGestureRecognizer&>(r);
        self->dragTo(pan.translationInView(nullptr).y, pan.velocityInView(nullptr).y, pan.state());
    });
    addGestureRecognizer(pan_);
    window_->setHidden(false);
    animate(showDuration, [this, shown] { window_->setFrame(shown); },
            [didPop = std::move(didPop)](bool) {
                if (didPop) didPop();
            });
}

void PopupContainer::dragTo(double translationY, double velocityY, GestureState state) {
    if (!showing_ || dismissing_ || !window_) return;
    const gfx::Rect shown = shownFrame();
    // Downward drags clamp to 0, so the popup never moves below its shown position.
    const double dy = std::min(0.0, translationY);  // only upwards
    if (state == GestureState::Began || state == GestureState::Changed) {
        window_->setFrame({shown.origin.x, shown.origin.y + dy, shown.size.width, shown.size.height});
        return;
    }
    if (state != GestureState::Ended && state != GestureState::Cancelled && state != GestureState::Failed) return;
    // Only an ended gesture can dismiss; cancelled and failed ones spring back. Example with the
    // defaults: an upward drag of 35 points, or an upward velocity of 600 points per second,
    // dismisses; 20 points at 300 does not.
    const bool away = state == GestureState::Ended && (-dy >= dragDistance || -velocityY >= swipeVelocity);
    if (away) {
        dismissWithDuration(dismissDuration);
    } else {
        animate(0.2, [this, shown] { window_->setFrame(shown); });
    }
}

void PopupContainer::touchesBegan(const TouchSet& touches, const Event& event) {
    if (touchFeedback && content_) content_->setAlpha(0.85);
    View::touchesBegan(touches, event);
}

void PopupContainer::touchesEnded(const TouchSet& touches, const Event& event) {
    if (content_) content_->setAlpha(1.0);
    View::touchesEnded(touches, event);
}

void PopupContainer::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (content_) content_->setAlpha(1.0);
    View::touchesCancelled(touches, event);
}

void PopupContainer::dismissWithDuration(double duration) {
    if (!showing_ || dismissing_) return;
    dismissing_ = true;
    // This strong copy keeps the container alive through removeFromSuperview, after which the
    // window no longer holds it.
    auto keep = std::static_pointer_cast<PopupContainer>(shared_from_this());
    auto finish = [keep] {
        keep->showing_ = false;
        if (keep->pan_) keep->removeGestureRecognizer(keep->pan_);
        keep->pan_.reset();
        keep->removeFromSuperview();
        if (keep->window_) keep->window_->setHidden(true);
        keep->window_.reset();
        // Moving the block out clears didDismissBlock before it runs, so it is called once.
        if (auto block = std::move(keep->didDismissBlock)) block();
    };
    if (duration <= 0) {
        finish();
        return;
    }
    const gfx::Rect shown = shownFrame();
    animate(duration, [this, shown] { window_->setFrame({shown.origin.x, -shown.size.height, shown.size.width, shown.size.height}); },
            [finish](bool) { finish(); });
}

}  // namespace ui
