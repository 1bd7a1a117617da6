// Table views: what loading asks of the data source and delegate, cells only for visible
// rows and their reuse, checked updates, geometry, scrolling to a row on both phones,
// self-sizing rows and the selection calls.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "Ui2Test.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/ScrollDriver.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"

using ui::IndexPath;
using ui2test::Ui2Test;

namespace {

// Counts constructions and prepareForReuse calls in static counters shared by every instance. The
// fixture zeroes them in SetUp, before the table goes on screen.
class CountingCell : public ui::TableViewCell {
public:
    CountingCell(ui::TableViewCellStyle style, const std::string& id) : TableViewCell(style, id) { ++made; }
    void prepareForReuse() override {
        ++reuses;
        TableViewCell::prepareForReuse();
    }
    static inline int made = 0;
    static inline int reuses = 0;
};

// Serves as both data source and delegate. It records what the table asks, so tests can check how
// many heights and cells were requested and in which order the selection calls came.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<int64_t> counts{100};
    std::function<double(const IndexPath&)> height = [](const IndexPath&) { return 50.0; };
    std::optional<double> header, footer;
    int cellsAsked = 0;
    std::vector<IndexPath> cellRows, heightsAsked;
    std::vector<std::string> log;
    int ended = 0;
    bool highlightable = true;

    int64_t numberOfSections(ui::TableView&) override { return static_cast<int64_t>(counts.size()); }
    int64_t numberOfRows(ui::TableView&, int64_t s) override { return counts[s]; }
    // Labels each cell with its index path, so a reused cell can be checked to show its new row.
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const IndexPath& ip) override {
        ++cellsAsked;
        cellRows.push_back(ip);
        auto cell = tv.dequeueReusableCell("row", ip);
        cell->textLabel()->setText(ip.str());
        return cell;
    }
    // Records every query, including repeats, so the tests can count them. With no height function
    // it returns nullopt.
    std::optional<double> heightForRow(ui::TableView&, const IndexPath& ip) override {
        heightsAsked.push_back(ip);
        if (!height) return std::nullopt;
        return height(ip);
    }
    std::optional<double> heightForHeader(ui::TableView&, int64_t) override { return header; }
    std::optional<double> heightForFooter(ui::TableView&, int64_t) override { return footer; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int64_t) override {
        auto v = ui::View::make();
        v->setBackgroundColor(gfx::Color::rgb(230, 230, 230));
        return v;
    }
    void didEndDisplayingCell(ui::TableView&, ui::TableViewCell&, const IndexPath&) override { ++ended; }
    bool shouldHighlightRow(ui::TableView&, const IndexPath& ip) override {
        log.push_back("shouldHighlight" + ip.str());
        return highlightable;
    }
    void didHighlightRow(ui::TableView&, const IndexPath& ip) override { log.push_back("didHighlight" + ip.str()); }
    void didUnhighlightRow(ui::TableView&, const IndexPath& ip) override { log.push_back("didUnhighlight" + ip.str()); }
    // Returns the path unchanged, so selection goes ahead on the tapped row.
    std::optional<IndexPath> willSelectRow(ui::TableView&, const IndexPath& ip) override {
        log.push_back("willSelect" + ip.str());
        return ip;
    }
    std::optional<IndexPath> willDeselectRow(ui::TableView&, const IndexPath& ip) override {
        log.push_back("willDeselect" + ip.str());
        return ip;
    }
    void didSelectRow(ui::TableView&, const IndexPath& ip) override { log.push_back("didSelect" + ip.str()); }
    void didDeselectRow(ui::TableView&, const IndexPath& ip) override { log.push_back("didDeselect" + ip.str()); }
};

// Inclusive at both ends: rows(0, 11) gives the 12 paths [0, 0] to [0, 11].
std::vector<IndexPath> rows(int64_t first, int64_t last, int64_t section = 0) {
    std::vector<IndexPath> out;
    for (int64_t r = first; r <= last; ++r) out.push_back({section, r});
    return out;
}

}  // namespace

// 100 rows of 50 points in a 600-point view: 5000 points of content, with 12 rows visible at
// offset 0.
class TableViewTest : public Ui2Test {
protected:
    void SetUp() override {
        Ui2Test::SetUp();
        CountingCell::made = CountingCell::reuses = 0;
        table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, 375, 600});
        table->registerCellClass<CountingCell>("row");
        data = std::make_shared<Rows>();
        table->setDataSource(data);
        table->setDelegate(data);
        show(table);
    }
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Rows> data;
};

TEST_F(TableViewTest, LoadingAsksEveryHeightButMakesCellsOnlyForVisibleRows) {
    // Going on screen loaded the table once already; this is the second load.
    data->heightsAsked.clear();
    data->cellsAsked = 0;
    table->reloadData();
    EXPECT_EQ(data->heightsAsked.size(), 100u);
    // Turning the queries into a set proves each of the 100 rows was asked exactly once, with no
    // duplicates.
    EXPECT_EQ(std::set<IndexPath>(data->heightsAsked.begin(), data->heightsAsked.end()).size(), 100u);
    EXPECT_EQ(data->cellsAsked, 12);
    EXPECT_EQ(table->indexPathsForVisibleRows(), rows(0, 11));
    EXPECT_EQ(table->contentSize(), (gfx::Size{375, 5000}));
    // made counts every cell built since SetUp, across both loads, so together the loads built no
    // more than one screenful.
    EXPECT_EQ(CountingCell::made, 12);
}

TEST_F(TableViewTest, WithAnEstimateOnlyRowsOnScreenAreMeasured) {
    // With an estimate, only the 12 rows that fill the 600 points are measured. The other 88 count
    // as 44 each: 600 + 3872 = 4472.
    table->setEstimatedRowHeight(44);
    data->heightsAsked.clear();
    table->reloadData();
    EXPECT_EQ(data->heightsAsked, rows(0, 11));
    EXPECT_EQ(table->contentSize().height, 12 * 50 + 88 * 44);
    table->setContentOffset({0, 1000});
    // Row 0 keeps its measured 50 after scrolling away, and a row reaching the screen is measured
    // too.
    EXPECT_EQ(table->rectForRow({0, 0}).height(), 50);
    EXPECT_EQ(table->cellForRow(table->indexPathsForVisibleRows().front())->frame().height(), 50);
}

TEST_F(TableViewTest, CellsAreReusedAsRowsScrollPast) {
    table->reloadData();
    // Steps of 37 do not divide the 50-point rows, so rows enter at many partial positions. The
    // final 4400 shows the last 600 points, rows 88 to 99.
    for (double y = 0; y < 4400; y += 37) table->setContentOffset({0, y});
    table->setContentOffset({0, 4400});
    // A 600-point window over 50-point rows shows 13 rows when the offset is not a multiple of 50.
    EXPECT_LE(CountingCell::made, 13) << "a screenful, plus the row half in at each edge";
    // Each cell asked for beyond the ones built must have come from reuse.
    EXPECT_EQ(CountingCell::reuses, data->cellsAsked - CountingCell::made);
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 99}));
    for (auto& ip : table->indexPathsForVisibleRows()) {
        auto cell = table->cellForRow(ip);
        EXPECT_EQ(cell->textLabel()->text(), ip.str()) << "a reused cell shows its new row";
        EXPECT_EQ(cell->frame(), table->rectForRow(ip));
        EXPECT_EQ(table->indexPathForCell(*cell), ip);
    }
    // Every cell handed out has ended display, except those still visible.
    EXPECT_EQ(data->ended, data->cellsAsked - static_cast<int>(table->visibleCells().size()));
    // A cell the table never handed out has no index path. Building it here raises made, but only
    // after it was checked.
    EXPECT_EQ(table->indexPathForCell(CountingCell(ui::TableViewCellStyle::Default, "row")), std::nullopt);

    // A finger drag moves the rows too.
    ui::drive::dragScroll(*table, {0, 300}, {.restBeforeLift = 0.2});
    // Dragging 300 points down from 4400 leaves 4100, and 4100 / 50 puts row 82 at the top.
    EXPECT_EQ(table->contentOffset().y, 4400 - 300);
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 82}));
}

TEST_F(TableViewTest, UpdatesThatDoNotAddUpFailLoudlyAndReload) {
    struct Case {
        const char* name;
        std::vector<int64_t> newCounts;
        std::function<void(ui::TableView&)> update;
        const char* message;
    };
    // Each case pairs an update with data counts that contradict it. Inserting row 100 leaves the
    // count at 100; deleting two rows leaves 99; deleting row 500 leaves 99; inserting row 105
    // gives 101 rows, but at an index past the end; inserting section 1 with one section of data;
    // a batch inserting one row while the data grew by two.
    std::vector<Case> cases{
        {"insert without new data", {100}, [](ui::TableView& t) { t.insertRows({{0, 100}}); }, "rows in section 0"},
        {"delete two, data lost one", {99}, [](ui::TableView& t) { t.deleteRows({{0, 0}, {0, 1}}); }, "rows in section 0"},
        {"delete a row that never was", {99}, [](ui::TableView& t) { t.deleteRows({{0, 500}}); }, "does not exist"},
        {"insert past the end", {101}, [](ui::TableView& t) { t.insertRows({{0, 105}}); }, "past the end"},
        {"section without data", {100}, [](ui::TableView& t) { t.insertSections({1}); }, "number of sections"},
        {"batch that misses one", {102},
         [](ui::TableView& t) {
             t.beginUpdates();
             t.insertRows({{0, 0}});
             t.endUpdates();
         },
         "rows in section 0"},
    };
    // Each case starts from a consistent table of 100 rows and empty failures. Only the update
    // then reports.
    for (auto& c : cases) {
        data->counts = {100};
        table->reloadData();
        failures.clear();
        data->counts = c.newCounts;
        c.update(*table);
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_NE(failures[0].find(c.message), std::string::npos) << c.name << ": " << failures[0];
        // rfind with position 0 only matches at the start, so this checks the message begins with
        // "TableView: ".
        EXPECT_EQ(failures[0].rfind("TableView: ", 0), 0u);
        // After the failure the table has reloaded from the data, so its counts equal the new
        // counts, not the update's.
        EXPECT_EQ(table->numberOfSections(), static_cast<int64_t>(c.newCounts.size())) << c.name << ": reloaded";
        EXPECT_EQ(table->numberOfRowsInSection(0), c.newCounts[0]) << c.name;
    }
}

TEST_F(TableViewTest, UpdatesThatAddUpMoveCellsWithTheirRows) {
    table->reloadData();
    auto firstCell = table->cellForRow({0, 0});
    data->heightsAsked.clear();
    data->cellRows.clear();
    // One row is inserted at the top with the data grown to 101 to match. Row 0's cell shifts to
    // row 1, and only the new row is measured and given a cell.
    data->counts = {101};
    table->insertRows({{0, 0}});
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(table->cellForRow({0, 1}), firstCell) << "the cell moved with its row";
    EXPECT_EQ(data->heightsAsked, (std::vector<IndexPath>{{0, 0}})) << "only the new row's height";
    EXPECT_EQ(data->cellRows, (std::vector<IndexPath>{{0, 0}})) << "only the new row's cell";
    EXPECT_EQ(table->indexPathsForVisibleRows(), rows(0, 11));

    data->counts = {100};
    // Two deletions and one insertion take 101 rows back to 100, matching the data.
    table->performBatchUpdates([&] {
        table->deleteRows({{0, 0}, {0, 1}});
        table->insertRows({{0, 4}});
    });
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 100);

    // Reloading a row asks for that row again and for nothing else.
    data->cellRows.clear();
    table->reloadRows({{0, 3}});
    EXPECT_EQ(data->cellRows, (std::vector<IndexPath>{{0, 3}}));
}

TEST_F(TableViewTest, ScrollToTheBottomOnBothPhonesWithInsets) {
    struct Case {
        ui::DeviceProfile profile;
        double expectedBottom;  // 40 + 30 x 60 = 1840 content, less the bounds, plus the inset
    };
    // Content is 40 + 30 x 60 = 1840. The bottom offset is content less the bounds height plus the
    // bottom inset, so 1840 - 724 + 87 = 1203 on the tall profile.
    for (auto& c : {Case{ui::DeviceProfile::tall(), 1840 - 724 + 87}, Case{ui::DeviceProfile::classic(), 1840 - 603 + 53}}) {
        ui::Screen::main().setProfile(c.profile);
        // The table starts below the status bar and the navigation bar and fills the rest of the
        // screen.
        double top = c.profile.statusBarHeight + ui::NavigationBar::kBarHeight;
        gfx::Size screen = c.profile.size;
        auto t = std::make_shared<ui::TableView>(gfx::Rect{0, top, screen.width, screen.height - top});
        t->registerCellClass<CountingCell>("row");
        auto d = std::make_shared<Rows>();
        d->counts = {30};
        d->height = [](const IndexPath&) { return 60.0; };
        t->setDataSource(d);
        t->setDelegate(d);
        t->setTableHeaderView(ui::View::make(gfx::Rect{0, 0, 10, 40}));
        // An input bar of 53 above the home indicator's strip, as the chat screen sets it.
        double bottom = 53 + c.profile.safeAreaInsets.bottom;
        t->setContentInset({0, 0, bottom, 0});
        show(t);
        t->reloadData();
        t->scrollToRow({0, 29}, ui::TableViewScrollPosition::Bottom, false);
        EXPECT_EQ(t->contentOffset().y, c.expectedBottom) << c.profile.name;
        EXPECT_EQ(t->indexPathsForVisibleRows().back(), (IndexPath{0, 29}));
        // On the tall profile, 1840 - 1203 = 637 = 724 - 87: the last row ends exactly where the
        // inset begins.
        EXPECT_EQ(t->rectForRow({0, 29}).maxY() - t->contentOffset().y, t->bounds().height() - bottom)
            << "the last row ends right above the bar";

        // Row 10 starts at 40 + 10 x 60 = 640.
        t->scrollToRow({0, 10}, ui::TableViewScrollPosition::Top, false);
        EXPECT_EQ(t->contentOffset().y, 40 + 600);
        t->scrollToRow({0, 10}, ui::TableViewScrollPosition::Middle, false);
        // Row 10's centre, 670, is placed at the middle of the visible height, the part above the
        // bottom inset.
        EXPECT_EQ(t->contentOffset().y, 40 + 630 - (t->bounds().height() - bottom) / 2);
        // Aligning row 29's top would pass the end of the content, so the offset clamps to the
        // same bottom offset.
        t->scrollToRow({0, 29}, ui::TableViewScrollPosition::Top, false);
        EXPECT_EQ(t->contentOffset().y, c.expectedBottom) << "kept within the content";
        t->setContentOffset({0, 0});
        t->scrollToRow({0, 5}, ui::TableViewScrollPosition::None, false);
        EXPECT_EQ(t->contentOffset().y, 0) << "already visible";

        // A short list stays at its top.
        d->counts = {3};
        t->reloadData();
        t->scrollToRow({0, 2}, ui::TableViewScrollPosition::Bottom, false);
        EXPECT_EQ(t->contentOffset().y, 0) << c.profile.name;
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(TableViewTest, RowsSizeThemselvesFromTheirConstraints) {
    // A multi-line label pinned 10 points inside the content view. The row height is the label's
    // height at the width less 20, plus 20.
    class TextCell : public ui::TableViewCell {
    public:
        TextCell(ui::TableViewCellStyle s, const std::string& id) : TableViewCell(s, id) {
            label = std::make_shared<ui::Label>();
            label->setNumberOfLines(0);
            label->setFont(gfx::Font::systemFont(16));
            contentView()->addSubview(label);
            ui::Layout::make(label, [&](ui::ConstraintMaker& m) { m.edges().equalTo(*contentView()).inset(10); });
        }
        std::shared_ptr<ui::Label> label;
    };
    // Only the row count and cells are provided, so with the delegate cleared below no row height
    // comes from a callback. The cast relies on "text" being registered with the TextCell factory.
    struct Texts : ui::TableViewDataSource, ui::TableViewDelegate {
        std::vector<std::string> texts;
        int asked = 0;
        int64_t numberOfRows(ui::TableView&, int64_t) override { return static_cast<int64_t>(texts.size()); }
        std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const IndexPath& ip) override {
            ++asked;
            auto cell = std::static_pointer_cast<TextCell>(tv.dequeueReusableCell("text", ip));
            cell->label->setText(texts[ip.row]);
            return cell;
        }
    };
    auto d = std::make_shared<Texts>();
    std::string longText = "远程口译服务 Remote interpretation for Chinese, English and Thai customers, "
                           "with calls that can be answered at any time of the day. บริการล่ามทางไกล";
    d->texts = {"短", longText, "OK"};
    table->registerCell("text", [](const std::string& id) { return std::make_shared<TextCell>(ui::TableViewCellStyle::Default, id); });
    table->setRowHeight(ui::kTableViewAutomaticDimension);
    table->setEstimatedRowHeight(80);
    table->setDataSource(d);
    table->setDelegate(nullptr);
    table->reloadData();

    // Measures an identical label the way the cell lays it out. It rounds up with ceil because the
    // table's row heights are expected to be whole points.
    auto expected = [](const std::string& text, double width) {
        ui::Label l;
        l.setNumberOfLines(0);
        l.setFont(gfx::Font::systemFont(16));
        l.setText(text);
        return std::ceil(l.intrinsicContentSizeForWidth(width - 20).height + 20);
    };
    EXPECT_EQ(table->rectForRow({0, 0}).height(), expected("短", 375));
    EXPECT_EQ(table->rectForRow({0, 1}).height(), expected(longText, 375));
    EXPECT_GT(table->rectForRow({0, 1}).height(), 3 * table->rectForRow({0, 0}).height() - 40);
    EXPECT_EQ(table->rectForRow({0, 2}).y(), table->rectForRow({0, 1}).maxY());
    // One cellForRow per row: the cell made to measure a row is the one displayed, not a second.
    EXPECT_EQ(d->asked, 3) << "the cell measured for a row is the one shown";
    EXPECT_EQ(table->contentSize().height, table->rectForRow({0, 2}).maxY());

    // A narrower table measures again.
    table->setFrame({0, 0, 200, 600});
    EXPECT_EQ(table->rectForRow({0, 1}).height(), expected(longText, 200));
}

// Layout from the top: table header 100, then section header 30, 3 x 44 = 132 of rows and a footer
// 20, which puts section 1's header at 282 and its first row at 312. The content ends with 30 +
// 880 + 20 and the 10-point footer view, 1222 in all.
TEST_F(TableViewTest, HeadersFootersAndTheTableHeaderViewShapeTheContent) {
    data->counts = {3, 20};
    data->header = 30;
    data->footer = 20;
    data->height = [](const IndexPath&) { return 44.0; };
    table->setTableHeaderView(ui::View::make(gfx::Rect{0, 0, 1, 100}));
    table->setTableFooterView(ui::View::make(gfx::Rect{0, 0, 1, 10}));
    auto bg = ui::View::make();
    table->setBackgroundView(bg);
    table->reloadData();

    EXPECT_EQ(table->rectForHeaderInSection(0), (gfx::Rect{0, 100, 375, 30}));
    EXPECT_EQ(table->rectForRow({0, 0}), (gfx::Rect{0, 130, 375, 44}));
    EXPECT_EQ(table->rectForFooterInSection(0), (gfx::Rect{0, 130 + 132, 375, 20}));
    EXPECT_EQ(table->rectForRow({1, 0}).y(), 100 + (30 + 132 + 20) + 30);
    EXPECT_EQ(table->contentSize().height, 100 + (30 + 3 * 44 + 20) + (30 + 20 * 44 + 20) + 10);
    // The table header view is stretched from 1 to the table's 375 width.
    EXPECT_EQ(table->tableHeaderView()->frame(), (gfx::Rect{0, 0, 375, 100}));

    EXPECT_EQ(table->indexPathForRowAtPoint({10, 131}), (IndexPath{0, 0}));
    // Row 2 spans 218 to 262, so y 261 is its last point.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 130 + 44 * 2 + 43}), (IndexPath{0, 2}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 110}), std::nullopt) << "a header is no row";
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 5000}), std::nullopt);

    // A plain table keeps the header of the section under the top edge in view.
    table->setContentOffset({0, 600});
    auto header = table->headerViewForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame().y(), 600);
    // The background frame follows the bounds, whose origin moves with the offset, so on screen it
    // stays in place.
    EXPECT_EQ(bg->frame(), table->bounds()) << "the background stays put";
    table->scrollToRow({1, 5}, ui::TableViewScrollPosition::Top, false);
    // Row [1, 5] starts at 312 + 5 x 44 = 532. The offset is 30 less, so the pinned header does
    // not cover the row.
    EXPECT_EQ(table->contentOffset().y, table->rectForRow({1, 5}).y() - 30) << "the row lands under the header";
}

TEST_F(TableViewTest, TapsHighlightAndSelectInThePlatformOrder) {
    table->reloadData();
    // At offset 0, y 75 lies in row 1's span of 50 to 100.
    ui::drive::tap(ui::drive::pointIn(*table, {100, 75}));
    EXPECT_EQ(data->log, (std::vector<std::string>{"shouldHighlight[0, 1]", "didHighlight[0, 1]", "didUnhighlight[0, 1]",
                                                   "willSelect[0, 1]", "didSelect[0, 1]"}));
    EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    data->log.clear();
    table->tapRow({0, 4});
    // Single selection: the new row's willSelect comes first, then the old row is deselected, and
    // didSelect for the new row comes last.
    EXPECT_EQ(data->log, (std::vector<std::string>{"shouldHighlight[0, 4]", "didHighlight[0, 4]", "didUnhighlight[0, 4]",
                                                   "willSelect[0, 4]", "willDeselect[0, 1]", "didDeselect[0, 1]",
                                                   "didSelect[0, 4]"}));
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());

    // A row that may not highlight is not selected either; a drag selects nothing.
    data->log.clear();
    // Returning false from shouldHighlightRow stops everything after that call, selection
    // included.
    data->highlightable = false;
    table->tapRow({0, 6});
    EXPECT_EQ(data->log, (std::vector<std::string>{"shouldHighlight[0, 6]"}));
    data->highlightable = true;
    data->log.clear();
    ui::drive::dragScroll(*table, {0, -100}, {.restBeforeLift = 0.2});
    for (auto& e : data->log) EXPECT_EQ(e.find("didSelect"), std::string::npos) << e;

    // The programmatic forms tell the delegate nothing.
    data->log.clear();
    // Selecting without the tap path calls no delegate method. Afterwards [0, 8] is the only
    // selected row.
    table->deselectRow({0, 4}, false);
    table->selectRow(IndexPath{0, 8}, false, ui::TableViewScrollPosition::None);
    EXPECT_TRUE(data->log.empty());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 8}}));
}

TEST_F(TableViewTest, CellsComeOnlyFromRegisteredIdentifiers) {
    table->reloadData();
    // Without an index path an unknown identifier just yields null and records no failure; the
    // count below stays 1.
    EXPECT_EQ(table->dequeueReusableCell("unknown"), nullptr);
    auto cell = table->dequeueReusableCell("unknown", {0, 0});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("\"unknown\""), std::string::npos);
    ASSERT_NE(cell, nullptr) << "a stand-in cell lets the caller go on";
    // The returned cell is sized like the row it was asked for: 375 wide and 50 high.
    EXPECT_EQ(cell->frame().size, (gfx::Size{375, 50}));
    // The table has one section, so section 3 does not exist, and this is reported as a second
    // failure.
    table->scrollToRow({3, 0}, ui::TableViewScrollPosition::Top, false);
    EXPECT_EQ(failures.size(), 2u);
}
