// The file bubble: icon or thumbnail, name, size and state, and the upload bar that only
// moves forward.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CellTestSupport.h"
#include "DVMessageOfFileCell.h"
#include "kits/KLLocalizedHelper.h"
#include "KLLocalizedString.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLFileTypeHelper.h"
#include "ui/NetworkImage.h"

namespace {

using celltest::CellTest;

class DVMessageOfFileCellTest : public CellTest {
protected:
    static std::shared_ptr<KLMessageItem> file(bool mine, KLMessageStatus status, const std::string& name = "报价单.xlsx") {
        auto m = textMessage("", mine);
        m->setMsgType(KLMessageTypeFile);
        m->setFilename(name);
        m->setFilesize(1536);
        m->setStatus(status);
        return m;
    }
    std::shared_ptr<DVMessageOfFileCell> bind(const std::shared_ptr<KLMessageItem>& m, std::shared_ptr<DVMessageOfFileCell> cell = nullptr) {
        if (!cell) cell = std::make_shared<DVMessageOfFileCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        if (!cell->superview()) host(cell, 80);
        window_->layoutIfNeeded();
        return cell;
    }
};

TEST_F(DVMessageOfFileCellTest, QueuedThenSendingThenSent) {
    auto m = file(true, KLMessageStatusQueued);
    auto cell = bind(m);
    EXPECT_EQ(cell->titleLabel()->text(), "报价单.xlsx");
    EXPECT_EQ(cell->sizeLabel()->text(), "1.50KB");
    EXPECT_EQ(cell->statusLabel()->text(), "排队中");
    EXPECT_EQ(cell->typeImageView()->image(), KLFileTypeHelper::matchImageWithFiletype(KLFileTypeSpreadsheet));
    // Waiting for its upload: "排队", an empty bar and the icon 3 points high.
    EXPECT_EQ(cell->sendStatusLabel()->text(), "排队");
    ASSERT_TRUE(cell->uploadProgressView());
    EXPECT_EQ(cell->uploadProgressView()->progress(), 0);
    const gfx::Rect bubble = cell->messageBackgroudView()->bounds();
    EXPECT_EQ(cell->typeImageView()->frame().midY(), bubble.midY() - 3);
    // Reports 0.4, 0.3, 0.6: the bar shows 0.4, then 0.6.
    for (auto [report, shown] : {std::pair{0.4, 0.4}, std::pair{0.3, 0.4}, std::pair{0.6, 0.6}}) {
        cell->setProgressAnimated(report, true);
        EXPECT_FLOAT_EQ(cell->uploadProgressView()->progress(), shown) << report;
    }
    // Uploaded but not sent: 0.99 at the next bind.
    m->setStatus(KLMessageStatusSending);
    m->setFileurl(std::string("http://127.0.0.1:9/files/x.xlsx"));
    bind(m, cell);
    EXPECT_FLOAT_EQ(cell->uploadProgressView()->progress(), 0.99f);
    EXPECT_EQ(cell->sendStatusLabel()->text(), "发送中");
    // Sent: bar and label gone, icon centred, "发送成功".
    m->setStatus(KLMessageStatusSent);
    bind(m, cell);
    EXPECT_FALSE(cell->uploadProgressView());
    EXPECT_FALSE(cell->sendStatusLabel());
    EXPECT_EQ(cell->typeImageView()->frame().midY(), bubble.midY());
    EXPECT_EQ(cell->statusLabel()->text(), "发送成功");
}

TEST_F(DVMessageOfFileCellTest, ReceivedFilesAndPictureFilesAndAReusedCell) {
    auto m = file(false, KLMessageStatusSent, "合同.pdf");
    m->setFileurl(std::string("http://127.0.0.1:9/files/abc.pdf"));
    auto cell = bind(m);
    EXPECT_EQ(cell->statusLabel()->text(), "未下载");
    EXPECT_FALSE(cell->uploadProgressView());
    EXPECT_EQ(cell->typeImageView()->frame().x(), 12);
    const auto path = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(*m->fileurl(), *m->filename());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "%PDF";
    bind(m, cell);
    EXPECT_EQ(cell->statusLabel()->text(), "已下载");

    // A picture file: a thumbnail of its address over a light placeholder, no state text.
    auto photo = file(false, KLMessageStatusSent, "现场.JPG");
    photo->setFileurl(std::string("http://127.0.0.1:9/files/site.jpg"));
    auto p = bind(photo);
    EXPECT_EQ(p->statusLabel()->text(), "");
    EXPECT_NE(ui::imageURL(*p->typeImageView()).find("site.jpg"), std::string::npos);
    ASSERT_TRUE(p->typeImageView()->image());
    EXPECT_EQ(p->typeImageView()->image()->pixelAt(0, 0).r * 255, 248);

    // A cell that showed an upload is clean once reused for a received file.
    auto sending = bind(file(true, KLMessageStatusQueued));
    sending->setProgressAnimated(0.5, false);
    sending->prepareForReuse();
    EXPECT_FALSE(sending->uploadProgressView());
    EXPECT_FALSE(sending->typeImageView()->image());
    bind(m, sending);
    EXPECT_FALSE(sending->sendStatusLabel());
    EXPECT_FALSE(sending->uploadProgressView());
    EXPECT_FALSE(sending->isIconLifted());
}

// A Chinese state fits its 49 points; an English or Thai one ("Not downloaded") takes the
// room beside the size text and shows whole, without running into it.
TEST_F(DVMessageOfFileCellTest, StateTextShowsWholeInEveryLanguage) {
    auto& lang = KLLocalizedHelper::shared();
    for (const char* language : {"zh", "en", "th"}) {
        lang.setCurrentLanguage(language);
        auto m = file(false, KLMessageStatusSent, "合同.pdf");
        m->setFilesize(123456789);  // "117.74M", the widest size text of a megabyte file
        m->setFileurl(std::string("http://127.0.0.1:9/files/big.pdf"));
        auto cell = bind(m);
        auto state = cell->statusLabel();
        EXPECT_EQ(state->text(), KLLocalizedString("未下载")) << language;
        EXPECT_FALSE(state->layoutInBounds().isTruncated()) << language << ": " << state->text();
        const double sizeRight = cell->sizeLabel()->frame().x() + cell->sizeLabel()->intrinsicContentSize().width;
        EXPECT_GE(state->frame().x(), sizeRight) << language;
        if (std::string(language) == "zh") EXPECT_EQ(state->frame().width(), 49);
    }
    lang.setCurrentLanguage("zh");
}

}  // namespace
