#pragma once
// Time seam. Production reads the system clocks; tests switch to a virtual clock
// so that "retry every 1 s, 60 times" or "roll after 86400 s" run in milliseconds.
#include <cstdint>

namespace fnd {

class Clock {
public:
    // Wall time, Unix seconds with fraction (virtual when the virtual clock is on).
    static double now();
    // Monotonic seconds since an arbitrary start (virtual when the virtual clock is on).
    static double monotonic();

    // Virtual clock: wall time starts at `unixStart`; timers and delayed calls
    // (fnd::after, fnd::Timer) then fire only when a test advances time.
    static void useVirtual(double unixStart = 1700000000.0);
    static void useReal();
    static bool isVirtual();
    // Changes at every switch between the real and the virtual clock. A switch drops the
    // timers armed on the clock it leaves, so whoever keeps "my timer is armed" must arm
    // again when the generation it armed under has passed.
    static uint64_t generation();
    // Moves virtual time forward, firing every due timer in due order onto its queue;
    // work posted to the main queue by those timers is left for the caller to drain.
    static void advance(double seconds);
    // Local time zone offset from UTC in seconds for a given Unix time; overridable in tests.
    static int32_t utcOffsetAt(double unixSeconds);
    static void setFixedUtcOffset(int32_t seconds);  // tests
    static void clearFixedUtcOffset();
};

}  // namespace fnd
