/*
 * The cell keeps its own copy of the item list. gridHeight_ caches the grid's height from the last
 * configImageCell and layoutSubviews uses it, while heightForWidth recomputes from the list's size
 * and ignores the width it is given. side_ comes from the screen width once, in the constructor,
 * so all three static helpers must be given that same screen width to agree with the layout.
 */
#pragma once
// The feedback form's picture row: squares of side (W − 46) / 3 − 1, three to a row, as
// many rows as the pictures need. A tap reports the item (a picture or the add item).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLChargebackImageItem.h"
#include "ui/CollectionView.h"
#include "ui/TableViewCell.h"

class KLChargebackImageCell : public ui::TableViewCell,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate {
public:
    // Vertical gap between rows of squares; gridHeightForCount counts one per gap between rows.
    static constexpr double kLineSpacing = 5;
    // Horizontal gap; the 6 in itemSideForWidth is two of these.
    static constexpr double kItemSpacing = 3;

    KLChargebackImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    static double itemSideForWidth(double screenWidth);
    static double gridHeightForCount(size_t n, double screenWidth);
    static double rowHeightForCount(size_t n, double screenWidth);

    void configImageCell(const std::vector<std::shared_ptr<KLChargebackImageItem>>& images);
    void layoutSubviews() override;
    double heightForWidth(double width) override;

    // Gets the tapped item, which can be the add item; with none set, a tap only clears the
    // selection.
    std::function<void(const std::shared_ptr<KLChargebackImageItem>&)> didClickImageItemCellBlock;

    const std::vector<std::shared_ptr<KLChargebackImageItem>>& imageList() const { return imageList_; }
    const std::shared_ptr<ui::CollectionView>& mCollectionView() const { return collectionView_; }
    double gridHeight() const { return gridHeight_; }

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

private:
    std::vector<std::shared_ptr<KLChargebackImageItem>> imageList_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    double side_ = 0, gridHeight_ = 0;
    // Set on the first configImageCell so the data source and delegate are assigned once.
    bool attached_ = false;
};
