// Text engines made and warmed on another thread, one per font, then handed over: they must lay
// out and draw exactly as one made on the thread itself, whenever the hand-over comes, and
// other threads must measure rightly while they are being made.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/Surface.h"
#include "graphics/TextEngine.h"
#include "graphics/TextLayout.h"

using namespace gfx;

namespace {

// Texts in the fonts and scripts a first screen shows: Han with full-width punctuation, digits,
// Latin, a symbol from the fallback faces, several sizes and weights.
std::vector<AttributedString> samples() {
    struct Sample {
        const char* text;
        Font font;
    };
    std::vector<AttributedString> out;
    for (const Sample& s : {Sample{"登录即同意《用户协议》与《隐私协议》", Font::systemFont(13)},
                            Sample{"0123456789", Font::systemFont(20)},
                            Sample{"收不到验证码？试试语音验证码", Font::systemFont(14)},
                            Sample{"请登录", Font::boldSystemFont(24)},
                            Sample{"中国(86) Sign in", Font::systemFont(18)},
                            Sample{"⌫", Font::systemFont(22)},
                            Sample{"12:30", Font::systemFont(15, FontWeight::Semibold)},
                            Sample{"Medium 中文", Font::mediumSystemFont(16)}}) {
        TextAttributes a;
        a.font = s.font;
        out.emplace_back(s.text, a);
    }
    return out;
}

// What a layout gives: its lines' geometry and its pixels at 2x.
struct Result {
    std::vector<double> numbers;
    std::vector<unsigned char> pixels;
    bool operator==(const Result&) const = default;
};

Result layOut(const AttributedString& text) {
    TextLayout layout(text, 120);
    Result r;
    const Size size = layout.size();
    r.numbers = {size.width, size.height};
    for (const auto& line : layout.lines()) {
        r.numbers.insert(r.numbers.end(), {line.x, line.baselineY, line.ascent, line.descent, line.width});
        for (const auto& run : line.runs) r.numbers.insert(r.numbers.end(), {run.x, run.width});
    }
    Surface surface(130, 80, 2);
    surface.canvas().drawTextLayout(layout, {4, 4});
    cairo_surface_t* s = surface.cairoSurface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    r.pixels.assign(data, data + size_t(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s));
    return r;
}

// The samples, then a text in two of their fonts (laid out with the thread's own engine).
std::vector<Result> layOutAll() {
    std::vector<Result> out;
    for (const auto& text : samples()) out.push_back(layOut(text));
    AttributedString mixed = samples()[3];
    mixed.append(samples()[4]);
    out.push_back(layOut(mixed));
    return out;
}

// Runs `body` on a thread of its own, which starts without a text engine.
void onFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// The event itself, with a generous time-out.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(TextEngineTest, AHandedOverEngineLaysOutAndDrawsAsAFreshOne) {
    std::vector<Result> fresh;
    onFreshThread([&] {
        fresh = layOutAll();
        EXPECT_EQ(detail::preparedEnginesTaken(), 0u);  // made here
    });
    const size_t fonts = samples().size();  // one font each
    // Taken once every sample was laid out; and taken at once, whatever the maker had reached.
    for (bool waitForTheWarmUp : {true, false}) {
        SCOPED_TRACE(waitForTheWarmUp ? "warmed" : "taken at once");
        std::vector<Result> handedOver;
        size_t taken = 0;
        onFreshThread([&] {
            prepareTextEngine(samples);
            if (waitForTheWarmUp) {
                ASSERT_TRUE(eventually(detail::preparedEnginesReady));
            }
            handedOver = layOutAll();
            taken = detail::preparedEnginesTaken();
        });
        if (waitForTheWarmUp) {
            EXPECT_EQ(taken, fonts);
        } else {
            EXPECT_LE(taken, fonts);
        }
        ASSERT_EQ(handedOver.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(handedOver[i] == fresh[i]) << i;
    }
}

TEST(TextEngineTest, OtherThreadsMeasureRightlyWhileAnEngineIsMade) {
    std::vector<Result> fresh;
    onFreshThread([&] { fresh = layOutAll(); });
    std::vector<Result> meanwhile, handedOver;
    onFreshThread([&] {
        // The samples are read on the maker's thread; the other thread measures while the maker
        // is on them.
        std::atomic<bool> reading{false};
        prepareTextEngine([&] {
            reading = true;
            return samples();
        });
        ASSERT_TRUE(eventually([&] { return reading.load(); }));
        onFreshThread([&] {
            meanwhile = layOutAll();
            EXPECT_EQ(detail::preparedEnginesTaken(), 0u);  // not the engines made for the other thread
        });
        handedOver = layOutAll();
    });
    EXPECT_TRUE(meanwhile == fresh);
    EXPECT_TRUE(handedOver == fresh);
}

TEST(TextEngineTest, AThreadWithAnEngineKeepsIt) {
    onFreshThread([&] {
        const Result before = layOut(samples()[0]);
        prepareTextEngine(samples);
        EXPECT_FALSE(detail::preparedEnginesReady());
        EXPECT_TRUE(layOut(samples()[0]) == before);
        EXPECT_EQ(detail::preparedEnginesTaken(), 0u);
    });
    // A thread that ends without taking its engine does not keep the next one from being made.
    onFreshThread([] { prepareTextEngine(samples); });
    onFreshThread([] {
        prepareTextEngine(samples);
        ASSERT_TRUE(eventually(detail::preparedEnginesReady));
        (void)TextLayout(samples()[1]).size();
        EXPECT_EQ(detail::preparedEnginesTaken(), 1u);
    });
}
