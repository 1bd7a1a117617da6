#pragma once
// Internal to graphics: the Pango objects every layout shares.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gfx {
class AttributedString;
}

namespace gfx::detail {

// One font map and one context per thread (Pango's font maps are not thread-safe), all over
// the same pinned fontconfig set. The context has the language zh-cn (so Han characters take
// their Simplified Chinese forms), 72 dpi (one Pango point is one of our points), unhinted
// metrics and unrounded glyph positions (sizes do not depend on the output's pixels).
PangoContext* pangoContext();
// The context to lay `text` out with: where all of it is in one font that an engine was made
// and warmed for on another thread (prepareTextEngine), that engine's, handed over once the
// maker had finished with it; else the thread's own.
PangoContext* pangoContextFor(const AttributedString& text);

// For tests of prepareTextEngine: whether the engines being made for this thread are all
// made; how many of them this thread has taken.
bool preparedEnginesReady();
size_t preparedEnginesTaken();

// Pango units are 32-bit (1/1024 pt). Lengths handed to Pango are clamped to ±kMaxPangoPoints
// first (not a number: 0), so hostile sizes, offsets and taps cannot overflow the conversion;
// a million points is far beyond any screen.
constexpr double kMaxPangoPoints = 1e6;

inline double fromPango(int v) { return v / static_cast<double>(PANGO_SCALE); }
inline double clampPoints(double v, double limit = kMaxPangoPoints) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, -limit, limit);
}
inline int toPango(double v) {
    v = clampPoints(v);
    return static_cast<int>(v * PANGO_SCALE + (v < 0 ? -0.5 : 0.5));
}

}  // namespace gfx::detail
