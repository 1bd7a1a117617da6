// The received-file page's views and kinds: which layout a name gets, the size texts, the
// bottom bar's states and tap codes, and the archive guide's buttons.
#include <gtest/gtest.h>

#include "DVReceivedFilesVC.h"
#include "KLFileInfoView.h"
#include "KLFileToolBarView.h"
#include "KLMessageItem.h"
#include "KLNotSupportGuideView.h"
#include "support/TestSupport.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Testing.h"

namespace {

class FilePageViewsTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        ui::resetForTesting();
    }
};

using Layout = DVReceivedFilesVC::Layout;

TEST_F(FilePageViewsTest, LayoutByTheLastDotPiece) {
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"report.PDF", Layout::Previewable},  // case ignored
        {"a.b.docx", Layout::Previewable},
        {"txt", Layout::Previewable},         // no dot: the whole name is the extension
        {"archive.zip", Layout::Archive},
        {"archive.rar", Layout::Archive},
        {"archive.ZIP", Layout::Notice},      // archives compare exactly
        {"readme", Layout::Notice},
        {"x.do", Layout::Notice},             // fragments of listed extensions do not count
        {"x.p", Layout::Notice},
        {"x.ke", Layout::Notice},
        {"x.", Layout::Notice},
        {"x.pdf/", Layout::Notice},
        {"", Layout::Notice},
    };
    for (const auto& c : cases) EXPECT_EQ(DVReceivedFilesVC::layoutForName(c.name), c.layout) << c.name;
    // Every one of the 24 listed extensions counts, in any case.
    for (const char* ext : {"doc", "docx", "xml", "xls", "xlsx", "ppt", "pptx", "pdf", "log", "txt", "jpg", "png",
                            "jpeg", "bmp", "ico", "gif", "mp3", "mp4", "csv", "pages", "key", "mov", "swf", "wav"}) {
        EXPECT_TRUE(DVReceivedFilesVC::isPreviewableExtension(ext)) << ext;
        std::string upper = ext;
        for (auto& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(DVReceivedFilesVC::isPreviewableExtension(upper)) << upper;
    }
}

TEST_F(FilePageViewsTest, InfoBlockSizesAndNames) {
    const struct {
        int64_t size;
        const char* text;
    } sizes[] = {{0, "未知大小"}, {-5, "未知大小"}, {1023, "1023B"}, {1024, "1.00KB"}, {1258291, "1.20M"}};
    for (const auto& c : sizes) {
        auto m = std::make_shared<KLMessageItem>();
        m->setFilename(std::string("a.pdf"));
        m->setFilesize(c.size);
        auto page = std::make_shared<DVReceivedFilesVC>();
        page->setItem(m);
        page->loadViewIfNeeded();
        EXPECT_EQ(page->fileInfoView()->sizeLabel()->text(), c.text) << c.size;
    }
    // Without a name the URL's last piece stands in, and its kind chooses the layout.
    auto m = std::make_shared<KLMessageItem>();
    m->setFileurl(std::string("http://h/files/minutes.zip?token=1"));
    auto page = std::make_shared<DVReceivedFilesVC>();
    page->setItem(m);
    page->loadViewIfNeeded();
    EXPECT_EQ(page->fileInfoView()->nameLabel()->text(), "minutes.zip");
    EXPECT_EQ(page->layout(), Layout::Archive);
    EXPECT_TRUE(page->archiveGuideView());
}

// What each element of a bar shows: down (hidden, image?, title), open, progress group.
struct BarLook {
    bool downShown;
    bool downImage;
    std::string downTitle;
    bool openShown;
    bool progressShown;
    bool operator==(const BarLook&) const = default;
};

BarLook look(KLFileToolBarView& bar) {
    auto down = bar.downBtn();
    return {!down->isHidden(), down->image() != nullptr, down->title().value_or(""), !bar.externalOpenBtn()->isHidden(),
            !bar.progressView()->isHidden() && !bar.progressLabel()->isHidden() && !bar.closeBtn()->isHidden()};
}

TEST_F(FilePageViewsTest, BarStatesAndTapCodes) {
    auto bar = KLFileToolBarView::create({0, 0, 375, 84});
    EXPECT_EQ(bar->barStatus(), 0);
    const BarLook expected[] = {
        {true, true, "", false, false},
        {false, true, "", false, true},
        {true, false, "恢复下载", false, false},
        {false, false, "恢复下载", true, false},
    };
    EXPECT_EQ(look(*bar), expected[0]);  // a new bar shows only the download button
    for (int s : {1, 2, 3, 0, 2}) {
        bar->setBarStatus(s);
        EXPECT_EQ(bar->barStatus(), s);
        const BarLook got = look(*bar);
        EXPECT_EQ(got.downShown, expected[s].downShown) << s;
        EXPECT_EQ(got.openShown, expected[s].openShown) << s;
        EXPECT_EQ(got.progressShown, expected[s].progressShown) << s;
        if (s == 0 || s == 2) {
            EXPECT_EQ(got.downImage, expected[s].downImage) << s;
            EXPECT_EQ(got.downTitle, expected[s].downTitle) << s;
        }
        EXPECT_TRUE(bar->transmitBtn()->isHidden()) << s;
    }
    // 4 is only stored.
    bar->setBarStatus(1);
    const BarLook before = look(*bar);
    bar->setBarStatus(4);
    EXPECT_EQ(bar->barStatus(), 4);
    EXPECT_EQ(look(*bar), before);

    std::vector<int64_t> codes;
    bar->setOperationHandle([&](int64_t c) { codes.push_back(c); });
    for (int64_t tag : {0, 1, 2, 3, 9}) {
        ui::View v;
        v.setTag(tag);
        bar->operateBtnClicked(v);
    }
    EXPECT_EQ(codes, (std::vector<int64_t>{0, 2, 3, 1, 0}));
    // A real tap on the stop button reports the pause.
    codes.clear();
    bar->closeBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(codes, (std::vector<int64_t>{1}));
}

TEST_F(FilePageViewsTest, BarProgressAndEnabling) {
    auto bar = KLFileToolBarView::create({0, 0, 375, 84});
    bar->configProgressFormatedSize(0.1, "下载中...(1.20M / 12.00M)");
    EXPECT_EQ(bar->progressView()->progress(), double(0.1f));  // single precision
    EXPECT_EQ(bar->progressLabel()->text(), "下载中...(1.20M / 12.00M)");
    bar->setOperateEnable(false);
    EXPECT_FALSE(bar->downBtn()->isEnabled());
    EXPECT_FALSE(bar->externalOpenBtn()->isEnabled());
    EXPECT_FALSE(bar->transmitBtn()->isEnabled());
    EXPECT_TRUE(bar->closeBtn()->isEnabled());  // the stop button keeps its own state
    bar->setOperateEnable(true);
    EXPECT_TRUE(bar->downBtn()->isEnabled());
}

TEST_F(FilePageViewsTest, GuideButtonsReportTheirTags) {
    auto guide = KLNotSupportGuideView::create({0, 0, 375, 0});
    guide->appButton(0)->sendActionsForControlEvents(ui::TouchUpInside);  // no callback: nothing happens
    std::vector<int64_t> tags;
    guide->setJumpAppsoreHandle([&](int64_t t) { tags.push_back(t); });
    guide->appButton(0)->sendActionsForControlEvents(ui::TouchUpInside);
    guide->appButton(1)->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(tags, (std::vector<int64_t>{0, 1}));
    // The height follows the content: the picture ends 15 pt above the bottom.
    const double h = guide->heightForWidth(375);
    guide->setFrame({0, 0, 375, h});
    guide->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(guide->guideImageView()->frame().maxY() + 15, h);
    EXPECT_GT(guide->stepsLabel()->frame().y(), guide->appButton(0)->frame().maxY());
}

}  // namespace
