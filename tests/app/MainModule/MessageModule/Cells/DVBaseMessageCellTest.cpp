/*
 * Checks the common chat message cell: its frames for each chat type and editing mode, the name,
 * avatar and check-box pictures, the send state for each status, the gesture and button reports to
 * the delegate, and the highlight and reuse states. Most tests bind a DVMessageOfTextCell through
 * bind(), which configures it and hosts it at the chat's text row height. The send-state tests use
 * a plain DVBaseMessageCell in a fixed 60-point row. Reports are read from RecordingCellDelegate,
 * and the virtual clock decides when taps settle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CellTestSupport.h"
#include "DVMessageOfTextCell.h"
#include "ui/TouchDriver.h"

namespace {

using celltest::CellTest;
using celltest::RecordingCellDelegate;
using celltest::textRowHeight;

class DVBaseMessageCellTest : public CellTest {
protected:
    // Always binds as row 3 of section 0. The row height comes from the chat's own height
    // calculation, so the bubble's 12-point bottom inset can be checked against it.
    std::shared_ptr<DVMessageOfTextCell> bind(const std::shared_ptr<KLMessageItem>& m, int64_t chatType, bool editing) {
        auto cell = std::make_shared<DVMessageOfTextCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, ui::IndexPath::forRow(3, 0), chatType, editing);
        host(cell, textRowHeight(*m, chatType));
        return cell;
    }
};

TEST_F(DVBaseMessageCellTest, FramesOfOwnAndReceivedBubblesByChatTypeAndEditing) {
    struct Row {
        const char* name;
        bool mine;
        int64_t chatType;
        bool editing;
        gfx::Rect avatar;
        bool nameShown;
        gfx::Rect nameFrame;
        double bubbleTop;
        double bubbleEdge;  // right edge for own, left edge for received
        // When not editing, -24 puts the 24-wide box just left of the cell; editing moves it to x
        // 8.
        double checkBoxX;
    };
    // Worked numbers: the own avatar sits at x 327 = 375 − 8 − 40, and the own bubble ends 5 left
    // of it at 322. A received bubble starts at 53 = 8 + 40 + 5. Editing shifts only received
    // rows, 32 to the right (avatar 40, bubble 85). A shown group name is 20 high at y 5, so a
    // received group bubble drops to 26; a hidden name has height 0.
    const Row rows[] = {
        {"own one-to-one", true, 1, false, {327, 8, 40, 40}, false, {379, 5, 200, 0}, 8, 322, -24},
        {"received one-to-one", false, 1, false, {8, 8, 40, 40}, false, {60, 5, 200, 0}, 8, 53, -24},
        {"own group", true, 2, false, {327, 8, 40, 40}, true, {115, 5, 200, 20}, 8, 322, -24},
        {"received group", false, 2, false, {8, 8, 40, 40}, true, {60, 5, 200, 20}, 26, 53, -24},
        {"own editing", true, 1, true, {327, 8, 40, 40}, false, {379, 5, 200, 0}, 8, 322, 8},
        {"received editing", false, 1, true, {40, 8, 40, 40}, false, {92, 5, 200, 0}, 8, 85, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = textMessage("OK", r.mine);
        auto cell = bind(m, r.chatType, r.editing);
        EXPECT_EQ(cell->avatorView()->frame(), r.avatar);
        EXPECT_EQ(!cell->nameLabel()->isHidden(), r.nameShown);
        EXPECT_EQ(cell->nameLabel()->frame(), r.nameFrame);
        const gfx::Rect bubble = cell->messageBackgroudView()->frame();
        EXPECT_EQ(bubble.y(), r.bubbleTop);
        EXPECT_EQ(r.mine ? bubble.maxX() : bubble.x(), r.bubbleEdge);
        // One line: the bubble is 40 high and ends 12 above the row's bottom.
        EXPECT_EQ(bubble.height(), 40);
        EXPECT_EQ(bubble.maxY(), cell->contentView()->bounds().height() - 12);
        EXPECT_EQ(cell->checkBoxImageView()->frame(), (gfx::Rect{r.checkBoxX, 16, 24, 24}));
        // Editing turns off touches on the content view; outside editing it takes them.
        EXPECT_EQ(cell->contentView()->isUserInteractionEnabled(), !r.editing);
        // Removed so the next row's cell, hosted at the same y, is alone on the page.
        cell->removeFromSuperview();
    }
}

TEST_F(DVBaseMessageCellTest, NameAndCheckBoxFollowTheMessage) {
    auto m = textMessage("hi", false, 7, 7);  // the group itself speaking
    auto cell = bind(m, 2, true);
    // A fromId equal to the chatId (7 and 7) makes the cell show the group's name and the group
    // picture.
    EXPECT_EQ(cell->nameLabel()->text(), "讨论组");
    EXPECT_EQ(cell->avatorView()->image(), gfx::Image::named("头像_讨论组"));
    EXPECT_EQ(cell->checkBoxImageView()->image(), gfx::Image::named("icon_common_roundselect_normal"));
    m->setIsSelectedWhenEditing(true);
    // The check box is reread from the message only when this is called, not when the flag
    // changes.
    cell->configEditSelectViewState(false);
    EXPECT_EQ(cell->checkBoxImageView()->image(), gfx::Image::named("icon_common_roundselect_selected"));
    m->setMsgType(KLMessageTypeFile);  // files cannot be picked
    cell->configEditSelectViewState(false);
    EXPECT_EQ(cell->checkBoxImageView()->image(), gfx::Image::named("icon_common_roundselect_unableSelect_unselect"));

    // Avatar by chat type: an own message in chat type 1 gets the default picture and one in chat
    // type 3 the device picture, while a received message in chat type 3 gets the computer
    // picture.
    auto own = bind(textMessage("hi", true), 1, false);
    EXPECT_EQ(own->avatorView()->image(), gfx::Image::named("icon_avatar_default"));
    auto device = bind(textMessage("hi", true), 3, false);
    EXPECT_EQ(device->avatorView()->image(), gfx::Image::named("my_device_mob"));
    auto computer = bind(textMessage("hi", false), 3, false);
    EXPECT_EQ(computer->avatorView()->image(), gfx::Image::named("头像_我的电脑"));
}

TEST_F(DVBaseMessageCellTest, SendStateByStatusForATextAndAVideo) {
    struct Row {
        const char* name;
        KLMessageType type;
        KLMessageStatus status;
        bool resend, spinning, cancelShown;
    };
    // Text messages spin while sending or queued. Short videos never spin; instead they show the
    // cancel button, and only while queued. Failed shows resend for both types.
    const Row rows[] = {
        {"text failed", KLMessageTypeText, KLMessageStatusFailed, true, false, false},
        {"text sending", KLMessageTypeText, KLMessageStatusSending, false, true, false},
        {"text queued", KLMessageTypeText, KLMessageStatusQueued, false, true, false},
        {"text sent", KLMessageTypeText, KLMessageStatusSent, false, false, false},
        {"video failed", KLMessageTypeShortVideo, KLMessageStatusFailed, true, false, false},
        {"video sending", KLMessageTypeShortVideo, KLMessageStatusSending, false, false, false},
        {"video queued", KLMessageTypeShortVideo, KLMessageStatusQueued, false, false, true},
        {"video sent", KLMessageTypeShortVideo, KLMessageStatusSent, false, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = textMessage("x", true);
        m->setMsgType(r.type);
        m->setStatus(r.status);
        auto cell = std::make_shared<DVBaseMessageCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        host(cell, 60);
        EXPECT_EQ(!cell->messageResendBtn()->isHidden(), r.resend);
        EXPECT_EQ(cell->activityIndicatorView()->isAnimating(), r.spinning);
        EXPECT_EQ(!cell->activityIndicatorView()->isHidden(), r.spinning);
        // hasMessageCancelBtn is checked first because the button exists only once a bind has
        // needed it.
        EXPECT_EQ(cell->hasMessageCancelBtn() && !cell->messageCancelBtn()->isHidden(), r.cancelShown);
        // In a one-to-one chat, the send-state view and the read-time label stay hidden for every
        // status in the table.
        EXPECT_TRUE(cell->msgSendStateView()->isHidden());
        EXPECT_TRUE(cell->msgReadTimeLabel()->isHidden());
        if (r.cancelShown) {
            // Centred where the resend button would be.
            const gfx::Rect resend = cell->messageResendBtn()->frame();
            // Worked: a resend button centred at (x, y) gives a cancel frame of (x − 14, y − 14,
            // 28, 28).
            EXPECT_EQ(cell->messageCancelBtn()->frame(), (gfx::Rect{resend.midX() - 14, resend.midY() - 14, 28, 28}));
        }
        cell->removeFromSuperview();
    }
}

TEST_F(DVBaseMessageCellTest, SpinnerIsNotRestartedAndAQueuedVideoTurningSendingHidesItsCancel) {
    auto m = textMessage("x", true);
    m->setStatus(KLMessageStatusSending);
    auto cell = std::make_shared<DVBaseMessageCell>();
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
    // Binding the same sending message twice starts the spinner once, so a running spinner is left
    // alone.
    EXPECT_EQ(cell->activityIndicatorView()->startCount(), 1);

    auto video = textMessage("", true);
    video->setMsgType(KLMessageTypeShortVideo);
    video->setStatus(KLMessageStatusQueued);
    auto vcell = std::make_shared<DVBaseMessageCell>();
    // The cancel button is made only when a bind needs it, so a fresh cell has none.
    EXPECT_FALSE(vcell->hasMessageCancelBtn());
    vcell->configChateMessageCellMsgIndexPathChatTypeIsEditing(video, {}, 1, false);
    ASSERT_TRUE(vcell->hasMessageCancelBtn());
    EXPECT_FALSE(vcell->messageCancelBtn()->isHidden());
    video->setStatus(KLMessageStatusSending);
    // Rebinding after the status turns to Sending hides the cancel button, and the video still
    // does not spin.
    vcell->configChateMessageCellMsgIndexPathChatTypeIsEditing(video, {}, 1, false);
    EXPECT_TRUE(vcell->messageCancelBtn()->isHidden());
    EXPECT_FALSE(vcell->activityIndicatorView()->isAnimating());

    // Someone else's message never shows a send state.
    auto peer = textMessage("x", false);
    peer->setStatus(KLMessageStatusFailed);
    // The first cell, still spinning from its sending text, is rebound here, so the bind must
    // clear both the spinner and any resend state.
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(peer, {}, 1, false);
    EXPECT_TRUE(cell->messageResendBtn()->isHidden());
    EXPECT_FALSE(cell->activityIndicatorView()->isAnimating());
}

TEST_F(DVBaseMessageCellTest, GestureReports) {
    auto delegate = std::make_shared<RecordingCellDelegate>();
    auto m = textMessage("hello there", false);
    auto cell = bind(m, 1, false);
    cell->setGestureDelegate(delegate);
    const auto& bubble = *cell->messageBackgroudView();

    // The tap does not wait for a second one.
    ui::drive::tap(bubble);
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"tap"}));
    // A second passes so the following taps are not joined to this one.
    advance(1);
    delegate->reports.clear();
    ui::drive::doubleTap(bubble);
    advance(1);
    // A double tap first reports its first tap, then the double tap itself.
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"tap", "doubleTap"}));

    // Long press: highlighted from its beginning until it ends.
    delegate->reports.clear();
    const gfx::Point at = ui::drive::centerOf(bubble);
    ui::drive::touchDown(at);
    // Held for 0.7 s on the virtual clock, which is long enough here for the long-press report.
    ui::drive::wait(0.7);
    EXPECT_TRUE(bubble.isHighlighted());
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"longPress"}));
    // The reported rect is the bubble's own frame.
    EXPECT_EQ(delegate->longPressRect, bubble.frame());
    ui::drive::touchUp(at);
    EXPECT_FALSE(bubble.isHighlighted());
    // ... or is cancelled.
    ui::drive::touchDown(at);
    ui::drive::wait(0.7);
    EXPECT_TRUE(bubble.isHighlighted());
    // A cancelled touch clears the highlight just as lifting the finger does.
    ui::drive::touchCancel();
    EXPECT_FALSE(bubble.isHighlighted());

    delegate->reports.clear();
    ui::drive::longPress(*cell->avatorView(), 1.5);
    ui::drive::tap(*cell->avatorView());
    advance(1);
    // The avatar's long press is reported first, then the later tap, so reports follow the order
    // of the gestures.
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"avatarLongPress", "avatarTap"}));
}

TEST_F(DVBaseMessageCellTest, ButtonsReportAndNothingHappensWithoutADelegate) {
    auto m = textMessage("x", true);
    m->setStatus(KLMessageStatusFailed);
    auto cell = bind(m, 1, false);
    ui::drive::tap(*cell->messageResendBtn());  // no delegate: ignored
    auto delegate = std::make_shared<RecordingCellDelegate>();
    cell->setGestureDelegate(delegate);
    ui::drive::tap(*cell->messageResendBtn());
    advance(1);
    EXPECT_EQ(delegate->reports, (std::vector<std::string>{"resend"}));

    // A delegate that implements nothing: the gestures go nowhere.
    auto bare = std::make_shared<DVChatMessageCellDelegate>();
    cell->setGestureDelegate(bare);
    ui::drive::tap(*cell->messageBackgroudView());
    // No expectation follows; reaching the end of the test is the check.
    advance(1);
}

TEST_F(DVBaseMessageCellTest, HighlightsAndReuse) {
    auto cell = bind(textMessage("x", false), 2, false);
    cell->configCellHighLighted(true);
    // The selection highlight is white at half alpha, and turning it off restores clear.
    EXPECT_EQ(cell->backgroundColor(), gfx::Color::white(1, 0.5));
    cell->configCellHighLighted(false);
    EXPECT_EQ(cell->backgroundColor(), gfx::Color::clear());
    cell->configCellPositionHighLighted(true);
    // The position highlight uses RGB 246, 229, 160.
    EXPECT_EQ(cell->backgroundColor(), gfx::Color::rgb(246, 229, 160));
    // Reuse drops the avatar picture and the name text, leaving the cell ready for its next bind.
    cell->prepareForReuse();
    EXPECT_EQ(cell->avatorView()->image(), nullptr);
    EXPECT_EQ(cell->nameLabel()->text(), "");
}

}  // namespace
