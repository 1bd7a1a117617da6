// A 10,000-row table whose row heights come from text layout: reloading it (every row's
// height is measured) and scrolling it from top to bottom a screen at a time (cells made
// and reused for the rows that pass). Reports rows per second for each part and for both.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "graphics/TextLayout.h"
#include "ui/Label.h"
#include "ui/TableView.h"

namespace {

constexpr int64_t kRows = 10000;
constexpr double kWidth = 375, kHeight = 724;  // the tall phone under a navigation bar
constexpr double kTextWidth = kWidth - 30;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* pieces[] = {"hello", "ok", "see you at 5", "好的", "我们明天见", "没问题，收到了", "😀", "👍",
                                "สวัสดี", "https://example.org/a", "13812345678", "the meeting moved to Friday",
                                "谢谢", "[微笑]"};
        std::vector<std::string> out;
        uint32_t seed = 2024;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int64_t i = 0; i < kRows; ++i) {
            std::string s;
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
    int64_t numberOfRows(ui::TableView&, int64_t) override { return kRows; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, const ui::IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("text", ip);
        auto label = cell->textLabel();
        label->setNumberOfLines(0);
        label->setText(texts()[static_cast<size_t>(ip.row)]);
        return cell;
    }
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& ip) override {
        gfx::Size s = gfx::TextLayout::measure(gfx::AttributedString(texts()[static_cast<size_t>(ip.row)], attrs_), kTextWidth);
        return std::ceil(s.height) + 20;
    }

private:
    gfx::TextAttributes attrs_ = textAttributes();
};

struct Fixture {
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<TextRows> rows;
    Fixture() {
        fnd::RunLoop::main().bindToCurrentThread();
        texts();
        table = std::make_shared<ui::TableView>(gfx::Rect{0, 0, kWidth, kHeight});
        table->registerCellClass<ui::TableViewCell>("text");
        rows = std::make_shared<TextRows>();
        table->setDataSource(rows);
        table->setDelegate(rows);
    }
    void scrollThrough() {
        double end = table->maximumContentOffset().y;
        for (double y = 0; y < end; y += kHeight * 0.8) table->setContentOffset({0, y});
        table->setContentOffset({0, end});
    }
};

void BM_TableReload(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.table->reloadData();
        benchmark::DoNotOptimize(f.table->contentSize());
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TableScrollTopToBottom(benchmark::State& state) {
    Fixture f;
    f.table->reloadData();
    for (auto _ : state) {
        f.table->setContentOffset({0, 0});
        f.scrollThrough();
        benchmark::DoNotOptimize(f.table->visibleCells().size());
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TableReloadAndScroll(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.table->setContentOffset({0, 0});
        f.table->reloadData();
        f.scrollThrough();
        benchmark::DoNotOptimize(f.table->visibleCells().size());
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TableReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableScrollTopToBottom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableReloadAndScroll)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
