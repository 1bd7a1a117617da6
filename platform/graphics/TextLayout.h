#pragma once
// Layout of attributed text into lines (Pango underneath; every index is UTF-16).
//
// Coordinates: the layout box has its top-left corner at (0, 0) and y grows downwards.
// A line's `baselineY` is its baseline measured from the top of the box; its line box is
// [baselineY - ascent, baselineY + descent]. Code written against the platform's text
// frames measures line origins upwards from the bottom of the frame: get that number from
// `originYUp()` only, never by hand.
//
// Line metrics follow the platform's text engine: a line's natural ascent and descent are the
// largest of its fonts' (Font::ascent/descent) and attachments'; the paragraph's
// lineHeightMultiple scales the height, minimum/maximumLineHeight clamp it, and any height
// gained or lost is taken from above the baseline (the descent stays). lineSpacing goes
// between lines. A paragraph ends at "\n", "\r\n", "\r", U+2029 or U+2028 and its terminator
// belongs to its last line; a final terminator opens no empty last line. A run without a line
// break opportunity longer than a few hundred characters (one "word" of letters) wraps at
// characters on lines of its own, each taking the most whole characters that fit (no hyphen
// at the breaks), in time linear in its length (shaped about once when its lines hold alike
// characters, as a letter repeated); under a line or height limit only about what the shown
// lines hold of it is laid out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/AttributedString.h"
#include "graphics/Geometry.h"

typedef struct _PangoLayout PangoLayout;

namespace gfx {

class Canvas;

enum class Truncation { None, Start, Middle, End };

struct TextLayoutOptions {
    static constexpr double Unbounded = 100000;  // the screens' stand-in for "no limit"
    double width = Unbounded;   // wrapping width; >= Unbounded, <= 0 or not finite: no wrapping
    double height = Unbounded;  // lines whose box ends below this are not laid out (0: unbounded)
    // 0: no limit. With a limit only a bounded prefix of the text is laid out (a few hundred
    // characters per line, cut at a character), which reads as text left out.
    int maxLines = 0;
    // When the text does not fit (maxLines, height), the last visible line is redone as its own
    // text (less a final terminator) with the token, cut to the width where this says when it
    // is the only line, and at the end when there are more. A line that fits with the token
    // keeps all its text. Start and middle cuts reach past the line only when its paragraph
    // does not wrap (clip or truncating line break mode).
    Truncation truncation = Truncation::None;
    // The token; empty: "…" in the attributes of the text at the cut.
    AttributedString truncationToken;

    bool operator==(const TextLayoutOptions&) const = default;
};

struct TextRun {
    TextRange range;            // UTF-16, of the original text (token runs: the cut position, length 0)
    double x = 0;               // left edge in layout coordinates
    double width = 0;
    double ascent = 0;          // of the run's own font or attachment
    double descent = 0;
    bool rightToLeft = false;
    bool isTruncationToken = false;
    TextAttributes attributes;
};

struct TextLine {
    TextRange range;            // UTF-16, terminator included
    double x = 0;               // pen offset: left edge after alignment and indent
    double baselineY = 0;       // from the top of the layout box
    double ascent = 0;          // after the paragraph's line-height rules
    double descent = 0;
    double width = 0;           // typographic width, trailing white space included
    double trailingWhitespaceWidth = 0;
    bool truncated = false;     // drawn with the truncation token
    std::vector<TextRun> runs;  // in visual order
    double top() const { return baselineY - ascent; }
    double bottom() const { return baselineY + descent; }
    double height() const { return ascent + descent; }
};

class TextLayout {
public:
    TextLayout(const AttributedString& text, const TextLayoutOptions& options = {});
    TextLayout(const AttributedString& text, double width, int maxLines = 0, Truncation truncation = Truncation::None);
    ~TextLayout();
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    const AttributedString& text() const { return text_; }
    const TextLayoutOptions& options() const { return options_; }

    // The visible lines, top to bottom.
    const std::vector<TextLine>& lines() const { return lines_; }
    // The characters the visible lines hold (from 0).
    TextRange visibleRange() const;
    // Whether text was left out (maxLines or height), whether or not a token was drawn.
    bool isTruncated() const { return truncatedText_; }

    // Width of the widest visible line (trailing white space excluded) and height from the top
    // of the first line to the bottom of the last. Not rounded: callers round up to whole points.
    Size size() const;
    // The line's baseline measured upwards from the bottom of a frame `frameHeight` high whose
    // top is the layout's top.
    double originYUp(size_t lineIndex, double frameHeight) const;

    // Hit tests, in layout coordinates.
    // The index of the character under `p`, or NotFound when p is in no line's box or beyond
    // its ends.
    size_t characterIndexAt(Point p) const;
    // The caret position nearest to `p` (clamped to the nearest line): for taps in text input.
    size_t caretIndexAt(Point p) const;
    // The visible line holding `index` (the last line for the end of the text), or NotFound.
    size_t lineIndexForCharacter(size_t index) const;
    // x of the caret before `index` (layout coordinates).
    double xForIndex(size_t index) const;
    // Boxes (line box tall) covering a range: one per line and direction run.
    std::vector<Rect> rectsForRange(TextRange range) const;

    // Pango's unknown-glyph check: true when any visible character is drawn as a missing glyph.
    bool hasMissingGlyphs() const;

    // The box of each visible attachment, in layout coordinates, in visual order per line.
    struct AttachmentBox {
        TextRange range;
        Rect box;
        TextAttachment attachment;
    };
    std::vector<AttachmentBox> attachmentBoxes() const;

    // Backgrounds, glyphs, underlines, strikes and attachment images (an attachment without
    // an image leaves its box empty).
    void draw(Canvas& canvas, Point origin) const;

    // UTF-16 units handed to the text engine on this thread so far (tests read it before and
    // after laying something out; nothing else needs it).
    static uint64_t& unitsLaidOut();

    // Takes `options` without asking the engine again when that gives exactly what laying the
    // text out under them would: nothing was left out, every paragraph is one line that
    // also fits the new width, and the line and height limits hold all the lines. Only the
    // lines' alignment is then redone. False (and unchanged) when the text must be laid out
    // again. A label measured unbounded and then drawn in its frame is shaped once so.
    bool takeOptions(const TextLayoutOptions& options);

    // Convenience: the size of `text` laid out in `width` (Unbounded for none).
    static Size measure(const AttributedString& text, double width = TextLayoutOptions::Unbounded, int maxLines = 0);

private:
    // Places the lines within the box their alignment needs (the wrapping width, or the
    // widest line when there is none), from where they lay before any alignment.
    void align();

    struct Impl;
    AttributedString text_;
    TextLayoutOptions options_;
    std::vector<TextLine> lines_;
    bool truncatedText_ = false;
    std::unique_ptr<Impl> impl_;
};

// Starts loading, on a thread of its own, the fonts the calling thread will first show, while
// it does other work: the pinned font configuration is read, then the texts `samples` gives
// (called on that thread, after the configuration, so that what it reads is read there too)
// are laid out, one text engine per font, warmed with the samples in that font. Give each
// sample in one font, as the screen shows it, in the order the screen needs them. This
// thread takes a font's engine at its first layout all in that font: at once when made,
// after waiting for it when it is being made; a font not yet begun it loads itself, and that
// one is not made. Does nothing when this thread has an engine already or another start is
// pending. Other threads keep engines of their own throughout.
void prepareTextEngine(std::function<std::vector<AttributedString>()> samples);

}  // namespace gfx
