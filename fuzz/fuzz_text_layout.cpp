// Attributed text as messages and labels build it (any UTF-8, overlapping attribute
// ranges, replacements), laid out and hit-tested. Sizes, kerning and points stay within
// what the screens can produce; extreme values are the layout's own clamps' business.
#include <cairo.h>

#include "FuzzSupport.h"
#include "graphics/AttributedString.h"
#include "graphics/Canvas.h"
#include "graphics/TextLayout.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("layout");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vsfuzz::Bytes in(data, size);
    // Input is consumed strictly in order, so one byte stream always rebuilds the same string,
    // edits and queries.
    gfx::AttributedString text(in.text(255));
    // From 0 to 5 edits, by the byte's remainder mod 6.
    for (int i = 0, edits = in.byte() % 6; i < edits; ++i) {
        // Both bounds are single bytes, read left to right as a braced list guarantees, so ranges
        // may overlap or lie past a short text's end.
        gfx::TextRange range{in.byte(), in.byte()};
        gfx::TextAttributes a;
        // Remainders 0 to 4 add one attribute over the range; 5 replaces the range instead.
        switch (in.byte() % 6) {
            case 0: a.font = gfx::Font::systemFont(in.range(1, 120)); break;
            case 1: a.kern = in.range(-20, 20); break;
            case 2: {
                gfx::ParagraphStyle p;
                p.lineSpacing = in.range(0, 40);
                p.minimumLineHeight = in.range(0, 60);
                p.lineBreakMode = static_cast<gfx::LineBreakMode>(in.byte() % 6);
                p.alignment = static_cast<gfx::TextAlignment>(in.byte() % 5);
                a.paragraphStyle = p;
                break;
            }
            case 3: a.attachment = gfx::TextAttachment{in.range(0, 40), in.range(0, 20), in.range(0, 60), "face"}; break;
            case 4: a.underline = true; a.strikethrough = true; break;
            // The continue skips addAttributes, since this case sets no attribute.
            default: text.replace(range, gfx::AttributedString(in.text(32))); continue;
        }
        text.addAttributes(a, range);
    }
    gfx::TextLayoutOptions options;
    // Zero and negative widths are in range, so the layout's handling of them runs too.
    options.width = in.range(-10, 500);
    options.maxLines = in.byte() % 4;
    options.truncation = static_cast<gfx::Truncation>(in.byte() % 4);
    gfx::TextLayout layout(text, options);
    (void)layout.size();
    (void)layout.visibleRange();
    for (int i = 0; i < 4; ++i) {
        gfx::Point p{in.range(-100, 600), in.range(-100, 600)};
        (void)layout.characterIndexAt(p);
        (void)layout.caretIndexAt(p);
        // One byte as the index, so it can point past the end of a short text.
        const size_t index = in.byte();
        (void)layout.lineIndexForCharacter(index);
        (void)layout.xForIndex(index);
        (void)layout.rectsForRange({in.byte(), in.byte()});
    }
    // Each line's origin is asked against a 100-point height.
    for (size_t i = 0; i < layout.lines().size(); ++i) (void)layout.originYUp(i, 100);
    // A 64 by 64 surface, so longer text draws partly outside it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    {
        gfx::Canvas canvas(cr);
        layout.draw(canvas, {0, 0});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
