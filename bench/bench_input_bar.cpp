// One keystroke in the chat input bar on a text of 7,900 UTF-16 units (the bar's typing
// rule, the insertion, and the after-change rules: line count, length cap, scrolling),
// typed and taken back through the keyboard; beside laying the same text out twice with
// the graphics layer alone at the text view's width. Prints how much a keystroke costs
// over the bare layouts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "DVAttributedTextView.h"
#include "DVMessageInputView.h"
#include "foundation/RunLoop.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/Keyboard.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr size_t kUnits = 7900;

// A long message as an interpreter writes one: sentences in three scripts, faces, emoji
// and a paragraph break now and then, cut to exactly kUnits UTF-16 units.
std::string longText() {
    const char* pieces[] = {"The patient says the pain started three days ago. ", "病人说三天前开始疼。",
                            "[微笑]", "😀", "She takes ibuprofen twice a day. ", "每天两次。", "สวัสดีครับ ",
                            "\n"};
    std::u16string units;
    uint32_t seed = 2024;
    while (units.size() < kUnits) {
        seed = seed * 1664525u + 1013904223u;
        units += gfx::utf8ToUtf16(pieces[(seed >> 8) % (sizeof(pieces) / sizeof(pieces[0]))]);
    }
    units.resize(kUnits);
    if (units.back() >= 0xD800 && units.back() <= 0xDBFF) units.back() = u'a';
    return gfx::utf16ToUtf8(units);
}

struct BarFixture {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<DVMessageInputView> bar;
    BarFixture() {
        auto page = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(page);
        window->makeKeyAndVisible();
        bar = DVMessageInputView::initWithFrame({0, 300, 375, 200});
        page->view()->addSubview(bar);
        window->layoutIfNeeded();
        bar->inputTextView()->becomeFirstResponder();
        bar->inputTextView()->setText(longText());
    }
};

void BM_InputBarKeystroke(benchmark::State& state) {
    BarFixture f;
    auto& keyboard = ui::Keyboard::shared();
    size_t lines = 0;
    for (auto _ : state) {
        keyboard.type("a");
        keyboard.deleteBackward();
        lines += f.bar->numberOfLinesForTextView(*f.bar->inputTextView());
    }
    benchmark::DoNotOptimize(lines);
    if (f.bar->inputTextView()->attributedText().length() != kUnits) state.SkipWithError("the text changed");
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InputBarKeystroke)->Unit(benchmark::kMillisecond);

// The floor: the same text (one character longer, then back) laid out at the same width.
void BM_TwoLayoutsAlone(benchmark::State& state) {
    BarFixture f;
    const double width = f.bar->inputTextView()->textLayout().options().width;
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(DVMessageInputView::kTextFontSize);
    const gfx::AttributedString shorter(longText(), a);
    const gfx::AttributedString longer(longText() + "a", a);
    size_t lines = 0;
    for (auto _ : state) {
        lines += gfx::TextLayout(longer, width).lines().size();
        lines += gfx::TextLayout(shorter, width).lines().size();
    }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TwoLayoutsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_InputBarKeystroke", "/ layout alone", "BM_InputBarKeystroke", "BM_TwoLayoutsAlone");
    benchmark::Shutdown();
    return 0;
}
