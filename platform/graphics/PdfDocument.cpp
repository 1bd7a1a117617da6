#include "graphics/PdfDocument.h"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>

#include "graphics/Surface.h"

namespace gfx {

struct PdfDocument::Impl {
    PopplerDocument* document = nullptr;
    ~Impl() {
        if (document) g_object_unref(document);
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        if (error) g_error_free(error);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->document = document;
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

int PdfDocument::pageCount() const { return poppler_document_get_n_pages(impl_->document); }

Size PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    PopplerPage* page = poppler_document_get_page(impl_->document, index);
    if (!page) return {};
    double w = 0, h = 0;
    poppler_page_get_size(page, &w, &h);
    g_object_unref(page);
    return {w, h};
}

ImagePtr PdfDocument::renderPage(int index, Size size, double scale) const {
    const Size natural = pageSize(index);
    if (natural.width <= 0 || natural.height <= 0 || size.width <= 0 || size.height <= 0) return nullptr;
    PopplerPage* page = poppler_document_get_page(impl_->document, index);
    if (!page) return nullptr;
    Surface surface(size.width, size.height, scale);
    cairo_t* cr = surface.canvas().cairo();
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, size.width / natural.width, size.height / natural.height);
    poppler_page_render(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
    return surface.makeImage();
}

std::string PdfDocument::pageText(int index) const {
    if (index < 0 || index >= pageCount()) return "";
    PopplerPage* page = poppler_document_get_page(impl_->document, index);
    if (!page) return "";
    gchar* text = poppler_page_get_text(page);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(page);
    return out;
}

}  // namespace gfx
