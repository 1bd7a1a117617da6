// Scenes of the file preview page with what the previewer shows itself: a two-page PDF
// (drawn by the PDF engine) and a video with the player's controls, paused on a frame.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppGallery.h"
#include "DVScanFileVC.h"
#include "KLMessageItem.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "foundation/AppHome.h"
#include "GalleryClip.h"
#include "foundation/RunLoop.h"
#include "media/AssetWriter.h"
#include "media/AssetWriterInput.h"
#include "media/Player.h"
#include "ui/DocumentMediaView.h"
#include "ui/DocumentPreviewController.h"
#include "ui/Slider.h"

using appgallery::SceneContext;

namespace {

// Takes the message size from the file on disk. std::filesystem::file_size throws when the path
// does not exist, so the path must name an existing file. Unlike the text and picture scenes,
// there is no wait on loading, only one drain. The page is returned so the video scene can reach
// its player.
std::shared_ptr<DVScanFileVC> showPreview(SceneContext& ctx, const std::string& name, const std::string& path) {
    appgallery::signInFixtureInterpreter();
    auto m = std::make_shared<KLMessageItem>();
    m->setMsgType(KLMessageTypeFile);
    m->setGuid("gallery-preview-" + name);
    m->setFilename(name);
    m->setFilesize(int64_t(std::filesystem::file_size(path)));
    m->setFileurl("http://127.0.0.1:9/files/" + name);
    auto page = DVScanFileVC::initWithMessageModel(m);
    page->setFilepath(path);
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return page;
}

// An interpreting schedule of two A4 pages, set with the system's text engine.
std::string galleryPdf() {
    // cairo writes the PDF to this path as pages are shown, and each run overwrites it. The
    // surface is 595 by 842 points.
    const std::string path = fnd::AppHome::tmp() + "/gallery-schedule.pdf";
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    const std::vector<std::vector<std::string>> pages = {
        {"2026年第四季度口译排班表", "", "一、十月：中英交替传译，每周一、三、五上午。",
         "二、十一月：中泰陪同口译，展会期间全天。", "三、十二月：年终总结会议，同声传译两名。", "",
         "Interpreting schedule, fourth quarter 2026", "Please confirm your shifts by 30 September."},
        {"注意事项", "", "请提前十五分钟到场调试设备。", "术语表已发到群文件，请提前熟悉。", "", "第 2 页"},
    };
    // Each inner vector is one page. cairo_show_page ends that page, so the next vector starts a
    // new one.
    for (const auto& lines : pages) {
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // Text starts 72 points down and 64 points in on every page.
        double y = 72;
        for (size_t i = 0; i < lines.size(); ++i) {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            // The first line of each page uses the bold 22 font and every other line uses 13.
            PangoFontDescription* font =
                pango_font_description_from_string(i == 0 ? "Noto Sans CJK SC Bold 22" : "Noto Sans CJK SC 13");
            pango_layout_set_font_description(layout, font);
            pango_layout_set_text(layout, lines[i].c_str(), -1);
            cairo_move_to(cr, 64, y);
            pango_cairo_show_layout(cr, layout);
            int w = 0, h = 0;
            pango_layout_get_pixel_size(layout, &w, &h);
            // y advances by the layout's pixel height, never less than 14, plus a 10 gap. A layout
            // 30 tall moves y by 40, and one reported under 14 moves it by 24.
            y += std::max(h, 14) + 10;
            // The font and the layout are made fresh for each line, so both are released here,
            // once per line.
            pango_font_description_free(font);
            g_object_unref(layout);
        }
        cairo_set_source_rgb(cr, 0.16, 0.5, 0.9);
        // A blue rule 10 below the last line, running from x 64 to 531, which leaves the same 64
        // margin on the right of the 595-wide page.
        cairo_rectangle(cr, 64, y + 10, 467, 2);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    // Destroying the context and then the surface finishes writing the PDF before its path is
    // returned.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

// Three seconds of a sunrise over a hill.
std::string galleryClip() {
    // The frame index runs 0 to 89 and moves the sun up: with h 180, sunY is 126 at frame 0 and
    // about 55 at frame 89.
    return gallery::galleryClipFile(fnd::AppHome::tmp() + "/gallery-preview-clip.mp4", 320, 180, [](int i, int w, int h, uint8_t* px) {
        const double sunY = h * (0.7 - 0.4 * i / 90.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                // The hill's edge is a sine wave around 0.62 of the height, 111.6 ± 18 for h 180.
                const bool hill = y > h * 0.62 + 18 * std::sin(x / 40.0);
                // A sun disc of radius 22 centred at 0.6 of the width, x 192 for w 320.
                const bool sun = (x - w * 0.6) * (x - w * 0.6) + (y - sunY) * (y - sunY) < 22 * 22;
                // The sky is a vertical gradient: blue falls from 230 to 150 and red rises from
                // 120 to 220 going down. Byte 3 is opaque alpha.
                p[0] = hill ? 50 : sun ? 120 : uint8_t(230 - 80 * double(y) / h);  // blue
                p[1] = hill ? 120 : sun ? 220 : uint8_t(170 + 40 * double(y) / h);
                p[2] = hill ? 60 : sun ? 255 : uint8_t(120 + 100 * double(y) / h);
                p[3] = 255;
            }
    });
}

APP_GALLERY_SCENE("file-preview-pdf", [](SceneContext& ctx) { showPreview(ctx, "2026年第四季度口译排班表.pdf", galleryPdf()); });

APP_GALLERY_SCENE("file-preview-video", [](SceneContext& ctx) {
    auto page = showPreview(ctx, "日出.mp4", galleryClip());
    // Paused on a frame a second and a half in, as after a seek.
    if (auto preview = page->previewVC(); preview && preview->mediaView() && preview->mediaView()->player()) {
        auto media = preview->mediaView();
        media->slider()->setValue(1.5);
        // The ValueChanged event is sent explicitly, so the media view's handler runs the same way
        // it would after a drag.
        media->slider()->sendActionsForControlEvents(ui::ValueChanged);
        fnd::RunLoop::main().drain();
        ctx.window->layoutIfNeeded();
    }
});

}  // namespace
