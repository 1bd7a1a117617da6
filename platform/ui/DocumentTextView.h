#pragma once
// A long plain text in a scroll view, laid out lazily so that a text of tens of megabytes
// opens at once and scrolls smoothly:
//   - the text is cut into pieces at line ends, and a longer line into pieces of at most
//     kPieceBytes at a character boundary (at a space where there is one near);
//   - a piece is laid out only when it comes into view; the height of one never seen is
//     estimated from its characters (wide ones count a full em) and the width;
//   - one page-sized view follows the visible part and draws the pieces it covers from a
//     small cache of layouts, so nothing is as tall as the text;
//   - a piece measured taller or shorter than estimated moves only what follows it, so the
//     line the reader looks at does not jump;
//   - the text may arrive in runs (Chunk), each cut into pieces on any thread and appended
//     here as it is ready, so the first screens show while the rest is still being read.
// Main thread only (but Chunk::cut, which runs anywhere).
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/ScrollView.h"

namespace ui {

class DocumentTextView : public ScrollView {
public:
    static constexpr size_t kPieceBytes = 2048;
    static constexpr double kInset = 12;

    // A run of the text and its pieces (offsets inside the run). A run ends at a line end,
    // at the end of the whole text, or (for a line longer than a run) at a character
    // boundary, which then is also a piece boundary.
    struct Chunk {
        std::shared_ptr<const std::string> text;
        std::vector<uint32_t> starts, ends;
        std::vector<float> wideUnits;
        // `text` is valid UTF-8; `first`: the run that opens the text (a byte-order mark
        // there is not shown). Any thread.
        static Chunk cut(std::shared_ptr<const std::string> text, bool first);
    };

    // The whole text at once; `text` is valid UTF-8.
    DocumentTextView(std::shared_ptr<const std::string> text, gfx::Font font, gfx::Color color);
    // An empty view that the text is appended to, run by run, then finished.
    DocumentTextView(gfx::Font font, gfx::Color color);
    ~DocumentTextView() override;

    // The next run of the text (cut with first == true for the first one).
    void append(Chunk chunk);
    // No more runs: a text ending at a line end gets its empty last line.
    void finish();
    bool isComplete() const { return complete_; }

    // The text so far, joined (for checks and copies: it is as big as the text).
    std::string text() const;
    size_t textSize() const { return textSize_; }
    size_t pieceCount() const { return pieceCount_; }
    // Pieces laid out so far (each once per width), and layouts held now.
    size_t piecesLaidOut() const { return laidOut_; }
    size_t layoutsHeld() const { return cache_.size(); }
    // The piece at content y (clamped), and its top.
    size_t pieceAtY(double y) const;
    double topOfPiece(size_t index) const;
    // The text of a piece as drawn (line end and carriage return left out).
    std::string pieceText(size_t index) const;

    void layoutSubviews() override;

private:
    class Page;
    class Heights;  // a Fenwick tree of the pieces' heights
    void setUp();
    void rewidth(double width);
    double estimate(size_t index) const;
    const gfx::TextLayout& layoutOf(size_t index);
    void measureVisible();

    // The runs as they came, each keeping its own pieces: appending one never copies the
    // pieces before it, however long the text.
    struct Run {
        Chunk chunk;
        std::vector<uint8_t> measured;
        size_t firstPiece = 0;
    };
    // The run holding piece `index`.
    size_t runOf(size_t index) const;
    float wideUnitsOf(size_t index) const;
    void addRun(Chunk chunk);

    std::vector<Run> runs_;
    size_t pieceCount_ = 0;
    size_t textSize_ = 0;
    bool complete_ = false;
    bool lastEndsLine_ = false;
    gfx::Font font_;
    gfx::Color color_;
    std::unique_ptr<Heights> heights_;
    double width_ = -1;
    double lineHeight_ = 0;
    size_t laidOut_ = 0;
    std::list<size_t> lru_;
    std::unordered_map<size_t, std::pair<gfx::TextLayout, std::list<size_t>::iterator>> cache_;
    std::shared_ptr<Page> page_;
};

}  // namespace ui
