// Drawing frames of the conversation list (1,000 stored rows) at 2x, the way the window
// host does: with the layer compositor, which keeps each view's drawn content, against
// drawing the whole screen again for every frame (the exact snapshot). Two cases: a frame
// after one label changed, and a frame of a scroll by 4 points (turning back at the
// ends). Prints the milliseconds per frame of each and the whole-redraw cost beside.
//
// And against the bare floor: a plain Cairo/Pango program drawing the same fills, scaled
// pictures and texts, read once from the live view tree into a list (no view tree, no
// caches): the whole screen; one label (its rectangle cleared and its text laid out and
// drawn); a 4-point scroll (the list's pixels moved by memmove, the uncovered strip drawn).
// The ratios app / bare are printed; the aims are 2x (whole screen), 3x (one label) and
// 2x (scroll).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatListCell.h"
#include "KLChatListController.h"
#include "KLChatListDBHelper.h"
#include "KLDatabaseManager.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayerCompositor.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/TableView.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

constexpr int kRows = 1000;
constexpr double kScale = 2;
// The share of the screen a frame drew again is printed as "drawn".
const int64_t kScreenPixels = int64_t(375 * kScale) * int64_t(812 * kScale);

std::string& benchDir() {
    static std::string dir;
    return dir;
}

struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KLChatListController> list;
};

Screen& screen() {
    static Screen s = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "vs-bench-drawing-XXXXXX").string();
        const char* made = ::mkdtemp(templ.data());
        benchDir() = made ? made : templ;
        fnd::AppHome::setRoot(benchDir());
        fnd::RunLoop::main().bindToCurrentThread();
        fnd::Clock::useVirtual();
        KLDatabaseManager::setBackgroundCheckDelay(-1);
        auto account = std::make_shared<KLAccount>();
        account->setUid(1);
        KLAccountManager::sharedAccountManager().setAccount(account);
        KLChatList rows;
        for (int i = 0; i < kRows; ++i) {
            auto r = std::make_shared<KLChatListItem>();
            r->setGroupId(i + 1);
            r->setContactId(5000 + i);
            r->setCategoryType(KLChatListCategoryChat);
            r->setNickname("客户 Customer " + std::to_string(i));
            r->setContent(std::string("这个对话的最后一条消息 the last message, ") + std::to_string(i));
            r->setLastMsgTime(1700000000 + i * 37 % 5000);
            r->setUnReadCount(i % 7);
            rows.push_back(r);
        }
        KLChatListDBHelper::insertChatListItems(rows);
        ui::resetForTesting();
        KLNavigationConfig::shared().apply();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        Screen out;
        out.list = std::make_shared<KLChatListController>();
        out.window = std::make_shared<ui::Window>();
        out.window->setRootViewController(std::make_shared<KLNavigationController>(out.list));
        out.window->makeKeyAndVisible();
        fnd::RunLoop::main().drain();
        out.list->initData();
        out.window->layoutIfNeeded();
        return out;
    }();
    return s;
}

// The label of a visible row's name, changed every frame.
std::shared_ptr<ui::Label> someLabel() {
    auto table = screen().list->listTableView();
    for (auto& cell : table->visibleCells())
        if (auto c = std::dynamic_pointer_cast<KLChatListCell>(cell))
            if (auto l = c->nameLabel()) return l;
    return nullptr;
}

void oneLabel(benchmark::State& state, bool layers) {
    auto label = someLabel();
    if (!label) return state.SkipWithError("no row");
    ui::LayerCompositor compositor;
    compositor.composeScreen(NAN, kScale);
    int64_t pixels = 0;
    int n = 0;
    for (auto _ : state) {
        label->setText("客户 Customer " + std::to_string(n++ % 2));
        if (layers) benchmark::DoNotOptimize(&compositor.composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? compositor.pixelsDrawnLastFrame() : kScreenPixels;
    }
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

void scrolling(benchmark::State& state, bool layers) {
    auto table = screen().list->listTableView();
    ui::LayerCompositor compositor;
    compositor.composeScreen(NAN, kScale);
    double y = table->contentOffset().y, step = 4;
    int64_t pixels = 0;
    for (auto _ : state) {
        const double end = table->contentSize().height - table->bounds().height();
        y += step;
        if (y > end || y < 0) {
            step = -step;
            y += 2 * step;
        }
        table->setContentOffset({0, y}, false);
        screen().window->layoutIfNeeded();
        if (layers) benchmark::DoNotOptimize(&compositor.composeScreen(NAN, kScale));
        else benchmark::DoNotOptimize(gfx::snapshotScreenImage(NAN, kScale));
        pixels += layers ? compositor.pixelsDrawnLastFrame() : kScreenPixels;
    }
    state.counters["drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations())) / kScreenPixels;
}

// ---- The bare floor.

struct Op {
    enum Kind { Fill, Picture, Text } kind = Fill;
    gfx::Rect rect, clip;  // screen points
    gfx::Color color;
    cairo_surface_t* image = nullptr;
    double imageW = 0, imageH = 0;
    std::string text;
    PangoFontDescription* font = nullptr;
    int lines = 1;
};

struct Bare {
    std::vector<Op> ops;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
    gfx::Rect label;   // the label changed in the one-label case
    gfx::Rect scroll;  // the list's area
};

void collect(const ui::View& v, gfx::Rect clip, std::vector<Op>& ops) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    const gfx::Rect r = v.convertRectTo(v.bounds(), nullptr);
    if (v.clipsToBounds()) clip = clip.intersection(r);
    if (clip.width() <= 0 || clip.height() <= 0) return;
    auto make = [&](Op::Kind kind, gfx::Color color) {
        Op op;
        op.kind = kind;
        op.rect = r;
        op.clip = clip;
        op.color = color;
        return op;
    };
    if (auto bg = v.backgroundColor(); bg && !bg->isClear()) ops.push_back(make(Op::Fill, *bg));
    if (auto iv = dynamic_cast<const ui::ImageView*>(&v); iv && iv->image()) {
        Op op = make(Op::Picture, gfx::Color::clear());
        op.image = iv->image()->surface();
        op.imageW = cairo_image_surface_get_width(op.image);
        op.imageH = cairo_image_surface_get_height(op.image);
        ops.push_back(op);
    }
    if (auto l = dynamic_cast<const ui::Label*>(&v); l && !l->text().empty()) {
        Op op = make(Op::Text, l->textColor());
        op.text = l->text();
        op.font = l->font().newPangoDescription();
        op.lines = l->numberOfLines();
        ops.push_back(op);
    }
    for (const auto& sub : v.subviews())
        if (sub) collect(*sub, clip, ops);
}

Bare& bare() {
    static Bare b = [] {
        Bare out;
        const gfx::Rect all = ui::Screen::main().bounds();
        collect(*screen().window, all, out.ops);
        out.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(all.width() * kScale), int(all.height() * kScale));
        out.cr = cairo_create(out.surface);
        cairo_scale(out.cr, kScale, kScale);
        out.pango = pango_cairo_create_context(out.cr);
        pango_context_set_language(out.pango, pango_language_from_string("zh-cn"));
        if (auto l = someLabel()) out.label = l->convertRectTo(l->bounds(), nullptr);
        auto table = screen().list->listTableView();
        out.scroll = table->convertRectTo(table->bounds(), nullptr);
        return out;
    }();
    return b;
}

void drawOp(Bare& b, const Op& op) {
    cairo_t* cr = b.cr;
    cairo_save(cr);
    cairo_rectangle(cr, op.clip.x(), op.clip.y(), op.clip.width(), op.clip.height());
    cairo_clip(cr);
    switch (op.kind) {
    case Op::Fill:
        cairo_set_source_rgba(cr, op.color.r, op.color.g, op.color.b, op.color.a);
        cairo_rectangle(cr, op.rect.x(), op.rect.y(), op.rect.width(), op.rect.height());
        cairo_fill(cr);
        break;
    case Op::Picture:
        cairo_translate(cr, op.rect.x(), op.rect.y());
        cairo_scale(cr, op.rect.width() / op.imageW, op.rect.height() / op.imageH);
        cairo_set_source_surface(cr, op.image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        break;
    case Op::Text: {
        PangoLayout* layout = pango_layout_new(b.pango);
        pango_layout_set_font_description(layout, op.font);
        pango_layout_set_text(layout, op.text.c_str(), int(op.text.size()));
        pango_layout_set_width(layout, int(op.rect.width() * PANGO_SCALE));
        if (op.lines == 1) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        cairo_set_source_rgba(cr, op.color.r, op.color.g, op.color.b, op.color.a);
        cairo_move_to(cr, op.rect.x(), op.rect.y());
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        break;
    }
    }
    cairo_restore(cr);
}

void drawBare(Bare& b, const gfx::Rect& area) {
    for (const auto& op : b.ops)
        if (op.clip.intersects(area)) drawOp(b, op);
    cairo_surface_flush(b.surface);
}

void BM_WholeScreen_Bare(benchmark::State& state) {
    Bare& b = bare();
    const gfx::Rect all = ui::Screen::main().bounds();
    for (auto _ : state) {
        cairo_save(b.cr);
        cairo_set_source_rgb(b.cr, 0, 0, 0);
        cairo_paint(b.cr);
        cairo_restore(b.cr);
        drawBare(b, all);
    }
    state.counters["ops"] = double(b.ops.size());
}

// A new compositor for every frame: every picture is made again (the first frame).
void BM_WholeScreen_Layers(benchmark::State& state) {
    for (auto _ : state) {
        ui::LayerCompositor compositor;
        benchmark::DoNotOptimize(&compositor.composeScreen(NAN, kScale));
    }
}

void BM_OneLabelChanged_Bare(benchmark::State& state) {
    Bare& b = bare();
    for (auto _ : state) {
        cairo_save(b.cr);
        cairo_rectangle(b.cr, b.label.x(), b.label.y(), b.label.width(), b.label.height());
        cairo_clip(b.cr);
        drawBare(b, b.label);
        cairo_restore(b.cr);
    }
}

void BM_ScrollFrame_Bare(benchmark::State& state) {
    Bare& b = bare();
    const int dy = int(4 * kScale);
    unsigned char* data = cairo_image_surface_get_data(b.surface);
    const int stride = cairo_image_surface_get_stride(b.surface);
    const int x0 = int(b.scroll.minX() * kScale), x1 = int(b.scroll.maxX() * kScale);
    const int y0 = int(b.scroll.minY() * kScale), y1 = int(b.scroll.maxY() * kScale);
    for (auto _ : state) {
        cairo_surface_flush(b.surface);
        for (int y = y0; y < y1 - dy; ++y)
            std::memmove(data + size_t(y) * stride + size_t(x0) * 4, data + size_t(y + dy) * stride + size_t(x0) * 4,
                         size_t(x1 - x0) * 4);
        cairo_surface_mark_dirty(b.surface);
        const gfx::Rect strip{b.scroll.minX(), b.scroll.maxY() - 4, b.scroll.width(), 4};
        cairo_save(b.cr);
        cairo_rectangle(b.cr, strip.x(), strip.y(), strip.width(), strip.height());
        cairo_clip(b.cr);
        drawBare(b, strip);
        cairo_restore(b.cr);
    }
}

void BM_OneLabelChanged_Layers(benchmark::State& state) { oneLabel(state, true); }
void BM_OneLabelChanged_Whole(benchmark::State& state) { oneLabel(state, false); }
void BM_ScrollFrame_Layers(benchmark::State& state) { scrolling(state, true); }
void BM_ScrollFrame_Whole(benchmark::State& state) { scrolling(state, false); }

BENCHMARK(BM_WholeScreen_Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeScreen_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLabelChanged_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLabelChanged_Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLabelChanged_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Layers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame_Whole)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"OneLabelChanged", "ScrollFrame"}) {
        const double layers = reporter.nanos(std::string("BM_") + kind + "_Layers");
        const double whole = reporter.nanos(std::string("BM_") + kind + "_Whole");
        if (layers > 0 && whole > 0)
            std::printf("%-16s layers %.3f ms per frame, whole redraw %.3f ms (%.1fx less)\n", kind, layers / 1e6,
                        whole / 1e6, whole / layers);
    }
    struct Aim {
        const char* kind;
        double most;
    };
    for (const Aim& aim : {Aim{"WholeScreen", 2}, Aim{"OneLabelChanged", 3}, Aim{"ScrollFrame", 2}})
        reporter.printRatio(std::string("list ") + aim.kind, "app / bare (aim <= " + std::to_string(int(aim.most)) + "x)",
                            std::string("BM_") + aim.kind + "_Layers", std::string("BM_") + aim.kind + "_Bare");
    benchmark::Shutdown();
    screen().window.reset();
    ui::resetForTesting();
    KLDatabaseManager::closeUserTableDatabase();
    std::error_code ec;
    if (!benchDir().empty()) std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
