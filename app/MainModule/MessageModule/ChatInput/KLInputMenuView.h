#pragma once
// The 40-point strip of benefit chips that the input bar can show above its text: a
// horizontally scrolling row, one chip per item, as wide as its title needs. Taps on the
// chips do nothing. Main thread only.
#include <memory>
#include <vector>

#include "ui/CollectionView.h"

class KLInputMenuItem;

class KLInputMenuView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr double kHeight = 40;

    explicit KLInputMenuView(gfx::Rect frame = {});
    // Build through these: the grid holds its data source weakly, so the strip has to be
    // shared before it can be wired.
    static std::shared_ptr<KLInputMenuView> initWithFrame(gfx::Rect frame);
    static std::shared_ptr<KLInputMenuView> init() { return initWithFrame({}); }

    void configDataList(std::vector<std::shared_ptr<KLInputMenuItem>> list);
    const std::vector<std::shared_ptr<KLInputMenuItem>>& dataList() const { return dataList_; }
    std::shared_ptr<ui::CollectionView> mCollectionView() const { return collectionView_.lock(); }

    // The chip's width for an item: its title in the system font 12 (at most 100 wide), + 41.
    static gfx::Size chipSizeForItem(const KLInputMenuItem& item);

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;
    std::optional<gfx::Size> sizeForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) override;

private:
    void commonInit();
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::vector<std::shared_ptr<KLInputMenuItem>> dataList_;
};
