// Laying out and measuring 1,000 chat-length texts with gfx::TextLayout, beside the same
// texts measured with bare Pango calls; prints how much the layer costs on top of Pango.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graphics/TextEngine.h"
#include "graphics/TextLayout.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr double kWidth = 222;  // the text bubble's width on a 375-point screen

// Deterministic chat-like texts: words, Chinese phrases, emoji and Thai, 5 to ~160 characters.
const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* pieces[] = {"hello", "ok", "see you at 5", "好的", "我们明天见", "没问题，收到了",
                                "😀", "👍", "🎉🎉", "สวัสดี", "https://example.org/a", "13812345678",
                                "the meeting moved to Friday", "谢谢", "lol", "[微笑]"};
        std::vector<std::string> out;
        uint32_t seed = 12345;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < 1000; ++i) {
            std::string s;
            int words = 1 + static_cast<int>(next() % 24);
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

gfx::TextAttributes chatAttributes() {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    gfx::ParagraphStyle ps;
    ps.lineSpacing = 4;
    ps.minimumLineHeight = ps.maximumLineHeight = a.font->lineHeight();
    a.paragraphStyle = ps;
    return a;
}

void BM_TextLayout(benchmark::State& state) {
    const auto attrs = chatAttributes();
    double total = 0;
    for (auto _ : state) {
        for (const auto& t : texts()) {
            gfx::TextLayout layout(gfx::AttributedString(t, attrs), kWidth);
            total += layout.size().height;
        }
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_TextLayout)->Unit(benchmark::kMillisecond);

// The floor: one PangoLayout per text, the same font and width, size read back.
void BM_RawPango(benchmark::State& state) {
    PangoContext* ctx = gfx::detail::pangoContext();
    PangoFontDescription* desc = gfx::Font::systemFont(16).newPangoDescription();
    double total = 0;
    for (auto _ : state) {
        for (const auto& t : texts()) {
            PangoLayout* layout = pango_layout_new(ctx);
            pango_layout_set_font_description(layout, desc);
            pango_layout_set_width(layout, static_cast<int>(kWidth * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(layout, t.data(), static_cast<int>(t.size()));
            int w = 0, h = 0;
            pango_layout_get_size(layout, &w, &h);
            total += h;
            g_object_unref(layout);
        }
    }
    pango_font_description_free(desc);
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_RawPango)->Unit(benchmark::kMillisecond);

// Prints the ratio of the two once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto a = times_.find("BM_TextLayout"), b = times_.find("BM_RawPango");
        if (a != times_.end() && b != times_.end() && b->second > 0)
            GetOutputStream() << "TextLayout / raw Pango time ratio: " << a->second / b->second << "\n";
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    // Fonts come from the bundle's pinned fonts.conf unless FONTCONFIG_FILE says otherwise.
    std::printf("fonts: %s\n", gfx::fontConfigPath().c_str());
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
