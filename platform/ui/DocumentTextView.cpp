#include "ui/DocumentTextView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "graphics/AttributedString.h"
#include "graphics/Canvas.h"

namespace ui {

namespace {
// Layouts kept for pieces that scrolled away (a screen holds a few dozen at most).
constexpr size_t kCacheSize = 256;
// Blocks whose pieces are kept found (a screen covers a few).
constexpr size_t kDetailsHeld = 256;
// How far past the visible part pieces are laid out ahead, in screens.
constexpr double kLookAhead = 0.5;

// A block's pieces are estimated only; some of them were measured.
constexpr uint8_t kEstimated = 0, kPartlyMeasured = 1;

struct PieceSpan {
    size_t begin, end, next;  // the piece as shown (no line end, no carriage return before it); where the next starts
};

// The piece that starts at `b`: to its line end, or, in a line longer than kPieceBytes, to
// a character boundary (at a space where there is one near). Only the piece's own bytes are
// looked at, so finding the pieces of a long line stays linear.
PieceSpan pieceAt(const std::string& s, size_t b) {
    constexpr size_t kMax = DocumentTextView::kPieceBytes;
    const size_t n = s.size();
    const size_t look = std::min(n - b, kMax + 1);
    size_t lineEnd, next;
    if (const void* nl = look ? std::memchr(s.data() + b, '\n', look) : nullptr) {
        lineEnd = size_t(static_cast<const char*>(nl) - s.data());
        next = lineEnd + 1;
    } else if (n - b <= kMax) {
        lineEnd = next = n;
    } else {
        size_t cutAt = b + kMax;
        while (cutAt > b && (static_cast<unsigned char>(s[cutAt]) & 0xC0) == 0x80) --cutAt;
        if (cutAt == b) cutAt = b + kMax;  // not UTF-8 there: never a piece of nothing
        for (size_t k = cutAt; k > cutAt - std::min<size_t>(256, cutAt - b); --k)
            if (s[k - 1] == ' ') {
                cutAt = k;
                break;
            }
        lineEnd = next = cutAt;
    }
    size_t end = lineEnd;
    if (end > b && s[end - 1] == '\r') --end;
    return {b, end, next};
}

float wideUnitsOf(const std::string& s, size_t b, size_t e) {
    float units = 0;
    for (size_t i = b; i < e; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) units += 0.55f;
        else if (c >= 0xE0) units += 1.0f;  // three- and four-byte characters: CJK, Thai, emoji
        else if (c >= 0xC0) units += 0.6f;
    }
    return units;
}

}  // namespace

// A Fenwick tree of heights: prefix sums and the search by y in logarithmic time.
class DocumentTextView::Heights {
public:
    size_t size() const { return values_.size(); }
    double value(size_t i) const { return values_[i]; }
    void set(size_t i, double v) {
        const double delta = v - values_[i];
        values_[i] = v;
        for (size_t k = i + 1; k < tree_.size(); k += k & (~k + 1)) tree_[k] += delta;
    }
    // Sum of the first `count` values.
    double prefix(size_t count) const {
        double sum = 0;
        for (size_t k = count; k > 0; k -= k & (~k + 1)) sum += tree_[k];
        return sum;
    }
    double total() const { return prefix(values_.size()); }
    // One more value at the end, in logarithmic time: its tree node sums the values it covers.
    void push(double v) {
        if (tree_.empty()) tree_.push_back(0);
        const size_t k = values_.size() + 1;
        const size_t low = k & (~k + 1);
        const double covered = prefix(k - 1) - prefix(k - low);
        values_.push_back(v);
        tree_.push_back(v + covered);
    }
    // All values at once, in linear time.
    void assign(std::vector<double> values) {
        values_ = std::move(values);
        tree_.assign(values_.size() + 1, 0.0);
        for (size_t i = 1; i < tree_.size(); ++i) {
            tree_[i] += values_[i - 1];
            const size_t parent = i + (i & (~i + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
    }
    // The last index whose prefix (its top) is <= y.
    size_t find(double y) const {
        size_t pos = 0;
        size_t step = 1;
        while (step * 2 < tree_.size()) step *= 2;
        double rest = y;
        for (; step > 0; step /= 2) {
            if (pos + step < tree_.size() && tree_[pos + step] <= rest) {
                pos += step;
                rest -= tree_[pos];
            }
        }
        return std::min(pos, values_.empty() ? 0 : values_.size() - 1);
    }

private:
    std::vector<double> tree_;
    std::vector<double> values_;
};

// A run as it came, with its blocks' heights and states: appending one never copies the
// runs before it, however long the text.
struct DocumentTextView::Run {
    Chunk chunk;
    size_t firstPiece = 0;
    size_t firstBlock = 0;
    Heights heights;
    std::vector<uint8_t> state;
};

// The page-sized view that follows the visible part and draws the pieces it covers.
class DocumentTextView::Page : public View {
public:
    explicit Page(DocumentTextView* owner) : owner_(owner) { setUserInteractionEnabled(false); }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override {
        if (!owner_ || owner_->pieceCount_ == 0) return;
        const double top = frame().y() + rect.y(), bottom = top + rect.height();
        DocumentTextView* owner = owner_;
        owner->walk(top, bottom, [&](size_t index, double y) {
            canvas.drawTextLayout(owner->layoutOf(index), {kInset, y - frame().y()});
            return true;
        });
    }
    DocumentTextView* owner_;
};

DocumentTextView::DocumentTextView(gfx::Font font, gfx::Color color) : font_(std::move(font)), color_(color) { setUp(); }

DocumentTextView::DocumentTextView(std::shared_ptr<const std::string> text, gfx::Font font, gfx::Color color)
    : font_(std::move(font)), color_(color) {
    setUp();
    if (text) append(Chunk::cut(std::move(text), true));
    finish();
}

void DocumentTextView::setUp() {
    gfx::TextAttributes attributes;
    attributes.font = font_;
    lineHeight_ = std::ceil(gfx::TextLayout::measure(gfx::AttributedString("Ag中", attributes)).height);
    if (lineHeight_ <= 0) lineHeight_ = std::ceil(font_.lineHeight());
    runHeights_ = std::make_unique<Heights>();
    page_ = std::make_shared<Page>(this);
    addSubview(page_);
}

DocumentTextView::~DocumentTextView() {
    if (page_) page_->owner_ = nullptr;
}

DocumentTextView::Chunk DocumentTextView::Chunk::cut(std::shared_ptr<const std::string> text, bool first) {
    Chunk chunk;
    chunk.text = text ? std::move(text) : std::make_shared<const std::string>();
    const std::string& s = *chunk.text;
    const size_t n = s.size();
    size_t pos = 0;
    if (first && n >= 3 && std::memcmp(s.data(), "\xEF\xBB\xBF", 3) == 0) pos = 3;
    Block block;
    block.begin = block.end = uint32_t(pos);
    while (pos < n) {
        const PieceSpan piece = pieceAt(s, pos);
        ++block.pieces;
        block.wideUnits += wideUnitsOf(s, piece.begin, piece.end);
        pos = piece.next;
        block.end = uint32_t(pos);
        if (block.pieces >= kBlockPieces || block.end - block.begin >= kBlockBytes) {
            chunk.pieces += block.pieces;
            chunk.blocks.push_back(block);
            block = Block{};
            block.begin = block.end = uint32_t(pos);
            block.firstPiece = uint32_t(chunk.pieces);
        }
    }
    if (block.pieces > 0) {
        chunk.pieces += block.pieces;
        chunk.blocks.push_back(block);
    }
    return chunk;
}

void DocumentTextView::append(Chunk chunk) {
    if (complete_ || !chunk.text) return;
    textSize_ += chunk.text->size();
    if (!chunk.text->empty()) lastEndsLine_ = chunk.text->back() == '\n';
    if (!chunk.blocks.empty()) addRun(std::move(chunk));
}

double DocumentTextView::usableWidth() const { return std::max(1.0, width_ - 2 * kInset); }

double DocumentTextView::pieceEstimate(float wideUnits) const {
    return std::max(1.0, std::ceil(wideUnits * font_.size() / usableWidth())) * lineHeight_;
}

// Each piece takes a line at least; long ones take the lines their characters fill.
double DocumentTextView::blockEstimate(const Chunk::Block& block) const {
    const double lines = std::max(double(block.pieces), std::ceil(block.wideUnits * font_.size() / usableWidth()));
    return lines * lineHeight_;
}

void DocumentTextView::addRun(Chunk chunk) {
    Run run;
    run.firstPiece = pieceCount_;
    run.firstBlock = blockCount_;
    std::vector<double> values(chunk.blocks.size(), 0.0);
    if (width_ > 0)
        for (size_t k = 0; k < values.size(); ++k) values[k] = blockEstimate(chunk.blocks[k]);
    run.heights.assign(std::move(values));
    run.state.assign(chunk.blocks.size(), kEstimated);
    pieceCount_ += chunk.pieces;
    blockCount_ += chunk.blocks.size();
    run.chunk = std::move(chunk);
    runHeights_->push(run.heights.total());
    runs_.push_back(std::move(run));
    setNeedsLayout();
}

void DocumentTextView::finish() {
    if (complete_) return;
    // The empty line after a final line end (or the one line of an empty text).
    if (pieceCount_ == 0 || lastEndsLine_) {
        Chunk last;
        last.text = std::make_shared<const std::string>();
        Chunk::Block block;
        block.pieces = 1;
        last.blocks = {block};
        last.pieces = 1;
        addRun(std::move(last));
    }
    complete_ = true;
}

std::string DocumentTextView::text() const {
    std::string whole;
    whole.reserve(textSize_);
    for (const auto& r : runs_) whole += *r.chunk.text;
    return whole;
}

void DocumentTextView::rewidth(double width) {
    width_ = width;
    cache_.clear();
    lru_.clear();
    details_.clear();
    detailLru_.clear();
    std::vector<double> totals;
    totals.reserve(runs_.size());
    for (auto& run : runs_) {
        std::vector<double> values(run.chunk.blocks.size());
        for (size_t k = 0; k < values.size(); ++k) values[k] = blockEstimate(run.chunk.blocks[k]);
        run.heights.assign(std::move(values));
        std::fill(run.state.begin(), run.state.end(), kEstimated);
        totals.push_back(run.heights.total());
    }
    runHeights_->assign(std::move(totals));
}

DocumentTextView::Place DocumentTextView::placeOfPiece(size_t index) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                [](size_t i, const Run& r) { return i < r.firstPiece; });
    const size_t r = size_t(std::prev(run) - runs_.begin());
    const auto& blocks = runs_[r].chunk.blocks;
    const size_t inRun = index - runs_[r].firstPiece;
    auto block = std::upper_bound(blocks.begin(), blocks.end(), inRun,
                                  [](size_t i, const Chunk::Block& b) { return i < b.firstPiece; });
    return {r, size_t(std::prev(block) - blocks.begin())};
}

size_t DocumentTextView::firstPieceOf(Place place) const {
    const Run& run = runs_[place.run];
    return run.firstPiece + run.chunk.blocks[place.block].firstPiece;
}

void DocumentTextView::setBlockHeight(Place place, double height) {
    Run& run = runs_[place.run];
    const double delta = height - run.heights.value(place.block);
    if (delta == 0) return;
    run.heights.set(place.block, height);
    runHeights_->set(place.run, runHeights_->value(place.run) + delta);
}

double DocumentTextView::measure(const Run& run, const Detail& detail, size_t piece) {
    gfx::TextAttributes attributes;
    attributes.font = font_;
    attributes.foregroundColor = color_;
    std::string text = run.chunk.text->substr(detail.begins[piece], detail.ends[piece] - detail.begins[piece]);
    std::replace(text.begin(), text.end(), '\0', ' ');
    gfx::TextLayout layout(gfx::AttributedString(text, attributes), usableWidth());
    ++laidOut_;
    return std::max(lineHeight_, std::ceil(layout.size().height));
}

// The pieces of a block, found from its bytes. Those of a block measured before (whose
// pieces were dropped since) are all measured again, as which of them were is not kept: for
// a block measured whole they add up to what its height holds, so nothing moves. Those of a
// block never measured are estimated each, which refines the block's estimate.
DocumentTextView::Detail& DocumentTextView::detailOf(Place place) {
    const Run& run = runs_[place.run];
    const size_t id = run.firstBlock + place.block;
    if (auto it = details_.find(id); it != details_.end()) {
        detailLru_.splice(detailLru_.begin(), detailLru_, it->second.lru);
        return it->second;
    }
    const Chunk::Block& block = run.chunk.blocks[place.block];
    const std::string& s = *run.chunk.text;
    Detail detail;
    detail.begins.reserve(block.pieces);
    detail.ends.reserve(block.pieces);
    detail.heights.reserve(block.pieces);
    size_t pos = block.begin;
    for (uint32_t i = 0; i < block.pieces; ++i) {
        const PieceSpan piece = pieceAt(s, pos);
        detail.begins.push_back(uint32_t(piece.begin));
        detail.ends.push_back(uint32_t(piece.end));
        detail.heights.push_back(pieceEstimate(wideUnitsOf(s, piece.begin, piece.end)));
        pos = piece.next;
    }
    const bool remeasure = run.state[place.block] == kPartlyMeasured;
    detail.measured.assign(block.pieces, remeasure ? 1 : 0);
    if (remeasure)
        for (size_t i = 0; i < detail.heights.size(); ++i) detail.heights[i] = measure(run, detail, i);
    double sum = 0;
    for (double h : detail.heights) sum += h;
    setBlockHeight(place, sum);

    detailLru_.push_front(id);
    detail.lru = detailLru_.begin();
    auto [it, _] = details_.emplace(id, std::move(detail));
    if (details_.size() > kDetailsHeld) {
        details_.erase(detailLru_.back());
        detailLru_.pop_back();
    }
    return it->second;
}

std::string DocumentTextView::pieceText(size_t index) {
    const Place place = placeOfPiece(index);
    const Detail& detail = detailOf(place);
    const size_t i = index - firstPieceOf(place);
    std::string piece = runs_[place.run].chunk.text->substr(detail.begins[i], detail.ends[i] - detail.begins[i]);
    // The text engine ends a paragraph at NUL; the rest of the line is still shown.
    std::replace(piece.begin(), piece.end(), '\0', ' ');
    return piece;
}

const gfx::TextLayout& DocumentTextView::layoutOf(size_t index) {
    if (auto it = cache_.find(index); it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.second);
        return it->second.first;
    }
    if (cache_.size() >= kCacheSize) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
    gfx::TextAttributes attributes;
    attributes.font = font_;
    attributes.foregroundColor = color_;
    gfx::TextLayout layout(gfx::AttributedString(pieceText(index), attributes), usableWidth());
    ++laidOut_;
    lru_.push_front(index);
    auto [it, _] = cache_.emplace(index, std::make_pair(std::move(layout), lru_.begin()));
    const Place place = placeOfPiece(index);
    Detail& detail = detailOf(place);
    const size_t i = index - firstPieceOf(place);
    if (!detail.measured[i]) {
        detail.measured[i] = 1;
        runs_[place.run].state[place.block] = kPartlyMeasured;
        const double h = std::max(lineHeight_, std::ceil(it->second.first.size().height));
        if (h != detail.heights[i]) {
            const double delta = h - detail.heights[i];
            detail.heights[i] = h;
            setBlockHeight(place, runs_[place.run].heights.value(place.block) + delta);
        }
    }
    return it->second.first;
}

template <class Visit>
void DocumentTextView::walk(double from, double to, Visit&& visit) {
    if (pieceCount_ == 0) return;
    const double y = std::max(0.0, from - kInset);
    Place place;
    place.run = runHeights_->find(y);
    const double runTop = runHeights_->prefix(place.run);
    place.block = runs_[place.run].heights.find(y - runTop);
    double top = kInset + runTop + runs_[place.run].heights.prefix(place.block);
    bool found = false;
    for (;;) {
        const Detail& detail = detailOf(place);
        const size_t firstPiece = firstPieceOf(place);
        const size_t count = detail.heights.size();
        const bool lastBlock = place.run + 1 == runs_.size() && place.block + 1 == runs_[place.run].chunk.blocks.size();
        for (size_t i = 0; i < count; ++i) {
            // The piece at `from` is the last one whose top is at or above it (a block's
            // pieces, once found, may end above it: then it is in a block after it).
            if (!found && top + detail.heights[i] <= from && !(lastBlock && i + 1 == count)) {
                top += detail.heights[i];
                continue;
            }
            found = true;
            if (top >= to || !visit(firstPiece + i, top)) return;
            top += detail.heights[i];  // as visit may have measured it
        }
        if (lastBlock) return;
        if (++place.block == runs_[place.run].chunk.blocks.size()) {
            place.block = 0;
            ++place.run;
        }
    }
}

size_t DocumentTextView::pieceAtY(double y) {
    size_t found = 0;
    walk(y, INFINITY, [&](size_t index, double) {
        found = index;
        return false;
    });
    return found;
}

double DocumentTextView::topOfPiece(size_t index) {
    if (index >= pieceCount_) return kInset + runHeights_->total();
    const Place place = placeOfPiece(index);
    const Detail& detail = detailOf(place);
    const size_t first = firstPieceOf(place);
    double top = kInset + runHeights_->prefix(place.run) + runs_[place.run].heights.prefix(place.block);
    for (size_t i = first; i < index; ++i) top += detail.heights[i - first];
    return top;
}

void DocumentTextView::measureVisible() {
    const gfx::Rect b = bounds();
    const double top = b.y(), bottom = b.maxY() + b.height() * kLookAhead;
    walk(top, bottom, [&](size_t index, double) {
        layoutOf(index);
        return true;
    });
}

void DocumentTextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const gfx::Rect b = bounds();
    if (b.width() <= 0) return;
    if (b.width() != width_) rewidth(b.width());
    measureVisible();
    const gfx::Size content{b.width(), runHeights_->total() + 2 * kInset};
    if (content != contentSize()) setContentSize(content);
    page_->setFrame({0, std::max(0.0, b.y()), b.width(), b.height()});
    page_->setNeedsDisplay();
}

}  // namespace ui
