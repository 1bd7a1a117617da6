/*
 * Builds swipe-to-reveal rows on top of TableViewCell. `setup` installs a pan recognizer on the
 * cell and a disabled tap recognizer on the content view, and both hold the cell weakly. When a
 * pan ends, `panned` calls `showSwipe` or `hideSwipe`. `showSwipe` asks the delegate for buttons,
 * lays them out from the right edge inward in a view placed under the content, and records their
 * total width; `layoutSubviews` then shifts the content left by that width. `hideSwipe` undoes all
 * of this, and reuse goes through it too.
 */
#include "ui/SwipeTableCell.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "graphics/TextLayout.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"

namespace ui {

namespace {
// How far a pan must travel before the row opens or closes.
constexpr double kSwipeThreshold = 30;
}  // namespace

SwipeButton::SwipeButton() : Button(ButtonType::Custom) {}

std::shared_ptr<SwipeButton> SwipeButton::buttonWithTitle(const std::string& title, gfx::Color backgroundColor,
                                                          double width, Callback callback) {
    auto b = std::make_shared<SwipeButton>();
    b->titleText_ = title;
    b->setTitle(title);
    b->setTitleColor(gfx::Color::white());
    b->setBackgroundColor(backgroundColor);
    b->callback_ = std::move(callback);
    // A width of zero or less means "fit the title": the title's measured width in the label's
    // font plus 30 points, so a title measuring 60 gives a 90-point button.
    if (width <= 0) {
        gfx::TextAttributes a;
        a.font = b->titleLabel()->font();
        width = gfx::TextLayout::measure(gfx::AttributedString(title, a)).width + 30;
    }
    b->width_ = width;
    return b;
}

SwipeTableCell::SwipeTableCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {}

void SwipeTableCell::setup() {
    // `dismissTap_` also serves as the "already set up" flag, so repeated calls from
    // didMoveToWindow and showSwipe install the recognizers only once.
    if (dismissTap_) return;
    // The recognizers capture only a weak pointer to the cell. shared_from_this requires the cell
    // to be owned by a shared_ptr when this runs.
    std::weak_ptr<SwipeTableCell> weak = std::static_pointer_cast<SwipeTableCell>(shared_from_this());
    auto pan = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panned(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan);
    dismissTap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        auto self = weak.lock();
        if (self && g.state() == GestureState::Ended) self->hideSwipe(true);
    });
    dismissTap_->setEnabled(false);
    contentView()->addGestureRecognizer(dismissTap_);
}

void SwipeTableCell::panned(PanGestureRecognizer& pan) {
    // Only the end of a pan is judged, using its total translation. Example: dx = -45 on a closed
    // row passes the 30-point threshold and opens it, while dx = -20 does nothing.
    if (pan.state() != GestureState::Ended) return;
    const double dx = pan.translationInView(this).x;
    if (!revealed_ && dx < -kSwipeThreshold) showSwipe(SwipeCellDirection::RightToLeft);
    else if (revealed_ && dx > kSwipeThreshold) hideSwipe(true);
}

void SwipeTableCell::showSwipe(SwipeCellDirection direction) {
    // Calling setup here lets a cell that never reached a window still reveal, and it guarantees
    // `dismissTap_` exists before it is used below.
    setup();
    // An open row is closed first, so its old buttons view is gone before the new one is built.
    if (revealed_) hideSwipe(false);
    auto d = delegate();
    if (!d) return;
    SwipeSettings& settings = direction == SwipeCellDirection::RightToLeft ? rightSettings_ : leftSettings_;
    auto buttons = d->swipeTableCellSwipeButtons(*this, direction, settings);
    if (buttons.empty()) return;
    // Only right-to-left rows are laid out; the list pages use no other.
    double maxWidth = 0;
    for (auto& b : buttons) maxWidth = std::max(maxWidth, b->buttonWidth());
    buttonsView_ = std::make_shared<View>();
    double right = bounds().width(), total = 0;
    for (auto& b : buttons) {
        // Buttons keep their own widths only when both the cell and the settings allow it;
        // otherwise each takes the widest's width. Example: widths 60 and 80 without permission
        // give two 80-point buttons at x = W-80 and W-160, total 160.
        const double w = allowsDifferentWidth_ && settings.allowsButtonsWithDifferentWidth ? b->buttonWidth() : maxWidth;
        right -= w;
        total += w;
        b->setFrame({right, 0, w, bounds().height()});
        std::weak_ptr<SwipeTableCell> weak = std::static_pointer_cast<SwipeTableCell>(shared_from_this());
        // Clearing earlier targets keeps a button reused across reveals from running its callback
        // twice per tap.
        b->removeAllTargets();
        b->addTarget([weak, cb = b->callback()](Control&) {
            auto self = weak.lock();
            if (self && cb) cb(*self);
        }, TouchUpInside);
        buttonsView_->addSubview(b);
    }
    buttonsView_->setFrame(bounds());
    // The buttons view goes under the content, so the buttons stay covered until layoutSubviews
    // slides the content aside.
    insertSubviewBelow(buttonsView_, contentView().get());
    buttons_ = std::move(buttons);
    revealed_ = true;
    revealedWidth_ = total;
    revealedTransition_ = settings.transition;
    dismissTap_->setEnabled(touchOnDismiss_);
    setNeedsLayout();
    layoutIfNeeded();
}

void SwipeTableCell::hideSwipe(bool animated) {
    (void)animated;  // the content slides back at once
    if (!revealed_) return;
    revealed_ = false;
    revealedWidth_ = 0;
    if (buttonsView_) buttonsView_->removeFromSuperview();
    buttonsView_.reset();
    buttons_.clear();
    if (dismissTap_) dismissTap_->setEnabled(false);
    setNeedsLayout();
    layoutIfNeeded();
}

void SwipeTableCell::didMoveToWindow() {
    TableViewCell::didMoveToWindow();
    if (window()) setup();
}

void SwipeTableCell::prepareForReuse() {
    // Closing before the base reset means a recycled cell never shows up carrying another row's
    // buttons.
    hideSwipe(false);
    TableViewCell::prepareForReuse();
}

void SwipeTableCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (revealed_) {
        gfx::Rect f = contentView()->frame();
        // Moves the content left by the summed button widths, uncovering the buttons beneath it.
        f.origin.x -= revealedWidth_;
        contentView()->setFrame(f);
        if (buttonsView_) buttonsView_->setFrame(bounds());
    }
}

namespace drive {

void revealSwipe(SwipeTableCell& cell, SwipeCellDirection direction) {
    cell.showSwipe(direction);
    // Draining the main run loop lets work posted during the reveal finish before a test inspects
    // the cell.
    fnd::RunLoop::main().drain();
}

bool tapSwipeButton(SwipeTableCell& cell, size_t index) {
    if (index >= cell.revealedButtons().size()) return false;
    // The local reference keeps the button alive even if its callback hides the row and clears
    // `buttons_`.
    auto keep = cell.revealedButtons()[index];
    tap(*keep);
    return true;
}

}  // namespace drive

}  // namespace ui
