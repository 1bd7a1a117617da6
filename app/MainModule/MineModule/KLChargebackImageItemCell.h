#pragma once
// A picture square of the feedback form: a small copy of the picture in its file, decoded
// off the main thread once per file (nothing until then, nor when it cannot be read), or
// the add picture for the add item; filled and clipped.
#include <memory>
#include <string>

#include "KLChargebackImageItem.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"

class KLChargebackImageItemCell : public ui::CollectionViewCell {
public:
    KLChargebackImageItemCell();
    void configImageItem(const std::shared_ptr<KLChargebackImageItem>& item);
    void layoutSubviews() override;
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::string shownPath_;
};
