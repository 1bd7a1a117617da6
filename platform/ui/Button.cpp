/*
 * Implements the button: per-state maps of titles, attributed titles, title colours, images and
 * background images are resolved for the current control state by lookup, and refreshContent
 * pushes the results into a title label and image view that are made only when first needed. Every
 * setter and each state change runs refreshContent, which also requests layout, display and a new
 * intrinsic size. layoutSubviews then places the image and the title side by side inside the
 * content insets. While the button is hidden, layout waits, and setHidden starts it again once the
 * button is shown. The button draws only its background image itself, since the title and image
 * are subviews.
 */
#include "ui/Button.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "ui/ImageView.h"
#include "ui/Label.h"

namespace ui {

Button::Button(ButtonType type, gfx::Rect frame) : Control(frame), type_(type) {}

std::shared_ptr<Button> Button::create(ButtonType type, gfx::Rect frame) {
    return std::make_shared<Button>(type, frame);
}

// Resolves a per-state value by trying the exact state's entry first, then disabled, selected and
// highlighted alone (each only if the state has that bit), then normal. For example, with entries
// only for Normal and Selected, state Selected|Highlighted yields the Selected value; an empty map
// yields nullopt.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return it->second;
    // Combined states fall back to their parts (disabled, then selected, then highlighted).
    if (state & ControlStateDisabled)
        if (auto it = m.find(ControlStateDisabled); it != m.end()) return it->second;
    if (state & ControlStateSelected)
        if (auto it = m.find(ControlStateSelected); it != m.end()) return it->second;
    if (state & ControlStateHighlighted)
        if (auto it = m.find(ControlStateHighlighted); it != m.end()) return it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // A nullopt title removes the state's entry, so that state falls back through lookup again.
    if (title) titles_[state] = *title;
    else titles_.erase(state);
    refreshContent();
}

// Returns only the entry stored for exactly this state, without the fallback that currentTitle
// applies.
std::optional<std::string> Button::title(unsigned state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void Button::setAttributedTitle(std::optional<gfx::AttributedString> title, unsigned state) {
    if (title) attributedTitles_[state] = *title;
    else attributedTitles_.erase(state);
    refreshContent();
}

std::optional<gfx::AttributedString> Button::attributedTitle(unsigned state) const {
    auto it = attributedTitles_.find(state);
    return it == attributedTitles_.end() ? std::nullopt : std::optional<gfx::AttributedString>(it->second);
}

void Button::setTitleColor(std::optional<gfx::Color> color, unsigned state) {
    if (color) titleColors_[state] = *color;
    else titleColors_.erase(state);
    refreshContent();
}

std::optional<gfx::Color> Button::titleColor(unsigned state) const {
    auto it = titleColors_.find(state);
    return it == titleColors_.end() ? std::nullopt : std::optional<gfx::Color>(it->second);
}

void Button::setImage(gfx::ImagePtr image, unsigned state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refreshContent();
}

gfx::ImagePtr Button::image(unsigned state) const {
    auto it = images_.find(state);
    return it == images_.end() ? nullptr : it->second;
}

void Button::setBackgroundImage(gfx::ImagePtr image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    // Background images are drawn by drawContent rather than by a subview, so only a redraw is
    // requested.
    setNeedsDisplay();
}

gfx::ImagePtr Button::backgroundImage(unsigned state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::optional<std::string> Button::currentTitle() const {
    // An attributed title for the state wins over a plain one, and its plain string is what is
    // reported.
    if (auto a = lookup(attributedTitles_, state())) return a->string();
    return lookup(titles_, state());
}

gfx::Color Button::currentTitleColor() const {
    // An explicit colour for the state or its fallback comes first. Otherwise a system button
    // derives its colour from its tint, or from a fixed colour when no tint is set: fixed colours
    // when disabled, a faint tint when highlighted. A custom button without a colour uses white.
    if (auto c = lookup(titleColors_, state())) return *c;
    if (type_ == ButtonType::System) {
        gfx::Color tint = tintColor().value_or(gfx::Color::rgb(0, 122, 255));
        if (!isEnabled()) return gfx::Color::white(0.5, 0.6);
        if (isHighlighted()) return tint.withAlpha(0.2);
        return tint;
    }
    return gfx::Color::white();
}

gfx::ImagePtr Button::currentImage() const { return lookup(images_, state()).value_or(nullptr); }
gfx::ImagePtr Button::currentBackgroundImage() const { return lookup(backgrounds_, state()).value_or(nullptr); }

// Made on first use and added as a subview; refreshContent runs right after so the new label shows
// the current title and colour.
std::shared_ptr<Label> Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(gfx::Font::systemFont(type_ == ButtonType::System ? 15 : 15));
        titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
        titleLabel_->setLineBreakMode(gfx::LineBreakMode::TruncateMiddle);
        addSubview(titleLabel_);
        refreshContent();
    }
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        // Placed below the title label when that exists, so the title draws over the image.
        if (titleLabel_) insertSubviewBelow(imageView_, titleLabel_.get());
        else addSubview(imageView_);
        refreshContent();
    }
    return imageView_;
}

void Button::stateDidChange() {
    refreshContent();
    Control::stateDidChange();
}

void Button::refreshContent() {
    auto title = currentTitle();
    // The label and image view are made only when there is something to show; once made they stay
    // and receive empty text or a null image when the state has none.
    if (title && !titleLabel_) titleLabel();
    if (titleLabel_) {
        if (auto a = lookup(attributedTitles_, state())) titleLabel_->setAttributedText(*a);
        else titleLabel_->setText(title.value_or(""));
        titleLabel_->setTextColor(currentTitleColor());
    }
    auto img = currentImage();
    if (img && !imageView_) imageView();
    if (imageView_) {
        imageView_->setImage(img);
        // A custom button dims its image while pressed unless a pressed image is set.
        bool dim = type_ == ButtonType::Custom && adjustsWhenHighlighted_ && isHighlighted() &&
                   !image(ControlStateHighlighted);
        imageView_->setAlpha(dim ? 0.7 : 1.0);
    }
    // Content changes can change the button's size, so layout, drawing and intrinsic size are all
    // invalidated.
    setNeedsLayout();
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

gfx::Size Button::titleSize() const {
    // An empty label measures as zero, so it adds neither width nor height.
    if (!titleLabel_ || titleLabel_->text().empty()) return {0, 0};
    return titleLabel_->intrinsicContentSize();
}

// Ignores the proposed size: the image and title widths add up, the heights take the larger, the
// insets are added and the result is rounded up. For example, a 60x18 title, a 20x20 image and
// insets of 5 on each side give 90x30; a system button with a title is at least 30 high.
gfx::Size Button::sizeThatFits(gfx::Size) const {
    gfx::Size t = titleSize();
    gfx::Size i = currentImage() ? currentImage()->size() : gfx::Size{0, 0};
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    if (type_ == ButtonType::System && t.width > 0) h = std::max(h, 30.0);
    return {std::ceil(w), std::ceil(h)};
}

gfx::Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

void Button::layoutSubviews() {
    // Hidden, it shows nothing that placing its title and image could change, and placing
    // them measures its title (a page may start with a button that only a later step
    // shows): that waits until it shows.
    if (isHidden()) {
        // setHidden reads this flag and asks for layout again once the button is shown.
        layoutWaitsUntilShown_ = true;
        return;
    }
    Control::layoutSubviews();
    // A system button's colour follows the tint it inherits where it now lies.
    if (titleLabel_) titleLabel_->setTextColor(currentTitleColor());
    gfx::Rect content = bounds().inset(contentInsets_);
    gfx::Size t = titleSize();
    gfx::Size i = imageView_ && imageView_->image() ? imageView_->image()->size() : gfx::Size{0, 0};
    // The title gets at most the width left beside the image, and never a negative width.
    t.width = std::min(t.width, std::max(0.0, content.width() - i.width));
    double total = t.width + i.width;
    // Centred by default: with content at x 0 and width 100, a title 50 wide and an image 20 wide,
    // x0 is 15.
    double x0 = content.x() + (content.width() - total) / 2;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x0 = content.x(); break;
    case ContentHorizontalAlignment::Right: x0 = content.maxX() - total; break;
    case ContentHorizontalAlignment::Fill:
        x0 = content.x();
        // Fill starts at the left and stretches a non-empty title over the rest of the width.
        if (t.width > 0) t.width = std::max(0.0, content.width() - i.width);
        break;
    default: break;
    }
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.y();
        case ContentVerticalAlignment::Bottom: return content.maxY() - h;
        case ContentVerticalAlignment::Fill: return content.y();
        default: return content.y() + (content.height() - h) / 2;
        }
    };
    if (imageView_) {
        double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? content.height() : i.height;
        // Image insets shift the frame without resizing it: left minus right horizontally, top
        // minus bottom vertically.
        imageView_->setFrame({x0 + imageInsets_.left - imageInsets_.right, yFor(h) + imageInsets_.top - imageInsets_.bottom,
                              i.width, h});
    }
    if (titleLabel_) {
        double h = contentVerticalAlignment() == ContentVerticalAlignment::Fill ? content.height() : t.height;
        // The title starts right after the image's width and is shifted by its own insets.
        titleLabel_->setFrame({x0 + i.width + titleInsets_.left - titleInsets_.right,
                               yFor(h) + titleInsets_.top - titleInsets_.bottom, t.width, h});
    }
}

void Button::setHidden(bool hidden) {
    // True only for a change from hidden to shown; it must be read before the base class changes
    // the hidden state.
    const bool shows = isHidden() && !hidden;
    Control::setHidden(hidden);
    if (shows && layoutWaitsUntilShown_) {
        layoutWaitsUntilShown_ = false;
        setNeedsLayout();
    }
}

// typeid compares the dynamic type, so any subclass gets false here unless it overrides this
// method.
bool Button::keepsDrawnContent() const { return typeid(*this) == typeid(Button) && backgroundMayBeKept(); }

bool Button::backgroundMayBeKept() const {
    const bool sameClip = drawnFor_.holds(*this);
    auto bg = currentBackgroundImage();
    // Without a background image the button draws nothing of its own, so its drawing may be kept.
    // With one, the clip it was drawn for must still match this button and the image drawing
    // itself must be keepable.
    return !bg || (sameClip && imageDrawingMayBeKept(*this, *bg, bounds()));
}

void Button::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    // Only the background is drawn here; the title and image are subviews that draw themselves.
    if (auto bg = currentBackgroundImage()) drawImageUnderOwnClip(*this, canvas, *bg, bounds());
}

}  // namespace ui
