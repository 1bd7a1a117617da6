// The local-file player on the virtual clock (position, end of item, seek, current-item
// observation), pictures of a video at a time, and the MPEG-4 export of a file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/KLPhotoKit.h"
#include "media/AssetImageGenerator.h"
#include "media/Mpeg4Export.h"
#include "media/Player.h"
#include "support/TestSupport.h"
#include "support/VideoClips.h"

namespace {

namespace fs = std::filesystem;
// The matrix swaps the axes: applying it turns the 48 by 32 clip into 32 by 48 pictures, as the
// image generator and frame reader tests check.
const media::AffineTransform kPortrait{0, 1, -1, 0, 0, 0};

class PlayerExportTest : public vs::TestCase {
protected:
    // The clip is 48 by 32, two seconds long, and carries kPortrait as its track transform; the
    // virtual clock starts only after it is written, so player times move only when advance() is
    // called.
    void SetUp() override {
        vs::TestCase::SetUp();
        clip_ = vs::writeVideoClip(home() + "/clip.mp4", 48, 32, 2, kPortrait);
        ASSERT_FALSE(clip_.empty());
        useVirtualClock();
    }
    // Moving the clock alone does not fire anything; draining the main run loop runs the timers
    // and notifications that became due, so checks see their effects.
    static void advance(double s) {
        fnd::Clock::advance(s);
        fnd::RunLoop::main().drain();
    }
    std::string clip_;
};

TEST_F(PlayerExportTest, PlaysByTheClockAndActsAtTheEnd) {
    auto item = media::PlayerItem::makeWithURL("file://" + clip_);
    ASSERT_EQ(item->status(), media::PlayerItemStatus::ReadyToPlay);
    EXPECT_NEAR(item->duration().seconds(), 2, 0.1);
    auto player = media::Player::make(item);
    int ends = 0;
    // The observer is bound to this item only, so ends counts this item's end reports and nothing
    // else.
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        media::kPlayerItemDidPlayToEndTimeNotification, [&](const fnd::Notification&) { ++ends; }, item);

    player->play();
    advance(0.5);
    // Player times use timescale 600, so 0.5 seconds reads as a value of 300.
    EXPECT_EQ(player->currentTime().timescale, 600);
    EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-6);
    player->pause();
    // While paused, five virtual seconds pass without moving the position or reaching the end.
    advance(5);
    EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-6);
    EXPECT_EQ(ends, 0);

    // Pause (the default) at the end: one report, rate 0, parked at the end.
    player->play();
    // Playing on from 0.5 for two seconds crosses the 2-second end, so exactly one report arrives
    // and the default Pause action drops the rate to 0.
    advance(2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(player->currentTime().seconds(), item->duration().seconds(), 1e-2);

    // None: the rate stays and nothing more is reported until a seek.
    player->setActionAtItemEnd(media::PlayerActionAtItemEnd::None);
    std::vector<bool> seeks;
    // Two seeks are queued before anything drains; the first, to 0, is overtaken by the second, to
    // 1 second, so its handler gets false and the second's gets true.
    player->seekToTimeToleranceBeforeAfter({0, 600}, {0, 600}, {0, 600}, [&](bool f) { seeks.push_back(f); });
    player->seekToTimeToleranceBeforeAfter({600, 600}, {0, 600}, {0, 600}, [&](bool f) { seeks.push_back(f); });
    player->play();
    // Draining delivers both seek completions before the clock moves.
    fnd::RunLoop::main().drain();
    EXPECT_EQ(seeks, (std::vector<bool>{false, true}));  // the first was overtaken
    // From 1.0 seconds, 1.5 more reaches 2.5, past the end: one new report, and with None the rate
    // stays 1.
    advance(1.5);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(player->rate(), 1);
    // Three more seconds at rate 1 bring no further report, because none follows until a seek.
    advance(3);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(player->currentImage());  // the last frame, still shown
    EXPECT_FALSE(player->error());
}

// Playing from the end itself reaches the end at once, as the natural end does: one
// report, and a Pause player stops there. A None player parked at the end reports no more.
TEST_F(PlayerExportTest, PlayingFromTheEndReportsTheEndAtOnce) {
    struct Case {
        const char* name;
        double seekPastEnd;  // seconds past the item's length
        bool seekWhilePlaying;
        media::PlayerActionAtItemEnd action;
        double rateAfter;
    };
    const Case cases[] = {
        {"seek to the end while playing", 0, true, media::PlayerActionAtItemEnd::Pause, 0},
        {"seek past the end while playing", 3, true, media::PlayerActionAtItemEnd::Pause, 0},
        {"seek to the end while paused, then play", 0, false, media::PlayerActionAtItemEnd::Pause, 0},
        {"seek to the end with None", 0, true, media::PlayerActionAtItemEnd::None, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = media::PlayerItem::makeWithURL("file://" + clip_);
        auto player = media::Player::make(item);
        player->setActionAtItemEnd(c.action);
        int ends = 0;
        auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            media::kPlayerItemDidPlayToEndTimeNotification, [&](const fnd::Notification&) { ++ends; }, item);
        const auto target = media::MediaTime::fromSeconds(item->duration().seconds() + c.seekPastEnd);
        // In the playing cases the clip is already half a second in when the seek lands.
        if (c.seekWhilePlaying) player->play();
        advance(0.5);
        // Zero tolerances on both sides ask for the target time exactly.
        player->seekToTimeToleranceBeforeAfter(target, {0, 1}, {0, 1});
        if (!c.seekWhilePlaying) {
            advance(0.5);
            EXPECT_EQ(ends, 0);  // paused at the end: nothing played yet
            player->play();
        }
        // The end report comes from the run loop, so it is counted only after this drain.
        fnd::RunLoop::main().drain();
        EXPECT_EQ(ends, 1);
        // Pause cases stop at the end with rate 0; the None case keeps rate 1.
        EXPECT_EQ(player->rate(), c.rateAfter);
        // Two more seconds bring no second report, and the position stays parked at the end in
        // every case.
        advance(2);
        EXPECT_EQ(ends, 1);
        EXPECT_NEAR(player->currentTime().seconds(), item->duration().seconds(), 1e-2);
    }
}

TEST_F(PlayerExportTest, CurrentItemObservationWithInitialAndNewValues) {
    auto player = media::Player::make();
    std::vector<std::string> seen;
    // newValue holds the item as a shared_ptr, empty when there is no current item, so the cast
    // works for both.
    auto describe = [&](const fnd::KeyValueChange& c) {
        auto item = std::any_cast<std::shared_ptr<media::PlayerItem>>(c.newValue);
        seen.push_back(std::string(c.initial ? "initial:" : "new:") + (item ? "item" : "none"));
    };
    // With the Initial option the observer fires at once with the current value, which is no item
    // yet.
    auto token = player->addObserverForKeyPath("currentItem",
                                               fnd::KeyValueObservingOptionNew | fnd::KeyValueObservingOptionInitial, describe);
    auto item = media::PlayerItem::makeWithURL(clip_);
    player->replaceCurrentItemWithPlayerItem(item);
    player->replaceCurrentItemWithPlayerItem(item);  // the same item: no change
    EXPECT_EQ(seen, (std::vector<std::string>{"initial:none", "new:item"}));
    // After removal the player holds no observation and later item changes reach no callback.
    token.remove();
    EXPECT_EQ(player->observationCount(), 0u);
    player->replaceCurrentItemWithPlayerItem(nullptr);
    EXPECT_EQ(seen.size(), 2u);

    // A file no decoder reads fails its item, not the player.
    ASSERT_TRUE(vs::writeFile(home() + "/bad.mp4", "not a movie"));
    // Text that no decoder reads gives a Failed item with an error, while the player that takes it
    // stays usable.
    auto bad = media::PlayerItem::makeWithURL(home() + "/bad.mp4");
    EXPECT_EQ(bad->status(), media::PlayerItemStatus::Failed);
    EXPECT_TRUE(bad->error());
    player->replaceCurrentItemWithPlayerItem(bad);
    player->play();
    // With a failed item, play shows no image and time stays at zero.
    EXPECT_FALSE(player->currentImage());
    EXPECT_EQ(player->currentTime().seconds(), 0);
}

TEST_F(PlayerExportTest, ImageGeneratorTakesTheFrameAtTheTimeTurnedOrNot) {
    auto asset = media::UrlAsset::make(clip_);
    media::AssetImageGenerator generator(asset);
    // Zero tolerances make the generator return the frame at the asked time rather than a nearby
    // one.
    generator.setRequestedTimeToleranceBefore({0, 600});
    generator.setRequestedTimeToleranceAfter({0, 600});
    // Without the track transform the picture keeps the stored 48 by 32 size.
    auto raw = generator.copyImageAtTime({0, 600});
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->pixelWidth(), 48);
    EXPECT_EQ(raw->pixelHeight(), 32);
    generator.setAppliesPreferredTrackTransform(true);
    auto first = generator.copyImageAtTime({0, 600});
    // 1140 over 600 is 1.9 seconds, near the end of the 2-second clip.
    auto late = generator.copyImageAtTime({1140, 600});
    ASSERT_TRUE(first && late);
    EXPECT_EQ(first->pixelWidth(), 32);
    EXPECT_EQ(first->pixelHeight(), 48);
    // Red at the start, mostly blue near the end.
    auto a = first->pixelAt(16, 24), b = late->pixelAt(16, 24);
    EXPECT_GT(a.r, 0.8);
    EXPECT_LT(a.b, 0.2);
    EXPECT_GT(b.b, 0.8);

    media::Error error;
    ASSERT_TRUE(vs::writeFile(home() + "/bad.mp4", "not a movie"));
    // The error out-parameter is filled when the asset cannot be decoded.
    EXPECT_FALSE(media::AssetImageGenerator(media::UrlAsset::make(home() + "/bad.mp4")).copyImageAtTime({0, 600}, nullptr, &error));
    EXPECT_TRUE(error);
}

TEST_F(PlayerExportTest, FrameReaderGoesOnAndBackAsTheStillFrameWould) {
    auto reader = media::VideoFrameReader::open(clip_);
    ASSERT_TRUE(reader);
    // Forward, the same time again, back, far ahead, and past the end.
    for (double t : {0.0, 0.5, 0.51, 0.51, 1.0, 0.2, 1.9, 5.0}) {
        auto a = reader->frameAt(t);
        auto b = media::stillFrameOfVideo(clip_, t);
        ASSERT_TRUE(a && b) << t;
        // A width of 32 shows that the reader's frames are already turned by the track transform.
        EXPECT_EQ(a->width, 32) << t;
        EXPECT_EQ(a->bgra, b->bgra) << t;
    }
    EXPECT_FALSE(media::VideoFrameReader::open(home() + "/none.mp4"));
}

// The completion handler may run on another queue, so done is atomic, and the wait covers all
// queues before the handler's run is checked.
class ExportWait {
public:
    void run(const std::shared_ptr<KLAssetExportSession>& session) {
        session->exportAsynchronouslyWithCompletionHandler([this] { done = true; });
        fnd::waitAllQueuesIdle(30);
        ASSERT_TRUE(done.load());
    }
    std::atomic<bool> done{false};
};

TEST_F(PlayerExportTest, ExportOfAUrlAssetKeepsTheTracksAndPutsTheIndexFirst) {
    // The writer leaves its index at the end.
    EXPECT_GT(vs::topLevelBoxOffset(clip_, "moov"), vs::topLevelBoxOffset(clip_, "mdat"));
    auto asset = media::UrlAsset::make(clip_);
    auto session = std::make_shared<KLAssetExportSession>(asset, KLAssetExportPresetHighestQuality);
    session->setOutputPath(home() + "/out.mp4");
    session->setOutputFileType(KLFileTypeMPEG4);
    // Optimizing for network use is what moves moov ahead of mdat in the output.
    session->setShouldOptimizeForNetworkUse(true);
    ExportWait().run(session);
    ASSERT_EQ(session->status(), KLAssetExportSessionStatus::Completed) << session->error().localizedDescription;
    const std::string out = home() + "/out.mp4";
    // A non-negative offset means the box was found at the top level.
    EXPECT_GE(vs::topLevelBoxOffset(out, "moov"), 0);
    EXPECT_LT(vs::topLevelBoxOffset(out, "moov"), vs::topLevelBoxOffset(out, "mdat"));
    auto exported = media::UrlAsset::make(out);
    auto video = exported->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    // The export keeps the track's stored size and its transform as they were, unturned.
    EXPECT_EQ(video[0].preferredTransform, kPortrait);
    EXPECT_EQ(video[0].naturalWidth, 48);
    EXPECT_NEAR(exported->duration().seconds(), asset->duration().seconds(), 0.05);

    // Failures: the clear reason, and no file left behind.
    struct Case {
        const char* name;
        std::string source, output;
        bool cancel;
        KLAssetExportSessionStatus status;
    };
    ASSERT_TRUE(vs::writeFile(home() + "/junk.mp4", "junk"));
    for (const Case& c : {Case{"unreadable", home() + "/junk.mp4", home() + "/a.mp4", false, KLAssetExportSessionStatus::Failed},
                          Case{"missing", home() + "/none.mp4", home() + "/b.mp4", false, KLAssetExportSessionStatus::Failed},
                          Case{"output exists", clip_, out, false, KLAssetExportSessionStatus::Failed},
                          Case{"cancelled", clip_, home() + "/c.mp4", true, KLAssetExportSessionStatus::Cancelled}}) {
        auto s = std::make_shared<KLAssetExportSession>(media::UrlAsset::make(c.source), KLAssetExportPresetHighestQuality);
        s->setOutputPath(c.output);
        s->setOutputFileType(KLFileTypeMPEG4);
        // Cancelling before the export starts ends with Cancelled, not Failed.
        if (c.cancel) s->cancelExport();
        ExportWait().run(s);
        EXPECT_EQ(s->status(), c.status) << c.name;
        EXPECT_FALSE(s->error().localizedDescription.empty()) << c.name;
        // The output-exists case skips the check, since that file was made earlier and must stay.
        if (c.output != out) {
            EXPECT_FALSE(fs::exists(c.output)) << c.name;
        }
    }
    // The direct export call reports an unreadable source through its own error code.
    EXPECT_EQ(media::exportMpeg4(home() + "/junk.mp4", home() + "/d.mp4", true).code, media::ErrorCode::SourceUnreadable);
}

}  // namespace
