#pragma once
// Internal to graphics: the Pango objects every layout shares.
#include <pango/pangocairo.h>

namespace gfx::detail {

// One font map and one context per thread (Pango's font maps are not thread-safe), all over
// the same pinned fontconfig set. The context has the language zh-cn (so Han characters take
// their Simplified Chinese forms), 72 dpi (one Pango point is one of our points), unhinted
// metrics and unrounded glyph positions (sizes do not depend on the output's pixels).
PangoContext* pangoContext();

inline double fromPango(int v) { return v / static_cast<double>(PANGO_SCALE); }
inline int toPango(double v) { return static_cast<int>(v * PANGO_SCALE + (v < 0 ? -0.5 : 0.5)); }

}  // namespace gfx::detail
