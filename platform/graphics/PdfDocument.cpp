/*
 * Reads PDFs through Poppler's GLib API, loaded with dlopen on first use and called only through a
 * table of function pointers. open turns the path into a file URI and hands it to Poppler, and an
 * Impl holds the resulting document reference until the PdfDocument is destroyed. pageSize,
 * renderPage and pageText each fetch a page by index, use it and release it, so no page is kept
 * between calls. renderPage paints white paper, scales the page's natural size to the requested
 * size and draws it with Cairo into a Surface copied out as an Image.
 */
#include "graphics/PdfDocument.h"

#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/Logger.h"
#include "graphics/Surface.h"

namespace gfx {

namespace {

// Poppler is loaded with the first document opened, not when the program starts: linked
// directly it brings some twenty more shared libraries (NSS, lcms, OpenJPEG, TIFF, ...)
// whose loading and symbol binding every start-up pays, though few runs show a PDF.
#define VS_POPPLER_FUNCTIONS(X)         \
    X(poppler_document_get_n_pages)     \
    X(poppler_document_get_page)        \
    X(poppler_document_new_from_file)   \
    X(poppler_page_get_size)            \
    X(poppler_page_get_text)            \
    X(poppler_page_render)

// Holds one pointer per name in VS_POPPLER_FUNCTIONS, typed with decltype of the header's
// declaration so every call is type-checked and each pointer stays null until bound.
struct Poppler {
#define VS_POPPLER_POINTER(name) decltype(&::name) name = nullptr;
    VS_POPPLER_FUNCTIONS(VS_POPPLER_POINTER)
#undef VS_POPPLER_POINTER
};

// Loads once; null (and the reason logged once) when the library or a function is missing.
const Poppler* poppler() {
    // The lambda runs once, for the first caller. A failure is cached as null, so dlopen is tried
    // and the error logged once per process.
    static const Poppler* loaded = []() -> const Poppler* {
        static Poppler p;
        auto fail = [](const std::string& why) -> const Poppler* {
            fnd::Logger::shared().log(fnd::LogLevel::Error, "pdf: cannot load Poppler: " + why);
            return nullptr;
        };
        // RTLD_NOW resolves Poppler's symbols at open, so a missing dependency fails here rather
        // than on a later call. RTLD_LOCAL keeps those symbols out of the global namespace.
        void* h = dlopen("libpoppler-glib.so.8", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            return fail(why ? why : "libpoppler-glib.so.8");
        }
// One missing function makes the whole table null, even when earlier ones bound.
#define VS_POPPLER_BIND(name)                                                 \
        p.name = reinterpret_cast<decltype(p.name)>(dlsym(h, #name));         \
        if (!p.name) return fail("no " #name);
        VS_POPPLER_FUNCTIONS(VS_POPPLER_BIND)
#undef VS_POPPLER_BIND
        return &p;
    }();
    return loaded;
}

}  // namespace

struct PdfDocument::Impl {
    PopplerDocument* document = nullptr;
    ~Impl() {
        if (document) g_object_unref(document);
    }
};

PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::~PdfDocument() = default;

// The same GError slot serves both calls, and each failure path frees it. g_filename_to_uri
// rejects a relative path, so such a path opens as null.
std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path) {
    // Without Poppler no document opens, as for a file that is not a PDF.
    if (!poppler()) return nullptr;
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return nullptr;
    }
    PopplerDocument* document = poppler()->poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        if (error) g_error_free(error);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->document = document;
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

// Poppler is loaded here, because open is the only way to get a PdfDocument and it returns null
// without Poppler.
int PdfDocument::pageCount() const { return poppler()->poppler_document_get_n_pages(impl_->document); }

Size PdfDocument::pageSize(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    PopplerPage* page = poppler()->poppler_document_get_page(impl_->document, index);
    if (!page) return {};
    double w = 0, h = 0;
    poppler()->poppler_page_get_size(page, &w, &h);
    g_object_unref(page);
    return {w, h};
}

ImagePtr PdfDocument::renderPage(int index, Size size, double scale) const {
    const Size natural = pageSize(index);
    // pageSize returns {0, 0} for an out-of-range index, so this check also covers bad indexes.
    // The scale factors are independent: a 612 × 792 page drawn at 306 × 396 scales by 0.5 on both
    // axes, while a size of another aspect stretches the page.
    if (natural.width <= 0 || natural.height <= 0 || size.width <= 0 || size.height <= 0) return nullptr;
    PopplerPage* page = poppler()->poppler_document_get_page(impl_->document, index);
    if (!page) return nullptr;
    Surface surface(size.width, size.height, scale);
    cairo_t* cr = surface.canvas().cairo();
    // The save and restore keep the page scale from staying on the Surface's canvas.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, size.width / natural.width, size.height / natural.height);
    poppler()->poppler_page_render(page, cr);
    cairo_restore(cr);
    g_object_unref(page);
    return surface.makeImage();
}

std::string PdfDocument::pageText(int index) const {
    if (index < 0 || index >= pageCount()) return "";
    PopplerPage* page = poppler()->poppler_document_get_page(impl_->document, index);
    if (!page) return "";
    gchar* text = poppler()->poppler_page_get_text(page);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(page);
    return out;
}

}  // namespace gfx
