#pragma once
// The feedback form's reason row: a bold title over a grid of reason chips, 3 columns (2 on
// a 320-point-wide screen), items 36 high. The grid is as many rows high as the reasons
// need, so every reason shows on every width. A tap flips the reason and reports it twice:
// before the grid reloads (didPreClick) and after (didClick).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLChargebackReasonItem.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLChargebackReasonTypeCell : public ui::TableViewCell,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegate {
public:
    static constexpr double kItemHeight = 36;
    static constexpr double kLineSpacing = 15;
    static constexpr double kItemSpacing = 10;

    KLChargebackReasonTypeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Columns and item width on a screen of this width.
    static int columnsForWidth(double screenWidth);
    static double itemWidthForWidth(double screenWidth);
    // The grid's height for n reasons, and the row's height.
    static double gridHeightForCount(size_t n, double screenWidth);
    static double rowHeightForCount(size_t n, double screenWidth);

    void configTitle(const std::string& title);
    void configReasonCell(const std::vector<std::shared_ptr<KLChargebackReasonItem>>& reasons);
    void layoutSubviews() override;
    double heightForWidth(double width) override;

    std::function<void(const std::shared_ptr<KLChargebackReasonItem>&)> didPreClickReasonCellBlock;
    std::function<void(const std::shared_ptr<KLChargebackReasonItem>&)> didClickReasonCellBlock;

    const std::vector<std::shared_ptr<KLChargebackReasonItem>>& reasonList() const { return reasonList_; }
    const std::shared_ptr<ui::CollectionView>& mCollectionView() const { return collectionView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    double gridHeight() const { return gridHeight_; }

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

private:
    void attach();
    std::vector<std::shared_ptr<KLChargebackReasonItem>> reasonList_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    double gridHeight_ = 87;
    bool attached_ = false;
};
