// The video bubble: ring while nothing is uploaded, the pie (capped at 90 %, never going
// back, moved only while sending), the pie's pixels, and the cover order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CellTestSupport.h"
#include "DVMediaDecodeCache.h"
#include "DVMessageOfVideoCell.h"
#include "KLRoundAnimationView.h"
#include "SBPieChartView.h"
#include "foundation/AppHome.h"
#include "graphics/Canvas.h"
#include "graphics/Surface.h"
#include "ui/NetworkImage.h"

namespace {

using celltest::CellTest;

// Fixture for the video bubble. Every message it makes is an own 1280x720 short video, and every
// cell is hosted in a row 113 high, the height the row-height test expects for an own wide video.
class DVMessageOfVideoCellTest : public CellTest {
protected:
    // Builds an own text message and turns it into a short video with the given status. The file
    // URL is set only for a non-empty argument, so the default leaves the message with no upload
    // recorded, and that absence is what the cell uses to pick the ring over the pie.
    static std::shared_ptr<KLMessageItem> video(KLMessageStatus status, const std::string& fileurl = "") {
        auto m = textMessage("", true);
        m->setMsgType(KLMessageTypeShortVideo);
        m->setWidth(1280);
        m->setHeight(720);
        m->setStatus(status);
        if (!fileurl.empty()) m->setFileurl(fileurl);
        return m;
    }
    // Each call makes a fresh cell and configures it with an empty index path, chat type 1 and no
    // editing before hosting it, so the overlays are already chosen when the first layout runs.
    std::shared_ptr<DVMessageOfVideoCell> bind(const std::shared_ptr<KLMessageItem>& m) {
        auto cell = std::make_shared<DVMessageOfVideoCell>();
        cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
        host(cell, 113);
        return cell;
    }
};

TEST_F(DVMessageOfVideoCellTest, RingUntilProgressThenAPieThatNeverGoesBack) {
    auto m = video(KLMessageStatusSending);
    auto cell = bind(m);
    EXPECT_TRUE(cell->roundAnimationView()) << "nothing uploaded yet: the ring";
    EXPECT_FALSE(cell->indicatorView());
    EXPECT_TRUE(cell->playImageView()->isHidden());
    EXPECT_EQ(cell->sendStatusLabel()->text(), "发送中");
    struct Step { double report; double shown; };
    // The steps trace the cap and the ratchet. 0.2 and 0.5 pass through unchanged, 0.95 is held at
    // 0.9, and a later 0.4 leaves 0.9 shown because the pie only moves forward.
    for (const Step& s : {Step{0.2, 0.2}, Step{0.5, 0.5}, Step{0.95, 0.9}, Step{0.4, 0.9}}) {
        cell->setProgressAnimated(s.report, true);
        ASSERT_TRUE(cell->indicatorView());
        EXPECT_DOUBLE_EQ(cell->indicatorView()->downloadBytes(), s.shown) << s.report;
    }
    EXPECT_TRUE(cell->roundAnimationView()) << "a report never removes the ring";
    // Bound again while sending with progress: the pie alone, at the progress itself.
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
    EXPECT_FALSE(cell->roundAnimationView());
    EXPECT_DOUBLE_EQ(cell->indicatorView()->downloadBytes(), 0.95);
    // Sent: play icon back, overlays gone.
    m->setStatus(KLMessageStatusSent);
    cell->configChateMessageCellMsgIndexPathChatTypeIsEditing(m, {}, 1, false);
    EXPECT_FALSE(cell->indicatorView());
    EXPECT_FALSE(cell->sendStatusLabel());
    EXPECT_FALSE(cell->playImageView()->isHidden());
}

TEST_F(DVMessageOfVideoCellTest, QueuedShowsTheRingAndIgnoresProgress) {
    auto queued = bind(video(KLMessageStatusQueued));
    EXPECT_TRUE(queued->roundAnimationView());
    EXPECT_EQ(queued->sendStatusLabel()->text(), "排队");
    EXPECT_TRUE(queued->hasMessageCancelBtn() && !queued->messageCancelBtn()->isHidden());
    // A report while queued creates no pie: progress only drives the pie for a sending message.
    queued->setProgressAnimated(0.5, true);
    EXPECT_FALSE(queued->indicatorView());
    // Queued with its upload done: neither ring nor pie.
    auto uploaded = bind(video(KLMessageStatusQueued, "http://127.0.0.1:9/files/v.mp4"));
    EXPECT_FALSE(uploaded->roundAnimationView());
    EXPECT_FALSE(uploaded->indicatorView());
    // Sending with the upload done: the pie at 90 %.
    auto sending = bind(video(KLMessageStatusSending, "http://127.0.0.1:9/files/v.mp4"));
    ASSERT_TRUE(sending->indicatorView());
    EXPECT_DOUBLE_EQ(sending->indicatorView()->downloadBytes(), 0.9);
    // Reuse starts from nothing.
    sending->prepareForReuse();
    EXPECT_EQ(sending->progress(), 0);
    EXPECT_FALSE(sending->indicatorView());
}

// Draws a 40x40 type-3 pie at fixed fractions and samples single pixels. (20,10) lies inside the
// disc above the centre, (20,0) on the outer ring, and (0,0) in a corner outside the circle.
TEST_F(DVMessageOfVideoCellTest, PiePixelsAtNothingAndAll) {
    SBPieChartView pie({0, 0, 40, 40});
    pie.setPieChartType(3);
    pie.setRadiusOffset(2);
    pie.setProgressColor(gfx::Color::white(1, 0.8));
    pie.setProgressBackgroundColor(gfx::Color{0, 0, 0, 0.2});
    // Each call draws into a new surface, so pixels from an earlier fraction cannot show up in a
    // later sample.
    auto draw = [&](double fraction) {
        pie.updateDownloadedBytes(fraction);
        gfx::Surface surface(40, 40);
        pie.drawContent(surface.canvas(), pie.bounds());
        return surface.makeImage();
    };
    auto empty = draw(0);
    // The dark disc in the middle, the outer ring white, the corners clear.
    EXPECT_NEAR(empty->pixelAt(20, 10).a, 0.2, 0.02);
    EXPECT_GT(empty->pixelAt(20, 0).a, 0.3);
    EXPECT_EQ(empty->pixelAt(0, 0).a, 0);
    auto full = draw(1);
    const auto c = full->pixelAt(20, 10);
    EXPECT_GT(c.a, 0.8);
    EXPECT_GT(c.r, 0.9);
    // Half: right side lit, left side still dark.
    auto half = draw(0.5);
    EXPECT_GT(half->pixelAt(30, 20).a, 0.8);
    EXPECT_NEAR(half->pixelAt(10, 20).a, 0.2, 0.02);
    // An unknown type draws nothing.
    pie.setPieChartType(7);
    EXPECT_EQ(draw(1)->pixelAt(20, 20).a, 0);
}

// The service cover is the file URL with "_187x105.jpg" appended, and it is used when no local
// file is set.
TEST_F(DVMessageOfVideoCellTest, CoverFromTheLocalFileOffTheMainThreadElseTheServiceCover) {
    auto remote = video(KLMessageStatusSent, "http://127.0.0.1:9/files/v.mp4");
    auto cell = bind(remote);
    EXPECT_EQ(ui::imageURL(*cell->videoImageView()), "http://127.0.0.1:9/files/v.mp4_187x105.jpg");

    // A still of a real file at 0.1 s, made with the system's encoder.
    const auto path = fnd::AppHome::documents() + "/clip.mp4";
    // Encodes a half-second solid red 64x48 clip. If the command fails or leaves no file, the test
    // is skipped rather than failed.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48:d=0.5 -pix_fmt yuv420p " + path;
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path)) GTEST_SKIP() << "ffmpeg not installed";
    // Emptying the shared decode cache makes the still come from decoding this file, not from an
    // entry left by an earlier run.
    DVMediaDecodeCache::shared().removeAll();
    auto local = video(KLMessageStatusSent);
    local->setFilepath(path);
    auto shown = bind(local);
    // A local file sets no image URL. The still arrives later off the main thread, so the test
    // polls for up to 10 seconds.
    EXPECT_TRUE(ui::imageURL(*shown->videoImageView()).empty());
    ASSERT_TRUE(waitFor([&] { return shown->videoImageView()->image() != nullptr; }, 10));
    const auto image = shown->videoImageView()->image();
    EXPECT_EQ(image->pixelWidth(), 64);
    EXPECT_GT(image->pixelAt(32, 24).r, 0.8);
    // The decoded still is also kept on the message as its cell thumbnail, and it is the same
    // image pointer.
    EXPECT_EQ(local->thumbnailForCell(), image);

    // A path that does not exist and a file holding plain text both yield no still.
    EXPECT_FALSE(DVMessageOfVideoCell::stillImageOfVideo(fnd::AppHome::documents() + "/none.mp4", 0.1));
    const auto junk = fnd::AppHome::documents() + "/junk.mp4";
    std::ofstream(junk) << "not a video at all";
    EXPECT_FALSE(DVMessageOfVideoCell::stillImageOfVideo(junk, 0.1));
}

}  // namespace
