#pragma once
// One rounded chip of the input menu strip: the benefit's icon and whether it was received.
#include <memory>

#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KLInputMenuItem;

class KLInputMenuCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "KLInputMenuCell";

    explicit KLInputMenuCell(gfx::Rect frame = {});

    // Shows the item; a kind the strip does not know leaves the chip as it was, so a reused
    // chip is never half-updated.
    void configCell(const std::shared_ptr<KLInputMenuItem>& item);

    std::shared_ptr<ui::View> containerView() const { return containerView_.lock(); }
    std::shared_ptr<ui::ImageView> iconView() const { return iconView_.lock(); }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }

private:
    void commonInit();
    std::weak_ptr<ui::View> containerView_;
    std::weak_ptr<ui::ImageView> iconView_;
    std::weak_ptr<ui::Label> titleLabel_;
};
