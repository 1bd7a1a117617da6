#pragma once
// Collection views: items in sections placed by a layout object (the flow layout: a grid
// of lines with item sizes, spacings, section insets and header/footer sizes, scrolling
// vertically or horizontally), cells made only for the items on screen and reused by
// identifier, reloads, checked item updates, selection and scrolling to an item.
//
// The flow layout fills a line with as many items as fit; the items of a full line are
// spread so the line spans the section's width (never closer than the minimum spacing),
// a section's last line keeps the spacing of the line before it (a grid stays aligned),
// and items smaller than their line are centred across it. Across the scrolling direction
// the lines fill the bounds less the content inset, as on the phone.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

namespace ui {

class CollectionView;

inline constexpr const char* kCollectionElementKindSectionHeader = "SectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "SectionFooter";

enum class CollectionViewScrollDirection { Vertical, Horizontal };
enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// A cell or a header/footer of a collection.
class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(gfx::Rect frame = {}) : View(frame) {}
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(gfx::Rect frame = {});
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    // Shown behind the content while selected or highlighted (none by default).
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // Clears selection and highlight; subclasses reset their own state and call it.
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void refreshLook();
    std::shared_ptr<View> contentView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false, highlighted_ = false;
};

struct CollectionLayoutAttributes {
    IndexPath indexPath;
    gfx::Rect frame;
    std::string kind;  // empty for a cell, else the supplementary kind
};

// Places the items. prepare() runs on every load and update, then the queries.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;
    virtual void prepare(CollectionView& collectionView) = 0;
    virtual gfx::Size contentSize() const = 0;
    virtual std::vector<CollectionLayoutAttributes> attributesInRect(const gfx::Rect& rect) const = 0;
    virtual std::optional<gfx::Rect> frameForItem(const IndexPath& indexPath) const = 0;
    virtual std::optional<gfx::Rect> frameForSupplementary(const std::string& kind, const IndexPath& indexPath) const {
        (void)kind; (void)indexPath; return std::nullopt;
    }
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int64_t numberOfSections(CollectionView& cv) { (void)cv; return 1; }
    virtual int64_t numberOfItems(CollectionView& cv, int64_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, const IndexPath& indexPath) = 0;
    // Headers and footers (kinds above) where the layout gives them room; null for none.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementary(CollectionView& cv, const std::string& kind,
                                                                        const IndexPath& indexPath) {
        (void)cv; (void)kind; (void)indexPath; return nullptr;
    }
};

// Optional methods answer "not implemented" by default (nullopt: the layout's own values).
class CollectionViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool shouldHighlightItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; return true; }
    virtual void didHighlightItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
    virtual void didUnhighlightItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
    virtual bool shouldSelectItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; return true; }
    virtual void didSelectItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
    virtual bool shouldDeselectItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; return true; }
    virtual void didDeselectItem(CollectionView& cv, const IndexPath& ip) { (void)cv; (void)ip; }
    virtual void willDisplayCell(CollectionView& cv, CollectionViewCell& cell, const IndexPath& ip) {
        (void)cv; (void)cell; (void)ip;
    }
    virtual void didEndDisplayingCell(CollectionView& cv, CollectionViewCell& cell, const IndexPath& ip) {
        (void)cv; (void)cell; (void)ip;
    }
    // The flow layout's per-item and per-section questions.
    virtual std::optional<gfx::Size> sizeForItem(CollectionView& cv, const IndexPath& ip) {
        (void)cv; (void)ip; return std::nullopt;
    }
    virtual std::optional<gfx::EdgeInsets> insetForSection(CollectionView& cv, int64_t section) {
        (void)cv; (void)section; return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView& cv, int64_t section) {
        (void)cv; (void)section; return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView& cv, int64_t section) {
        (void)cv; (void)section; return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForHeader(CollectionView& cv, int64_t section) {
        (void)cv; (void)section; return std::nullopt;
    }
    virtual std::optional<gfx::Size> referenceSizeForFooter(CollectionView& cv, int64_t section) {
        (void)cv; (void)section; return std::nullopt;
    }
};

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    gfx::Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    gfx::EdgeInsets sectionInset;
    // Across the scrolling direction only the height (vertical) or width (horizontal) counts.
    gfx::Size headerReferenceSize;
    gfx::Size footerReferenceSize;
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;

    void prepare(CollectionView& cv) override;
    gfx::Size contentSize() const override { return contentSize_; }
    std::vector<CollectionLayoutAttributes> attributesInRect(const gfx::Rect& rect) const override;
    std::optional<gfx::Rect> frameForItem(const IndexPath& ip) const override;
    std::optional<gfx::Rect> frameForSupplementary(const std::string& kind, const IndexPath& ip) const override;

private:
    struct SectionFrames {
        std::vector<gfx::Rect> items;
        std::optional<gfx::Rect> header, footer;
    };
    std::vector<SectionFrames> sections_;
    gfx::Size contentSize_;
};

class CollectionView : public ScrollView {
public:
    // The table's shape: a factory gets the reuse identifier it was registered under (the
    // view keeps it as the cell's reuseIdentifier()).
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const std::string& reuseIdentifier)>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>(const std::string& reuseIdentifier)>;

    CollectionView(gfx::Rect frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    // Held weakly; the delegate is also the scroll view's delegate. Setting either reloads.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return cvDelegate_.lock(); }
    // A delegate that is not a CollectionViewDelegate is only the scroll view's.
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) override;

    void registerCell(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerCellClass(const std::string& identifier) {
        registerCell(identifier, [](const std::string&) { return std::make_shared<T>(); });
    }
    void registerSupplementary(const std::string& kind, const std::string& identifier, SupplementaryFactory factory);
    // The identifier must be registered (else a failure); a reused cell is prepared first.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             const IndexPath& indexPath);
    size_t reusableCellCount(const std::string& identifier) const;

    void reloadData();
    void reloadItems(const std::vector<IndexPath>& indexPaths);
    void reloadSections(const std::vector<int64_t>& sections);
    // Checked against the data source's new counts (a mismatch is a list failure).
    void insertItems(const std::vector<IndexPath>& indexPaths);
    void deleteItems(const std::vector<IndexPath>& indexPaths);
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = nullptr);

    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);

    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    // Content coordinates.
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point point);
    std::optional<gfx::Rect> frameForItem(const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, const IndexPath& indexPath);

    void scrollToItem(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }
    // Programmatic: no delegate calls.
    void selectItem(const std::optional<IndexPath>& indexPath, bool animated, CollectionViewScrollPosition position);
    void deselectItem(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // A user's tap on an item, as the touch handling runs it.
    void tapItem(const IndexPath& indexPath);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange() override;

private:
    using SupplementaryKey = std::pair<std::string, IndexPath>;
    void ensureLoaded();
    void prepareLayout();
    void layoutCells();
    bool validIndexPath(const IndexPath& ip) const;
    void enqueue(const std::shared_ptr<CollectionViewCell>& cell);
    void enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view);
    void clearDisplayed();
    void applyItemUpdate(const std::vector<IndexPath>& inserted, const std::vector<IndexPath>& deleted);
    void userSelect(const IndexPath& ip);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> cvDelegate_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>> supplementaryPool_;
    bool loaded_ = false;
    std::vector<int64_t> counts_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    bool allowsSelection_ = true, allowsMultipleSelection_ = false;
    bool batching_ = false;
    std::vector<IndexPath> batchInserted_, batchDeleted_;
    int layoutDepth_ = 0;
    bool reloadPending_ = false;
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace ui
