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
//     line the reader looks at does not jump.
// Main thread only.
#include <cstddef>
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
    // `text` is valid UTF-8.
    DocumentTextView(std::shared_ptr<const std::string> text, gfx::Font font, gfx::Color color);
    ~DocumentTextView() override;

    const std::string& text() const { return *text_; }
    size_t pieceCount() const { return starts_.size(); }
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
    void cut();
    void rewidth(double width);
    double estimate(size_t index) const;
    const gfx::TextLayout& layoutOf(size_t index);
    void measureVisible();

    std::shared_ptr<const std::string> text_;
    gfx::Font font_;
    gfx::Color color_;
    std::vector<size_t> starts_;  // piece i is [starts_[i], ends_[i])
    std::vector<size_t> ends_;
    std::vector<float> wideUnits_;  // estimated width in ems
    std::vector<uint8_t> measured_;
    std::unique_ptr<Heights> heights_;
    double width_ = -1;
    double lineHeight_ = 0;
    size_t laidOut_ = 0;
    std::list<size_t> lru_;
    std::unordered_map<size_t, std::pair<gfx::TextLayout, std::list<size_t>::iterator>> cache_;
    std::shared_ptr<Page> page_;
};

}  // namespace ui
