/*
 * Builds the views for bar items. `BarButtonItem::view` returns the custom view when set.
 * Otherwise it makes a system button once, keeps it, and restyles it from the item on each call;
 * its touch-up-inside calls `performAction` through a weak reference. The NavigationItem setters
 * keep at most one left or right item. TabBarItem builds a view of image, title and badge on first
 * use, and `refreshView` restyles it from the selection, the item's attributes laid over a shared
 * appearance, and the badge.
 */
#include "ui/BarItems.h"

#include <algorithm>
#include <cmath>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, std::function<void()> action) {
    auto i = std::make_shared<BarButtonItem>();
    i->setTitle(title);
    i->setAction(std::move(action));
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(gfx::ImagePtr image, std::function<void()> action) {
    auto i = std::make_shared<BarButtonItem>();
    i->setImage(std::move(image));
    i->setAction(std::move(action));
    return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto i = std::make_shared<BarButtonItem>();
    i->setCustomView(std::move(view));
    return i;
}

std::shared_ptr<View> BarButtonItem::view() {
    if (customView_) return customView_;
    // The button kept in madeView_ is reused across calls, and a new one is made only when none
    // has been kept yet.
    auto b = std::dynamic_pointer_cast<Button>(madeView_);
    if (!b) {
        b = Button::create(ButtonType::System);
        // The target holds the item weakly because the item keeps the button in madeView_; a
        // strong capture would keep both alive.
        std::weak_ptr<Responder> w = weak_from_this();
        b->addTarget(
            [w](Control&) {
                if (auto s = std::dynamic_pointer_cast<BarButtonItem>(w.lock())) s->performAction();
            },
            TouchUpInside);
        madeView_ = b;
    }
    // An empty title clears the button's title instead of setting empty text.
    b->setTitle(title().empty() ? std::nullopt : std::optional<std::string>(title()));
    b->setImage(image());
    b->setEnabled(isEnabled());
    if (tint_) b->setTintColor(tint_);
    // Done items use the semibold weight and all others the regular weight.
    b->titleLabel()->setFont(gfx::Font::systemFont(17, style_ == Style::Done ? gfx::FontWeight::Semibold
                                                                            : gfx::FontWeight::Regular));
    gfx::Size s = b->sizeThatFits({});
    gfx::Rect f = b->frame();
    // Keeps the origin, with a width of at least 30 and a height of 44: a button that fits in 22
    // points becomes 30 by 44.
    b->setFrame({f.x(), f.y(), std::max(s.width, 30.0), 44});
    return b;
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    left_.clear();
    // A null item leaves that side empty.
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}

TabBarItem::TabBarItem(const std::string& title, gfx::ImagePtr image, gfx::ImagePtr selectedImage) {
    setTitle(title);
    setImage(std::move(image));
    selectedImage_ = std::move(selectedImage);
}

TabBarItem::Appearance& TabBarItem::appearance() {
    // One appearance shared by every tab item.
    static Appearance a;
    return a;
}

TitleTextAttributes TabBarItem::titleTextAttributes(bool selected) const {
    // The item's own attributes override the appearance field by field: an own font with no colour
    // keeps the appearance's colour.
    const auto& own = selected ? selectedAttrs_ : normalAttrs_;
    TitleTextAttributes base = selected ? appearance().selected : appearance().normal;
    if (own) {
        if (own->font) base.font = own->font;
        if (own->color) base.color = own->color;
    }
    return base;
}

gfx::Point TabBarItem::effectiveTitlePositionAdjustment() const {
    // An item offset that is set wins over the appearance's, even when it is zero.
    return titleOffset_.value_or(appearance().titlePositionAdjustment);
}

void TabBarItem::setSelected(bool s) {
    selected_ = s;
    refreshView();
}

std::shared_ptr<View> TabBarItem::view() {
    if (!view_) {
        view_ = std::make_shared<View>(gfx::Rect{0, 0, 75, 49});
        view_->addSubview(std::make_shared<ImageView>());
        view_->addSubview(std::make_shared<Label>());
        auto badge = std::make_shared<Label>();
        badge->setBackgroundColor(gfx::Color::rgb(255, 59, 48));
        badge->setTextColor(gfx::Color::white());
        badge->setFont(gfx::Font::systemFont(13));
        badge->setTextAlignment(gfx::TextAlignment::Center);
        badge->setClipsToBounds(true);
        view_->addSubview(badge);
        refreshView();
    }
    return view_;
}

void TabBarItem::refreshView() {
    if (!view_) return;
    // Relies on the subview order made in `view()`: image 0, title 1, badge 2.
    auto iv = std::dynamic_pointer_cast<ImageView>(view_->subviews()[0]);
    auto label = std::dynamic_pointer_cast<Label>(view_->subviews()[1]);
    // The selected image is used only while selected and when one was given.
    gfx::ImagePtr img = selected_ && selectedImage_ ? selectedImage_ : image();
    iv->setImage(img);
    // Without an image, a 25 by 25 slot still positions the badge.
    gfx::Size is = img ? img->size() : gfx::Size{25, 25};
    gfx::Rect b = view_->bounds();
    // The icon is centred horizontally, 5 points from the top.
    iv->setFrame({b.midX() - is.width / 2, 5, is.width, is.height});
    TitleTextAttributes a = titleTextAttributes(selected_);
    label->setFont(a.font.value_or(gfx::Font::systemFont(10)));
    // Selected titles take the bar's tint (set on the item's view by the bar).
    gfx::Color selectedColor = view_->tintColor().value_or(gfx::Color::rgb(0, 122, 255));
    label->setTextColor(a.color.value_or(selected_ ? selectedColor : gfx::Color::white(0.6)));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setText(title());
    gfx::Point off = effectiveTitlePositionAdjustment();
    // The title is 14 tall and sits 16 above the bottom, plus the offset: y is 33 in a 49-high
    // view.
    label->setFrame({off.x, b.height() - 16 + off.y, b.width(), 14});
    // The badge: a red capsule at the icon's top right; an empty value is a dot.
    auto badge = std::dynamic_pointer_cast<Label>(view_->subviews()[2]);
    // An unset badge hides the label, and an empty string shows a 10 by 10 dot.
    badge->setHidden(!badge_);
    if (badge_) {
        badge->setText(*badge_);
        double h = badge_->empty() ? 10 : 18;
        // A text badge is its text width rounded up, plus 10, and never narrower than its 18
        // height: text 9.3 wide gives 20.
        double w = badge_->empty() ? 10 : std::max(h, std::ceil(badge->sizeThatFits({100, h}).width) + 10);
        badge->setCornerRadius(h / 2);
        // Placed against the icon's right edge, 4 to the left of it for a dot and 8 for text: a
        // 75-wide view with a 25-wide icon gives 37.5 + 12.5 - 8 = 42.
        badge->setFrame({b.midX() + is.width / 2 - (badge_->empty() ? 4 : 8), 2, w, h});
    }
}

}  // namespace ui
