#include "KLChargebackImageItemCell.h"

KLChargebackImageItemCell::KLChargebackImageItemCell() {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    contentView()->addSubview(imageView_);
}

void KLChargebackImageItemCell::configImageItem(const std::shared_ptr<KLChargebackImageItem>& item) {
    if (!item) {
        imageView_->setImage(nullptr);
        return;
    }
    imageView_->setImage(item->isDefalut ? gfx::Image::named("icon_add_pictures_normal")
                                         : gfx::Image::fromFile(item->filepath));
}

void KLChargebackImageItemCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    imageView_->setFrame(contentView()->bounds());
}
