// The document previewer and the open-in menu stand-ins.
#include <gtest/gtest.h>

#include "UiTest.h"
#include "graphics/Surface.h"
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
        EXPECT_EQ(preview->itemPath(), c.path);  // the URL round-trips, space included
        EXPECT_EQ(preview->display(), c.display);
        EXPECT_EQ(preview->displayedText(), c.text);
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
