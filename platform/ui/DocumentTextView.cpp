#include "ui/DocumentTextView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    std::vector<double>& values() { return values_; }

private:
    std::vector<double> tree_;
    std::vector<double> values_;
};

// The page-sized view that follows the visible part and draws the pieces it covers.
class DocumentTextView::Page : public View {
public:
    explicit Page(DocumentTextView* owner) : owner_(owner) { setUserInteractionEnabled(false); }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override {
        if (!owner_ || owner_->starts_.empty()) return;
        const double top = frame().y() + rect.y(), bottom = top + rect.height();
        for (size_t i = owner_->pieceAtY(top); i < owner_->starts_.size(); ++i) {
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
    const size_t base = textSize_;
    chunkStarts_.push_back(base);
    textSize_ += chunk.text->size();
    lastEndsLine_ = !chunk.text->empty() ? chunk.text->back() == '\n' : lastEndsLine_;
    chunks_.push_back(std::move(chunk.text));
    const size_t count = chunk.starts.size();
    starts_.reserve(starts_.size() + count);
    ends_.reserve(ends_.size() + count);
    wideUnits_.reserve(wideUnits_.size() + count);
    for (size_t i = 0; i < count; ++i) {
        starts_.push_back(base + chunk.starts[i]);
        ends_.push_back(base + chunk.ends[i]);
        wideUnits_.push_back(chunk.wideUnits[i]);
        measured_.push_back(0);
        heights_->push(width_ > 0 ? estimate(starts_.size() - 1) : 0.0);
    }
    if (count > 0) setNeedsLayout();
}

void DocumentTextView::finish() {
    if (complete_) return;
    if (starts_.empty() || lastEndsLine_) {
        starts_.push_back(textSize_);
        ends_.push_back(textSize_);
        wideUnits_.push_back(0);
        measured_.push_back(0);
        heights_->push(width_ > 0 ? estimate(starts_.size() - 1) : 0.0);
        setNeedsLayout();
    }
    complete_ = true;
}

std::string DocumentTextView::text() const {
    std::string whole;
    whole.reserve(textSize_);
    for (const auto& c : chunks_) whole += *c;
    return whole;
}

double DocumentTextView::estimate(size_t index) const {
    const double usable = std::max(1.0, width_ - 2 * kInset);
    const double lines = std::max(1.0, std::ceil(wideUnits_[index] * font_.size() / usable));
    return lines * lineHeight_;
}

void DocumentTextView::rewidth(double width) {
    width_ = width;
    cache_.clear();
    lru_.clear();
    std::fill(measured_.begin(), measured_.end(), 0);
    auto& values = heights_->values();
    for (size_t i = 0; i < values.size(); ++i) values[i] = estimate(i);
    heights_->rebuild();
}

std::string DocumentTextView::pieceText(size_t index) const {
    if (chunks_.empty()) return "";
    const size_t c = size_t(std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), starts_[index]) - chunkStarts_.begin()) - 1;
    std::string piece = chunks_[c]->substr(starts_[index] - chunkStarts_[c], ends_[index] - starts_[index]);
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
    if (!measured_[index]) {
        measured_[index] = 1;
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
    for (size_t i = pieceAtY(top); i < starts_.size() && topOfPiece(i) < bottom; ++i) layoutOf(i);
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
