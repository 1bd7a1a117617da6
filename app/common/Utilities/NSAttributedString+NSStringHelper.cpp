/*
 * Builds attributed texts whose attributes cover the whole string: a system font of the given
 * size, plus, in the second builder, a paragraph style with the line spacing and character
 * wrapping.
 */
#include "NSAttributedString+NSStringHelper.h"

namespace NSAttributedString {

gfx::AttributedString attributedStringWithStringFontOfSize(const std::string& text, double size) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(size);
    return gfx::AttributedString(text, a);
}

gfx::AttributedString attributedStringWithStringFontOfSizeLineSpacing(const std::string& text, double size,
                                                                      double lineSpacing) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(size);
    gfx::ParagraphStyle p;
    p.lineSpacing = lineSpacing;
    p.lineBreakMode = gfx::LineBreakMode::CharWrap;
    a.paragraphStyle = p;
    return gfx::AttributedString(text, a);
}

}  // namespace NSAttributedString
