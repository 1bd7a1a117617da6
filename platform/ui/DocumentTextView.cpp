#include "ui/DocumentTextView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>

#include "graphics/AttributedString.h"
#include "graphics/Canvas.h"

namespace ui {

namespace {
// Layouts kept for pieces that scrolled away (a screen holds a few dozen at most).
constexpr size_t kCacheSize = 256;
// How far past the visible part pieces are laid out ahead, in screens.
constexpr double kLookAhead = 0.5;
}  // namespace

class DocumentTextView::Heights {
public:
    explicit Heights(size_t n) : tree_(n + 1, 0.0), values_(n, 0.0) {}
    // Deques: growing one never copies the heights it has.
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
        const size_t k = values_.size() + 1;
        const size_t low = k & (~k + 1);
        const double covered = prefix(k - 1) - prefix(k - low);
        values_.push_back(v);
        tree_.push_back(v + covered);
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
    // Rebuilt from the values in linear time.
    void rebuild() {
        std::fill(tree_.begin(), tree_.end(), 0.0);
        for (size_t i = 1; i < tree_.size(); ++i) {
            tree_[i] += values_[i - 1];
            const size_t parent = i + (i & (~i + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
    }
    std::deque<double>& values() { return values_; }

private:
    std::deque<double> tree_;
    std::deque<double> values_;
};

// The page-sized view that follows the visible part and draws the pieces it covers.
class DocumentTextView::Page : public View {
public:
    explicit Page(DocumentTextView* owner) : owner_(owner) { setUserInteractionEnabled(false); }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override {
        if (!owner_ || owner_->pieceCount_ == 0) return;
        const double top = frame().y() + rect.y(), bottom = top + rect.height();
        for (size_t i = owner_->pieceAtY(top); i < owner_->pieceCount_; ++i) {
            const double y = owner_->topOfPiece(i);
            if (y >= bottom) break;
            const gfx::TextLayout& layout = owner_->layoutOf(i);
            canvas.drawTextLayout(layout, {kInset, y - frame().y()});
        }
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
    heights_ = std::make_unique<Heights>(0);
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
    size_t begin = 0;
    if (first && n >= 3 && std::memcmp(s.data(), "\xEF\xBB\xBF", 3) == 0) begin = 3;
    auto push = [&](size_t b, size_t e) {
        size_t end = e;
        if (end > b && s[end - 1] == '\r') --end;
        chunk.starts.push_back(uint32_t(b));
        chunk.ends.push_back(uint32_t(end));
        float units = 0;
        for (size_t i = b; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) units += 0.55f;
            else if (c >= 0xE0) units += 1.0f;  // three- and four-byte characters: CJK, Thai, emoji
            else if (c >= 0xC0) units += 0.6f;
        }
        chunk.wideUnits.push_back(units);
    };
    while (begin < n) {
        const void* nl = std::memchr(s.data() + begin, '\n', n - begin);
        const size_t lineEnd = nl ? static_cast<const char*>(nl) - s.data() : n;
        size_t b = begin;
        while (lineEnd - b > kPieceBytes) {
            size_t cutAt = b + kPieceBytes;
            while (cutAt > b && (static_cast<unsigned char>(s[cutAt]) & 0xC0) == 0x80) --cutAt;
            for (size_t k = cutAt; k > cutAt - std::min<size_t>(256, cutAt - b); --k)
                if (s[k - 1] == ' ') {
                    cutAt = k;
                    break;
                }
            push(b, cutAt);
            b = cutAt;
        }
        push(b, lineEnd);
        begin = lineEnd + 1;
    }
    return chunk;
}

void DocumentTextView::append(Chunk chunk) {
    if (complete_ || !chunk.text) return;
    textSize_ += chunk.text->size();
    if (!chunk.text->empty()) lastEndsLine_ = chunk.text->back() == '\n';
    if (!chunk.starts.empty()) addRun(std::move(chunk));
}

void DocumentTextView::addRun(Chunk chunk) {
    Run run;
    run.firstPiece = pieceCount_;
    run.measured.assign(chunk.starts.size(), 0);
    run.chunk = std::move(chunk);
    const size_t count = run.chunk.starts.size();
    runs_.push_back(std::move(run));
    pieceCount_ += count;
    for (size_t i = pieceCount_ - count; i < pieceCount_; ++i) heights_->push(width_ > 0 ? estimate(i) : 0.0);
    setNeedsLayout();
}

void DocumentTextView::finish() {
    if (complete_) return;
    // The empty line after a final line end (or the one line of an empty text).
    if (pieceCount_ == 0 || lastEndsLine_) {
        Chunk last;
        last.text = std::make_shared<const std::string>();
        last.starts = {0};
        last.ends = {0};
        last.wideUnits = {0};
        addRun(std::move(last));
    }
    complete_ = true;
}

size_t DocumentTextView::runOf(size_t index) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                               [](size_t i, const Run& r) { return i < r.firstPiece; });
    return size_t(std::prev(it) - runs_.begin());
}

float DocumentTextView::wideUnitsOf(size_t index) const {
    const Run& run = runs_[runOf(index)];
    return run.chunk.wideUnits[index - run.firstPiece];
}

std::string DocumentTextView::text() const {
    std::string whole;
    whole.reserve(textSize_);
    for (const auto& r : runs_) whole += *r.chunk.text;
    return whole;
}

double DocumentTextView::estimate(size_t index) const {
    const double usable = std::max(1.0, width_ - 2 * kInset);
    const double lines = std::max(1.0, std::ceil(wideUnitsOf(index) * font_.size() / usable));
    return lines * lineHeight_;
}

void DocumentTextView::rewidth(double width) {
    width_ = width;
    cache_.clear();
    lru_.clear();
    auto& values = heights_->values();
    const double usable = std::max(1.0, width_ - 2 * kInset);
    for (auto& run : runs_) {
        std::fill(run.measured.begin(), run.measured.end(), 0);
        for (size_t k = 0; k < run.chunk.wideUnits.size(); ++k)
            values[run.firstPiece + k] = std::max(1.0, std::ceil(run.chunk.wideUnits[k] * font_.size() / usable)) * lineHeight_;
    }
    heights_->rebuild();
}

std::string DocumentTextView::pieceText(size_t index) const {
    const Run& run = runs_[runOf(index)];
    const auto& c = run.chunk;
    const size_t i = index - run.firstPiece;
    std::string piece = c.text->substr(c.starts[i], c.ends[i] - c.starts[i]);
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
    gfx::TextLayout layout(gfx::AttributedString(pieceText(index), attributes), std::max(1.0, width_ - 2 * kInset));
    ++laidOut_;
    lru_.push_front(index);
    auto [it, _] = cache_.emplace(index, std::make_pair(std::move(layout), lru_.begin()));
    Run& run = runs_[runOf(index)];
    if (auto& measured = run.measured[index - run.firstPiece]; !measured) {
        measured = 1;
        const double h = std::max(lineHeight_, std::ceil(it->second.first.size().height));
        if (h != heights_->value(index)) heights_->set(index, h);
    }
    return it->second.first;
}

size_t DocumentTextView::pieceAtY(double y) const { return heights_->find(std::max(0.0, y - kInset)); }

double DocumentTextView::topOfPiece(size_t index) const { return kInset + heights_->prefix(index); }

void DocumentTextView::measureVisible() {
    const gfx::Rect b = bounds();
    const double top = b.y(), bottom = b.maxY() + b.height() * kLookAhead;
    for (size_t i = pieceAtY(top); i < pieceCount_ && topOfPiece(i) < bottom; ++i) layoutOf(i);
}

void DocumentTextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const gfx::Rect b = bounds();
    if (b.width() <= 0) return;
    if (b.width() != width_) rewidth(b.width());
    measureVisible();
    const gfx::Size content{b.width(), heights_->total() + 2 * kInset};
    if (content != contentSize()) setContentSize(content);
    page_->setFrame({0, std::max(0.0, b.y()), b.width(), b.height()});
    page_->setNeedsDisplay();
}

}  // namespace ui
