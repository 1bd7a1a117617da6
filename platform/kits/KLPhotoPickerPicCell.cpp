/*
 * Builds one grid cell from five subviews added in order, so the veil draws over all the rest.
 * configure sets the content and visibility for one item and asks for layout. layoutSubviews then
 * places everything against the content view's bounds, so configure may run before the cell has a
 * size.
 */
#include "kits/KLPhotoPickerPicCell.h"

#include <cmath>
#include <cstdio>

KLPhotoPickerPicCell::KLPhotoPickerPicCell() {
    thumbnail_ = std::make_shared<ui::ImageView>();
    thumbnail_->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumbnail_->setClipsToBounds(true);
    // This grey shows while the cell has no image, as when the thumbnail could not be loaded.
    thumbnail_->setBackgroundColor(gfx::Color::rgb(0xe8, 0xe8, 0xe8));
    contentView()->addSubview(thumbnail_);

    duration_ = std::make_shared<ui::Label>();
    duration_->setFont(gfx::Font::systemFont(11));
    duration_->setTextColor(gfx::Color::white());
    duration_->setTextAlignment(gfx::TextAlignment::Right);
    contentView()->addSubview(duration_);

    // An empty ring while not chosen, a filled numbered badge once chosen.
    ring_ = std::make_shared<ui::View>();
    ring_->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.15));
    ring_->setBorderColor(gfx::Color::white());
    ring_->setBorderWidth(1.5);
    ring_->setCornerRadius(11);
    contentView()->addSubview(ring_);

    badge_ = std::make_shared<ui::Label>();
    badge_->setFont(gfx::Font::boldSystemFont(12));
    badge_->setTextAlignment(gfx::TextAlignment::Center);
    badge_->setCornerRadius(11);
    badge_->setClipsToBounds(true);
    contentView()->addSubview(badge_);

    veil_ = std::make_shared<ui::View>();
    veil_->setBackgroundColor(gfx::Color::white(1, 0.6));
    contentView()->addSubview(veil_);
}

void KLPhotoPickerPicCell::configure(gfx::ImagePtr thumbnail, int order, double duration, bool enabled,
                                     gfx::Color badgeColor, gfx::Color badgeTextColor) {
    thumbnail_->setImage(std::move(thumbnail));
    // Exactly one of badge and ring shows: a chosen item gets its number, an unchosen one the
    // empty ring.
    badge_->setHidden(order <= 0);
    ring_->setHidden(order > 0);
    badge_->setText(order > 0 ? std::to_string(order) : "");
    badge_->setBackgroundColor(badgeColor);
    badge_->setTextColor(badgeTextColor);
    if (duration >= 0) {
        // Rounds to whole seconds and prints minutes:seconds with no hour part: 75.6 gives 76,
        // shown as 1:16, and 3725 gives 62:05.
        const long total = std::lround(duration);
        char text[32];
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
        duration_->setText(text);
        duration_->setHidden(false);
    } else {
        duration_->setHidden(true);
    }
    // A chosen item is never veiled, even past the limits, since it can still be tapped off.
    veil_->setHidden(enabled || order > 0);
    setNeedsLayout();
}

void KLPhotoPickerPicCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    thumbnail_->setFrame(b);
    veil_->setFrame(b);
    // Ring and badge share one 22-point square 5 points in from the top-right corner; with corner
    // radius 11 both draw as circles.
    ring_->setFrame({b.width() - 27, 5, 22, 22});
    badge_->setFrame({b.width() - 27, 5, 22, 22});
    duration_->setFrame({4, b.height() - 18, b.width() - 8, 14});
}
