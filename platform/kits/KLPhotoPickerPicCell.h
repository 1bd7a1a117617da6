#pragma once
// One square of the photo picker's grid: the item's thumbnail, its place in the choice as a
// numbered badge, a video's length, and a veil when it cannot be chosen now.
#include <memory>
#include <string>

#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KLPhotoPickerPicCell : public ui::CollectionViewCell {
public:
    KLPhotoPickerPicCell();
    // `order` 0: not chosen; `duration` below 0: a photo.
    void configure(gfx::ImagePtr thumbnail, int order, double duration, bool enabled, gfx::Color badgeColor,
                   gfx::Color badgeTextColor);
    void layoutSubviews() override;

    const std::shared_ptr<ui::ImageView>& thumbnailView() const { return thumbnail_; }
    const std::shared_ptr<ui::Label>& badgeLabel() const { return badge_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return duration_; }
    const std::shared_ptr<ui::View>& veil() const { return veil_; }

private:
    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::Label> badge_, duration_;
    std::shared_ptr<ui::View> ring_, veil_;
};
