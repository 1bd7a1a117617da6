#pragma once
// A PDF read with Poppler: its page count, each page's size in PDF points, and a page drawn
// into a picture (white paper, the page fitted to the picture's size) with the same Cairo
// drawing the rest of the UI uses. A file that is no PDF, or is encrypted, opens as null.
//
// Not thread-safe: one document is used on one thread at a time (the previewer's main
// thread). Rendering a page costs what the page holds; callers keep the pictures they need.
#include <memory>
#include <string>

#include "graphics/Geometry.h"
#include "graphics/Image.h"

namespace gfx {

class PdfDocument {
public:
    static std::unique_ptr<PdfDocument> open(const std::string& path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;
    // In PDF points (1/72 inch); {0, 0} for a page that does not exist.
    Size pageSize(int index) const;
    // The page drawn into a picture of `size` points at `scale` pixels per point.
    ImagePtr renderPage(int index, Size size, double scale) const;
    // The text of a page as Poppler extracts it ("" when none).
    std::string pageText(int index) const;

private:
    struct Impl;
    explicit PdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace gfx
