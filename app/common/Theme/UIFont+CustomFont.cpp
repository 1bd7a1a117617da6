/*
 * Each function looks up one face by its name constant at the requested size and returns whatever
 * optional gfx::Font::named gives back.
 */
#include "UIFont+CustomFont.h"

namespace UIFont {
std::optional<gfx::Font> kzRegularOfSize(double size) { return gfx::Font::named(kKLRegularFontName, size); }
std::optional<gfx::Font> kzBoldOfSize(double size) { return gfx::Font::named(kKLBoldFontName, size); }
std::optional<gfx::Font> kzLightOfSize(double size) { return gfx::Font::named(kKLLightFontName, size); }
}  // namespace UIFont
