// The voice player on the virtual clock: reports and their finish flags, the end cue and the
// pause between items, replacement and stop, the output route and proximity switching, and
// what a request leaves behind when it ends.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioFixtures.h"
#include "KLAudioPlayer.h"
#include "KLVoicePlayModeRemindView.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "kits/AudioSession.h"
#include "media/NullAudioOutput.h"
#include "media/PcmAudio.h"
#include "support/ChildCost.h"
#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/Device.h"
#include "ui/NavigationController.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

// One status callback. `at` is the virtual time it arrived and is left out of ==, so the expected
// lists compare only status, finish and guid, while timing is checked apart.
struct Report {
    int64_t status;
    bool finish;
    std::string guid;
    double at = 0;
    bool operator==(const Report& o) const { return status == o.status && finish == o.finish && guid == o.guid; }
};

// The virtual clock moves in steps of this size, so timings are asserted to within one step.
constexpr double kStep = 0.01;

// Runs on the virtual clock with no local service. A navigation controller in a key window gives
// the page a view that banners can be added to.
class AudioPlayerTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        kits::AudioSession::sharedInstance().resetForTesting();
        ui::Application::shared().setIdleTimerDisabled(false);
        page = std::make_shared<ui::ViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(page));
        window->makeKeyAndVisible();
    }
    // The player and proximity monitoring are stopped before the window and UI state are torn
    // down.
    void TearDown() override {
        KLAudioPlayer::stopAudio();
        ui::Device::currentDevice().setProximityMonitoringEnabled(false);
        window.reset();
        ui::resetForTesting();
        media::AudioOutput::install(nullptr);
        vs::TestCase::TearDown();
    }
    // When seconds is 0, no file is written, which gives an item whose path does not exist.
    std::shared_ptr<KLAudioItem> item(const std::string& guid, double seconds) {
        auto a = std::make_shared<KLAudioItem>();
        a->guid = guid;
        a->filepath = home() + "/tmp/" + guid + ".wav";
        if (seconds > 0) {
            EXPECT_TRUE(vs::writeWavFile(a->filepath, seconds));
        }
        return a;
    }
    // Records each callback together with the virtual time it came at.
    KLAudioStatusHandler recorder() {
        return [this](bool finish, int64_t status, const std::shared_ptr<KLAudioItem>& a) {
            reports.push_back({status, finish, a->guid, fnd::Clock::monotonic()});
        };
    }
    // A voice is opened off the main thread, on the real clock; the virtual one stands
    // still meanwhile, as if opening took no time.
    void opened() {
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([] { return !KLAudioPlayer::sharedPlayer()->isLoading(); }, 20));
    }
    // In small steps, as work a timer queues is scheduled from the clock when it runs.
    void advance(double seconds) {
        opened();
        // The 1e-9 margin guards against sums of 0.01 drifting, so that for example 110 steps make
        // 1.1 s and no extra step runs. min trims the last step, so advance(0.005) takes a single
        // step of 0.005.
        for (double t = 0; t + 1e-9 < seconds; t += kStep) {
            fnd::Clock::advance(std::min(kStep, seconds - t));
            fnd::RunLoop::main().drain();
            // A voice that a timer started is opened before the clock moves again.
            opened();
        }
    }
    std::string category() const { return kits::AudioSession::sharedInstance().category(); }

    std::shared_ptr<media::NullAudioOutput> output;
    std::shared_ptr<ui::ViewController> page;
    std::shared_ptr<ui::Window> window;
    std::vector<Report> reports;
};

// In these tests, status 0 marks a start, 1 a natural end, 2 a stop and 3 a file that could not
// open. The finish flag comes on the starts of the first items and on the end of the last.
TEST_F(AudioPlayerTest, AListPlaysInOrderWithCuesAndPausesBetweenItems) {
    auto a = item("a", 1.0), b = item("b", 1.0), c = item("c", 1.0);
    KLAudioPlayer::playAudiosWithListCallbackHandle({a, b, c}, recorder());
    opened();
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), "a");
    advance(1.1);
    // Item a ended at 1.0; b is due 0.2 s later, and nothing is current meanwhile.
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), std::nullopt);
    advance(3);
    const std::vector<Report> expected = {{0, true, "a"},  {1, false, "a"}, {0, true, "b"},
                                          {1, false, "b"}, {0, false, "c"}, {1, true, "c"}};
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(reports.size(), 6u);
    // Each pair (an end, then the next start) is 0.2 s apart, to within one step.
    for (size_t i = 1; i + 1 < reports.size(); i += 2) EXPECT_NEAR(reports[i + 1].at - reports[i].at, 0.2, kStep + 1e-6);
    // One cue per item that ended.
    EXPECT_EQ(output->cues().size(), 3u);
    EXPECT_EQ(output->cues()[0].name, "voice_voicePlay_done.wav");
    // Three one-second voices, at 16000 frames each.
    EXPECT_EQ(output->framesPlayed(), 3 * 16000);
    // The list ended with a stop: monitoring off, category back; a list never touches the idle timer.
    EXPECT_FALSE(ui::Device::currentDevice().isProximityMonitoringEnabled());
    EXPECT_EQ(category(), kits::AudioSession::kCategorySoloAmbient);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

// A single play disables the idle timer; a list does not. Trace: a is replaced at 0.5 s and
// reports a stop. b plays its 2 s, then comes the 0.2 s pause, then c runs 0.5 s until the stop
// reports 2 with finish. d is never reported.
TEST_F(AudioPlayerTest, ANewPlayReplacesAndAStopEndsTheList) {
    auto a = item("a", 2.0), b = item("b", 2.0), c = item("c", 2.0), d = item("d", 2.0);
    KLAudioPlayer::playAudioWithAudioCallbackHandle(a, recorder());
    opened();
    // Only a single play turns the idle timer off.
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    advance(0.5);
    KLAudioPlayer::playAudiosWithListCallbackHandle({b, c, d}, recorder());
    opened();
    advance(2.1 + 0.2 + 0.5);  // b plays out, c starts and runs half a second
    KLAudioPlayer::stopAudio();
    advance(5);
    const std::vector<Report> expected = {{0, false, "a"}, {2, false, "a"}, {0, true, "b"},
                                          {1, false, "b"}, {0, true, "c"},  {2, true, "c"}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(output->openVoices(), 0u);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

// The missing item is reported with status 3 after the usual pause, and c starts at that same
// instant with no second pause.
TEST_F(AudioPlayerTest, AMissingFileIsSkippedAfterThePause) {
    auto a = item("a", 1.0), missing = item("gone", 0), c = item("c", 1.0);
    KLAudioPlayer::playAudiosWithListCallbackHandle({a, missing, c}, recorder());
    opened();
    advance(3);
    const std::vector<Report> expected = {{0, true, "a"}, {1, false, "a"}, {3, true, "gone"},
                                          {0, false, "c"}, {1, true, "c"}};
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_NEAR(reports[2].at - reports[1].at, 0.2, kStep + 1e-6);
    EXPECT_EQ(reports[3].at, reports[2].at);
    // Cues only for the two items that played, a and c.
    EXPECT_EQ(output->cues().size(), 2u);
}

// A single missing file reports 3 and then a finishing stop. The session state is then as it was
// before the play.
TEST_F(AudioPlayerTest, WhenNothingOpensTheRequestLeavesNothingBehind) {
    auto gone = item("gone", 0);
    KLAudioPlayer::playAudioWithAudioCallbackHandle(gone, recorder());
    opened();
    const std::vector<Report> expected = {{3, false, "gone"}, {2, true, "gone"}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
    EXPECT_FALSE(ui::Device::currentDevice().isProximityMonitoringEnabled());
    EXPECT_EQ(category(), kits::AudioSession::kCategorySoloAmbient);
    EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), std::nullopt);
}

TEST_F(AudioPlayerTest, RouteFollowsTheSettingAndTheProximitySensor) {
    auto& device = ui::Device::currentDevice();
    // Counts the mode banners on the page's view and checks the image text on each.
    auto banners = [&] {
        int n = 0;
        for (const auto& v : page->view()->subviews())
            if (auto banner = std::dynamic_pointer_cast<KLVoicePlayModeRemindView>(v)) {
                EXPECT_EQ(banner->imageText(), KLAudioPlayer::kPlaybackModeImage);
                ++n;
            }
        return n;
    };
    // Loudspeaker by default; the ear moves it to the earpiece and back, with the banner.
    KLAudioPlayer::playAudioWithAudioCallbackHandle(item("a", 5.0), recorder());
    opened();
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Speaker);
    EXPECT_TRUE(device.isProximityMonitoringEnabled());
    // The ear near the sensor moves the sound to the earpiece with no banner. Moving away brings
    // back the speaker and one banner, which is gone 2.5 s later.
    device.setProximityStateForTesting(true);
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Earpiece);
    EXPECT_EQ(banners(), 0);
    device.setProximityStateForTesting(false);
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Speaker);
    EXPECT_EQ(banners(), 1);
    advance(2.5);
    EXPECT_EQ(banners(), 0);

    // With the earpiece setting the sensor changes nothing.
    fnd::UserDefaults::standard().setBool(KLAudioPlayer::kPlayStateKey, true);
    KLAudioPlayer::playAudioWithAudioCallbackHandle(item("b", 5.0), recorder());
    opened();
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Earpiece);
    device.setProximityStateForTesting(true);
    device.setProximityStateForTesting(false);
    EXPECT_EQ(output->route(), media::AudioOutput::Route::Earpiece);
    EXPECT_EQ(banners(), 0);
    auto segments = output->segments();
    // The last stretch written to the output also went to the earpiece.
    EXPECT_EQ(segments.back().route, media::AudioOutput::Route::Earpiece);

    // After the stop the sensor is off and reports nothing.
    KLAudioPlayer::stopAudio();
    EXPECT_FALSE(device.isProximityMonitoringEnabled());
    // With monitoring off, the forced state does not show through.
    device.setProximityStateForTesting(true);
    EXPECT_FALSE(device.proximityState());
}

TEST_F(AudioPlayerTest, AnInterruptionStopsThePlayback) {
    KLAudioPlayer::playAudioWithAudioCallbackHandle(item("a", 3.0), recorder());
    opened();
    advance(0.5);
    // The interruption is delivered on the main queue, hence the drain. It reports a finishing
    // stop and frees the player.
    kits::AudioSession::sharedInstance().postInterruptionForTesting(kits::AudioSession::kInterruptionTypeBegan);
    fnd::RunLoop::main().drain();
    advance(4);
    const std::vector<Report> expected = {{0, false, "a"}, {2, true, "a"}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(KLAudioPlayer::sharedPlayer()->player());
}

TEST_F(AudioPlayerTest, AVoiceOpensOffTheMainQueueAndAStopMeanwhileDropsIt) {
    auto& loop = fnd::RunLoop::main();
    {
        vs::LoadGate gate;
        KLAudioPlayer::playAudioWithAudioCallbackHandle(item("a", 1.0), recorder());
        // While the file is held (a slow disk), the main queue runs on; the item is current
        // and not yet reported.
        bool ran = false;
        // The posted task runs while the open is held, which shows the main queue is not blocked.
        loop.post([&] { ran = true; });
        ASSERT_TRUE(loop.runUntil([&] { return ran && gate.entered() == 1; }, 20));
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(KLAudioPlayer::audioPlayerCurrentID(), "a");
        // Nothing reaches the output until the open returns.
        EXPECT_EQ(output->openVoices(), 0u);
        gate.release();
        ASSERT_TRUE(loop.runUntil([&] { return !reports.empty(); }, 20));
        EXPECT_EQ(reports, (std::vector<Report>{{0, false, "a"}}));
        EXPECT_EQ(output->openVoices(), 1u);
    }

    // A stop while the next file opens reports that item stopped, and the open is dropped
    // unheard when it lands.
    KLAudioPlayer::stopAudio();
    reports.clear();
    {
        vs::LoadGate gate;
        KLAudioPlayer::playAudioWithAudioCallbackHandle(item("b", 1.0), recorder());
        ASSERT_TRUE(loop.runUntil([&] { return gate.entered() == 1; }, 20));
        // A stop during the open reports b stopped at once.
        KLAudioPlayer::stopAudio();
        EXPECT_EQ(reports, (std::vector<Report>{{2, true, "b"}}));
    }
    ASSERT_TRUE(loop.runUntil([] { return media::AudioPlayer::loadsPendingForTesting() == 0; }, 20));
    // The open that lands later adds no report and opens no voice.
    EXPECT_EQ(reports, (std::vector<Report>{{2, true, "b"}}));
    EXPECT_EQ(output->openVoices(), 0u);
    EXPECT_FALSE(KLAudioPlayer::sharedPlayer()->player());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

// Voices up to 60 s are decoded whole; 90 s and longer are streamed, whether in raw AAC or in M4A.
TEST_F(AudioPlayerTest, VoicesOfAnyLengthPlayToTheirEndWithBoundedMemory) {
    const std::string dir = home() + "/tmp/";
    // Past a recorded minute a voice is streamed: a few seconds decoded ahead of the output.
    struct Row {
        const char* name;
        std::string path;
        bool made;
        double seconds;
        bool streamed;
    } rows[] = {
        {"the full 60 s of raw AAC", dir + "sixty.aac", vs::writeAacFile(dir + "sixty.aac", 60), 60, false},
        {"90 s of AAC in M4A", dir + "ninety.m4a", vs::writeAacFile(dir + "ninety.m4a", 90, "ipod"), 90, true},
        {"90 s of raw AAC", dir + "ninety.aac", vs::writeAacFile(dir + "ninety.aac", 90), 90, true},
        {"300 s of raw AAC", dir + "five-minutes.aac", vs::writeAacFile(dir + "five-minutes.aac", 300), 300, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.made);
        reports.clear();
        auto a = std::make_shared<KLAudioItem>();
        a->guid = r.name;
        a->filepath = r.path;
        KLAudioPlayer::playAudioWithAudioCallbackHandle(a, recorder());
        opened();
        ASSERT_EQ(reports, (std::vector<Report>{{0, false, r.name}}));
        const auto& player = KLAudioPlayer::sharedPlayer()->player();
        ASSERT_TRUE(player);
        EXPECT_EQ(player->isStreaming(), r.streamed);
        // Raw AAC adds the encoder's start-up frame and pads to whole frames.
        EXPECT_NEAR(player->duration(), r.seconds, 0.2);
        // No end report half a second before the end, and the end report by half a second after
        // it.
        advance(r.seconds - 0.5);
        EXPECT_EQ(reports.size(), 1u) << "ended early";
        advance(1.0);
        EXPECT_EQ(reports, (std::vector<Report>{{0, false, r.name}, {1, true, r.name}}));
    }

    // Ten hours: opened from a pass over the frames, never decoded whole (that would be
    // over a gigabyte of samples), and playing.
    const std::string tenHours = dir + "ten-hours.aac";
    ASSERT_TRUE(vs::writeSilentAdts(tenHours, 10 * 3600));
    auto playsStreamed = [&] {
        auto a = std::make_shared<KLAudioItem>();
        a->guid = "ten hours";
        a->filepath = tenHours;
        reports.clear();
        KLAudioPlayer::playAudioWithAudioCallbackHandle(a, recorder());
        // A longer wait than opened() allows, for the ten-hour file.
        if (!fnd::RunLoop::main().runUntil([] { return !KLAudioPlayer::sharedPlayer()->isLoading(); }, 100)) return false;
        const auto& player = KLAudioPlayer::sharedPlayer()->player();
        return reports == std::vector<Report>{{0, false, "ten hours"}} && player && player->isPlaying() &&
               player->isStreaming() && std::abs(player->duration() - 10 * 3600) < 1 && output->openStreams() == 1;
    };
    vs::expectStreamsWithinBoundedMemory(playsStreamed);
}

TEST_F(AudioPlayerTest, AVoiceWhoseHeaderClaimsHoursEndsWithItsSound) {
    const std::string dir = home() + "/tmp/";
    struct Row {
        const char* name;
        std::string path;
        bool made;
    } rows[] = {
        {"a fact chunk of 2^32 - 1 samples", dir + "fact.wav",
         vs::writeLyingWav(dir + "fact.wav", vs::WavLie::FactClaimsEverySample)},
        {"a byte rate of 1", dir + "rate.wav", vs::writeLyingWav(dir + "rate.wav", vs::WavLie::ByteRateOne)},
        {"AAC claiming 2^32 - 1 samples", dir + "aac.wav", vs::writeAacWavClaimingHours(dir + "aac.wav", 1.0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.made);
        // The file is decoded whole first to learn how long its sound really is, whatever its
        // header claims.
        media::PcmAudio whole;
        ASSERT_TRUE(media::decodeAudioFile(r.path, whole));
        reports.clear();
        auto a = std::make_shared<KLAudioItem>();
        a->guid = r.name;
        a->filepath = r.path;
        KLAudioPlayer::playAudioWithAudioCallbackHandle(a, recorder());
        opened();
        ASSERT_EQ(reports, (std::vector<Report>{{0, false, r.name}}));
        const double start = reports[0].at;
        advance(whole.seconds() - 0.05);
        EXPECT_EQ(reports.size(), 1u) << "ended early";
        advance(0.1);
        // A streamed sound's end is learnt from its decoder, on the real clock: waited for,
        // however slow the machine (the virtual clock stands still meanwhile).
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return reports.size() == 2; }, 20))
            << "still playing at " << KLAudioPlayer::sharedPlayer()->player()->currentTime() << " s";
        EXPECT_EQ(reports[1], (Report{1, true, r.name}));
        // The end report comes between the true length and the true length plus 0.05 s after the
        // start, with 1 ms of slack each way.
        EXPECT_GE(reports[1].at - start, whole.seconds() - 1e-3);
        EXPECT_LE(reports[1].at - start, whole.seconds() + 0.05 + 1e-3);
        // After the delay before a next item, nothing is current.
        advance(KLAudioPlayer::kNextItemDelay);
        EXPECT_FALSE(KLAudioPlayer::audioPlayerCurrentID());
    }
}

}  // namespace
