// The file preview of a 50 MB text: opening it (read, check, cut into pieces, lay out the
// first screen, draw it) and one scroll frame in its middle (move, lay out what came into
// view, draw the screen), beside the bare floor of a frame: Pango layouts of the visible
// lines drawn with Cairo into a surface of the same size. Prints both ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "graphics/Surface.h"
#include "graphics/TextEngine.h"
#include "ui/DocumentPreviewController.h"
#include "ui/DocumentTextView.h"
#include "ui/Snapshot.h"

namespace {

constexpr double kWidth = 375, kHeight = 812, kScale = 2;

const std::string& textPath() {
    static const std::string path = [] {
        const std::string dir = (std::filesystem::temp_directory_path() / "vesparin-bench-file-preview").string();
        std::filesystem::create_directories(dir);
        fnd::AppHome::setRoot(dir);
        fnd::RunLoop::main().bindToCurrentThread();
        const std::string file = dir + "/big.txt";
        std::string text;
        text.reserve(52u << 20);
        for (int i = 0; text.size() < (50u << 20); ++i)
            text += "第" + std::to_string(i) + "段：会议记录，口译员逐句翻译。The interpreter renders each sentence, line " +
                    std::to_string(i) + (i % 7 == 0 ? " and a longer remark that wraps onto a second line of the page" : "") +
                    "\n";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

class OneItem : public ui::DocumentPreviewControllerDataSource {
public:
    int64_t numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override { return 1; }
    std::string previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t) override {
        return ui::fileURLWithPath(textPath());
    }
};

struct Preview {
    std::shared_ptr<OneItem> source = std::make_shared<OneItem>();
    std::shared_ptr<ui::DocumentPreviewController> controller = std::make_shared<ui::DocumentPreviewController>();
    Preview() {
        controller->setDataSource(source);
        controller->view()->setFrame({0, 0, kWidth, kHeight});
        controller->loadViewIfNeeded();
        controller->view()->layoutIfNeeded();
    }
    void draw(gfx::Surface& surface) { ui::renderViewContents(*controller->view(), surface.canvas(), NAN); }
};

void BM_PreviewOpen(benchmark::State& state) {
    textPath();
    gfx::Surface surface(kWidth, kHeight, kScale);
    for (auto _ : state) {
        Preview preview;
        preview.draw(surface);
        benchmark::DoNotOptimize(preview.controller->textView()->pieceCount());
    }
}
BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PreviewScrollFrame(benchmark::State& state) {
    textPath();
    Preview preview;
    auto view = preview.controller->textView();
    gfx::Surface surface(kWidth, kHeight, kScale);
    const double middle = view->contentSize().height / 2;
    double y = middle;
    for (auto _ : state) {
        // A flick's frame: 40 points further each time, into text not laid out before.
        y += 40;
        view->setContentOffset({0, y});
        view->layoutIfNeeded();
        preview.draw(surface);
    }
    state.counters["laid_out"] = double(view->piecesLaidOut());
}
BENCHMARK(BM_PreviewScrollFrame)->Unit(benchmark::kMicrosecond);

// The floor of one frame: the lines a screen shows, as bare Pango layouts of the same font
// and width, drawn with Cairo into a surface of the same size.
void BM_BarePangoVisibleLines(benchmark::State& state) {
    std::ifstream in(textPath(), std::ios::binary);
    in.seekg(25u << 20);
    std::string skip, line;
    std::getline(in, skip);
    std::vector<std::string> lines;
    for (int i = 0; i < 40 && std::getline(in, line); ++i) lines.push_back(line);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    PangoFontDescription* desc = gfx::Font::systemFont(15).newPangoDescription();
    PangoContext* ctx = gfx::detail::pangoContext();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        double y = 12;
        for (const auto& l : lines) {
            if (y > kHeight) break;
            PangoLayout* layout = pango_layout_new(ctx);
            pango_layout_set_font_description(layout, desc);
            pango_layout_set_width(layout, int((kWidth - 24) * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, l.data(), int(l.size()));
            cairo_move_to(cr, 12, y);
            pango_cairo_show_layout(cr, layout);
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            y += double(h) / PANGO_SCALE;
            g_object_unref(layout);
        }
        cairo_surface_flush(surface);
    }
    pango_font_description_free(desc);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BarePangoVisibleLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("fonts: %s\n", gfx::fontConfigPath().c_str());
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("50 MB text", "open / bare frame", "BM_PreviewOpen", "BM_BarePangoVisibleLines");
    reporter.printRatio("50 MB text", "scroll frame / bare frame", "BM_PreviewScrollFrame", "BM_BarePangoVisibleLines");
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "vesparin-bench-file-preview", ec);
    return 0;
}
