#pragma once
// Table views: sections of rows asked of a data source and a delegate as the platform asks
// them, cells made only for the rows on screen and reused by identifier, row, header and
// footer heights, the table's own header, footer and background views, separators,
// selection and highlight, geometry queries and scrolling to a row.
//
// Heights. Without an estimated row height, loading (reloadData) asks the delegate for the
// height of every row, so the content height is exact from the start. With an estimate,
// rows are measured as they come on screen and the others count with the estimate. A row
// whose height is kTableViewAutomaticDimension sizes itself: the table asks the data source
// for its cell and the cell for its height at the table's width (TableViewCell::heightForWidth).
//
// Updates. insertRows, deleteRows, reloadRows and their section forms check the data
// source's new counts against the old ones plus the changes (grouped by beginUpdates /
// endUpdates); a mismatch is a programming error reported through ui/ListFailure.h (by
// default: logged, then the process aborts, as the platform stops the app), after which
// the table reloads everything.
//
// Loading is synchronous: counts and heights are asked at once, and the visible cells are
// made as soon as the table's bounds allow.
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
#include "ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
// Rows change at once whatever the animation; the first animated update of the process logs
// (once, at info level) that row animations are not drawn.
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewSeparatorStyle { None, SingleLine };

inline constexpr double kTableViewAutomaticDimension = -1;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSections(TableView& tableView) { (void)tableView; return 1; }
    virtual int64_t numberOfRows(TableView& tableView, int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& tableView, const IndexPath& indexPath) = 0;
};

// Optional methods answer "not implemented" by default: nullopt heights (the table's own
// properties apply), null views, and the usual answers for the should/will questions.
class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRow(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView; (void)indexPath; return std::nullopt;
    }
    virtual std::optional<double> heightForHeader(TableView& tableView, int64_t section) {
        (void)tableView; (void)section; return std::nullopt;
    }
    virtual std::optional<double> heightForFooter(TableView& tableView, int64_t section) {
        (void)tableView; (void)section; return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForHeader(TableView& tableView, int64_t section) {
        (void)tableView; (void)section; return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooter(TableView& tableView, int64_t section) {
        (void)tableView; (void)section; return nullptr;
    }
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {
        (void)tableView; (void)cell; (void)indexPath;
    }
    virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {
        (void)tableView; (void)cell; (void)indexPath;
    }
    virtual bool shouldHighlightRow(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView; (void)indexPath; return true;
    }
    virtual void didHighlightRow(TableView& tableView, const IndexPath& indexPath) { (void)tableView; (void)indexPath; }
    virtual void didUnhighlightRow(TableView& tableView, const IndexPath& indexPath) { (void)tableView; (void)indexPath; }
    // The row to select (or deselect) instead; nullopt for none.
    virtual std::optional<IndexPath> willSelectRow(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView; return indexPath;
    }
    virtual std::optional<IndexPath> willDeselectRow(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView; return indexPath;
    }
    virtual void didSelectRow(TableView& tableView, const IndexPath& indexPath) { (void)tableView; (void)indexPath; }
    virtual void didDeselectRow(TableView& tableView, const IndexPath& indexPath) { (void)tableView; (void)indexPath; }
};

class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string& reuseIdentifier)>;

    explicit TableView(gfx::Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // Both held weakly; the delegate is also the scroll view's delegate.
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // A new data source or delegate reloads the table when it is next laid out or asked.
    void setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }
    // A delegate that is not a TableViewDelegate is only the scroll view's.
    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) override;

    // --- Heights.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; }
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double h) { estimatedRowHeight_ = h; }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
    // Kept for the caller; header and footer heights are always asked exactly, at once (an
    // estimate above 0 says so once in the log).
    double estimatedSectionHeaderHeight() const { return estimatedHeaderHeight_; }
    void setEstimatedSectionHeaderHeight(double h);
    double estimatedSectionFooterHeight() const { return estimatedFooterHeight_; }
    void setEstimatedSectionFooterHeight(double h);

    // --- Looks.
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle s);
    gfx::Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(gfx::Color c);
    gfx::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(gfx::EdgeInsets i);
    // Above the first section, counted in the content height (its frame's height is kept).
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    // Below the last section.
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Fills the bounds behind the rows and stays put while they scroll.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);

    // --- Cells.
    void registerCell(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerCellClass(const std::string& identifier) {
        registerCell(identifier, [](const std::string& id) { return std::make_shared<T>(TableViewCellStyle::Default, id); });
    }
    void registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory);
    // A cell put aside for reuse (prepared), a new one of the registered kind, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The same, sized for the row; the identifier must be registered (else a failure).
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);
    // Cells waiting for reuse under an identifier.
    size_t reusableCellCount(const std::string& identifier) const;

    // --- Data.
    void reloadData();
    void reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void reloadSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void insertSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void deleteSections(const std::vector<int64_t>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    // Changes between these two are checked and applied together at the end.
    void beginUpdates();
    void endUpdates();
    // `updates` inside begin/end; `completion` on the main queue afterwards.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = nullptr);

    // The table's idea of the data (loaded on first use).
    int64_t numberOfSections();
    int64_t numberOfRowsInSection(int64_t section);

    // --- Geometry, in content coordinates.
    gfx::Rect rectForRow(const IndexPath& indexPath);
    gfx::Rect rectForSection(int64_t section);
    gfx::Rect rectForHeaderInSection(int64_t section);
    gfx::Rect rectForFooterInSection(int64_t section);
    std::optional<IndexPath> indexPathForRowAtPoint(gfx::Point point);
    std::vector<IndexPath> indexPathsForRowsInRect(const gfx::Rect& rect);
    // The row a visible cell shows; nullopt for any other cell.
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The visible cell of a row, or null.
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& indexPath);
    // In row order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int64_t section);
    std::shared_ptr<View> footerViewForSection(int64_t section);

    // Top: the row's top at the top inset (below a plain section's header); Bottom: its
    // bottom at the bottom inset; Middle: centred in the inset bounds; None: the least scroll
    // that shows it. The offset is then kept between the content's limits.
    void scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    // The offset scrollToRow would go to.
    gfx::Point contentOffsetForRow(const IndexPath& indexPath, TableViewScrollPosition position);

    // --- Selection. The programmatic forms tell the delegate nothing.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }
    void selectRow(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRow(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // A user's tap on a row, as the touch handling runs it: highlight, unhighlight, then
    // the will/did select (and deselect) calls.
    void tapRow(const IndexPath& indexPath);

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    void contentOffsetDidChange() override;
    void boundsSizeDidChange() override;

private:
    struct Section {
        int64_t rows = 0;
        double header = 0, footer = 0;
        std::vector<double> heights;
        std::vector<char> known;   // the height was measured (not an estimate)
        std::vector<double> tops;  // row tops from the first row, rows + 1 entries
        double top = 0;            // of the header
        double rowsTop() const { return top + header; }
        double bottom() const { return rowsTop() + tops.back() + footer; }
    };
    struct Update {
        enum Kind { InsertRows, DeleteRows, ReloadRows, InsertSections, DeleteSections, ReloadSections } kind;
        std::vector<IndexPath> paths;
        std::vector<int64_t> sections;
    };

    void ensureLoaded();
    void fail(const std::string& message);
    Section loadSection(TableViewDataSource& ds, int64_t section, bool askHeights);
    void resolveHeader(int64_t section, Section& s);
    double estimateForRow() const;
    // The height of a row and, for a self-sizing row, the cell it was measured with.
    double measureRow(const IndexPath& ip, std::shared_ptr<TableViewCell>* cell);
    bool rowIsLazy() const;
    void recomputeGeometry();
    void ensureGeometry();
    std::vector<IndexPath> rowsIn(double top, double bottom);
    void layoutCells();
    void layoutSupplementary(double top, double bottom);
    void installCell(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell);
    void retireCell(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell, bool displayed);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableViewCell> obtainCell(const IndexPath& ip);
    void configureSeparator(TableViewCell& cell);
    void clearDisplayed();
    void queueUpdate(Update update);
    void applyUpdates();
    void userSelect(const IndexPath& ip);
    bool validIndexPath(const IndexPath& ip) const;
    void placeTableViews();
    double sectionsTop() const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = TableViewCell::kDefaultHeight;
    double estimatedRowHeight_ = 0;
    double sectionHeaderHeight_ = 0, sectionFooterHeight_ = 0;
    double estimatedHeaderHeight_ = 0, estimatedFooterHeight_ = 0;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    gfx::Color separatorColor_ = gfx::Color::rgb(200, 199, 204);
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> tableHeaderView_, tableFooterView_, backgroundView_;
    bool allowsSelection_ = true, allowsMultipleSelection_ = false;

    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::string, HeaderFooterFactory> headerFactories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> headerPool_;

    bool loaded_ = false;
    bool geometryDirty_ = true;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    // Cells made to measure a row that are shown when the row comes on screen.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> prepared_;
    std::map<int64_t, std::shared_ptr<View>> headerViews_, footerViews_;
    // Header and footer views a reload let go of: they leave the table at the next layout
    // pass unless the delegate hands the same view back, which then never leaves the
    // window (a search field in a section header keeps the keyboard through a reload).
    std::vector<std::shared_ptr<View>> releasedSupplementary_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    int updateDepth_ = 0;
    std::vector<Update> pending_;
    int layoutDepth_ = 0;
    bool reloadPending_ = false;
    double lastWidth_ = -1;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
