// Tables of 1,000, 10,000 and 100,000 rows whose row heights come from text layout:
// reloading one (every row's height is measured) and scrolling it from top to bottom a
// screen at a time (cells made and reused for the rows that pass). Reports the time per
// row, and at the end the per-row cost at each size against 1,000 rows (flat = 1.00x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "foundation/RunLoop.h"
#include "graphics/TextLayout.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int64_t kRowCounts[] = {1000, 10000, 100000};
// The first entry is the base that runProgram divides the other sizes against, so it has to stay
// first.
constexpr int64_t kMaxRows = 100000;
constexpr double kWidth = 375, kHeight = 724;  // the tall phone under a navigation bar
// Each label wraps at the table width less 30 points, i.e. 375 - 30 = 345.
constexpr double kTextWidth = kWidth - 30;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* pieces[] = {"hello", "ok", "see you at 5", "好的", "我们明天见", "没问题，收到了", "😀", "👍",
                                "สวัสดี", "https://example.org/a", "13812345678", "the meeting moved to Friday",
                                "谢谢", "[微笑]"};
        std::vector<std::string> out;
        // A linear congruential generator with a fixed seed gives every run and every row count
        // the same texts in the same order.
        uint32_t seed = 2024;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        // Rows are indexed straight into this vector, so no entry of kRowCounts may exceed
        // kMaxRows.
        for (int64_t i = 0; i < kMaxRows; ++i) {
            std::string s;
            // Each row holds 1 to 20 pieces, joined by single spaces.
            int words = 1 + static_cast<int>(next() % 20);
            for (int w = 0; w < words; ++w) {
                if (!s.empty()) s += ' ';
                s += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
            }
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

gfx::TextAttributes textAttributes() {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    return a;
}

class TextRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit TextRows(int64_t rows) : rows_(rows) {}
    // The section index is ignored, so any section reports the full row count.
    int64_t numberOfRows(ui::TableView&, int64_t) override { return rows_; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        // The "text" identifier has to match the class that Fixture registers before the first
        // reload.
        auto cell = tv.dequeueReusableCell("text", ip);
        auto label = cell->textLabel();
        // Zero lines lets the label wrap to as many lines as the text needs, which is what
        // heightForRow measures.
        label->setNumberOfLines(0);
        label->setText(texts()[static_cast<size_t>(ip.row)]);
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& ip) override {
        // The height is the laid-out text height rounded up plus 20 points; e.g. a 41.3-point text
        // gives 42 + 20 = 62.
        gfx::Size s = gfx::TextLayout::measure(gfx::AttributedString(texts()[static_cast<size_t>(ip.row)], attrs_), kTextWidth);
        return std::ceil(s.height) + 20;
    }

private:
    int64_t rows_;
    // The attributes are built once per data source instead of on every height query.
    gfx::TextAttributes attrs_ = textAttributes();
};

struct Fixture {
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<TextRows> rows;
    explicit Fixture(int64_t rowCount) {
        // The main run loop is bound to the benchmark thread before any table is made.
        fnd::RunLoop::main().bindToCurrentThread();
        // The 100,000 texts are built here, so their cost stays outside the timed loops.
        texts();
        table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, kWidth, kHeight});
        table->registerCellClass<ui::TableViewCell>("text");
        rows = std::make_shared<TextRows>(rowCount);
        table->setDataSource(rows);
        table->setDelegate(rows);
    }
    void scrollThrough() {
        double end = table->maximumContentOffset().y;
        // Each step moves 0.8 of a screen (579.2 points), so every screen overlaps the last one;
        // with an end of 3000 the loop visits 0, 579.2, …, 2896.
        for (double y = 0; y < end; y += kHeight * 0.8) table->setContentOffset({0, y});
        // The loop stops short of the end, so the bottom offset is set on its own to reach the
        // last rows.
        table->setContentOffset({0, end});
    }
};

// Time per row (the counter inverts the rate: seconds per row).
void perRow(benchmark::State& state) {
    // kIsRate divides the rows handled by the elapsed time, and kInvert turns that into seconds
    // per row.
    state.counters["per_row"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TableReload(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) {
        f.table->reloadData();
        // Reading contentSize keeps the reload's result in use.
        benchmark::DoNotOptimize(f.table->contentSize());
    }
    perRow(state);
}

void BM_TableScrollTopToBottom(benchmark::State& state) {
    Fixture f(state.range(0));
    // One untimed reload lets the loop measure scrolling alone.
    f.table->reloadData();
    for (auto _ : state) {
        // Going back to the top makes each iteration scroll the full length.
        f.table->setContentOffset({0, 0});
        f.scrollThrough();
        benchmark::DoNotOptimize(f.table->visibleCells().size());
    }
    perRow(state);
}

void BM_TableReloadAndScroll(benchmark::State& state) {
    Fixture f(state.range(0));
    for (auto _ : state) {
        f.table->setContentOffset({0, 0});
        f.table->reloadData();
        f.scrollThrough();
        benchmark::DoNotOptimize(f.table->visibleCells().size());
    }
    perRow(state);
}

}  // namespace

void sizes(benchmark::internal::Benchmark* b) {
    // Each row count becomes the "/1000"-style suffix that runProgram builds run names from.
    for (int64_t n : kRowCounts) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TableReload)->Apply(sizes);
BENCHMARK(BM_TableScrollTopToBottom)->Apply(sizes);
BENCHMARK(BM_TableReloadAndScroll)->Apply(sizes);

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    // Every run has to finish before printRatio reads the times.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_TableReload", "BM_TableScrollTopToBottom", "BM_TableReloadAndScroll"}) {
        const std::string small = std::string(name) + "/" + std::to_string(kRowCounts[0]);
        for (int64_t n : kRowCounts) {
            // The base size is not compared with itself.
            if (n == kRowCounts[0]) continue;
            // The factor passed is kRowCounts[0] / n, e.g. 0.1 at 10,000 rows, so a total ten
            // times the base reads as flat.
            const std::string big = std::string(name) + "/" + std::to_string(n);
            // Per-row cost at n rows against 1,000 rows.
            reporter.printRatio(big, "per-row vs /" + std::to_string(kRowCounts[0]), big, small,
                                double(kRowCounts[0]) / double(n));
        }
    }
    // Shutdown comes only after all the ratios are printed.
    benchmark::Shutdown();
    return 0;
}
