#pragma once
// Attributed texts in the system font: the chat screen's drafts, sent texts and reminders.
#include <string>

#include "graphics/AttributedString.h"

namespace NSAttributedString {
// The text with the system font of `size` as its only attribute.
gfx::AttributedString attributedStringWithStringFontOfSize(const std::string& text, double size);
// The same, with `lineSpacing` between lines and breaking at character boundaries.
gfx::AttributedString attributedStringWithStringFontOfSizeLineSpacing(const std::string& text, double size,
                                                                      double lineSpacing);
}  // namespace NSAttributedString
