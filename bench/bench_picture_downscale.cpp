// The zooming view's copy of a huge picture: 5000 x 4000 down to 3000 on the long side
// with the base kit's resize (aspect fit), beside a bare Cairo scale of the same surface.
// Prints their ratio.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include "BenchRatio.h"
#include "DVZoomingScrollView.h"
#include "graphics/Image.h"
#include "kits/UIImage+KLBaseKit.h"
#include "foundation/ProgramEnd.h"

namespace {

const gfx::ImagePtr& huge() {
    // Built once, on first call, by the static's initializer and shared by both benchmarks; each
    // calls it before its timed loop, so drawing the 5000 x 4000 gradient never counts in a
    // timing.
    static gfx::ImagePtr image = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5000, 4000);
        cairo_t* cr = cairo_create(s);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 5000, 4000);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.2, 0.4, 0.8);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.6, 0.3);
        cairo_set_source(cr, p);
        cairo_paint(cr);
        cairo_pattern_destroy(p);
        cairo_destroy(cr);
        auto image = gfx::Image::fromSurface(s);
        cairo_surface_destroy(s);
        return image;
    }();
    return image;
}

void BM_ZoomViewDownscale(benchmark::State& state) {
    const auto& image = huge();
    // For 5000 x 4000 fitted to 3000 on the long side the scale is 0.6, giving 3000 x 2400.
    const gfx::Size target = DVZoomingScrollView::compressedSizeFor(image->size());
    for (auto _ : state) {
        auto small = kl_imageByResizeToSizeContentMode(image, target, ui::ContentMode::ScaleAspectFit);
        // A missing result or a wrong width marks the run as failed instead of reporting a time
        // for the wrong work.
        if (!small || small->pixelWidth() != 3000) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(small);
    }
}
BENCHMARK(BM_ZoomViewDownscale)->Unit(benchmark::kMillisecond);

void BM_RawCairoScale(benchmark::State& state) {
    const auto& image = huge();
    for (auto _ : state) {
        // The same 3000 x 2400 target as the aspect fit, so both benchmarks write the same number
        // of pixels.
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3000, 2400);
        cairo_t* cr = cairo_create(out);
        // Both factors are 0.6, so the source fills the target exactly with no letterboxing.
        cairo_scale(cr, 3000.0 / 5000, 2400.0 / 4000);
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Finishes any pending drawing before the pixel data is touched, so each iteration covers
        // the whole paint.
        cairo_surface_flush(out);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(out));
        cairo_surface_destroy(out);
    }
}
BENCHMARK(BM_RawCairoScale)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered benchmarks exactly, or the reporter has no pair to
    // divide.
    reporter.printRatio("picture downscale", "base kit / raw Cairo", "BM_ZoomViewDownscale", "BM_RawCairoScale");
    benchmark::Shutdown();
    return 0;
}
