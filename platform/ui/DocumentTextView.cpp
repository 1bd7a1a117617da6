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

DocumentTextView::DocumentTextView(std::shared_ptr<const std::string> text, gfx::Font font, gfx::Color color)
    : text_(std::move(text)), font_(std::move(font)), color_(color) {
    if (!text_) text_ = std::make_shared<const std::string>();
    gfx::TextAttributes attributes;
    attributes.font = font_;
    lineHeight_ = std::ceil(gfx::TextLayout::measure(gfx::AttributedString("Ag中", attributes)).height);
    if (lineHeight_ <= 0) lineHeight_ = std::ceil(font_.lineHeight());
    cut();
    heights_ = std::make_unique<Heights>(starts_.size());
    page_ = std::make_shared<Page>(this);
    addSubview(page_);
}

DocumentTextView::~DocumentTextView() {
    if (page_) page_->owner_ = nullptr;
}

void DocumentTextView::cut() {
    const std::string& s = *text_;
    const size_t n = s.size();
    size_t begin = 0;
    if (n >= 3 && std::memcmp(s.data(), "\xEF\xBB\xBF", 3) == 0) begin = 3;
    auto push = [&](size_t b, size_t e) {
        size_t end = e;
        if (end > b && s[end - 1] == '\r') --end;
        starts_.push_back(b);
        ends_.push_back(end);
        float units = 0;
        for (size_t i = b; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) units += 0.55f;
            else if (c >= 0xE0) units += 1.0f;  // three- and four-byte characters: CJK, Thai, emoji
            else if (c >= 0xC0) units += 0.6f;
        }
        wideUnits_.push_back(units);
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
    if (starts_.empty() || (n > 0 && s[n - 1] == '\n')) push(n, n);
    measured_.assign(starts_.size(), 0);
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
    std::string piece = text_->substr(starts_[index], ends_[index] - starts_[index]);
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
