#pragma once
// A PDF in a scroll view, page under page on a grey ground, each page fitted to the width.
// A page is drawn (by Poppler, into Cairo) only when it is seen; a few drawn pages are kept
// so that scrolling back costs nothing, the others are let go. Main thread only.
#include <list>
#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "graphics/PdfDocument.h"
#include "ui/ScrollView.h"

namespace ui {

class DocumentPdfView : public ScrollView {
public:
    static constexpr double kGap = 8;
    static constexpr size_t kPagesKept = 6;
    explicit DocumentPdfView(std::unique_ptr<gfx::PdfDocument> document);
    ~DocumentPdfView() override;

    const gfx::PdfDocument& document() const { return *document_; }
    int pageCount() const { return document_->pageCount(); }
    // Where a page sits in the content.
    gfx::Rect frameOfPage(int index) const;
    // Pages drawn so far, and held now.
    size_t pagesRendered() const { return rendered_; }
    size_t pagesHeld() const { return kept_.size(); }

    void layoutSubviews() override;

private:
    class PageView;
    gfx::ImagePtr imageOfPage(int index, gfx::Size size, double scale);

    std::unique_ptr<gfx::PdfDocument> document_;
    std::vector<std::shared_ptr<PageView>> pages_;
    struct Kept {
        int index;
        gfx::Size size;
        double scale;
        gfx::ImagePtr image;
    };
    std::list<Kept> kept_;  // most recent first
    size_t rendered_ = 0;
    double width_ = -1;
};

}  // namespace ui
