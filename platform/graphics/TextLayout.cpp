#include "graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics/Canvas.h"
#include "graphics/TextEngine.h"

namespace gfx {

using detail::fromPango;
using detail::toPango;

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr double kMaxKern = 500;         // points per character
constexpr double kMaxBoxPoints = 10000;  // points: attachment boxes, indents, line heights

bool isParagraphTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x2028; }
bool isTrailingSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0x00A0 || isParagraphTerminator(c);
}

// The longest prefix a line-limited layout hands to the engine, per line.
constexpr size_t kUnitsPerLine = 512;
// Runs without a break opportunity longer than this wrap at characters.
constexpr size_t kMaxUnbrokenRun = 256;
// Such a run is shaped for its widths this many UTF-16 units at a time at most; under a line
// limit the first piece is this long, the next ones as long as the lines left need.
constexpr size_t kCharWrapChunk = 256;
constexpr size_t kCharWrapFirstPiece = 64;

// The grapheme boundary at or before `index` (UTF-16), as the engine's cursor rules see it.
size_t graphemeBoundaryAtOrBefore(const AttributedString& text, size_t index) {
    if (index >= text.length()) return text.length();
    // A cluster longer than this is cut inside: combining marks stacked by the thousand are
    // no character anyone reads.
    constexpr size_t kLookBack = 32;
    const size_t from = index > kLookBack ? index - kLookBack : 0;
    const std::string piece = text.substringUtf8({from, index + 1 - from});
    std::vector<PangoLogAttr> attrs(g_utf8_strlen(piece.c_str(), static_cast<gssize>(piece.size())) + 1);
    pango_get_log_attrs(piece.c_str(), static_cast<int>(piece.size()), -1, nullptr, attrs.data(),
                        static_cast<int>(attrs.size()));
    // Walk the characters of the piece with their UTF-16 positions; keep the last cursor
    // position at or before `index`.
    size_t best = from, pos = from;
    const char* p = piece.c_str();
    for (size_t ci = 0; ci + 1 < attrs.size() && pos <= index; ++ci) {
        if (attrs[ci].is_cursor_position) best = pos;
        const gunichar c = g_utf8_get_char(p);
        pos += c >= 0x10000 ? 2 : 1;
        p = g_utf8_next_char(p);
    }
    return best == from && from > 0 ? index : best;
}

// The runs of [from, to) between line break opportunities that are longer than `longest`
// UTF-16 units, in order. `cursor` gets, per UTF-16 unit of [from, to], whether a character
// (a grapheme) starts there: 1, or 0 (inside a character, or a pair's second unit).
std::vector<std::pair<size_t, size_t>> unbrokenRuns(const AttributedString& text, size_t from, size_t to, size_t longest,
                                                   std::vector<char>& cursor) {
    std::vector<std::pair<size_t, size_t>> runs;
    cursor.assign(to - from + 1, 0);
    cursor[to - from] = 1;
    const std::string piece = text.substringUtf8({from, to - from});
    std::vector<PangoLogAttr> attrs(g_utf8_strlen(piece.c_str(), static_cast<gssize>(piece.size())) + 1);
    pango_get_log_attrs(piece.c_str(), static_cast<int>(piece.size()), -1, nullptr, attrs.data(),
                        static_cast<int>(attrs.size()));
    size_t pos = from, runStart = from;
    const char* p = piece.c_str();
    for (size_t ci = 0; ci + 1 < attrs.size(); ++ci) {
        if (attrs[ci].is_line_break && pos > runStart) {
            if (pos - runStart > longest) runs.push_back({runStart, pos});
            runStart = pos;
        }
        if (attrs[ci].is_cursor_position) cursor[pos - from] = 1;
        const gunichar c = g_utf8_get_char(p);
        pos += c >= 0x10000 ? 2 : 1;
        p = g_utf8_next_char(p);
    }
    if (to - runStart > longest) runs.push_back({runStart, to});
    return runs;
}

bool bounded(double extent) { return std::isfinite(extent) && extent > 0 && extent < TextLayoutOptions::Unbounded; }

guint16 channel(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

// The text one PangoLayout holds (a paragraph, or a truncated line) and where its pieces come
// from in the original text. A token piece maps every index to the cut position.
struct Piece {
    size_t local = 0, length = 0;  // UTF-16 in the local text
    size_t original = 0;           // UTF-16 in the original text
    bool token = false;
};

struct LocalText {
    AttributedString text;
    std::vector<Piece> pieces;

    size_t toOriginal(size_t local) const {
        for (const auto& p : pieces) {
            if (local >= p.local && local < p.local + p.length) return p.token ? p.original : p.original + (local - p.local);
        }
        if (pieces.empty()) return 0;
        const Piece& last = pieces.back();
        return last.token ? last.original : last.original + last.length;
    }
    // The local index showing original index `original` (a removed character: the token).
    size_t toLocal(size_t original) const {
        const Piece* tokenPiece = nullptr;
        for (const auto& p : pieces) {
            if (p.token) tokenPiece = &p;
            else if (original >= p.original && original < p.original + p.length) return p.local + (original - p.original);
        }
        if (tokenPiece && original >= tokenPiece->original) {
            // Removed text lies at or after the cut; text after the last kept piece maps to the end.
            bool afterAll = true;
            for (const auto& p : pieces)
                if (!p.token && p.original + p.length > original) afterAll = false;
            if (!afterAll || pieces.back().token) return tokenPiece->local;
        }
        return text.length();
    }
};

struct AttachmentBox {
    double ascent, descent, width;
};
AttachmentBox attachmentBox(const TextAttachment& t) {
    return {detail::clampPoints(t.ascent, kMaxBoxPoints), detail::clampPoints(t.descent, kMaxBoxPoints),
            std::max(0.0, detail::clampPoints(t.width, kMaxBoxPoints))};
}

// Paragraph numbers are used in our own arithmetic as well as Pango's: not a number is 0.
ParagraphStyle sanitized(ParagraphStyle p) {
    for (double* v : {&p.firstLineHeadIndent, &p.headIndent, &p.lineSpacing, &p.minimumLineHeight,
                      &p.maximumLineHeight, &p.lineHeightMultiple})
        *v = detail::clampPoints(*v, kMaxBoxPoints);
    return p;
}

PangoAttrList* makeAttributes(const AttributedString& s) {
    PangoAttrList* list = pango_attr_list_new();
    auto add = [&](PangoAttribute* a, guint start, guint end) {
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(list, a);
    };
    for (const auto& run : s.runs()) {
        guint b0 = static_cast<guint>(s.utf8Offset(run.range.location));
        guint b1 = static_cast<guint>(s.utf8Offset(run.range.end()));
        const TextAttributes& a = run.attributes;
        PangoFontDescription* desc = a.effectiveFont().newPangoDescription();
        add(pango_attr_font_desc_new(desc), b0, b1);
        pango_font_description_free(desc);
        Color fg = a.effectiveForegroundColor();
        add(pango_attr_foreground_new(channel(fg.r), channel(fg.g), channel(fg.b)), b0, b1);
        // Pango reads an alpha of 0 as "unset"; the smallest real value is invisible anyway.
        add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(fg.a))), b0, b1);
        // Letter spacing adds up over a line in Pango's 32-bit units: a few hundred points per
        // character is already more than any screen shows.
        if (a.kern && *a.kern != 0) add(pango_attr_letter_spacing_new(toPango(detail::clampPoints(*a.kern, kMaxKern))), b0, b1);
        if (a.underline && *a.underline) {
            add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), b0, b1);
            if (a.underlineColor) {
                const Color& c = *a.underlineColor;
                add(pango_attr_underline_color_new(channel(c.r), channel(c.g), channel(c.b)), b0, b1);
            }
        }
        if (a.strikethrough && *a.strikethrough) {
            add(pango_attr_strikethrough_new(TRUE), b0, b1);
            if (a.strikethroughColor) {
                const Color& c = *a.strikethroughColor;
                add(pango_attr_strikethrough_color_new(channel(c.r), channel(c.g), channel(c.b)), b0, b1);
            }
        }
        if (a.attachment) {
            AttachmentBox box = attachmentBox(*a.attachment);
            PangoRectangle r{0, -toPango(box.ascent), toPango(box.width), toPango(box.ascent + box.descent)};
            add(pango_attr_shape_new(&r, &r), b0, b1);
        }
    }
    return list;
}

struct ParagraphGeometry {
    double width = -1;      // Pango width, -1 for none
    double indentBase = 0;  // added to every line's x
};

PangoLayout* makeLayout(const AttributedString& s, const ParagraphStyle& style, double wrapWidth, bool wrap,
                        ParagraphGeometry* geometry) {
    TextLayout::unitsLaidOut() += s.length();
    PangoLayout* layout = pango_layout_new(detail::pangoContextFor(s));
    pango_layout_set_auto_dir(layout, FALSE);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, s.string().c_str(), static_cast<int>(s.string().size()));
    PangoAttrList* attrs = makeAttributes(s);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    // Pango indents the first line by `indent` (or, negative, the others by -indent); the
    // smaller of the two indents is added to every line instead.
    double base = std::min(style.firstLineHeadIndent, style.headIndent);
    pango_layout_set_indent(layout, toPango(style.firstLineHeadIndent - style.headIndent));
    geometry->indentBase = base;
    if (wrap) {
        double w = std::max(wrapWidth - base, 0.0);
        pango_layout_set_width(layout, toPango(w));
        pango_layout_set_wrap(layout, style.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
        geometry->width = w;
    } else {
        pango_layout_set_width(layout, -1);
    }
    return layout;
}

double alignmentFactor(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return 0.5;
        case TextAlignment::Right: return 1.0;
        default: return 0.0;
    }
}

}  // namespace

struct TextLayout::Impl {
    struct LineSource {
        PangoLayout* layout = nullptr;  // holds the line
        PangoLayoutLine* line = nullptr;
        std::shared_ptr<LocalText> local;
        double indentX = 0;             // x of the line's left edge before alignment
        int pangoX = 0;                 // the same edge as Pango's layout coordinates have it
        TextAlignment alignment = TextAlignment::Natural;
        ParagraphStyle style;
        // Where the line and its runs lay before alignment moved them (set by align() for
        // lines it may move), so that aligning again in another box is exact.
        double unalignedX = 0;
        std::vector<double> unalignedRunX;
    };
    std::vector<LineSource> sources;  // parallel to lines_

    ~Impl() {
        for (auto& s : sources) {
            pango_layout_line_unref(s.line);
            g_object_unref(s.layout);
        }
    }
};

namespace {

// Builds the runs of one Pango line (visual order) and its natural metrics.
void describeLine(PangoLayoutLine* pl, const LocalText& local, double lineX, TextLine& out, double& ascent,
                  double& descent) {
    const std::string& bytes = local.text.string();
    double x = lineX;
    ascent = 0;
    descent = 0;
    for (GSList* l = pl->runs; l; l = l->next) {
        auto* glyphItem = static_cast<PangoGlyphItem*>(l->data);
        // Pango moves a run off the line by the difference between its script's baseline and
        // the first run's (a Thai run after a Han one rises by about 0.28 em, since the Thai
        // face has no ideographic baseline). The phone sets every script on one baseline.
        glyphItem->y_offset = 0;
        PangoItem* item = glyphItem->item;
        double runWidth = fromPango(pango_glyph_string_get_width(glyphItem->glyphs));
        bool rtl = (item->analysis.level % 2) == 1;
        // Per-character widths so the run can be split at our attribute boundaries.
        // Kept per thread: one allocation per run was a good part of what a short text cost.
        thread_local std::vector<int> widths;
        widths.assign(static_cast<size_t>(item->num_chars), 0);
        pango_glyph_item_get_logical_widths(glyphItem, bytes.c_str(), widths.data());
        size_t b0 = static_cast<size_t>(item->offset), b1 = b0 + static_cast<size_t>(item->length);
        size_t l0 = local.text.utf16Index(b0), l1 = local.text.utf16Index(b1);
        // Walk our attribute runs inside the item, in logical order; x advances by char widths.
        std::vector<TextRun> pieces;
        size_t cursor = l0;
        double logicalX = 0;
        const char* p = bytes.c_str() + b0;
        int charIndex = 0;
        while (cursor < l1) {
            TextRange eff;
            const TextAttributes& attrs = local.text.attributesAt(cursor, &eff);
            size_t pieceEnd = eff.location == TextRange::NotFound ? l1 : std::min(eff.end(), l1);
            // A token and the text around it are separate runs even when their attributes match.
            for (const auto& pc : local.pieces)
                if (pc.local > cursor && pc.local < pieceEnd) pieceEnd = pc.local;
            // Each placeholder is a run of its own, as every attachment has its own box.
            if (attrs.attachment) {
                char16_t c = local.text.characterAt(cursor);
                pieceEnd = std::min(pieceEnd, cursor + ((c >= 0xD800 && c <= 0xDBFF) ? 2 : 1));
            }
            size_t pieceEndByte = local.text.utf8Offset(pieceEnd);
            double w = 0;
            while (static_cast<size_t>(p - bytes.c_str()) < pieceEndByte && charIndex < item->num_chars) {
                w += fromPango(widths[static_cast<size_t>(charIndex++)]);
                p = g_utf8_next_char(p);
            }
            TextRun run;
            size_t o0 = local.toOriginal(cursor), o1 = local.toOriginal(pieceEnd - 1) + 1;
            bool token = false;
            for (const auto& pc : local.pieces)
                if (pc.token && cursor >= pc.local && cursor < pc.local + pc.length) token = true;
            run.range = token ? TextRange{o0, 0} : TextRange{o0, o1 - o0};
            run.isTruncationToken = token;
            run.rightToLeft = rtl;
            run.width = w;
            run.x = rtl ? x + runWidth - logicalX - w : x + logicalX;
            run.attributes = attrs;
            if (attrs.attachment) {
                AttachmentBox box = attachmentBox(*attrs.attachment);
                run.ascent = box.ascent;
                run.descent = box.descent;
                run.width = box.width;  // exact: callers compare it with the width they set
            } else {
                // The run's font is read in place: a copy per run (its family name) cost more
                // than the two numbers wanted from it.
                static const Font kDefaultFont = TextAttributes{}.effectiveFont();
                const Font& f = attrs.font ? *attrs.font : kDefaultFont;
                run.ascent = f.ascent();
                run.descent = f.descent();
            }
            ascent = std::max(ascent, run.ascent);
            descent = std::max(descent, run.descent);
            logicalX += w;
            pieces.push_back(std::move(run));
            cursor = pieceEnd;
        }
        if (rtl) std::reverse(pieces.begin(), pieces.end());
        for (auto& r : pieces) out.runs.push_back(std::move(r));
        x += runWidth;
    }
}

}  // namespace

TextLayout::TextLayout(const AttributedString& text, double width, int maxLines, Truncation truncation)
    : TextLayout(text, TextLayoutOptions{width, TextLayoutOptions::Unbounded, maxLines, truncation, {}}) {}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

uint64_t& TextLayout::unitsLaidOut() {
    thread_local uint64_t units = 0;
    return units;
}

TextLayout::TextLayout(const AttributedString& text, const TextLayoutOptions& options)
    : text_(text), options_(options), impl_(std::make_unique<Impl>()) {
    const bool wrap = bounded(options_.width);
    const bool limitHeight = bounded(options_.height);
    const size_t n = text_.length();
    double y = 0;  // top of the next line
    bool stop = false;

    // The paragraph's line-height rules over a line's natural metrics.
    auto place = [&](TextLine& line, const ParagraphStyle& style, double natAscent, double natDescent) {
        double h = natAscent + natDescent;
        if (style.lineHeightMultiple > 0) h *= style.lineHeightMultiple;
        if (style.minimumLineHeight > 0) h = std::max(h, style.minimumLineHeight);
        if (style.maximumLineHeight > 0) h = std::min(h, style.maximumLineHeight);
        line.descent = natDescent;
        line.ascent = h - natDescent;
    };

    // Only what the lines can show goes to the engine: with a line limit, a bounded prefix
    // (cut at a character), so a row of one or two lines costs the same for a word of fifty
    // thousand letters as for a short one. Start and middle cuts of a paragraph that does not
    // wrap need its end as well: those keep the whole text.
    size_t limit = n;
    if (options_.maxLines > 0) {
        const size_t budget = static_cast<size_t>(options_.maxLines) * kUnitsPerLine;
        if (budget < n) {
            const bool cutsInside = options_.truncation == Truncation::Start || options_.truncation == Truncation::Middle;
            const ParagraphStyle first = text_.attributesAt(0).paragraphStyle.value_or(ParagraphStyle{});
            const bool firstWraps =
                first.lineBreakMode == LineBreakMode::WordWrap || first.lineBreakMode == LineBreakMode::CharWrap;
            if (!cutsInside || (wrap && firstWraps)) limit = graphemeBoundaryAtOrBefore(text_, budget);
        }
    }

    // Where characters start in the paragraph being laid out, from paraCursorFrom on (filled
    // when it has runs that wrap at characters).
    std::vector<char> paraCursor;
    size_t paraCursorFrom = 0;

    // Appends line `pl` of `layout`, whose text `local` maps to the original; its range starts
    // at `location` and ends at `rangeEnd`, [localStart, localEnd) being its characters in
    // `local`. False, with `stop` set, when the line limits end the layout before this line.
    auto addLine = [&](PangoLayout* layout, PangoLayoutLine* pl, const PangoRectangle& logical,
                       const std::shared_ptr<LocalText>& local, size_t location, size_t rangeEnd, size_t localStart,
                       size_t localEnd, double lineX, const ParagraphStyle& style, size_t contentEnd) {
        TextLine line;
        line.range.location = location;
        line.range.length = rangeEnd - location;
        double natA = 0, natD = 0;
        describeLine(pl, *local, lineX, line, natA, natD);
        if (line.runs.empty()) {
            // An empty paragraph: the metrics of its terminator's font (or the text before it).
            size_t at = contentEnd < n ? contentEnd : (contentEnd > 0 ? contentEnd - 1 : 0);
            Font f = text_.attributesAt(at).effectiveFont();
            natA = f.ascent();
            natD = f.descent();
        }
        line.width = fromPango(logical.width);
        // Trailing white space, measured back from the line's end.
        size_t ws = localEnd;
        while (ws > localStart && isTrailingSpace(local->text.characterAt(ws - 1))) --ws;
        if (ws < localEnd) {
            int xpos = 0;
            pango_layout_line_index_to_x(pl, static_cast<int>(local->text.utf8Offset(ws)), FALSE, &xpos);
            line.trailingWhitespaceWidth = std::max(0.0, line.width - fromPango(xpos));
        }
        place(line, style, natA, natD);
        if (!lines_.empty()) y += style.lineSpacing;
        line.baselineY = y + line.ascent;
        bool overLines = options_.maxLines > 0 && static_cast<int>(lines_.size()) >= options_.maxLines;
        bool overHeight = limitHeight && line.bottom() > options_.height + 1e-9;
        if (overLines || overHeight) {
            stop = true;
            return false;
        }
        y = line.bottom();
        line.x = lineX;
        Impl::LineSource src;
        src.layout = static_cast<PangoLayout*>(g_object_ref(layout));
        src.line = pango_layout_line_ref(pl);
        src.local = local;
        src.indentX = lineX;
        src.pangoX = logical.x;
        src.alignment = style.alignment;
        src.style = style;
        impl_->sources.push_back(std::move(src));
        lines_.push_back(std::move(line));
        return true;
    };

    // Wraps [segStart, segEnd), a run without line break opportunities, at characters: the
    // run is shaped unwrapped (a piece at a time, as far as the lines reach) for the widths
    // of its characters, each line takes the most whole characters that fit, and each line is
    // then laid out on its own. The engine's own character wrapping shapes several candidate
    // breaks of every line to measure them, which made a long word cost tens of microseconds
    // a line; and no hyphen is drawn at these breaks, as a wrap at characters has none.
    auto layCharacters = [&](size_t paraStart, size_t segStart, size_t segEnd, size_t contentEnd, size_t paraEnd,
                             const ParagraphStyle& paraStyle) {
        ParagraphStyle noIndent = paraStyle;
        noIndent.firstLineHeadIndent = noIndent.headIndent = 0;
        noIndent.lineBreakMode = LineBreakMode::CharWrap;
        // Per UTF-16 unit of [chunkStart, chunkEnd): the advance of the character starting
        // there (0 for a pair's second unit) and whether a line may end before it; one more
        // entry for chunkEnd.
        std::vector<double> advance;
        std::vector<char> cursor;
        size_t chunkStart = segStart, chunkEnd = segStart;
        // Units the last line took: with a line limit, a piece is about as long as the lines
        // left can take, so that little is shaped past the last line shown.
        size_t lastLineUnits = 0;
        auto shapeFrom = [&](size_t from, bool whole = false) {
            size_t want = kCharWrapChunk;
            if (options_.maxLines > 0 && !whole) {
                const size_t linesLeft = static_cast<size_t>(std::max(options_.maxLines - static_cast<int>(lines_.size()), 1));
                want = lastLineUnits == 0 ? kCharWrapFirstPiece
                                          : std::clamp((linesLeft + 1) * lastLineUnits, kCharWrapFirstPiece, kCharWrapChunk);
            }
            size_t to = segEnd;
            if (segEnd - from > want) {
                to = graphemeBoundaryAtOrBefore(text_, from + want);
                if (to <= from) to = from + want;
            }
            const AttributedString piece = text_.substring({from, to - from});
            ParagraphGeometry g;
            PangoLayout* layout = makeLayout(piece, noIndent, 0, false, &g);
            const size_t len = piece.length();
            advance.assign(len, 0);
            cursor.assign(len + 1, 0);
            cursor[len] = 1;
            const std::string& bytes = piece.string();
            PangoLayoutLine* pl = pango_layout_get_line_readonly(layout, 0);
            thread_local std::vector<int> widths;
            for (GSList* l = pl ? pl->runs : nullptr; l; l = l->next) {
                auto* glyphItem = static_cast<PangoGlyphItem*>(l->data);
                PangoItem* item = glyphItem->item;
                widths.assign(static_cast<size_t>(item->num_chars), 0);
                pango_glyph_item_get_logical_widths(glyphItem, bytes.c_str(), widths.data());
                size_t unit = piece.utf16Index(static_cast<size_t>(item->offset));
                const char* p = bytes.c_str() + item->offset;
                for (int ci = 0; ci < item->num_chars && unit < len; ++ci) {
                    advance[unit] = fromPango(widths[static_cast<size_t>(ci)]);
                    unit += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
                    p = g_utf8_next_char(p);
                }
            }
            int nAttrs = 0;
            const PangoLogAttr* la = pango_layout_get_log_attrs_readonly(layout, &nAttrs);
            const char* p = bytes.c_str();
            size_t unit = 0;
            for (int ci = 0; ci < nAttrs && unit < len; ++ci) {
                cursor[unit] = la[ci].is_cursor_position ? 1 : 0;
                unit += g_utf8_get_char(p) >= 0x10000 ? 2 : 1;
                p = g_utf8_next_char(p);
            }
            g_object_unref(layout);
            chunkStart = from;
            chunkEnd = to;
        };
        auto isBoundary = [&](size_t i) { return i >= chunkStart && i <= chunkEnd && cursor[i - chunkStart]; };

        // A long run is mostly one character or a few repeated, so its lines mostly take as many
        // characters as the line before: such a line is laid out alone straight away, and kept
        // when it fits and the character after it would not (its width alone added). The run
        // is then shaped about once instead of twice (for the widths, then line by line). After
        // two misses the run goes the general way only.
        int misses = 0;
        std::vector<std::pair<AttributedString, double>> clusterWidths;  // a few, most recent last
        auto clusterWidth = [&](size_t from, size_t to) {
            AttributedString cluster = text_.substring({from, to - from});
            for (const auto& [known, w] : clusterWidths)
                if (known == cluster) return w;
            ParagraphGeometry g;
            PangoLayout* layout = makeLayout(cluster, noIndent, 0, false, &g);
            int w = 0;
            pango_layout_get_size(layout, &w, nullptr);
            g_object_unref(layout);
            if (clusterWidths.size() >= 8) clusterWidths.erase(clusterWidths.begin());
            clusterWidths.emplace_back(std::move(cluster), fromPango(w));
            return fromPango(w);
        };
        // The line [lineStart, lineStart + lastLineUnits) laid out alone when that is the
        // line the greedy rule takes; null (nothing kept) when it is not, or not known to be.
        auto tryAsLastLine = [&](size_t lineStart, double avail, AttributedString& line) -> PangoLayout* {
            if (misses >= 2 || lastLineUnits == 0) return nullptr;
            const size_t end = lineStart + lastLineUnits;
            if (end >= segEnd || !paraCursor[end - paraCursorFrom]) return nullptr;
            size_t next = end + 1;
            while (next < segEnd && !paraCursor[next - paraCursorFrom]) ++next;
            line = text_.substring({lineStart, end - lineStart});
            ParagraphGeometry g;
            PangoLayout* layout = makeLayout(line, noIndent, 0, false, &g);
            PangoRectangle logical{};
            pango_layout_line_get_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &logical);
            const double w = fromPango(logical.width);
            if (w <= avail + 1e-6 && w + clusterWidth(end, next) > avail + 1e-6) return layout;
            g_object_unref(layout);
            ++misses;
            return nullptr;
        };

        size_t lineStart = segStart;
        while (lineStart < segEnd && !stop) {
            const bool firstOfParagraph = lineStart == paraStart;
            ParagraphStyle style = paraStyle;
            if (!firstOfParagraph) style.firstLineHeadIndent = style.headIndent;
            style.lineBreakMode = LineBreakMode::CharWrap;
            const double indent = style.firstLineHeadIndent;
            const double avail = std::max(options_.width - indent, 0.0);
            AttributedString sameText;
            if (PangoLayout* same = tryAsLastLine(lineStart, avail, sameText)) {
                const size_t end = lineStart + lastLineUnits;
                PangoLayoutLine* pl = pango_layout_get_line_readonly(same, 0);
                PangoRectangle logical{};
                pango_layout_line_get_extents(pl, nullptr, &logical);
                auto local = std::make_shared<LocalText>();
                local->text = std::move(sameText);
                local->pieces.push_back({0, local->text.length(), lineStart, false});
                const bool lastOfParagraph = end == segEnd && segEnd == contentEnd;
                addLine(same, pl, logical, local, lineStart, lastOfParagraph ? paraEnd : end, 0, local->text.length(),
                        indent + fromPango(logical.x), style, contentEnd);
                g_object_unref(same);
                lineStart = end;
                continue;
            }
            if (lineStart < chunkStart || lineStart >= chunkEnd) shapeFrom(lineStart);
            // The most whole characters from lineStart that fit; at least one.
            size_t end = lineStart, i = lineStart;
            double x = 0;
            bool whole = false;  // shaped from lineStart as far as a piece goes
            for (;;) {
                if (i > lineStart && isBoundary(i)) {
                    if (x > avail + 1e-6) break;
                    end = i;
                }
                if (i == segEnd) break;
                if (i == chunkEnd) {
                    // A short first piece under a line limit can hold less than the line: the
                    // line is shaped again as far as a piece goes. A piece's worth of
                    // characters without width ends the line.
                    if (chunkStart == lineStart && whole) break;
                    whole = chunkStart == lineStart;
                    shapeFrom(lineStart, whole);
                    i = end = lineStart;
                    x = 0;
                    continue;
                }
                x += advance[i - chunkStart];
                ++i;
            }
            if (end == lineStart) {
                end = lineStart + 1;
                while (end < segEnd && !isBoundary(end)) ++end;
            }
            // The line shaped alone can come out a little wider than its characters' sum
            // (kerning at the break): it gives back a character then.
            std::shared_ptr<LocalText> local;
            PangoLayout* layout = nullptr;
            PangoLayoutLine* pl = nullptr;
            PangoRectangle logical{};
            for (int tries = 0;; ++tries) {
                local = std::make_shared<LocalText>();
                local->text = text_.substring({lineStart, end - lineStart});
                local->pieces.push_back({0, local->text.length(), lineStart, false});
                ParagraphGeometry geo;
                layout = makeLayout(local->text, noIndent, 0, false, &geo);
                pl = pango_layout_get_line_readonly(layout, 0);
                pango_layout_line_get_extents(pl, nullptr, &logical);
                size_t shorter = end - 1;
                while (shorter > lineStart && !isBoundary(shorter)) --shorter;
                if (tries >= 3 || shorter <= lineStart || fromPango(logical.width) <= avail + 1e-6) break;
                g_object_unref(layout);
                end = shorter;
            }
            const bool lastOfParagraph = end == segEnd && segEnd == contentEnd;
            addLine(layout, pl, logical, local, lineStart, lastOfParagraph ? paraEnd : end, 0, local->text.length(),
                    indent + fromPango(logical.x), style, contentEnd);
            g_object_unref(layout);
            lastLineUnits = end - lineStart;
            lineStart = end;
        }
    };

    // Lays out [segStart, segEnd) of the paragraph that starts at paraStart, contentEnd and
    // paraEnd being where its content and its terminator end; `charWrap` wraps at characters.
    auto laySegment = [&](size_t paraStart, size_t segStart, size_t segEnd, size_t contentEnd, size_t paraEnd,
                          const ParagraphStyle& paraStyle, bool charWrap) {
        if (charWrap && wrap) {
            layCharacters(paraStart, segStart, segEnd, contentEnd, paraEnd, paraStyle);
            return;
        }
        ParagraphStyle style = paraStyle;
        // Only the paragraph's first line takes the first-line indent.
        if (segStart != paraStart) style.firstLineHeadIndent = style.headIndent;
        const bool lastSegment = segEnd == contentEnd;

        auto local = std::make_shared<LocalText>();
        // The usual case, one paragraph that is the whole text, takes a plain copy.
        local->text = segStart == 0 && segEnd == n ? text_ : text_.substring({segStart, segEnd - segStart});
        local->pieces.push_back({0, local->text.length(), segStart, false});
        ParagraphGeometry geo;
        // Clipping and truncating paragraphs are one line each, as on the phone.
        bool wraps = wrap && (style.lineBreakMode == LineBreakMode::WordWrap || style.lineBreakMode == LineBreakMode::CharWrap);
        PangoLayout* layout = makeLayout(local->text, style, options_.width, wraps, &geo);

        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            size_t localStart = local->text.utf16Index(static_cast<size_t>(pl->start_index));
            size_t localEnd = local->text.utf16Index(static_cast<size_t>(pl->start_index + pl->length));
            bool lastOfParagraph = lastSegment && pango_layout_iter_at_last_line(iter);
            if (!addLine(layout, pl, logical, local, segStart + localStart,
                         lastOfParagraph ? paraEnd : segStart + localEnd, localStart, localEnd,
                         geo.indentBase + fromPango(logical.x), style, contentEnd))
                break;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        g_object_unref(layout);
    };

    size_t paraStart = 0;
    while (paraStart < limit && !stop) {
        // The paragraph: [paraStart, contentEnd) plus its terminator up to paraEnd.
        size_t contentEnd = paraStart;
        while (contentEnd < limit && !isParagraphTerminator(text_.characterAt(contentEnd))) ++contentEnd;
        size_t paraEnd = contentEnd;
        if (paraEnd < limit) {
            paraEnd += (text_.characterAt(paraEnd) == u'\r' && paraEnd + 1 < limit && text_.characterAt(paraEnd + 1) == u'\n') ? 2 : 1;
        }
        const TextAttributes& paraAttrs = text_.attributesAt(paraStart);
        ParagraphStyle style = sanitized(paraAttrs.paragraphStyle.value_or(ParagraphStyle{}));
        // A run with no line break opportunity longer than kMaxUnbrokenRun is wrapped at
        // characters on lines of its own: the engine's word wrapping takes time that grows
        // with the square of such a run (a 20,000-letter word: seconds).
        std::vector<std::pair<size_t, size_t>> longRuns;
        if (wrap && style.lineBreakMode == LineBreakMode::WordWrap && contentEnd - paraStart > kMaxUnbrokenRun) {
            longRuns = unbrokenRuns(text_, paraStart, contentEnd, kMaxUnbrokenRun, paraCursor);
            paraCursorFrom = paraStart;
        }
        size_t segStart = paraStart;
        for (const auto& [runStart, runEnd] : longRuns) {
            if (stop) break;
            if (runStart > segStart) laySegment(paraStart, segStart, runStart, contentEnd, paraEnd, style, false);
            if (stop) break;
            laySegment(paraStart, runStart, runEnd, contentEnd, paraEnd, style, true);
            segStart = runEnd;
        }
        if (!stop && (segStart < contentEnd || segStart == paraStart))
            laySegment(paraStart, segStart, contentEnd, contentEnd, paraEnd, style, false);
        paraStart = paraEnd;
    }

    // Text is left out when lines were dropped, or when a line that may not wrap is wider than
    // the box.
    auto overflows = [&](size_t i) {
        return wrap && lines_[i].width - lines_[i].trailingWhitespaceWidth > options_.width - impl_->sources[i].indentX + 1e-6;
    };
    truncatedText_ = lines_.empty() ? n > 0 : lines_.back().range.end() < n;
    for (size_t i = 0; i < lines_.size(); ++i) truncatedText_ = truncatedText_ || overflows(i);

    for (size_t li = 0; li < lines_.size() && options_.truncation != Truncation::None; ++li) {
        bool isLast = li + 1 == lines_.size();
        if (!overflows(li) && !(isLast && lines_.back().range.end() < n)) continue;
        TextLine& last = lines_[li];
        Impl::LineSource& src = impl_->sources[li];
        size_t lineEnd = last.range.end();
        while (lineEnd > last.range.location && isParagraphTerminator(text_.characterAt(lineEnd - 1))) --lineEnd;
        TextRange content{last.range.location, lineEnd - last.range.location};
        if (content.length > 0) {
            Truncation mode = lines_.size() == 1 ? options_.truncation : Truncation::End;
            AttributedString lineText = text_.substring(content);
            AttributedString token = options_.truncationToken;
            if (token.empty()) {
                size_t at = mode == Truncation::Start    ? content.location
                            : mode == Truncation::Middle ? content.location + content.length / 2
                                                         : content.end() - 1;
                TextAttributes ta = text_.attributesAt(at);
                ta.attachment.reset();  // the token is text, never a placeholder box
                token = AttributedString(kEllipsis, ta);
            }
            ParagraphGeometry g;
            ParagraphStyle noWrap = src.style;  // the line's indent is in src.indentX already
            noWrap.firstLineHeadIndent = noWrap.headIndent = 0;
            PangoLayout* whole = makeLayout(lineText, noWrap, 0, false, &g);
            PangoLayout* tok = makeLayout(token, noWrap, 0, false, &g);
            int ww = 0, tw = 0;
            pango_layout_get_size(whole, &ww, nullptr);
            pango_layout_get_size(tok, &tw, nullptr);
            double wholeW = fromPango(ww), tokenW = fromPango(tw);
            double avail = wrap ? options_.width - src.indentX : std::numeric_limits<double>::infinity();
            double budget = avail - tokenW;

            // Cursor boundaries (graphemes) of the line text with their x.
            int nAttrs = 0;
            const PangoLogAttr* la = pango_layout_get_log_attrs_readonly(whole, &nAttrs);
            std::vector<std::pair<size_t, double>> cuts;  // local UTF-16 index, x
            const std::string& lb = lineText.string();
            const char* p = lb.c_str();
            for (int ci = 0; ci < nAttrs; ++ci) {
                size_t byte = static_cast<size_t>(p - lb.c_str());
                if (la[ci].is_cursor_position || byte >= lb.size()) {
                    int xpos = 0;
                    if (byte >= lb.size()) xpos = ww;
                    else pango_layout_index_to_line_x(whole, static_cast<int>(byte), FALSE, nullptr, &xpos);
                    cuts.push_back({lineText.utf16Index(byte), fromPango(xpos)});
                }
                if (byte >= lb.size()) break;
                p = g_utf8_next_char(p);
            }
            g_object_unref(whole);
            g_object_unref(tok);

            size_t len = lineText.length();
            size_t keepHead = 0, keepTailFrom = len;  // kept: [0, keepHead) + token + [keepTailFrom, len)
            if (budget >= wholeW) {
                keepHead = len;  // the line fits with the token after it (the next line was cut)
                mode = Truncation::End;
            } else if (budget > 0) {
                if (mode == Truncation::End) {
                    for (const auto& c : cuts)
                        if (c.second <= budget) keepHead = c.first;
                } else if (mode == Truncation::Start) {
                    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
                        if (wholeW - it->second <= budget) keepTailFrom = it->first;
                } else {
                    for (const auto& c : cuts)
                        if (c.second <= budget / 2) keepHead = c.first;
                    double headX = 0;
                    for (const auto& c : cuts)
                        if (c.first == keepHead) headX = c.second;
                    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
                        if (it->first >= keepHead && wholeW - it->second <= budget - headX) keepTailFrom = it->first;
                }
            }
            if (mode == Truncation::End) keepTailFrom = len;
            if (mode == Truncation::Start) keepHead = 0;

            auto tl = std::make_shared<LocalText>();
            if (keepHead > 0) {
                tl->text.append(lineText.substring({0, keepHead}));
                tl->pieces.push_back({0, keepHead, content.location, false});
            }
            size_t cutAt = content.location + keepHead;
            tl->pieces.push_back({tl->text.length(), token.length(), cutAt, true});
            tl->text.append(token);
            if (keepTailFrom < len) {
                tl->pieces.push_back({tl->text.length(), len - keepTailFrom, content.location + keepTailFrom, false});
                tl->text.append(lineText.substring({keepTailFrom, len - keepTailFrom}));
            }
            PangoLayout* tlayout = makeLayout(tl->text, noWrap, 0, false, &g);
            PangoLayoutLine* tline = pango_layout_get_line_readonly(tlayout, 0);
            PangoRectangle logical;
            pango_layout_line_get_extents(tline, nullptr, &logical);

            TextLine cut;
            cut.range = last.range;
            cut.baselineY = last.baselineY;
            cut.ascent = last.ascent;
            cut.descent = last.descent;
            cut.truncated = true;
            cut.width = fromPango(logical.width);
            double a = 0, d = 0;
            describeLine(tline, *tl, src.indentX, cut, a, d);
            cut.x = src.indentX;

            pango_layout_line_unref(src.line);
            g_object_unref(src.layout);
            src.layout = tlayout;
            src.line = pango_layout_line_ref(tline);
            src.local = tl;
            src.pangoX = 0;
            last = std::move(cut);
        }
    }

    align();
}

void TextLayout::align() {
    double box = 0;
    if (bounded(options_.width)) box = options_.width;
    else
        for (size_t i = 0; i < lines_.size(); ++i)
            box = std::max(box, impl_->sources[i].indentX + lines_[i].width - lines_[i].trailingWhitespaceWidth);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto& src = impl_->sources[i];
        TextLine& line = lines_[i];
        double f = alignmentFactor(src.alignment);
        if (f == 0) continue;
        if (src.unalignedRunX.size() != line.runs.size()) {
            src.unalignedX = line.x;
            src.unalignedRunX.resize(line.runs.size());
            for (size_t r = 0; r < line.runs.size(); ++r) src.unalignedRunX[r] = line.runs[r].x;
        }
        double used = src.indentX + line.width - line.trailingWhitespaceWidth;
        double dx = std::max(0.0, (box - used) * f);
        line.x = src.unalignedX + dx;
        for (size_t r = 0; r < line.runs.size(); ++r) line.runs[r].x = src.unalignedRunX[r] + dx;
    }
}

bool TextLayout::takeOptions(const TextLayoutOptions& o) {
    if (o == options_) return true;
    const size_t n = text_.length();
    if (truncatedText_ || lines_.empty() || n == 0) return false;
    // A token would be drawn only where text is left out, which is not so here; but the
    // options are compared whole by callers, so a different token is a different layout.
    if (!(o.truncationToken == options_.truncationToken)) return false;
    const bool wrapWas = bounded(options_.width), wraps = bounded(o.width);
    if (o.maxLines > 0 && (lines_.size() > static_cast<size_t>(o.maxLines) || static_cast<size_t>(o.maxLines) * kUnitsPerLine < n))
        return false;
    if (bounded(o.height) && lines_.back().bottom() > o.height + 1e-9) return false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Each line a whole paragraph: one that wrapped could take other breaks in another
        // width.
        const size_t end = lines_[i].range.end();
        if (i + 1 < lines_.size() ? end == 0 || !isParagraphTerminator(text_.characterAt(end - 1)) : end != n) return false;
        if (!wraps && !wrapWas) continue;
        // Lines wrapped at characters and long runs take another way through the engine,
        // and a justified paragraph is stretched only when it wraps.
        const ParagraphStyle& style = impl_->sources[i].style;
        if (n > kMaxUnbrokenRun || style.lineBreakMode == LineBreakMode::CharWrap ||
            style.alignment == TextAlignment::Justified)
            return false;
        // The whole line, trailing white space too, with room to spare for the engine's own
        // rounding: a line that only just fits is laid out again rather than guessed at.
        if (wraps && impl_->sources[i].indentX + lines_[i].width > o.width - 1.0 / 64) return false;
    }
    options_ = o;
    align();
    return true;
}

TextRange TextLayout::visibleRange() const {
    if (lines_.empty()) return {0, 0};
    return {0, lines_.back().range.end()};
}

Size TextLayout::size() const {
    if (lines_.empty()) return {0, 0};
    double w = 0;
    for (size_t i = 0; i < lines_.size(); ++i)
        w = std::max(w, impl_->sources[i].indentX + lines_[i].width - lines_[i].trailingWhitespaceWidth);
    return {w, lines_.back().bottom()};
}

double TextLayout::originYUp(size_t lineIndex, double frameHeight) const {
    if (lineIndex >= lines_.size()) return 0;
    return frameHeight - lines_[lineIndex].baselineY;
}

size_t TextLayout::characterIndexAt(Point p) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return TextRange::NotFound;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TextLine& line = lines_[i];
        if (p.y < line.top() || p.y > line.bottom()) continue;
        if (p.x < line.x || p.x >= line.x + line.width) return TextRange::NotFound;
        const auto& src = impl_->sources[i];
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(src.line, toPango(p.x - line.x), &index, &trailing);
        return src.local->toOriginal(src.local->text.utf16Index(static_cast<size_t>(index)));
    }
    return TextRange::NotFound;
}

size_t TextLayout::caretIndexAt(Point p) const {
    if (lines_.empty()) return 0;
    size_t best = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (p.y >= lines_[i].top()) best = i;
    }
    const TextLine& line = lines_[best];
    const auto& src = impl_->sources[best];
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(src.line, toPango(p.x - line.x), &index, &trailing);
    const std::string& s = src.local->text.string();
    const char* c = s.c_str() + index;
    for (int t = 0; t < trailing && static_cast<size_t>(c - s.c_str()) < s.size(); ++t) c = g_utf8_next_char(c);
    size_t local = src.local->text.utf16Index(static_cast<size_t>(c - s.c_str()));
    size_t original = local >= src.local->text.length() ? line.range.end() : src.local->toOriginal(local);
    // The caret never goes past the paragraph terminator of the line.
    size_t end = line.range.end();
    while (end > line.range.location && isParagraphTerminator(text_.characterAt(end - 1))) --end;
    return std::clamp(original, line.range.location, end);
}

size_t TextLayout::lineIndexForCharacter(size_t index) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].range.contains(index)) return i;
    if (!lines_.empty() && index == lines_.back().range.end()) return lines_.size() - 1;
    return TextRange::NotFound;
}

double TextLayout::xForIndex(size_t index) const {
    size_t li = lineIndexForCharacter(index);
    if (li == TextRange::NotFound) return 0;
    const auto& src = impl_->sources[li];
    const TextLine& line = lines_[li];
    size_t local = src.local->toLocal(index);
    int xpos = 0;
    if (local >= src.local->text.length()) {
        PangoRectangle logical;
        pango_layout_line_get_extents(src.line, nullptr, &logical);
        xpos = logical.width;
    } else {
        pango_layout_line_index_to_x(src.line, static_cast<int>(src.local->text.utf8Offset(local)), FALSE, &xpos);
    }
    return line.x + fromPango(xpos);
}

std::vector<Rect> TextLayout::rectsForRange(TextRange range) const {
    std::vector<Rect> out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TextLine& line = lines_[i];
        TextRange part = line.range.intersection(range);
        if (part.location == TextRange::NotFound) continue;
        const auto& src = impl_->sources[i];
        size_t l0 = src.local->toLocal(part.location);
        size_t l1 = part.end() >= line.range.end() ? src.local->text.length() : src.local->toLocal(part.end());
        if (l1 <= l0) l1 = std::min(l0 + 1, src.local->text.length());
        if (l1 <= l0) continue;
        int* ranges = nullptr;
        int nRanges = 0;
        pango_layout_line_get_x_ranges(src.line, static_cast<int>(src.local->text.utf8Offset(l0)),
                                       static_cast<int>(src.local->text.utf8Offset(l1)), &ranges, &nRanges);
        // Pango's ranges are in its layout's coordinates and run on to the layout's edge when the
        // range reaches the line's end; ours stop at the line's own width.
        for (int k = 0; k < nRanges; ++k) {
            // In 64 bits: a range and the layout's origin can lie far apart in Pango's units.
            auto local = [&](int v) { return (static_cast<int64_t>(v) - src.pangoX) / static_cast<double>(PANGO_SCALE); };
            double x0 = std::clamp(local(ranges[2 * k]), 0.0, line.width);
            double x1 = std::clamp(local(ranges[2 * k + 1]), 0.0, line.width);
            if (x1 > x0) out.push_back(Rect{line.x + x0, line.top(), x1 - x0, line.height()});
        }
        g_free(ranges);
    }
    return out;
}

bool TextLayout::hasMissingGlyphs() const {
    for (const auto& src : impl_->sources) {
        for (GSList* l = src.line->runs; l; l = l->next) {
            auto* gi = static_cast<PangoGlyphItem*>(l->data);
            for (int g = 0; g < gi->glyphs->num_glyphs; ++g) {
                PangoGlyph glyph = gi->glyphs->glyphs[g].glyph;
                if (glyph != PANGO_GLYPH_EMPTY && (glyph & PANGO_GLYPH_UNKNOWN_FLAG)) return true;
            }
        }
    }
    return false;
}

std::vector<TextLayout::AttachmentBox> TextLayout::attachmentBoxes() const {
    std::vector<AttachmentBox> out;
    for (const auto& line : lines_)
        for (const auto& run : line.runs)
            if (run.attributes.attachment && !run.isTruncationToken)
                out.push_back({run.range, Rect{run.x, line.baselineY - run.ascent, run.width, run.ascent + run.descent},
                               *run.attributes.attachment});
    return out;
}

void TextLayout::draw(Canvas& canvas, Point origin) const {
    cairo_t* cr = canvas.cairo();
    double alpha = canvas.alpha();
    if (alpha <= 0) return;
    cairo_save(cr);
    if (alpha < 1) cairo_push_group(cr);
    for (const auto& line : lines_) {
        for (const auto& run : line.runs) {
            if (!run.attributes.backgroundColor || run.attributes.backgroundColor->isClear()) continue;
            const Color& c = *run.attributes.backgroundColor;
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_rectangle(cr, origin.x + run.x, origin.y + line.top(), run.width, line.height());
            cairo_fill(cr);
        }
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const TextLine& line = lines_[i];
        cairo_move_to(cr, origin.x + line.x, origin.y + line.baselineY);
        pango_cairo_show_layout_line(cr, impl_->sources[i].line);
    }
    for (const auto& a : attachmentBoxes())
        if (a.attachment.image) canvas.drawImage(*a.attachment.image, a.box.offset(origin.x, origin.y));
    if (alpha < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

Size TextLayout::measure(const AttributedString& text, double width, int maxLines) {
    return TextLayout(text, width, maxLines).size();
}

}  // namespace gfx
