#pragma once
// The chat's more-menu panel: a horizontally paged grid of items, two rows of four a page
// (top row first, in list order), with a page control under it. A tapped item goes to the
// delegate. Main thread only.
#include <cstdint>
#include <memory>

#include "DVMoreMenuCell.h"
#include "DVMoreMenuItem.h"
#include "DVSelfReference.h"
#include "DVpagecontrol.h"
#include "ui/CollectionView.h"
#include "ui/View.h"

class DVMoreMenuViewDelegate {
public:
    virtual ~DVMoreMenuViewDelegate() = default;
    virtual void didClickMoreMenuFunctionItem(const std::shared_ptr<DVMoreMenuItem>& item) = 0;
};

class DVMoreMenuView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr double kGridHeight = 210;
    static constexpr double kItemHeight = 96;
    static constexpr double kPageControlTop = 215, kPageControlHeight = 16;
    static constexpr int64_t kItemsPerPage = 8;
    static constexpr const char* kCellIdentifier = "DVMoreMenuCell";

    DVMoreMenuView();
    explicit DVMoreMenuView(gfx::Rect frame);

    const DVMoreMenuItemList& dataSource() const { return dataSource_; }
    void setDataSource(DVMoreMenuItemList items);
    const std::shared_ptr<ui::CollectionView>& collectionView();
    const std::shared_ptr<DVpagecontrol>& pageControl();
    std::shared_ptr<DVMoreMenuViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DVMoreMenuViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Back to the first page, without animation.
    void reset();
    // Grid position (page × 8 + place in the page) to index in the data: cells stand
    // column by column in a page, the items fill the top row first.
    static uint64_t p_transformIndex(uint64_t index);
    // Width of one item: a quarter of (W − 24), in single precision.
    static double itemWidth(double screenWidth);

    // The grid's data source and delegate.
    int64_t numberOfSections(ui::CollectionView& cv) override;
    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> referenceSizeForHeader(ui::CollectionView& cv, int64_t section) override;
    std::optional<gfx::Size> referenceSizeForFooter(ui::CollectionView& cv, int64_t section) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void pageControlChanged();

    void layoutSubviews() override;

private:
    void initUI();
    void registerCellClass();
    int64_t pageCount() const;

    DVSelfReference self_;
    DVMoreMenuItemList dataSource_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<DVpagecontrol> pageControl_;
    std::weak_ptr<DVMoreMenuViewDelegate> delegate_;
};
