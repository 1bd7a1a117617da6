// The file preview of a big text: opening it (read and check on a worker, cut into pieces,
// appended on the main thread run by run, the first screen laid out and drawn) for 50 and
// 200 MB, directly and through the file preview page (which first makes the text's UTF-16
// copy), beside the bare floor of the same reading: the file read whole and its line ends
// found. Each open also reports the longest turn of the main thread while it opened
// (main_max_ms, the main thread's CPU time in its longest turn) and how far resident memory
// rose at its peak (peak_mb). The page is also opened with texts of other shapes: only line
// ends (5 and 50 MB), a CSV of short lines (50 MB) and a GB 18030 text (50 and 200 MB), each
// with the time until its first screen of text was drawn (first_text_ms) and until all of it
// was read (ready_ms), both on the wall clock. One scroll frame in
// the middle of the 50 MB text (move, lay out what came into view, draw the screen) beside
// the bare floor of a frame: Pango layouts of the visible lines drawn with Cairo into a
// surface of the same size. Prints the ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <iconv.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "DVScanFileVC.h"
#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "graphics/Surface.h"
#include "graphics/TextEngine.h"
#include "ui/DocumentPreviewController.h"
#include "ui/DocumentTextView.h"
#include "ui/Snapshot.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr double kWidth = 375, kHeight = 812, kScale = 2;

const std::string& benchDir() {
    static const std::string dir = [] {
        const std::string d = (std::filesystem::temp_directory_path() / "vesparin-bench-file-preview").string();
        std::filesystem::create_directories(d);
        fnd::AppHome::setRoot(d);
        fnd::RunLoop::main().bindToCurrentThread();
        return d;
    }();
    return dir;
}

// A text of `mb` megabytes: Chinese and English lines, every seventh wrapping.
const std::string& textPath(int64_t mb = 50) {
    static std::map<int64_t, std::string> paths;
    if (auto it = paths.find(mb); it != paths.end()) return it->second;
    const std::string file = benchDir() + "/big" + std::to_string(mb) + ".txt";
    std::ofstream out(file, std::ios::binary);
    std::string text;
    size_t written = 0;
    for (int i = 0; written + text.size() < size_t(mb) << 20; ++i) {
        text += "第" + std::to_string(i) + "段：会议记录，口译员逐句翻译。The interpreter renders each sentence, line " +
                std::to_string(i) + (i % 7 == 0 ? " and a longer remark that wraps onto a second line of the page" : "") +
                "\n";
        if (text.size() > (1u << 20)) {
            out << text;
            written += text.size();
            text.clear();
        }
    }
    out << text;
    return paths[mb] = file;
}

enum Kind : int64_t { kMixed, kLineEnds, kCsv, kGb18030 };

// UTF-8 text in GB 18030 (the C library's converter).
std::string toGb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1)) return "";
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* to = out.data();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1);
    iconv_close(cd);
    out.resize(ok ? out.size() - outLeft : 0);
    return out;
}

// A text of `mb` megabytes of the given shape: only line ends; a CSV of short lines; the
// mixed Chinese and English lines in GB 18030.
const std::string& shapedPath(int64_t kind, int64_t mb) {
    if (kind == kMixed) return textPath(mb);
    static std::map<std::pair<int64_t, int64_t>, std::string> paths;
    if (auto it = paths.find({kind, mb}); it != paths.end()) return it->second;
    const char* names[] = {"", "line-ends", "short", "gb18030"};
    const std::string file = benchDir() + "/" + names[kind] + std::to_string(mb) + (kind == kCsv ? ".csv" : ".txt");
    std::ofstream out(file, std::ios::binary);
    const size_t target = size_t(mb) << 20;
    size_t written = 0;
    std::string text;
    for (int i = 0; written < target; ++i) {
        if (kind == kLineEnds) {
            text.assign(std::min<size_t>(1u << 20, target - written), '\n');
        } else {
            text.clear();
            for (int k = 0; text.size() < (1u << 20); ++k, ++i) {
                if (kind == kCsv)
                    text += std::to_string(i) + "," + std::to_string(i % 97) + ",ok\n";
                else
                    text += "第" + std::to_string(i) + "段：会议记录，口译员逐句翻译。The interpreter renders each sentence, line " +
                            std::to_string(i) + "\n";
            }
            if (kind == kGb18030) text = toGb18030(text);
            // Whole lines only (a cut one could end inside a character).
            if (written + text.size() > target) {
                text.resize(target - written);
                text.resize(text.rfind('\n') + 1);
                if (text.empty()) break;
            }
        }
        out << text;
        written += text.size();
    }
    return paths[{kind, mb}] = file;
}

int64_t procStatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// The kernel's peak of resident memory starts again from what is resident now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The main thread's own CPU time, in milliseconds: on a shared machine the wall clock would
// also count the time it waited for a core.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Serves the main run loop until `done`, noting the longest turn of it: the most CPU time
// the main thread spent between two looks at `done` (one task, or a wait with nothing to do).
double serveUntil(const std::function<bool()>& done) {
    double last = threadCpuMs();
    double longest = 0;
    fnd::RunLoop::main().runUntil(
        [&] {
            const double now = threadCpuMs();
            longest = std::max(longest, now - last);
            last = now;
            return done();
        },
        600);
    return longest;
}

struct Figures {
    double mainMaxMs = 0;
    double peakMb = 0;
    void note(double ms, int64_t baseKb) {
        mainMaxMs = std::max(mainMaxMs, ms);
        peakMb = std::max(peakMb, double(procStatusKb("VmHWM:") - baseKb) / 1024);
    }
    void report(benchmark::State& state) const {
        state.counters["main_max_ms"] = mainMaxMs;
        state.counters["peak_mb"] = peakMb;
    }
};

double millisSince(double cpuMs) { return threadCpuMs() - cpuMs; }

class OneItem : public ui::DocumentPreviewControllerDataSource {
public:
    explicit OneItem(std::string path) : path_(std::move(path)) {}
    int64_t numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override { return 1; }
    std::string previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t) override {
        return ui::fileURLWithPath(path_);
    }

private:
    std::string path_;
};

struct Preview {
    std::shared_ptr<OneItem> source;
    std::shared_ptr<ui::DocumentPreviewController> controller = std::make_shared<ui::DocumentPreviewController>();
    double mainMaxMs = 0;
    explicit Preview(const std::string& path) : source(std::make_shared<OneItem>(path)) {
        const double start = threadCpuMs();
        controller->setDataSource(source);
        controller->view()->setFrame({0, 0, kWidth, kHeight});
        controller->loadViewIfNeeded();
        controller->view()->layoutIfNeeded();
        mainMaxMs = millisSince(start);
        mainMaxMs = std::max(mainMaxMs, serveUntil([&] { return !controller->isLoading(); }));
    }
    void draw(gfx::Surface& surface) { ui::renderViewContents(*controller->view(), surface.canvas(), NAN); }
};

void BM_PreviewOpen(benchmark::State& state) {
    const std::string& path = textPath(state.range(0));
    gfx::Surface surface(kWidth, kHeight, kScale);
    Figures figures;
    for (auto _ : state) {
        const int64_t base = procStatusKb("VmRSS:");
        resetPeak();
        Preview preview(path);
        preview.draw(surface);
        benchmark::DoNotOptimize(preview.controller->textView()->pieceCount());
        figures.note(preview.mainMaxMs, base);
    }
    figures.report(state);
}
BENCHMARK(BM_PreviewOpen)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same texts through the file preview page: its UTF-16 copy made first, then shown.
void BM_PreviewPageOpen(benchmark::State& state) {
    const std::string& path = textPath(state.range(0));
    Figures figures;
    for (auto _ : state) {
        const int64_t base = procStatusKb("VmRSS:");
        resetPeak();
        const double start = threadCpuMs();
        auto page = DVScanFileVC::initWithMessageModel(nullptr);
        page->setFilepath(path);
        page->view()->setFrame({0, 0, kWidth, kHeight});
        page->loadViewIfNeeded();
        page->view()->layoutIfNeeded();
        double longest = millisSince(start);
        longest = std::max(longest, serveUntil([&] {
                               return !page->isPreparingText() && page->previewVC()->textView() &&
                                      !page->previewVC()->isLoading();
                           }));
        benchmark::DoNotOptimize(page->previewVC()->textView()->pieceCount());
        figures.note(longest, base);
        page.reset();
        fnd::RunLoop::main().drain();
    }
    figures.report(state);
}
BENCHMARK(BM_PreviewPageOpen)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

// The page with texts of each shape: the longest main-thread turn (CPU time, and the wall
// clock's), the time until the first screen of text is drawn and until the whole text is in.
void BM_PreviewPageShapes(benchmark::State& state) {
    const std::string& path = shapedPath(state.range(0), state.range(1));
    gfx::Surface surface(kWidth, kHeight, kScale);
    Figures figures;
    double firstText = 0, ready = 0, longestWall = 0;
    for (auto _ : state) {
        const int64_t base = procStatusKb("VmRSS:");
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        auto wallSince = [](std::chrono::steady_clock::time_point t) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
        };
        const double cpuStart = threadCpuMs();
        auto page = DVScanFileVC::initWithMessageModel(nullptr);
        page->setFilepath(path);
        page->view()->setFrame({0, 0, kWidth, kHeight});
        page->loadViewIfNeeded();
        page->view()->layoutIfNeeded();
        double longest = millisSince(cpuStart);
        longestWall = std::max(longestWall, wallSince(start));
        bool drawn = false;
        auto lastWall = std::chrono::steady_clock::now();
        double last = threadCpuMs();
        fnd::RunLoop::main().runUntil(
            [&] {
                auto preview = page->previewVC();
                if (!drawn && preview && preview->textView()) {
                    // The first screen of text, laid out and drawn as the window would.
                    page->view()->layoutIfNeeded();
                    ui::renderViewContents(*page->view(), surface.canvas(), NAN);
                    drawn = true;
                    firstText = std::max(firstText, wallSince(start));
                }
                const double now = threadCpuMs();
                longest = std::max(longest, now - last);
                longestWall = std::max(longestWall, wallSince(lastWall));
                last = now;
                lastWall = std::chrono::steady_clock::now();
                return preview && !page->isPreparingText() && !preview->isLoading() &&
                       preview->display() != ui::DocumentPreviewController::Display::Nothing;
            },
            900);
        ready = std::max(ready, wallSince(start));
        if (!drawn) {
            state.SkipWithError("not shown as text");
            break;
        }
        benchmark::DoNotOptimize(page->previewVC()->textView()->pieceCount());
        figures.note(longest, base);
        page.reset();
        fnd::RunLoop::main().drain();
    }
    figures.report(state);
    state.counters["main_max_wall_ms"] = longestWall;
    state.counters["first_text_ms"] = firstText;
    state.counters["ready_ms"] = ready;
}
BENCHMARK(BM_PreviewPageShapes)
    ->Args({kLineEnds, 5})
    ->Args({kLineEnds, 50})
    ->Args({kCsv, 50})
    ->Args({kMixed, 50})
    ->Args({kMixed, 200})
    ->Args({kGb18030, 50})
    ->Args({kGb18030, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The floor of opening: the file read whole and each line end found.
void BM_BareReadAndFindLines(benchmark::State& state) {
    const std::string& path = textPath(state.range(0));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const auto size = std::filesystem::file_size(path);
        std::string bytes(size, '\0');
        in.read(bytes.data(), std::streamsize(size));
        size_t lines = 0;
        for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + size - p)));
             ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_BareReadAndFindLines)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewScrollFrame(benchmark::State& state) {
    Preview preview(textPath());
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

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    std::printf("fonts: %s\n", gfx::fontConfigPath().c_str());
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* mb : {"50", "200"})
        reporter.printRatio(std::string(mb) + " MB text", "open / bare read", std::string("BM_PreviewOpen/") + mb,
                            std::string("BM_BareReadAndFindLines/") + mb);
    reporter.printRatio("50 MB text", "scroll frame / bare frame", "BM_PreviewScrollFrame", "BM_BarePangoVisibleLines");
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "vesparin-bench-file-preview", ec);
    return 0;
}
