// The base kit's safe timer (weak target, released with its last reference) and the
// amount formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/KLCalculateHelper.h"
#include "kits/KLSafeTimer.h"
#include "support/TestSupport.h"

namespace {

class SafeTimerTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        // On the virtual clock, ticks happen only when advance moves time, which makes the tick
        // counts exact.
        useVirtualClock();
    }
    // Moves the clock, then drains the main run loop so every tick that has come due fires before
    // the check.
    void advance(double s) {
        fnd::Clock::advance(s);
        fnd::RunLoop::main().drain();
    }
};

TEST_F(SafeTimerTest, RepeatsWhileHeldAndStopsWithItsLastReference) {
    auto target = std::make_shared<int>(0);
    // A 1 s repeating timer; the callback receives the target as shared_ptr<void> and casts it
    // back to count ticks.
    auto timer = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        1.0, target, [](const std::shared_ptr<void>& t, KLSafeTimer&) { ++*std::static_pointer_cast<int>(t); },
        {{"k", 1}}, true);
    // Three seconds at a 1 s interval is three ticks.
    advance(3);
    EXPECT_EQ(*target, 3);
    EXPECT_EQ(timer->userInfo()["k"], 1);
    timer.reset();  // released: no more ticks
    advance(3);
    EXPECT_EQ(*target, 3);
}

TEST_F(SafeTimerTest, OnceAndAGoneTargetStopIt) {
    auto target = std::make_shared<int>(0);
    int calls = 0;
    auto once = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        0.5, target, [&](const std::shared_ptr<void>&, KLSafeTimer&) { ++calls; }, nullptr, false);
    advance(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(once->isValid());

    auto weakOnly = std::make_shared<int>(0);
    auto repeating = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        1.0, weakOnly, [&](const std::shared_ptr<void>&, KLSafeTimer&) { ++calls; }, nullptr, true);
    weakOnly.reset();  // the timer does not keep its target
    advance(2);
    // calls is still 1 from the one-shot: the repeating timer never fired because its target was
    // gone, and it is invalid.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(repeating->isValid());
}

TEST(KLCalculateHelperTest, RoundsToTwoDecimalsAndDropsTrailingZeros) {
    struct Case {
        float value;
        const char* text;
    };
    // Rounding is to two decimals: -3.456 gives -3.46, 2.999 gives 3.00 and prints "3", -0.001
    // rounds to zero and prints "0" rather than "-0", and infinity and NaN print "0".
    const Case cases[] = {{1234.5f, "1234.5"}, {3260.f, "3260"}, {0, "0"}, {0.25f, "0.25"}, {-3.456f, "-3.46"},
                          {-0.001f, "0"}, {100.f, "100"}, {2.999f, "3"},
                          {std::numeric_limits<float>::infinity(), "0"}, {NAN, "0"}};
    for (const auto& c : cases) EXPECT_EQ(KLCalculateHelper::formatFloat(c.value), c.text) << c.text;
    // The string overload formats the parsed value the same way, so "1280.50" drops its trailing
    // zero.
    EXPECT_EQ(KLCalculateHelper::formatFloat(std::string("1280.50")), "1280.5");
    EXPECT_EQ(KLCalculateHelper::formatFloat(std::string("abc")), "0");
    // Trailing letters make the whole string invalid, giving "0" rather than 12.
    EXPECT_EQ(KLCalculateHelper::formatFloat(std::string("12abc")), "0");
    EXPECT_EQ(KLCalculateHelper::formatFloat(std::string("")), "0");
}

}  // namespace
