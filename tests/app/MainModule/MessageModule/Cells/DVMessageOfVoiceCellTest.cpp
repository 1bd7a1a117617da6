// The voice bubble: width by length, the unplayed dot, recording and downloading pulses,
// the "转文字" button and the voice-to-text panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "CellTestSupport.h"
#include "DVMessageOfVoiceCell.h"
#include "foundation/AppHome.h"
#include "ui/Application.h"
#include "ui/TouchDriver.h"

namespace {

using celltest::CellTest;

// Delegate that appends "translate" or "retry" to the inherited reports list, in call order, and
// returns true for each call.
class RetryDelegate : public celltest::RecordingCellDelegate {
public:
    bool messageCellDidClickTranslateAudioMessageIndex(const std::shared_ptr<KLMessageItem>&, const ui::IndexPath&) override {
        reports.push_back("translate");
        return true;
    }
    bool messageCellDidRetryTranslateIndex(const std::shared_ptr<KLMessageItem>&, const ui::IndexPath&) override {
        reports.push_back("retry");
        return true;
    }
};

// Fixture for the voice bubble. Every message points at a small local file, so the cell treats it
// as already downloaded unless a test points it elsewhere.
class DVMessageOfVoiceCellTest : public CellTest {
protected:
    // Writes the three bytes "aac" to documents/v.aac and sets that as the file path. Every call
    // rewrites the same file, and a present local file is what makes the message playable rather
    // than downloading.
    std::shared_ptr<KLMessageItem> voice(bool mine, double seconds) {
        auto m = textMessage("", mine);
        m->setMsgType(KLMessageTypeVoice);
        m->setDuration(seconds);
        const auto path = fnd::AppHome::documents() + "/v.aac";
        std::ofstream(path) << "aac";
        m->setFilepath(path);
        return m;
    }
    // Passing an existing cell rebinds it in place. A cell is hosted only while it has no
    // superview, so rebinding never adds it twice, and the forced layout makes frames readable as
    // soon as the call returns.
    std::shared_ptr<DVMessageOfVoiceCell> bind(const std::shared_ptr<KLMessageItem>& m, double height = 60,
                                               std::shared_ptr<DVMessageOfVoiceCell> cell = nullptr) {
        if (!cell) cell = std::make_shared<DVMessageOfVoiceCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        if (!cell->superview()) host(cell, height);
        window_->layoutIfNeeded();
        return cell;
    }
};

TEST_F(DVMessageOfVoiceCellTest, WidthAndShownSecondsByLength) {
    // S is the window width. The widths follow 65 + (S − 177) / 59 per second beyond one, so 2 s
    // gives 65 + 198/59 ≈ 68.36 and 60 s gives 65 + 198 = 263 = S − 112. Shown seconds are whole
    // and held between 1 and 60: 1.9 shows 1, 90 shows 60, and NaN and −1e300 fall to the lower
    // bound.
    const double S = 375;
    struct Case { double seconds; const char* text; double width; };
    for (const Case& c : {Case{0, "1''", 65}, Case{1, "1''", 65}, Case{1.9, "1''", 65}, Case{2, "2''", 65 + (S - 177) / 59},
                          Case{60, "60''", S - 112}, Case{90, "60''", S - 112},
                          // What a peer may send: out of any integer's range, infinite, not a number.
                          Case{1e300, "60''", S - 112}, Case{-1e300, "1''", 65},
                          Case{std::numeric_limits<double>::infinity(), "60''", S - 112},
                          Case{std::numeric_limits<double>::quiet_NaN(), "1''", 65}}) {
        auto cell = bind(voice(true, c.seconds));
        EXPECT_EQ(cell->durationLabel()->text(), c.text) << c.seconds;
        EXPECT_DOUBLE_EQ(cell->messageBackgroudView()->frame().width(), c.width) << c.seconds;
    }
}

TEST_F(DVMessageOfVoiceCellTest, UnplayedDotAndTheTranslateButton) {
    auto delegate = std::make_shared<RetryDelegate>();
    auto m = voice(false, 5);
    auto cell = bind(m);
    cell->setGestureDelegate(delegate);
    // A received message that has not been read gets the dot, placed 8 points to the right of the
    // bubble's right edge.
    ASSERT_TRUE(cell->redPointView());
    EXPECT_FALSE(cell->redPointView()->isHidden());
    EXPECT_EQ(cell->redPointView()->frame().x(), cell->messageBackgroudView()->frame().maxX() + 8);
    // showTranslateStatusView creates the button, and its alpha already reads 1 right after the
    // call.
    cell->showTranslateStatusView();
    ASSERT_TRUE(cell->translateBtn());
    EXPECT_EQ(cell->translateBtn()->alpha(), 1) << "fades in to 1";
    // Tapping reports "translate" exactly once and removes the button.
    cell->clickTranslateBtn();
    EXPECT_EQ(delegate->reports, std::vector<std::string>{"translate"});
    EXPECT_FALSE(cell->translateBtn());
    // Played and bound again: dot hidden, button gone.
    cell->showTranslateStatusView();
    m->setIsRead(true);
    bind(m, 60, cell);
    EXPECT_TRUE(cell->redPointView()->isHidden());
    EXPECT_FALSE(cell->translateBtn());
    // The user's own voice has no dot at all.
    EXPECT_FALSE(bind(voice(true, 5))->redPointView());
}

TEST_F(DVMessageOfVoiceCellTest, RecordingAndDownloadingPulseUntilPlayable) {
    auto recording = voice(true, 3);
    // Audio status 1 makes the cell pulse with the play icon and the duration hidden.
    recording->setAudioStatus(1);
    auto cell = bind(recording);
    EXPECT_TRUE(cell->isAnimationStart());
    EXPECT_TRUE(cell->playAudioView()->isHidden());
    EXPECT_TRUE(cell->durationLabel()->isHidden());
    // pulseLevel is static, shared by all cells, and alternates between 0.4 and 1.0 with each
    // virtual second.
    EXPECT_EQ(DVMessageOfVoiceCell::pulseLevel(), 0.4);
    advance(1.0);
    EXPECT_EQ(DVMessageOfVoiceCell::pulseLevel(), 1.0) << "the level swings after each second";
    advance(1.0);
    EXPECT_EQ(DVMessageOfVoiceCell::pulseLevel(), 0.4);

    auto downloading = voice(false, 30);
    // A missing local file plus a URL counts as downloading. The cell pulses but keeps the play
    // icon, blanks the duration, and fixes the bubble at 120 wide; by length alone 30 s would give
    // about 65 + 29 × 3.356 ≈ 162.3.
    downloading->setFilepath(fnd::AppHome::documents() + "/missing.aac");
    downloading->setFileurl(std::string("http://127.0.0.1:9/files/v.aac"));
    bind(downloading, 60, cell);
    EXPECT_TRUE(cell->isAnimationStart());
    EXPECT_FALSE(cell->playAudioView()->isHidden());
    EXPECT_EQ(cell->durationLabel()->text(), "");
    EXPECT_EQ(cell->messageBackgroudView()->frame().width(), 120);

    // Rebinding to a message whose file is present stops the pulse. Alpha is 1 at once and still 1
    // two seconds later, so no pending step of the pulse lowers it again.
    bind(voice(false, 30), 60, cell);
    EXPECT_FALSE(cell->isAnimationStart());
    EXPECT_EQ(cell->messageBackgroudView()->alpha(), 1);
    advance(2.0);
    EXPECT_EQ(cell->messageBackgroudView()->alpha(), 1) << "the chain ends with full alpha";
}

TEST_F(DVMessageOfVoiceCellTest, TranslatePanelStates) {
    auto delegate = std::make_shared<RetryDelegate>();
    auto m = voice(false, 8);
    m->setIsRead(true);
    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusConverting);
    // The row is 98 high, the height the utility gives a voice row with a panel.
    auto cell = bind(m, 98);
    cell->setGestureDelegate(delegate);
    // With a panel the bubble stays 40 high, and the panel is 37 high, sitting 4 points below the
    // bubble's bottom edge.
    EXPECT_EQ(cell->messageBackgroudView()->frame().height(), 40);
    ASSERT_TRUE(cell->translateContainerView());
    EXPECT_TRUE(cell->translateIndicatorView() && cell->translateIndicatorView()->isAnimating());
    EXPECT_EQ(cell->translateContainerView()->frame().y(), cell->messageBackgroudView()->frame().maxY() + 4);
    EXPECT_EQ(cell->translateContainerView()->frame().height(), 37);

    // In this state the spinner is removed, the status label takes the text shown, and the panel
    // is at least 85 wide.
    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFinished);
    bind(m, 98, cell);
    EXPECT_FALSE(cell->translateIndicatorView());
    EXPECT_EQ(cell->translateStatusLabel()->text(), "转换失败");
    EXPECT_GE(cell->translateContainerView()->frame().width(), 85);

    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusFailed);
    bind(m, 98, cell);
    EXPECT_EQ(cell->translateStatusLabel()->text(), "点击重试");
    // Tapping the panel in the failed state reports "retry". Half a second is advanced so the tap
    // gesture can finish before the reports are checked.
    ui::drive::tap(*cell->translateContainerView());
    advance(0.5);
    EXPECT_EQ(delegate->reports, std::vector<std::string>{"retry"});

    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusShown);
    m->setVoiceTranslateText(std::string("请拨打 138 0013 8000 联系我"));
    // With text shown the row grows to 140, the panel is kept within 375 − 121 points, and the
    // status label sits below the text.
    bind(m, 140, cell);
    ASSERT_TRUE(cell->translateLabel());
    EXPECT_EQ(cell->translateStatusLabel()->text(), "转换成功");
    EXPECT_LE(cell->translateContainerView()->frame().width(), 375 - 121);
    EXPECT_GT(cell->translateStatusLabel()->frame().y(), cell->translateLabel()->frame().maxY());
    // A phone number in the text dials without its spaces.
    ui::Application::shared().clearOpenedURLs();
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->translateLabel(), "138 0013 8000", MLEmojiLinkKindPhoneNumber);
    cell->mlEmojiLabelDidSelectLinkWithType(*cell->translateLabel(), "http://a.b", MLEmojiLinkKindURL);
    EXPECT_EQ(ui::Application::shared().openedURLs(), std::vector<std::string>{"tel://13800138000"});

    // Back to none: the panel goes.
    m->setVoiceTranslateStatus(DVVoiceMessageTranslateStatusNone);
    bind(m, 60, cell);
    EXPECT_FALSE(cell->translateContainerView());
}

}  // namespace
