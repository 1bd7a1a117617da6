/*
 * Lays the pages of a PDF one under another in a scroll view, each drawn by a subview that asks
 * its owner for an image. layoutSubviews places the pages only when the width changes, and then
 * empties the cache. imageOfPage serves rendered pages from that cache and keeps at most
 * kPagesKept of them, most recently used first.
 */
#include "ui/DocumentPdfView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "graphics/Canvas.h"

namespace ui {

class DocumentPdfView::PageView : public View {
public:
    PageView(DocumentPdfView* owner, int index) : owner_(owner), index_(index) {
        setUserInteractionEnabled(false);
        setBackgroundColor(gfx::Color::white());
    }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect&) override {
        // The owner clears this in its destructor, so a page view still alive after it draws
        // nothing.
        if (!owner_) return;
        const gfx::Rect b = bounds();
        // Drawn only while some of it is in view (a picture of the whole content draws the
        // paper of the others, not their pages).
        if (!frame().intersects(owner_->bounds())) return;
        // Pixels as the screen has them: the canvas's own scale.
        double sx = 1, sy = 1;
        cairo_user_to_device_distance(canvas.cairo(), &sx, &sy);
        // The device scale, clamped to 1–3: on a 2x screen sx is 2, so the page is rendered at
        // twice its point size.
        const double scale = std::clamp(std::max(std::fabs(sx), std::fabs(sy)), 1.0, 3.0);
        if (auto image = owner_->imageOfPage(index_, b.size, scale))
            canvas.drawImage(*image, b);
    }
    DocumentPdfView* owner_;
    int index_;
};

DocumentPdfView::DocumentPdfView(std::unique_ptr<gfx::PdfDocument> document) : document_(std::move(document)) {
    setBackgroundColor(gfx::Color::rgb(0xe5, 0xe5, 0xea));
    for (int i = 0; i < document_->pageCount(); ++i) {
        pages_.push_back(std::make_shared<PageView>(this, i));
        addSubview(pages_.back());
    }
}

DocumentPdfView::~DocumentPdfView() {
    for (auto& p : pages_) p->owner_ = nullptr;
}

gfx::Rect DocumentPdfView::frameOfPage(int index) const {
    if (index < 0 || index >= int(pages_.size())) return {};
    return pages_[size_t(index)]->frame();
}

gfx::ImagePtr DocumentPdfView::imageOfPage(int index, gfx::Size size, double scale) {
    // A hit needs the same index, size and scale, and is moved to the front so the least recently
    // used entry is dropped first.
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->index == index && it->size == size && it->scale == scale) {
            kept_.splice(kept_.begin(), kept_, it);
            return kept_.front().image;
        }
    auto image = document_->renderPage(index, size, scale);
    ++rendered_;
    // An older rendering of this page at another size or scale is replaced, so each page is held
    // at most once.
    kept_.remove_if([&](auto& e) { return e.index == index; });
    kept_.push_front({index, size, scale, image});
    while (kept_.size() > kPagesKept) kept_.pop_back();
    return image;
}

void DocumentPdfView::layoutSubviews() {
    ScrollView::layoutSubviews();
    const gfx::Rect b = bounds();
    // Only a new, positive width moves pages. A width of 400 gives pages 384 wide, and a 595x842
    // page becomes round(384*842/595) = 543 high; images made for the old width are dropped.
    if (b.width() <= 0 || b.width() == width_) return;
    width_ = b.width();
    kept_.clear();
    const double w = std::max(1.0, b.width() - 2 * kGap);
    double y = kGap;
    for (size_t i = 0; i < pages_.size(); ++i) {
        const gfx::Size natural = document_->pageSize(int(i));
        const double h = natural.width > 0 ? std::round(w * natural.height / natural.width) : w * 1.414;
        pages_[i]->setFrame({kGap, y, w, h});
        y += h + kGap;
    }
    setContentSize({b.width(), y});
}

}  // namespace ui
