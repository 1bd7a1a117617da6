/*
 * Builds a search field inside a rounded container beside a search icon, lays them out in
 * layoutSubviews, and relays the field's editing events to the delegate and the blocks. make()
 * connects the field's delegate and change target to the bar, which needs the bar's finished
 * shared_ptr. While the field edits, an optional accessory view is put on the window just above
 * the keyboard and follows keyboard frame changes through a notification observer; removeAccessory
 * drops that observer when editing ends.
 */
#include "KLSearchBarView.h"

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "graphics/AttributedString.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

std::shared_ptr<KLSearchBarView> KLSearchBarView::make(gfx::Rect frame) {
    auto bar = std::make_shared<KLSearchBarView>(frame);
    bar->inputView_->setDelegate(bar);
    std::weak_ptr<KLSearchBarView> weak = bar;
    bar->inputView_->addTarget(
        [weak](ui::Control& c) {
            if (auto self = weak.lock()) self->textFieldDidChanged(static_cast<ui::TextField&>(c));
        },
        ui::EditingChanged);
    return bar;
}

KLSearchBarView::KLSearchBarView(gfx::Rect frame) : ui::View(frame) {
    // commonInit
    setBackgroundColor(gfx::Color::clear());
    placeholder_ = KLLocalizedString("搜索");
    inputContainerView_ = std::make_shared<ui::View>();
    inputContainerView_->setBackgroundColor(barBackgroundColor_);
    inputContainerView_->setClipsToBounds(true);
    // Radius 17 matches barCornerRadius_'s default; the 0.5 border exists from the start but is
    // clear, so it shows only once a colour is given.
    inputContainerView_->setCornerRadius(17);
    inputContainerView_->setBorderWidth(0.5);
    inputContainerView_->setBorderColor(gfx::Color::clear());
    addSubview(inputContainerView_);
    searchIconView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_search"));
    inputContainerView_->addSubview(searchIconView_);
    inputView_ = std::make_shared<ui::TextField>();
    inputView_->setFont(barFont_);
    inputView_->setTextColor(barTextColor_);
    inputView_->setClearButtonMode(ui::TextFieldViewMode::Always);
    inputView_->setReturnKeyType(ui::ReturnKeyType::Search);
    applyPlaceholder();
    inputContainerView_->addSubview(inputView_);
}

void KLSearchBarView::applyPlaceholder() {
    // An empty placeholder removes it instead of setting an empty attributed string.
    if (placeholder_.empty()) {
        inputView_->setAttributedPlaceholder(std::nullopt);
        return;
    }
    gfx::TextAttributes a;
    a.foregroundColor = UIColor::textPlaceholderColor();
    a.font = gfx::Font::systemFont(17);
    inputView_->setAttributedPlaceholder(gfx::AttributedString(placeholder_, a));
}

void KLSearchBarView::setBarBackgroundColor(gfx::Color c) {
    barBackgroundColor_ = c;
    inputContainerView_->setBackgroundColor(c);
}

void KLSearchBarView::setBarTextColor(gfx::Color c) {
    barTextColor_ = c;
    inputView_->setTextColor(c);
}

void KLSearchBarView::setBarFont(const gfx::Font& f) {
    barFont_ = f;
    inputView_->setFont(f);
}

void KLSearchBarView::setBorderColor(gfx::Color c) {
    borderColor_ = c;
    inputContainerView_->setBorderColor(c);
}

void KLSearchBarView::setBarCornerRadius(double r) {
    barCornerRadius_ = r;
    inputContainerView_->setCornerRadius(r);
}

void KLSearchBarView::setPlaceholder(const std::string& p) {
    placeholder_ = p;
    applyPlaceholder();
}

void KLSearchBarView::setAccessoryView(std::shared_ptr<ui::View> v) {
    removeAccessory();
    accessoryView_ = std::move(v);
    // The old view is detached and the observer dropped first; while the field is not editing, the
    // new view waits for textFieldDidBeginEditing to place it.
    if (inputView_->isFirstResponder()) placeAccessory();
}

void KLSearchBarView::placeAccessory(std::optional<gfx::Rect> keyboardFrame) {
    auto window = this->window();
    if (!accessoryView_ || !window) return;
    // Without a frame from a notification, the keyboard's current frame is used.
    const gfx::Rect keyboard = keyboardFrame.value_or(ui::Keyboard::shared().frame());
    // A view with no height yet is given 44.
    const double h = accessoryView_->frame().height() > 0 ? accessoryView_->frame().height() : 44;
    const gfx::Rect bounds = window->bounds();
    // It sits on whichever is higher, the keyboard top or the window bottom: window 812 high,
    // keyboard top 476 and height 44 give y 432; a keyboard top past 812 gives 768.
    accessoryView_->setFrame({0, std::min(keyboard.y(), bounds.maxY()) - h, bounds.width(), h});
    // Moved only when it is elsewhere, so repeated calls on keyboard changes keep one copy in
    // place.
    if (accessoryView_->superview() != window) {
        accessoryView_->removeFromSuperview();
        window->addSubview(accessoryView_);
    }
    // Added once per editing session; an active token means later calls only reposition, each
    // notification calling back with the keyboard's end frame.
    if (!keyboardToken_.active()) {
        std::weak_ptr<KLSearchBarView> weak = std::static_pointer_cast<KLSearchBarView>(shared_from_this());
        keyboardToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ui::kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& n) {
                if (auto self = weak.lock())
                    self->placeAccessory(ui::Keyboard::frameFromUserInfo(n.userInfo, ui::kKeyboardFrameEndUserInfoKey));
            });
    }
}

// Dropping the token stops repositioning; the accessory view itself is kept for the next editing
// session.
void KLSearchBarView::removeAccessory() {
    keyboardToken_.remove();
    if (accessoryView_) accessoryView_->removeFromSuperview();
}

// Measured from the bar's left edge; layoutSubviews converts it into the container's coordinates.
void KLSearchBarView::updateInputViewLeftMargin(double margin) {
    inputLeft_ = margin;
    setNeedsLayout();
}

void KLSearchBarView::updateInputContainerViewLeftMargin(double margin) {
    containerLeft_ = margin;
    setNeedsLayout();
}

void KLSearchBarView::addInputContainerViewBorderWithColor(gfx::Color color) {
    inputContainerView_->setClipsToBounds(true);
    inputContainerView_->setCornerRadius(17);
    inputContainerView_->setBorderWidth(0.5);
    inputContainerView_->setBorderColor(color);
}

void KLSearchBarView::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    // For a 375 by 44 bar with the default margin of 16, the container is 349 wide at y 5, and the
    // field starts at 31 inside it, 318 wide; negative widths clamp to zero.
    const double containerW = std::max(0.0, b.width() - containerLeft_ - 10);
    inputContainerView_->setFrame({containerLeft_, (b.height() - 34) / 2, containerW, 34});
    searchIconView_->setFrame({10, (34 - 16) / 2.0, 16, 16});
    // The field's left is the icon's right + 5, or the bar's left + the margin given.
    const double left = inputLeft_ ? *inputLeft_ - containerLeft_ : 10 + 16 + 5;
    inputView_->setFrame({left, 0, std::max(0.0, containerW - left), 34});
}

void KLSearchBarView::textFieldDidBeginEditing(ui::TextField&) {
    // The accessory goes up before the delegate and the block hear of the start.
    placeAccessory();
    if (auto d = barDelegate()) d->klSearchBarViewTextDidBeginEditing(*this);
    if (textDidBeginEditingBlock) textDidBeginEditingBlock(text());
}

void KLSearchBarView::textFieldDidEndEditing(ui::TextField&) {
    removeAccessory();
    if (auto d = barDelegate()) d->klSearchBarViewTextDidEndEditing(*this);
    if (textDidEndEditingBlock) textDidEndEditingBlock(text());
}

void KLSearchBarView::textFieldDidChanged(ui::TextField& field) {
    if (field.hasMarkedText()) return;
    if (auto d = barDelegate()) d->klSearchBarViewTextDidChange(*this, field.text());
    if (textDidChangedBlock) textDidChangedBlock(text());
}

bool KLSearchBarView::textFieldShouldReturn(ui::TextField& field) {
    if (field.text().empty()) return true;
    field.resignFirstResponder();
    if (auto d = barDelegate()) d->klSearchBarViewDidClickDone(*this);
    if (textDidClickDoneBlock) textDidClickDoneBlock(text());
    return true;
}
