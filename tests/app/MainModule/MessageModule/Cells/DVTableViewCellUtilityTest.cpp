// Cell choice, row heights, and the size and state texts of file messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CellTestSupport.h"
#include "DVMessageOfGifImageCell.h"
#include "DVMessageOfImageCell.h"
#include "DVTableViewCellUtility.h"
#include "kits/KLFileManagerHelper.h"
#include "ui/TableView.h"

namespace {

using celltest::CellTest;

// Fixture for the static row-height, cell-choice and file-text helpers; no cell is hosted except
// through the table's pool.
class DVTableViewCellUtilityTest : public CellTest {
protected:
    // Width and height default to 0, which gives a message without a known media size.
    static std::shared_ptr<KLMessageItem> typed(KLMessageType type, bool mine, int32_t w = 0, int32_t h = 0) {
        auto m = textMessage("", mine);
        m->setMsgType(type);
        m->setWidth(w);
        m->setHeight(h);
        return m;
    }
    // Chat type defaults to 1. In these cases chat type 2 adds 18 points to someone else's
    // message, and own messages are unchanged.
    static double height(const std::shared_ptr<KLMessageItem>& m, int64_t chatType = 1) {
        return DVTableViewCellUtility::heightForRowWithMessageChatType(*m, chatType);
    }
};

TEST_F(DVTableViewCellUtilityTest, RowHeightsByTypeAndSide) {
    // A one-line text: 40 + 8 + 12, or with the group top of someone else's message.
    EXPECT_EQ(height(textMessage("好的", false), 1), 60);
    EXPECT_EQ(height(textMessage("好的", false), 2), 78);
    EXPECT_EQ(height(textMessage("好的", true), 2), 60);

    struct Case { const char* name; KLMessageType type; int32_t w, h; double own, otherInGroup; };
    // For each case, the other side in a group is the own height plus 18, except for the file (80
    // both ways) and the unknown type (0.01 both ways). A 1280x720 picture gives 129, while a
    // video of the same size gives 113.
    const Case cases[] = {
        {"wide picture", KLMessageTypeImage, 1280, 720, 129, 147},
        {"tall picture", KLMessageTypeImage, 720, 1280, 294, 312},
        {"picture without a size", KLMessageTypeImage, 0, 0, 215, 233},
        {"wide video", KLMessageTypeShortVideo, 1280, 720, 113, 131},
        {"file", KLMessageTypeFile, 0, 0, 80, 80},
        {"location", KLMessageTypeLocation, 0, 0, 156, 174},
        {"unknown", static_cast<KLMessageType>(77), 0, 0, 0.01, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(height(typed(c.type, true, c.w, c.h), 2), c.own);
        EXPECT_DOUBLE_EQ(height(typed(c.type, false, c.w, c.h), 2), c.otherInGroup);
    }

    // Voice: 60, 98 with a panel, more with converted text; 18 more for someone else's in a group.
    for (auto [state, own, other] : {std::tuple{DVVoiceMessageTranslateStatusNone, 60.0, 78.0},
                                     std::tuple{DVVoiceMessageTranslateStatusConverting, 98.0, 116.0},
                                     std::tuple{DVVoiceMessageTranslateStatusFinished, 98.0, 116.0},
                                     std::tuple{DVVoiceMessageTranslateStatusFailed, 98.0, 116.0}}) {
        auto m = typed(KLMessageTypeVoice, false);
        m->setVoiceTranslateStatus(state);
        EXPECT_EQ(height(m, 1), own) << state;
        EXPECT_EQ(height(m, 2), other) << state;
    }
    auto shown = typed(KLMessageTypeVoice, false);
    shown->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusShown);
    shown->setVoiceTranslateText(std::string("今天下午三点在会议室见面，请带上合同的第二版和所有附件，谢谢"));
    // The expected height is measured through the same size cache with font 16 and width 230,
    // which is S − 145 for S = 375. The shown-text row is then that height plus 98, or plus 116
    // for someone else's in a group.
    const double v = KLChatCache::shared().sizeCacheWithFontContentMaxWidth(16, *shown->voiceTranslateText(), 230).height;
    EXPECT_GT(v, 30) << "wraps at S − 145";
    EXPECT_EQ(height(shown, 1), v + 98);
    EXPECT_EQ(height(shown, 2), v + 116);

    // Date and notice rows are 48 whatever their type.
    auto date = typed(KLMessageTypeImage, false, 1280, 720);
    date->setCategoryType(KLMessageCategoryDate);
    EXPECT_EQ(height(date), 48);
    auto notice = typed(KLMessageTypeText, false);
    notice->setCategoryType(KLMessageCategoryNotice);
    EXPECT_EQ(height(notice), 48);
}

// The cell class comes from the type, and for pictures from the filename too. A name ending ".gif"
// in any case picks the gif cell; "photo.gif.png" does not; a file named a.gif stays a file cell;
// a recalled message falls back to the base cell.
TEST_F(DVTableViewCellUtilityTest, CellClassByTypeReusedFromThePool) {
    struct Case { KLMessageType type; const char* filename; const char* id; };
    const Case cases[] = {
        {KLMessageTypeText, "", "DVMessageOfTextCell"},
        {KLMessageTypeImage, "PHOTO.GIF", "DVMessageOfGifImageCell"},
        {KLMessageTypeImage, "photo.gif.png", "DVMessageOfImageCell"},
        {KLMessageTypeImage, "", "DVMessageOfImageCell"},
        {KLMessageTypeLocation, "", "DVMessageOfMapCell"},
        {KLMessageTypeVoice, "", "DVMessageOfVoiceCell"},
        {KLMessageTypeFile, "a.gif", "DVMessageOfFileCell"},
        {KLMessageTypeShortVideo, "", "DVMessageOfVideoCell"},
        {KLMessageTypeRecalled, "", "DVBaseMessageCell"},
    };
    // One table serves as the reuse pool for every case, and the identifier returned by dequeue
    // must match cellIdentifierWithMessage.
    ui::TableView table;
    for (const auto& c : cases) {
        auto m = typed(c.type, true);
        m->setFilename(std::string(c.filename));
        auto cell = DVTableViewCellUtility::dequeueReusableDVMessageCellWithMessageForIndexPathTableView(*m, {}, table);
        ASSERT_TRUE(cell) << c.id;
        EXPECT_EQ(cell->reuseIdentifier(), c.id);
        EXPECT_EQ(DVTableViewCellUtility::cellIdentifierWithMessage(*m), c.id);
    }
    auto gif = typed(KLMessageTypeImage, true);
    gif->setFilename(std::string("x.gif"));
    // Beyond the identifier, the dequeued object for a gif must actually be of the gif cell class.
    auto made = DVTableViewCellUtility::dequeueReusableDVMessageCellWithMessageForIndexPathTableView(*gif, {}, table);
    EXPECT_TRUE(std::dynamic_pointer_cast<DVMessageOfGifImageCell>(made));
}

// Below 1024 the byte count is printed whole with "B", negatives included. Below 1048576 it is
// divided by 1024 with two decimals and "KB", so 1048575 rounds up to 1024.00KB. From 1048576 it
// uses "M": 123456789 / 1048576 ≈ 117.737, which rounds to 117.74.
TEST_F(DVTableViewCellUtilityTest, SizeTextsInSinglePrecision) {
    struct Case { int64_t bytes; const char* text; };
    for (const Case& c : {Case{-5, "-5B"}, Case{0, "0B"}, Case{1023, "1023B"}, Case{1024, "1.00KB"}, Case{1536, "1.50KB"},
                          Case{1048575, "1024.00KB"}, Case{1048576, "1.00M"}, Case{123456789, "117.74M"}})
        EXPECT_EQ(DVTableViewCellUtility::translateDisplayFileSize(c.bytes), c.text) << c.bytes;
}

TEST_F(DVTableViewCellUtilityTest, FileStateTexts) {
    auto received = typed(KLMessageTypeFile, false);
    received->setFileurl(std::string("http://127.0.0.1:9/files/abc.pdf"));
    received->setFilename(std::string("合同.pdf"));
    EXPECT_EQ(DVTableViewCellUtility::backtrackFileSendState(*received), "未下载");
    // A file at the download path counts even with no `filepath`.
    const auto download = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(*received->fileurl(), *received->filename());
    std::filesystem::create_directories(std::filesystem::path(download).parent_path());
    std::ofstream(download) << "pdf";
    EXPECT_EQ(DVTableViewCellUtility::backtrackFileSendState(*received), "已下载");

    // For an own file, each of the four statuses maps to its own text, and the loop reuses one
    // message, changing only its status.
    auto own = typed(KLMessageTypeFile, true);
    for (auto [status, text] : {std::pair{KLMessageStatusSent, "发送成功"}, std::pair{KLMessageStatusFailed, "发送失败"},
                                std::pair{KLMessageStatusSending, "发送中"}, std::pair{KLMessageStatusQueued, "排队中"}}) {
        own->setStatus(status);
        EXPECT_EQ(DVTableViewCellUtility::backtrackFileSendState(*own), text);
    }
    // A status outside the four known ones yields no text at all: an empty result, not an empty
    // string.
    own->setStatus(static_cast<KLMessageStatus>(9));
    EXPECT_FALSE(DVTableViewCellUtility::backtrackFileSendState(*own));
}

}  // namespace
