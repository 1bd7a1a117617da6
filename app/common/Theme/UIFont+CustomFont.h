#pragma once
// The app's three custom faces by name. A face that is not installed gives no font (the
// caller keeps its current font), never a look-alike: a wrong face would pass unnoticed.
#include <optional>

#include "graphics/Font.h"

namespace UIFont {
inline constexpr const char* kKLRegularFontName = "Kelvor-Regular";
inline constexpr const char* kKLBoldFontName = "Kelvor-Blod-Bold";
inline constexpr const char* kKLLightFontName = "Kelvor-Light";

std::optional<gfx::Font> kzRegularOfSize(double size);
std::optional<gfx::Font> kzBoldOfSize(double size);
std::optional<gfx::Font> kzLightOfSize(double size);
}  // namespace UIFont
