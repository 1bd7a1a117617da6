// The document previewer and the open-in menu stand-ins: what each kind of file shows, a
// PDF's pages drawn with their text only where seen, audio and video played with the
// player's controls, and a long text laid out only where it is seen.
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "UiTest.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/AttributedString.h"
#include "graphics/Surface.h"
#include "support/MainTurns.h"
#include "support/PictureBombs.h"
#include "ui/Button.h"
#include "ui/DocumentMediaView.h"
#include "ui/DocumentPdfView.h"
#include "ui/DocumentTextLoader.h"
#include "ui/DocumentTextView.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/Snapshot.h"
#include "ui/Alert.h"
#include "ui/DocumentInteractionController.h"
#include "ui/DocumentPreviewController.h"
#include "ui/View.h"

namespace {

class DocumentPreviewTest : public uitest::UiTest {};

class OneItem : public ui::DocumentPreviewControllerDataSource {
public:
    explicit OneItem(std::string url) : url_(std::move(url)) {}
    int64_t numberOfPreviewItemsInPreviewController(ui::DocumentPreviewController&) override { return 1; }
    std::string previewControllerPreviewItemAtIndex(ui::DocumentPreviewController&, int64_t) override { return url_; }
private:
    std::string url_;
};

TEST_F(DocumentPreviewTest, ShowsByKindAndSaysWhenItCannot) {
    const std::string dir = home() + "/Documents/";
    gfx::Surface s(4, 4);
    const auto png = s.pngData();
    ASSERT_TRUE(vs::writeFile(dir + "p.png", std::string(png.begin(), png.end())));
    ASSERT_TRUE(vs::writeFile(dir + "a b.log", "line one\nline two"));
    ASSERT_TRUE(vs::writeFile(dir + "slides.key", std::string(2048, 'k')));
    const struct {
        std::string path;
        ui::DocumentPreviewController::Display display;
        std::string text;
    } cases[] = {
        {dir + "p.png", ui::DocumentPreviewController::Display::Picture, ""},
        {dir + "a b.log", ui::DocumentPreviewController::Display::Text, "line one\nline two"},
        {dir + "slides.key", ui::DocumentPreviewController::Display::FileInfo, "slides.key\n2.0 KB"},
        {dir + "none.txt", ui::DocumentPreviewController::Display::Unreadable, "无法显示此文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto preview = std::make_shared<ui::DocumentPreviewController>();
        auto source = std::make_shared<OneItem>(ui::fileURLWithPath(c.path));
        preview->setDataSource(source);
        preview->loadViewIfNeeded();
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !preview->isLoading(); }, 60));
        EXPECT_EQ(preview->itemPath(), c.path);  // the URL round-trips, space included
        EXPECT_EQ(preview->display(), c.display);
        EXPECT_EQ(preview->displayedText(), c.text);
    }
}

// A PDF of A4 pages, each with one line of large black text ("Page N") near its top.
void writePdf(const std::string& path, int pages) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    for (int i = 1; i <= pages; ++i) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Sans Bold 60");
        pango_layout_set_font_description(layout, font);
        const std::string text = "Page " + std::to_string(i);
        pango_layout_set_text(layout, text.c_str(), -1);
        cairo_move_to(cr, 60, 60);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Dark pixels of a picture inside a rect (in points).
int darkPixels(const gfx::Image& image, gfx::Rect r) {
    const double k = image.scale();
    int n = 0;
    for (int y = int(r.y() * k); y < int(r.maxY() * k); ++y)
        for (int x = int(r.x() * k); x < int(r.maxX() * k); ++x) {
            const gfx::Color c = image.pixelAt(x, y);
            if (c.a > 0.5 && c.r < 0.3 && c.g < 0.3 && c.b < 0.3) ++n;
        }
    return n;
}

std::shared_ptr<ui::DocumentPreviewController> previewOf(const std::string& path,
                                                         std::shared_ptr<ui::DocumentPreviewControllerDataSource>& keep) {
    auto preview = std::make_shared<ui::DocumentPreviewController>();
    keep = std::make_shared<OneItem>(ui::fileURLWithPath(path));
    preview->setDataSource(keep);
    preview->view()->setFrame({0, 0, 375, 812});
    preview->loadViewIfNeeded();
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !preview->isLoading(); }, 120));
    preview->view()->layoutIfNeeded();
    return preview;
}

TEST_F(DocumentPreviewTest, APdfShowsItsPagesWithTextDrawingOnlyWhatIsSeen) {
    const std::string path = home() + "/Documents/Sample.pdf";
    writePdf(path, 5);
    std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
    auto preview = previewOf(path, source);
    ASSERT_EQ(preview->display(), ui::DocumentPreviewController::Display::Pdf);
    auto pdf = preview->pdfView();
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pageCount(), 5);
    EXPECT_EQ(pdf->document().pageText(2).substr(0, 6), "Page 3");
    // Pages fill the width and keep their shape.
    const gfx::Rect first = pdf->frameOfPage(0);
    EXPECT_NEAR(first.width(), 375 - 2 * ui::DocumentPdfView::kGap, 0.5);
    EXPECT_NEAR(first.height() / first.width(), 842.0 / 595.0, 0.01);

    auto shot = gfx::snapshotImage(*preview->view(), NAN, 2);
    ASSERT_TRUE(shot);
    // The heading's band of the first page holds black text; its lower half is blank paper.
    const gfx::Rect heading{first.x() + 20, first.y() + 20, first.width() - 40, first.height() * 0.15};
    const gfx::Rect blank{first.x() + 20, first.y() + first.height() * 0.5, first.width() - 40, first.height() * 0.3};
    EXPECT_GT(darkPixels(*shot, heading), 400);
    EXPECT_EQ(darkPixels(*shot, blank), 0);
    EXPECT_EQ(shot->pixelAt(int(first.midX() * 2), int((first.y() + first.height() * 0.7) * 2)), gfx::Color::white());
    // Two pages show on a 812-point screen; the others were never drawn.
    EXPECT_LE(pdf->pagesRendered(), 2u);

    pdf->setContentOffset({0, pdf->maximumContentOffset().y});
    pdf->layoutIfNeeded();
    shot = gfx::snapshotImage(*preview->view(), NAN, 2);
    gfx::Rect last = pdf->frameOfPage(4);
    last.origin.y -= pdf->contentOffset().y;
    EXPECT_GT(darkPixels(*shot, {last.x() + 20, last.y() + 20, last.width() - 40, last.height() * 0.15}), 400);
    EXPECT_LE(pdf->pagesHeld(), ui::DocumentPdfView::kPagesKept);
}

TEST_F(DocumentPreviewTest, AudioAndVideoFilesPlayWithTheirControls) {
    useVirtualClock();
    const std::string dir = home() + "/Documents/";
    const std::string aac = dir + "tone.aac", mp4 = dir + "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -c:a aac " + aac).c_str()), 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -pix_fmt yuv420p " +
                           mp4).c_str()),
              0);
    for (const auto& [path, video] : {std::pair{aac, false}, std::pair{mp4, true}}) {
        SCOPED_TRACE(path);
        std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
        auto preview = previewOf(path, source);
        ASSERT_EQ(preview->display(), ui::DocumentPreviewController::Display::Media);
        auto media = preview->mediaView();
        ASSERT_TRUE(media && media->player());
        EXPECT_EQ(media->isVideo(), video);
        EXPECT_EQ(media->lengthLabel()->text(), "0:03");
        EXPECT_EQ(media->player()->rate(), 0) << "opens paused";
        media->playButton()->sendActionsForControlEvents(ui::TouchUpInside);
        EXPECT_EQ(media->player()->rate(), 1);
        advance(1.1);
        EXPECT_NEAR(media->player()->currentTime().seconds(), 1.1, 0.05);
        EXPECT_EQ(media->timeLabel()->text(), "0:01");
        EXPECT_GT(media->slider()->value(), 0.9);
        if (video) {
            EXPECT_TRUE(media->player()->currentImage());
        }
        // The slider seeks.
        media->slider()->setValue(2.5);
        media->slider()->sendActionsForControlEvents(ui::ValueChanged);
        drain();
        EXPECT_NEAR(media->player()->currentTime().seconds(), 2.5, 0.05);
        media->playButton()->sendActionsForControlEvents(ui::TouchUpInside);
        EXPECT_EQ(media->player()->rate(), 0);
    }
    // A file of a media kind that holds no media keeps the icon, name and size.
    ASSERT_TRUE(vs::writeFile(dir + "broken.mp4", std::string(4096, 'x')));
    std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
    auto preview = previewOf(dir + "broken.mp4", source);
    EXPECT_EQ(preview->display(), ui::DocumentPreviewController::Display::FileInfo);
    EXPECT_EQ(preview->displayedText(), "broken.mp4\n4.0 KB");
}

// On the real clock: a played video's time follows the wall clock (loose bounds for a
// loaded machine).
TEST_F(DocumentPreviewTest, AVideoPlaysOnTheRealClock) {
    fnd::Clock::useReal();
    const std::string mp4 = home() + "/Documents/real.mp4";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -pix_fmt yuv420p " +
                           mp4).c_str()),
              0);
    std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
    auto preview = previewOf(mp4, source);
    auto media = preview->mediaView();
    ASSERT_TRUE(media && media->player());
    const auto start = std::chrono::steady_clock::now();
    media->playButton()->sendActionsForControlEvents(ui::TouchUpInside);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return media->player()->currentTime().seconds() >= 0.5; }, 20));
    // The video's time is read before the wall clock: however long the machine keeps the
    // test waiting between the two readings, the video cannot be seen ahead of it.
    const double played = media->player()->currentTime().seconds();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(wall, 0.45);
    EXPECT_LT(played, wall + 0.1);
}

TEST_F(DocumentPreviewTest, ALongTextIsLaidOutOnlyWhereItIsSeen) {
    // About 6 MB: Chinese and English lines, and one line of 30 000 characters.
    std::string text;
    for (int i = 0; text.size() < 6'000'000; ++i)
        text += "第" + std::to_string(i) + "行：口译员的笔记 notes of the interpreter, line " + std::to_string(i) + "\n";
    std::string longLine;
    for (int i = 0; i < 10000; ++i) longLine += "长a ";
    text += longLine + "\nThe end";
    const std::string path = home() + "/Documents/big.txt";
    ASSERT_TRUE(vs::writeFile(path, text));
    std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
    auto preview = previewOf(path, source);
    ASSERT_EQ(preview->display(), ui::DocumentPreviewController::Display::Text);
    auto view = preview->textView();
    ASSERT_TRUE(view);
    EXPECT_EQ(preview->displayedText(), text);
    EXPECT_LT(view->piecesLaidOut(), 120u) << "only the first screen (and a little ahead)";
    EXPECT_GT(view->contentSize().height, 100000.0);

    // The long line is cut at character boundaries and nothing is lost.
    std::string joined;
    size_t longest = 0;
    for (size_t i = view->pieceCount() - 1 - (longLine.size() / ui::DocumentTextView::kPieceBytes + 2);
         i < view->pieceCount() - 1; ++i) {
        const std::string piece = view->pieceText(i);
        longest = std::max(longest, piece.size());
        if (piece.find("长a") != std::string::npos) joined += piece;
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_LE(longest, ui::DocumentTextView::kPieceBytes);
    EXPECT_EQ(view->pieceText(view->pieceCount() - 1), "The end");

    // A jump to the middle lays out that part only, and what is at the top stays put as
    // the pieces there are measured.
    const size_t before = view->piecesLaidOut();
    view->setContentOffset({0, view->contentSize().height / 2});
    view->layoutIfNeeded();
    EXPECT_LT(view->piecesLaidOut() - before, 120u);
    const size_t top = view->pieceAtY(view->contentOffset().y);
    const double topY = view->topOfPiece(top);
    auto shot = gfx::snapshotImage(*preview->view(), NAN, 1);
    EXPECT_GT(darkPixels(*shot, {12, 100, 300, 600}), 500) << "text drawn where the reader looks";
    view->setContentOffset({0, view->contentOffset().y + 300});
    view->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->topOfPiece(top), topY);
    EXPECT_LE(view->layoutsHeld(), 256u);
}

// Lines of Chinese and English up to `bytes`.
std::string manyLines(size_t bytes) {
    std::string text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i)
        text += "第" + std::to_string(i) + "行：口译员的笔记 notes of the interpreter, line " + std::to_string(i) + "\n";
    return text;
}

// A text far larger than the first run: nothing of it is read on the main thread, the first
// screens show while the rest is still on its way (the reader stays at most a few runs
// ahead of what the page took), and in the end the whole text is there.
TEST_F(DocumentPreviewTest, ABigTextShowsItsFirstScreensWhileTheRestIsRead) {
    const std::string text = manyLines(6 * ui::DocumentTextLoader::kRunBytes);
    const std::string path = home() + "/Documents/huge.log";
    ASSERT_TRUE(vs::writeFile(path, text));
    auto source = std::make_shared<OneItem>(ui::fileURLWithPath(path));
    auto preview = std::make_shared<ui::DocumentPreviewController>();
    preview->setDataSource(source);
    preview->view()->setFrame({0, 0, 375, 812});
    preview->loadViewIfNeeded();
    EXPECT_NE(preview->display(), ui::DocumentPreviewController::Display::Text) << "read on the main thread";
    EXPECT_FALSE(preview->textView());

    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return preview->textView() != nullptr; }, 60));
    auto view = preview->textView();
    EXPECT_EQ(preview->display(), ui::DocumentPreviewController::Display::Text);
    EXPECT_TRUE(preview->isLoading());
    EXPECT_LT(view->textSize(), text.size());
    preview->view()->layoutIfNeeded();
    EXPECT_EQ(view->pieceText(0), "第0行：口译员的笔记 notes of the interpreter, line 0");
    auto shot = gfx::snapshotImage(*preview->view(), NAN, 1);
    EXPECT_GT(darkPixels(*shot, {12, 12, 300, 600}), 500) << "the first screen is drawn";

    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !preview->isLoading(); }, 120));
    EXPECT_TRUE(view->isComplete());
    EXPECT_EQ(preview->displayedText(), text);
    EXPECT_EQ(view->pieceText(view->pieceCount() - 1), "") << "the empty line after the last line end";

    // Leaving while a text is read stops the reader and calls nothing on the page.
    preview->reloadData();
    preview.reset();
    fnd::RunLoop::main().runUntilIdle(30);
}

// Texts of millions of short lines, or of line ends only: the main thread works per screen,
// not per line. No turn of it while the text is read, and no layout and draw of a screen (the
// first, the middle, the end), takes more than a quarter of a second of its CPU (work per line
// made one take seconds), and the open text holds memory of a small multiple of the file.
TEST_F(DocumentPreviewTest, TextsOfMillionsOfShortLinesOpenInShortTurnsAndLittleMemory) {
    using Display = ui::DocumentPreviewController::Display;
    constexpr size_t kBytes = 8u << 20;
    std::string csv;
    csv.reserve(kBytes + 16);
    for (int i = 0; csv.size() < kBytes; ++i) csv += std::to_string(i % 10) + ",0\n";
    const struct {
        const char* name;
        std::string bytes;
        size_t probe;  // a line deep inside
        std::string probeText;
    } cases[] = {
        {"short-lines.csv", csv, 1'234'567, "7,0"},
        {"line-ends.txt", std::string(kBytes, '\n'), 5'000'001, ""},
    };
    // What any first text costs (fonts, the workers) is paid before: only the text's own counts.
    std::shared_ptr<ui::DocumentPreviewControllerDataSource> warm;
    ASSERT_TRUE(vs::writeFile(home() + "/Documents/warm.txt", manyLines(100'000)));
    previewOf(home() + "/Documents/warm.txt", warm)->view()->layoutIfNeeded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home() + "/Documents/" + c.name;
        ASSERT_TRUE(vs::writeFile(path, c.bytes));
        const size_t lines = size_t(std::count(c.bytes.begin(), c.bytes.end(), '\n')) + 1;
        fnd::RunLoop::main().drain();
        const int64_t before = vs::residentBytes();
        vs::MainTurns turns;
        auto source = std::make_shared<OneItem>(ui::fileURLWithPath(path));
        auto preview = std::make_shared<ui::DocumentPreviewController>();
        preview->setDataSource(source);
        turns.step([&] {
            preview->view()->setFrame({0, 0, 375, 812});
            preview->loadViewIfNeeded();
        });
        ASSERT_TRUE(turns.serveUntil([&] { return !preview->isLoading(); }, 600));
        ASSERT_EQ(preview->display(), Display::Text);
        auto view = preview->textView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->pieceCount(), lines);
        int dark = 0;
        for (double at : {0.0, 0.5, 1.0}) {
            turns.step([&] {
                view->setContentOffset({0, view->maximumContentOffset().y * at});
                view->layoutIfNeeded();
                auto shot = gfx::snapshotImage(*preview->view(), NAN, 1);
                dark += shot ? darkPixels(*shot, {12, 12, 300, 780}) : 0;
            });
        }
        EXPECT_LT(turns.longest, 0.25 * vs::kCpuSlowdown);
        EXPECT_LT(turns.peakResident - before, int64_t(4 * kBytes) * vs::kResidentPerByte);
        EXPECT_LT(view->piecesLaidOut(), 600u) << "three screens' worth";
        EXPECT_EQ(view->pieceText(c.probe), c.probeText);
        if (!c.probeText.empty()) EXPECT_GT(dark, 300) << "the lines are drawn";
        preview.reset();
        fnd::RunLoop::main().drain();
    }
}

std::string utf16(const std::u16string& units, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : units) {
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

// Runs are cut where the text allows, and what is cut is joined whole: a character across
// the end of a run, a surrogate pair across it, a line longer than a run, both byte orders.
// A byte found not to be text after the first screens were shown makes it a file after all.
TEST_F(DocumentPreviewTest, TextRunsJoinWholeInEveryEncoding) {
    using Display = ui::DocumentPreviewController::Display;
    const size_t first = ui::DocumentTextLoader::kFirstRunBytes;
    const std::string straddling = std::string(first - 1, 'a') + "中\nend";
    std::string longLine;
    while (longLine.size() < ui::DocumentTextLoader::kRunBytes + first) longLine += "长a ";
    // A pair whose high half ends the first run (which starts after the mark).
    const std::u16string pairAcross = std::u16string(first / 2 - 1, u'x') + u"\U0001F600 ok\n";
    const std::string pairAcrossUtf8 = std::string(first / 2 - 1, 'x') + "\xF0\x9F\x98\x80 ok\n";
    const std::string late = manyLines(8 * ui::DocumentTextLoader::kRunBytes) + "\xC0\xAF tail\n";
    const struct {
        const char* name;
        std::string bytes;
        Display display;
        std::string shown;
    } cases[] = {
        {"straddling.txt", straddling, Display::Text, straddling},
        {"long-line.txt", longLine, Display::Text, longLine},
        {"crlf.txt", "one\r\ntwo\r\n", Display::Text, "one\r\ntwo\r\n"},
        {"le.txt", utf16(pairAcross, true), Display::Text, pairAcrossUtf8},
        {"be.txt", utf16(u"你好\n世界", false), Display::Text, "你好\n世界"},
        {"lone.txt", utf16(u"a\xD800", true), Display::Text, "a\xEF\xBF\xBD"},
        {"odd.txt", utf16(u"abc", true) + "x", Display::FileInfo, "odd.txt\n9 B"},
        {"late.txt", late, Display::FileInfo, "late.txt\n" + std::string("8.0 MB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home() + "/Documents/" + c.name;
        ASSERT_TRUE(vs::writeFile(path, c.bytes));
        std::shared_ptr<ui::DocumentPreviewControllerDataSource> source;
        auto preview = previewOf(path, source);
        EXPECT_EQ(preview->display(), c.display);
        EXPECT_TRUE(preview->displayedText() == c.shown) << preview->displayedText().substr(0, 80);
        if (c.display == Display::Text) {
            auto view = preview->textView();
            std::string joined;
            for (size_t i = 0; i < view->pieceCount(); ++i) joined += view->pieceText(i);
            std::string expected = c.shown;
            std::erase(expected, '\r');
            std::erase(expected, '\n');
            EXPECT_TRUE(joined == expected) << "pieces lose or repeat nothing";
        }
    }
}

// A received picture is decoded on a worker under the bound for pictures from others: a
// few KB that would inflate to hundreds of MB are shown as a file, a camera photo as a
// picture, and the main thread decodes neither.
TEST_F(DocumentPreviewTest, ReceivedPicturesAreDecodedOffTheMainThreadUnderTheBound) {
    using Display = ui::DocumentPreviewController::Display;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        Display display;
    } cases[] = {
        {"bomb.png", vs::blackPng(8000, 8000), Display::FileInfo},
        {"bomb.gif", vs::uniformGif(4000, 4000, 150), Display::FileInfo},
        {"row-over.png", vs::blackPng(4096, 3073), Display::FileInfo},
        {"photo.png", vs::blackPng(4032, 3024), Display::Picture},
        {"anim.gif", vs::uniformGif(64, 48, 3), Display::Picture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home() + "/Documents/" + c.name;
        ASSERT_TRUE(vs::writeFile(path, std::string(c.bytes.begin(), c.bytes.end())));
        auto source = std::make_shared<OneItem>(ui::fileURLWithPath(path));
        auto preview = std::make_shared<ui::DocumentPreviewController>();
        preview->setDataSource(source);
        preview->view()->setFrame({0, 0, 375, 812});
        preview->loadViewIfNeeded();
        EXPECT_NE(preview->display(), Display::Picture) << "decoded on the main thread";
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !preview->isLoading(); }, 120));
        EXPECT_EQ(preview->display(), c.display);
    }
}

TEST_F(DocumentPreviewTest, OpenInMenuOffersTheAppsOfTheExtension) {
    ui::DocumentInteractionController::setInstalledApps({{"Reader", "r", {"pdf"}}, {"Any", "a", {"pdf", "zip"}}});
    ui::DocumentInteractionController::clearHandOffs();
    auto view = std::make_shared<ui::View>(gfx::Rect{0, 0, 375, 812});
    auto c = ui::DocumentInteractionController::interactionControllerWithURL(ui::fileURLWithPath("/x/Report.PDF"));
    ASSERT_TRUE(c->presentOpenInMenuFromRectInViewAnimated(view->bounds(), view, true));
    ASSERT_TRUE(c->menu());
    EXPECT_EQ(c->menu()->numberOfButtons(), 3);  // two apps and cancel
    ASSERT_TRUE(c->menu()->tapButtonWithTitle("Any"));
    ASSERT_EQ(ui::DocumentInteractionController::handOffs().size(), 1u);
    EXPECT_EQ(ui::DocumentInteractionController::handOffs()[0].appIdentifier, "a");
    EXPECT_EQ(ui::DocumentInteractionController::handOffs()[0].path, "/x/Report.PDF");
    EXPECT_FALSE(c->menu());

    c->setURL(ui::fileURLWithPath("/x/notes.txt"));
    EXPECT_FALSE(c->presentOpenInMenuFromRectInViewAnimated(view->bounds(), view, true));
    EXPECT_FALSE(c->menu());
    c->setURL(ui::fileURLWithPath("/x/noextension"));
    EXPECT_FALSE(c->presentOpenInMenuFromRectInViewAnimated(view->bounds(), view, true));
    ui::DocumentInteractionController::resetInstalledApps();
}

}  // namespace
