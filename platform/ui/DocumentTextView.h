#pragma once
// A long plain text in a scroll view, laid out lazily so that a text of tens of megabytes
// opens at once and scrolls smoothly, however many lines it has:
//   - the text is cut into pieces at line ends, and a longer line into pieces of at most
//     kPieceBytes at a character boundary (at a space where there is one near);
//   - consecutive pieces are kept in blocks (at most kBlockPieces pieces, about kBlockBytes
//     of text): the view's bookkeeping is per block, never per piece, so a text of millions
//     of short lines (or only line ends) costs memory and main-thread time by its blocks;
//   - the pieces of a block are found again from its bytes when it comes into view (a few
//     blocks' worth kept at a time); a piece is laid out only when it comes into view;
//   - the height of a block never seen is estimated from its characters (wide ones count a
//     full em), its piece count and the width; once its pieces are found, from each piece;
//   - one page-sized view follows the visible part and draws the pieces it covers from a
//     small cache of layouts, so nothing is as tall as the text;
//   - a piece measured taller or shorter than estimated moves only what follows it, so the
//     line the reader looks at does not jump;
//   - the text may arrive in runs (Chunk), each cut into blocks on any thread and appended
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
    static constexpr size_t kBlockPieces = 64;
    static constexpr size_t kBlockBytes = 2048;
    static constexpr double kInset = 12;

    // A run of the text and its blocks. A run ends at a line end, at the end of the whole
    // text, or (for a line longer than a run) at a character boundary, which then is also a
    // piece boundary.
    struct Chunk {
        struct Block {
            uint32_t begin = 0, end = 0;  // its bytes in the run: from its first piece to past its last
            uint32_t firstPiece = 0;      // its first piece's index in the run
            uint32_t pieces = 0;
            float wideUnits = 0;  // its characters' widths in ems
        };
        std::shared_ptr<const std::string> text;
        std::vector<Block> blocks;
        size_t pieces = 0;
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
    size_t blockCount() const { return blockCount_; }
    // Pieces laid out so far (each once per width, again when its block is found again
    // after it was measured), and layouts held now.
    size_t piecesLaidOut() const { return laidOut_; }
    size_t layoutsHeld() const { return cache_.size(); }
    // The piece at content y (clamped), and its top. Each may find the pieces of a block
    // (and so refine its estimate, which moves only what follows it), as may pieceText.
    size_t pieceAtY(double y);
    double topOfPiece(size_t index);
    // The text of a piece as drawn (line end and carriage return left out).
    std::string pieceText(size_t index);

    void layoutSubviews() override;

private:
    class Page;
    class Heights;  // a Fenwick tree of heights

    struct Run;
    // The pieces of one block, found from its bytes: where each is and how tall.
    struct Detail {
        std::vector<uint32_t> begins, ends;
        std::vector<double> heights;
        std::vector<uint8_t> measured;
        std::list<size_t>::iterator lru;
    };
    struct Place {
        size_t run = 0, block = 0;
    };

    void setUp();
    void rewidth(double width);
    double usableWidth() const;
    double pieceEstimate(float wideUnits) const;
    double blockEstimate(const Chunk::Block& block) const;
    void addRun(Chunk chunk);
    Place placeOfPiece(size_t index) const;
    size_t firstPieceOf(Place place) const;
    Detail& detailOf(Place place);
    void setBlockHeight(Place place, double height);
    double measure(const Run& run, const Detail& detail, size_t piece);
    const gfx::TextLayout& layoutOf(size_t index);
    // Calls visit(index, top) for each piece from the one at content y `from` on, while its
    // top is above `to` and visit returns true; the tops follow what visit measured.
    template <class Visit>
    void walk(double from, double to, Visit&& visit);
    void measureVisible();

    std::vector<Run> runs_;
    size_t pieceCount_ = 0;
    size_t blockCount_ = 0;
    size_t textSize_ = 0;
    bool complete_ = false;
    bool lastEndsLine_ = false;
    gfx::Font font_;
    gfx::Color color_;
    std::unique_ptr<Heights> runHeights_;
    double width_ = -1;
    double lineHeight_ = 0;
    size_t laidOut_ = 0;
    std::list<size_t> lru_;
    std::unordered_map<size_t, std::pair<gfx::TextLayout, std::list<size_t>::iterator>> cache_;
    std::list<size_t> detailLru_;
    std::unordered_map<size_t, Detail> details_;
    std::shared_ptr<Page> page_;
};

}  // namespace ui
