#pragma once
// Link marking in the app's agreement texts: the first occurrence of some words becomes a
// link whose value the text view hands to its delegate when tapped.
#include <optional>
#include <string>

#include "graphics/AttributedString.h"
#include "graphics/Color.h"

// Marks the first occurrence of `words` in `text` with `link` (and `color`, if given, over
// the text view's link look); nothing when the words are empty or absent.
void KLMarkLink(gfx::AttributedString& text, const std::string& words, const std::string& link,
                std::optional<gfx::Color> color = std::nullopt);
