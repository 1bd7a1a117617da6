// Measuring 1,000 chat texts with faces and links through the chat's size cache, cold
// (every text measured by a throw-away emoji label: faces converted, links detected,
// laid out) and warm (every text a cache hit), beside gfx::TextLayout::measure of the
// same strings; prints both ratios. Then the e-mail links of runs built against the
// pattern (letters before a lone "@", which its search rescans from each letter) at three
// lengths, beside one bare pass over the same characters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "foundation/RunLoop.h"
#include "graphics/TextLayout.h"
#include "KLChatCache.h"
#include "MLEmojiLabel.h"
#include "graphics/AttributedString.h"
#include "foundation/ProgramEnd.h"

namespace {

constexpr int32_t kWidth = 222;  // the text bubble's width on a 375-point screen

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = [] {
        const char* pieces[] = {"hello", "ok", "see you at 5", "好的", "我们明天见", "没问题，收到了", "[微笑]",
                                "[大笑]", "[OK]", "[Hi你好]", "[不存在]", "www.example.com", "https://a.example.org/p?q=1",
                                "bob@host.org", "13812345678", "0755-1234567", "order 2023138123456789",
                                "the meeting moved to Friday", "谢谢", "สวัสดี"};
        std::vector<std::string> out;
        uint32_t seed = 4242;
        auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int i = 0; i < 1000; ++i) {
            std::string s;
            const int words = 1 + static_cast<int>(next() % 20);
            for (int w = 0; w < words; ++w) {
                if (!s.empty()) s += ' ';
                s += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
            }
            s += " #" + std::to_string(i);  // every text its own key
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

void BM_SizeCacheCold(benchmark::State& state) {
    auto& cache = KLChatCache::shared();
    double total = 0;
    for (auto _ : state) {
        cache.msgSizeCache().removeAllObjects();
        for (const auto& t : texts()) total += cache.sizeCacheWithFontContentMaxWidth(16, t, kWidth).height;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_SizeCacheCold)->Unit(benchmark::kMillisecond);

void BM_SizeCacheWarm(benchmark::State& state) {
    auto& cache = KLChatCache::shared();
    cache.msgSizeCache().removeAllObjects();
    for (const auto& t : texts()) cache.sizeCacheWithFontContentMaxWidth(16, t, kWidth);
    double total = 0;
    for (auto _ : state)
        for (const auto& t : texts()) total += cache.sizeCacheWithFontContentMaxWidth(16, t, kWidth).height;
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_SizeCacheWarm)->Unit(benchmark::kMillisecond);

// The same strings as they are (tokens as text, no links) measured by the layout alone.
void BM_TextLayoutMeasure(benchmark::State& state) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    gfx::ParagraphStyle ps;
    ps.lineSpacing = 4;
    ps.minimumLineHeight = ps.maximumLineHeight = a.font->lineHeight();
    ps.lineBreakMode = gfx::LineBreakMode::WordWrap;
    a.paragraphStyle = ps;
    double total = 0;
    for (auto _ : state)
        for (const auto& t : texts()) total += gfx::TextLayout::measure(gfx::AttributedString(t, a), kWidth).height;
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts().size()));
}
BENCHMARK(BM_TextLayoutMeasure)->Unit(benchmark::kMillisecond);

std::u16string hostileEmailText(int64_t length) {
    return gfx::utf8ToUtf16(std::string(static_cast<size_t>(length - 1), 'a') + "@");
}

void BM_EmailLinks_Hostile(benchmark::State& state) {
    const std::u16string text = hostileEmailText(state.range(0));
    size_t found = 0;
    for (auto _ : state) found += MLEmojiLabel::emailMatches(text).size();
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_EmailLinks_Hostile)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// What any search must do at least: look at each character once, in the address set or not.
void BM_EmailLinks_BarePass(benchmark::State& state) {
    const std::u16string text = hostileEmailText(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        size_t inSet = 0;
        for (char16_t c : text) {
            benchmark::DoNotOptimize(c);
            inSet += (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                     c == u'-' || c == u'_' || c == u'%' || c == u'+';
        }
        found += inSet;
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_EmailLinks_BarePass)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    std::printf("fonts: %s\n", gfx::fontConfigPath().c_str());
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_SizeCacheCold", "BM_SizeCacheWarm"})
        reporter.printRatio(name, "/ TextLayout::measure time", name, "BM_TextLayoutMeasure");
    for (const char* length : {"250", "1000", "4000"})
        reporter.printRatio(std::string("e-mail links, ") + length, "/ bare pass", std::string("BM_EmailLinks_Hostile/") + length,
                            std::string("BM_EmailLinks_BarePass/") + length);
    benchmark::Shutdown();
    return 0;
}
