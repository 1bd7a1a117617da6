// Collection views with the flow layout (grid frames in both directions, sections and
// headers), cell reuse, reloads, checked updates; and the paged container.
#include <gtest/gtest.h>

#include <map>

#include "Ui2Test.h"
#include "ui/CollectionView.h"
#include "ui/PageContainerView.h"
#include "ui/ScrollDriver.h"
#include "ui/TouchDriver.h"

using ui::IndexPath;
using ui2test::Ui2Test;

namespace {

// Per-section item counts start at 10 and 6. Any item missing from sizes uses the layout's
// itemSize, and only section 1 may have a header. asked counts calls to cellForItem.
class Items : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    std::vector<int64_t> counts{10, 6};
    std::map<IndexPath, gfx::Size> sizes;
    std::optional<gfx::Size> header;
    int asked = 0;
    int64_t numberOfSections(ui::CollectionView&) override { return static_cast<int64_t>(counts.size()); }
    int64_t numberOfItems(ui::CollectionView&, int64_t s) override { return counts[s]; }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const IndexPath& ip) override {
        ++asked;
        auto cell = cv.dequeueReusableCell("item", ip);
        // Stores section * 1000 + row in the tag, so {1, 5} becomes 1005. Tests read it back to
        // see which item a reused cell shows.
        cell->setTag(ip.section * 1000 + ip.row);
        return cell;
    }
    std::optional<gfx::Size> sizeForItem(ui::CollectionView&, const IndexPath& ip) override {
        auto it = sizes.find(ip);
        // An item with no entry answers nullopt, so the layout falls back to its itemSize.
        return it == sizes.end() ? std::nullopt : std::optional<gfx::Size>(it->second);
    }
    std::optional<gfx::Size> referenceSizeForHeader(ui::CollectionView&, int64_t s) override {
        return s == 1 ? header : std::nullopt;
    }
};

// Counts every construction. SetUp resets the count, so a test can bound how many cells reuse
// creates.
class CountingCell : public ui::CollectionViewCell {
public:
    CountingCell() { ++made; }
    static inline int made = 0;
};

}  // namespace

class CollectionViewTest : public Ui2Test {
protected:
    // Items are 70 by 70 with 10-point spacing, and insets put items 15 from the top and 20 from
    // each side. That leaves 375 - 40 = 335 points per line.
    void SetUp() override {
        Ui2Test::SetUp();
        CountingCell::made = 0;
        layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->itemSize = {70, 70};
        layout->minimumInteritemSpacing = 10;
        layout->minimumLineSpacing = 10;
        layout->sectionInset = {15, 20, 15, 20};
        cv = std::make_shared<ui::CollectionView>(gfx::Rect{0, 0, 375, 600}, layout);
        cv->registerCellClass<CountingCell>("item");
        items = std::make_shared<Items>();
        cv->setDataSource(items);
        cv->setDelegate(items);
        show(cv);
    }
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::CollectionView> cv;
    std::shared_ptr<Items> items;
};

TEST_F(CollectionViewTest, FlowLayoutFillsLinesAndSpreadsFullOnes) {
    items->header = gfx::Size{0, 30};
    cv->reloadData();
    // 335 points of line hold four items; the leftover 55 goes between them.
    double spacing = 55.0 / 3;
    for (int64_t i = 0; i < 10; ++i) {
        auto f = cv->frameForItem({0, i});
        ASSERT_TRUE(f);
        EXPECT_NEAR(f->x(), 20 + (i % 4) * (70 + spacing), 1e-9) << i;
        // Lines are 80 apart: a 70-point item plus 10 of line spacing.
        EXPECT_EQ(f->y(), 15 + (i / 4) * 80) << i;
        EXPECT_EQ(f->size, (gfx::Size{70, 70}));
    }
    // Section 0 ends at 15 + 3 lines + 2 gaps + 15; section 1's header follows, then its inset.
    EXPECT_EQ(cv->frameForItem({1, 0})->y(), 260 + 30 + 15);
    // Section 1's six items take two lines, 4 and 2, for a total height of 470.
    EXPECT_EQ(cv->contentSize(), (gfx::Size{375, 260 + 30 + 15 + 70 + 10 + 70 + 15}));
    EXPECT_EQ(*cv->collectionViewLayout()->frameForSupplementary(ui::kCollectionElementKindSectionHeader, {1, 0}),
              (gfx::Rect{0, 260, 375, 30}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({30, 20}), (IndexPath{0, 0}));
    // Item 0 spans x 20 to 90 and item 1 starts near 108.3, so x 95 falls in the gap between them.
    EXPECT_EQ(cv->indexPathForItemAtPoint({95, 20}), std::nullopt) << "between two items";

    // Items of their own sizes: a line is as tall as its tallest and the others sit centred.
    items->sizes = {{{0, 1}, {70, 110}}, {{0, 2}, {160, 40}}};
    cv->reloadData();
    EXPECT_EQ(cv->frameForItem({0, 0})->y(), 15 + 20);
    EXPECT_EQ(cv->frameForItem({0, 1})->y(), 15);
    EXPECT_EQ(cv->frameForItem({0, 2})->y(), 15 + 35);
    EXPECT_EQ(cv->frameForItem({0, 3})->y(), 15 + 110 + 10) << "no room left on the first line";
}

TEST_F(CollectionViewTest, HorizontalFlowFillsColumns) {
    // Columns are 200 tall with no inset. Three 50-point items fit, because 170 is at most 200,
    // and the 50 points left over are split into two 25-point gaps, giving y 0, 75 and 150.
    // Columns are 60 apart.
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    layout->itemSize = {50, 50};
    layout->sectionInset = {};
    cv->setFrame({0, 0, 300, 200});
    items->counts = {7};
    cv->reloadData();
    EXPECT_EQ(*cv->frameForItem({0, 0}), (gfx::Rect{0, 0, 50, 50}));
    EXPECT_EQ(*cv->frameForItem({0, 2}), (gfx::Rect{0, 150, 50, 50}));
    EXPECT_EQ(*cv->frameForItem({0, 4}), (gfx::Rect{60, 75, 50, 50}));
    // The seventh item starts a third column alone at y 0, so the content is 120 + 50 = 170 wide.
    EXPECT_EQ(*cv->frameForItem({0, 6}), (gfx::Rect{120, 0, 50, 50}));
    EXPECT_EQ(cv->contentSize(), (gfx::Size{170, 200}));
}

TEST_F(CollectionViewTest, CellsOnlyOnScreenAndReusedWhileScrolling) {
    items->counts = {200};
    items->asked = 0;
    cv->reloadData();
    size_t onScreen = cv->visibleCells().size();
    // Lines start at 15 + 80k, and those starting before 600 run to k = 7, which makes 8 lines of
    // 4.
    EXPECT_EQ(onScreen, 4u * 8) << "eight lines of four are on a 600 point screen";
    EXPECT_EQ(items->asked, 32);
    // Scrolls in 45-point steps to the end. Reuse must keep the number of cells ever made near one
    // screenful.
    for (double y = 0; y < cv->contentSize().height - 600; y += 45) cv->setContentOffset({0, y});
    EXPECT_LE(CountingCell::made, 40) << "a screenful and a line";
    EXPECT_EQ(cv->indexPathsForVisibleItems().back(), (IndexPath{0, 199}));
    for (auto& ip : cv->indexPathsForVisibleItems()) {
        auto cell = cv->cellForItem(ip);
        // Every item here is in section 0, so the tag equals the row only when the cell shows the
        // right item.
        EXPECT_EQ(cell->tag(), ip.row);
        EXPECT_NEAR(cell->frame().x(), cv->frameForItem(ip)->x(), 1e-9);
        EXPECT_NEAR(cell->frame().y(), cv->frameForItem(ip)->y(), 1e-9);
        EXPECT_EQ(cv->indexPathForCell(*cell), ip);
    }

    // Reloading asks again for what is on screen; reloading items asks only for those.
    items->asked = 0;
    cv->reloadData();
    EXPECT_EQ(items->asked, static_cast<int>(cv->visibleCells().size()));
    items->asked = 0;
    auto ip = cv->indexPathsForVisibleItems().front();
    // Reloading one item asks the data source once, however many cells are visible.
    cv->reloadItems({ip});
    EXPECT_EQ(items->asked, 1);
}

TEST_F(CollectionViewTest, ItemUpdatesAreCheckedAgainstTheData) {
    cv->reloadData();
    auto cell = cv->cellForItem({0, 0});
    items->counts = {11, 6};
    // The count was updated before the insert, so the check passes and the existing cell moves to
    // row 1.
    cv->insertItems({{0, 0}});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(cv->cellForItem({0, 1}), cell);

    // The count stays 11 while one more item is announced, so the mismatch is recorded as a
    // failure that names section 0.
    cv->insertItems({{0, 3}});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("items in section 0"), std::string::npos) << failures[0];
    items->counts = {10, 6};
    // Going from 11 to 10 with one deletion agrees with the data, so no failure is added.
    cv->performBatchUpdates([&] { cv->deleteItems({{0, 4}}); });
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(cv->numberOfItemsInSection(0), 10);
    // Row 40 does not exist in the 10-item section, which adds a second failure.
    cv->deleteItems({{0, 40}});
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(CollectionViewTest, TapsSelectAndTheDelegateCanRefuse) {
    struct Selecting : Items {
        std::vector<std::string> log;
        // Refuses row 2 only, so tapping it leaves the log and the selection unchanged.
        bool shouldSelectItem(ui::CollectionView&, const IndexPath& ip) override { return ip.row != 2; }
        void didSelectItem(ui::CollectionView&, const IndexPath& ip) override { log.push_back("select" + ip.str()); }
        void didDeselectItem(ui::CollectionView&, const IndexPath& ip) override { log.push_back("deselect" + ip.str()); }
    };
    auto sel = std::make_shared<Selecting>();
    cv->setDataSource(sel);
    cv->setDelegate(sel);
    cv->reloadData();
    // Point (50, 50) lies inside item 0, which spans 20 to 90 across and 15 to 85 down.
    ui::drive::tap(ui::drive::pointIn(*cv, {50, 50}));
    cv->tapItem({0, 2});
    cv->tapItem({0, 1});
    // Selecting row 1 first deselects row 0, so only one item is selected at a time.
    EXPECT_EQ(sel->log, (std::vector<std::string>{"select[0, 0]", "deselect[0, 0]", "select[0, 1]"}));
    EXPECT_TRUE(cv->cellForItem({0, 1})->isSelected());
    EXPECT_FALSE(cv->cellForItem({0, 0})->isSelected());
}

namespace {

// Records the indices of the pages it makes and of the pages it is told are shown. Each page view
// gets its index plus one as its tag.
class Pages : public ui::PageContainerDelegate {
public:
    std::vector<int64_t> made, shown;
    int scrolls = 0;
    int64_t numberOfPages(ui::PageContainerView&) override { return 3; }
    std::shared_ptr<ui::View> pageView(ui::PageContainerView&, int64_t index) override {
        made.push_back(index);
        auto v = ui::View::make();
        v->setTag(index + 1);
        return v;
    }
    void containerDidScroll(ui::PageContainerView&, ui::ScrollView&) override { ++scrolls; }
    void didShowPage(ui::PageContainerView&, int64_t index) override { shown.push_back(index); }
};

}  // namespace

TEST_F(CollectionViewTest, PagedContainerMakesPagesWhenTheyComeIntoView) {
    auto container = std::make_shared<ui::PageContainerView>(gfx::Rect{0, 100, 375, 500});
    auto pages = std::make_shared<Pages>();
    window_->rootViewController()->view()->addSubview(container);
    container->setDelegate(pages);
    // Setting the delegate makes only the first page. The others wait until they come into view.
    EXPECT_EQ(pages->made, (std::vector<int64_t>{0}));
    EXPECT_EQ(container->scrollView()->contentSize(), (gfx::Size{375 * 3, 500}));

    // The drag covers 150 of the page's 375 points in 0.08 seconds. The container still settles on
    // page 1 and makes it then.
    ui::drive::dragScroll(*container->scrollView(), {-150, 0}, {.steps = 4, .seconds = 0.08});
    ui::drive::finishScrolling(*container->scrollView());
    EXPECT_EQ(container->currentIndex(), 1);
    EXPECT_EQ(pages->shown, (std::vector<int64_t>{1}));
    EXPECT_EQ(pages->made, (std::vector<int64_t>{0, 1}));
    EXPECT_GT(pages->scrolls, 0);
    // Each page sits at its index times the page width, so page 1 starts at x 375.
    EXPECT_EQ(container->pageViewIfLoaded(1)->frame(), (gfx::Rect{375, 0, 375, 500}));

    container->selectPage(2, true);
    ui::drive::finishScrolling(*container->scrollView());
    EXPECT_EQ(container->currentIndex(), 2);
    EXPECT_EQ(pages->shown.back(), 2);
    // The animated move to page 2 makes that page once and does not remake pages 0 or 1.
    EXPECT_EQ(pages->made, (std::vector<int64_t>{0, 1, 2})) << "each page made once";
}
