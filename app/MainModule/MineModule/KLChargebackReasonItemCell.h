#pragma once
// A reason chip: a rounded pill in the main colour when chosen, else the common background.
#include <memory>

#include "KLChargebackReasonItem.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"

class KLChargebackReasonItemCell : public ui::CollectionViewCell {
public:
    KLChargebackReasonItemCell();
    void configReasonItemCell(const std::shared_ptr<KLChargebackReasonItem>& item);
    void layoutSubviews() override;
    const std::shared_ptr<ui::Label>& titleLabel() const { return label_; }

private:
    std::shared_ptr<ui::Label> label_;
};
