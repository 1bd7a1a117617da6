// The voice recorder on the virtual clock with a generated microphone: outcomes by length,
// the automatic stop, permission, interruptions, the out-of-range guard, what becomes of
// the files, and the order of the audio session's calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "AudioFixtures.h"
#include "KLVoiceRecorder.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "kits/KLFileManagerHelper.h"
#include "media/Microphone.h"
#include "support/TestSupport.h"

namespace {

using Session = kits::AudioSession;

// Every report as a short line; levels only counted.
class Reports : public KLVoiceRecorderDelegate {
public:
    std::vector<std::string> lines;
    int levels = 0;
    double lastLevel = 0;
    std::string path;
    bool onMainThreadOnly = true;

    void note(const std::string& line) {
        if (!fnd::isMainThread()) onMainThreadOnly = false;
        lines.push_back(line);
    }
    void voiceRecorderStopWithPermissionDenied() override { note("denied"); }
    void voiceRecorderWillRecord() override { note("will"); }
    void voiceRecorderStartFailWithError(const media::Error& e) override {
        note("error " + e.domain + " " + std::to_string(e.code) + " " + e.localizedDescription);
    }
    void voiceRecorderStartFailWithLastRunning() override { note("last"); }
    void voiceRecorderDidVoiceDurationChanged(double s) override { note("duration " + std::to_string(int(s))); }
    void voiceRecorderPeakPowerForChannel(double level) override {
        if (!fnd::isMainThread()) onMainThreadOnly = false;
        ++levels;
        lastLevel = level;
    }
    void voiceRecorderFailWithRecordVoiceShort() override { note("short"); }
    void voiceRecorderDidFinishRecordWithPathDuration(const std::string& p, int32_t d) override {
        path = p;
        note("finish " + std::to_string(d));
    }
    void voiceRecorderDidCancelRecord() override { note("cancel"); }
    // The lines without the duration ticks.
    std::vector<std::string> outcomes() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind("duration", 0) != 0) out.push_back(l);
        return out;
    }
};

class VoiceRecordingTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        Session::sharedInstance().resetForTesting();
        media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
        recorder = std::make_shared<KLVoiceRecorder>();
        reports = std::make_shared<Reports>();
        recorder->setRecorderDelegate(reports);
    }
    void TearDown() override {
        recorder.reset();
        fnd::RunLoop::main().runUntilIdle();
        Session::sharedInstance().resetForTesting();
        vs::TestCase::TearDown();
    }
    // Starts and lets the session queue and the main queue settle: recording from here.
    void start() {
        recorder->startVoiceRecorder();
        fnd::RunLoop::main().runUntilIdle();
    }
    // Virtual time in steps of at most a tenth, serving the main queue after each.
    static void advance(double seconds) {
        while (seconds > 1e-9) {
            double step = std::min(0.1, seconds);
            fnd::Clock::advance(step);
            fnd::RunLoop::main().drain();
            seconds -= step;
        }
    }
    std::vector<std::string> voiceFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(KLFileManagerHelper::voiceDirectoryPathOfCurrentUser()))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::shared_ptr<KLVoiceRecorder> recorder;
    std::shared_ptr<Reports> reports;
};

TEST_F(VoiceRecordingTest, OutcomeFollowsTheRoundedLength) {
    struct Case {
        double seconds;
        const char* outcome;
        bool fileKept;
    };
    const Case cases[] = {
        {0.4, "short", false}, {0.5, "short", false}, {0.6, "finish 1", true},
        {1.5, "finish 1", true}, {1.51, "finish 2", true}, {7.2, "finish 7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        reports->lines.clear();
        start();
        ASSERT_EQ(recorder->recorderStatus(), 2u);
        const std::string path = recorder->recordPath();
        EXPECT_TRUE(std::filesystem::exists(path));
        advance(c.seconds);
        recorder->stopVoiceRecorder();
        EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", c.outcome}));
        EXPECT_EQ(recorder->recorderStatus(), 0u);
        EXPECT_EQ(std::filesystem::exists(path), c.fileKept);
        if (c.fileKept) EXPECT_EQ(reports->path, path);
        // Away from a half second, what the download queue measures of the file agrees
        // with what was reported (at the half they round differently on purpose).
        if (c.seconds == 7.2) EXPECT_EQ(KLVoiceRecorder::audioDurationWithFilepath(path), 7);
    }
    EXPECT_TRUE(reports->onMainThreadOnly);
}

TEST_F(VoiceRecordingTest, DurationTicksStartAtOneAndTheLimitStopsAtSixty) {
    start();
    advance(0.5);
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"will"}));  // 0.5 s still rounds to 0
    EXPECT_GT(reports->levels, 20);                                  // once a display frame
    EXPECT_GT(reports->lastLevel, 0);
    EXPECT_LE(reports->lastLevel, 1);
    advance(0.1);
    EXPECT_EQ(reports->lines.back(), "duration 1");
    advance(60);
    auto outcomes = reports->outcomes();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"will", "finish 60"}));
    // The last tick before the stop said 59; 60 is never a tick.
    std::vector<std::string> ticks(reports->lines.begin() + 1, reports->lines.end() - 1);
    EXPECT_EQ(ticks.back(), "duration 59");
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), "duration 60"), 0);
    EXPECT_EQ(recorder->recorderStatus(), 0u);
    EXPECT_EQ(KLVoiceRecorder::audioDurationWithFilepath(reports->path), 60);
}

TEST_F(VoiceRecordingTest, SecondStartReportsLastRunningAndLeavesTheFirstAlone) {
    start();
    advance(1);
    start();
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", "last"}));
    advance(1);
    recorder->stopVoiceRecorder();
    EXPECT_EQ(reports->outcomes().back(), "finish 2");
}

TEST_F(VoiceRecordingTest, StopOrCancelWhilePreparingEndsAsTooShort) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        reports->lines.clear();
        recorder->startVoiceRecorder();
        EXPECT_EQ(recorder->recorderStatus(), 1u);
        if (cancel) {
            recorder->cancelVoiceRecorder();
            recorder->cancelVoiceRecorder();  // a second ask adds nothing
        } else {
            recorder->stopVoiceRecorder();
        }
        EXPECT_TRUE(reports->lines.empty());
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(reports->lines, (std::vector<std::string>{"will", "short"}));
        EXPECT_EQ(recorder->recorderStatus(), 0u);
        advance(2);  // no recording left running behind the report
        EXPECT_EQ(reports->lines.size(), 2u);
    }
    EXPECT_TRUE(voiceFiles().empty());
}

TEST_F(VoiceRecordingTest, ARecordingCountsFromThePressHoweverLongItsPreparationTakes) {
    // The first recording of a run loads FFmpeg while the interpreter already speaks.
    vs::LoadGate gate(&media::AudioRecorder::setWarmUpGateForTesting);
    recorder->startVoiceRecorder();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return gate.entered() == 1; }, 20));
    advance(0.3);
    EXPECT_EQ(recorder->recorderStatus(), 1u);
    EXPECT_TRUE(reports->lines.empty());
    gate.release();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return recorder->recorderStatus() == 2; }, 20));
    advance(2.7);
    recorder->stopVoiceRecorder();
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", "finish 3"}));
    // Within the writer's rounding to whole frames.
    EXPECT_NEAR(KLVoiceRecorder::audioSecondsWithFilepath(reports->path), 3.0, 0.1);
}

TEST_F(VoiceRecordingTest, PermissionQuestionAndAnswers) {
    auto& session = Session::sharedInstance();
    session.setRecordPermissionForTesting(Session::RecordPermission::Undetermined);
    start();
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(session.hasPendingPermissionQuestion());
    EXPECT_TRUE(session.calls() == std::vector<std::string>{"recordPermission:asked"});
    // The user answers on the system's own thread; the recorder does not act on it.
    std::thread([&] { session.answerRecordPermissionForTesting(true); }).join();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(reports->lines.size(), 1u);
    start();
    advance(1);
    recorder->stopVoiceRecorder();
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"cancel", "will", "finish 1"}));

    reports->lines.clear();
    session.setRecordPermissionForTesting(Session::RecordPermission::Denied);
    start();
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"denied"}));
    EXPECT_EQ(recorder->recorderStatus(), 0u);
}

TEST_F(VoiceRecordingTest, InterruptionFromAnotherThreadDeliversTheRecording) {
    start();
    advance(2.3);
    std::thread([] { Session::sharedInstance().postInterruptionForTesting(Session::kInterruptionTypeEnded); }).join();
    std::thread([] { Session::sharedInstance().postInterruptionForTesting(Session::kInterruptionTypeBegan); }).join();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", "finish 2"}));
    EXPECT_TRUE(reports->onMainThreadOnly);
    EXPECT_TRUE(std::filesystem::exists(reports->path));
    // Once stopped, later interruptions find nothing to stop.
    Session::sharedInstance().postInterruptionForTesting(Session::kInterruptionTypeBegan);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(reports->outcomes().size(), 2u);
}

TEST_F(VoiceRecordingTest, ClockJumpPastTenTimesTheLimitCancelsWithTheRecordersError) {
    start();
    fnd::Clock::advance(601);
    fnd::RunLoop::main().drain();
    const std::string error = std::string("error ") + KLVoiceRecorder::kErrorDomain + " -1 录音出现错误,请重试";
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", "cancel", error}));
    EXPECT_EQ(recorder->recorderStatus(), 0u);
    EXPECT_TRUE(voiceFiles().empty());
}

TEST_F(VoiceRecordingTest, CancelDeletesTheFileAndKeepsEarlierRecordings) {
    start();
    advance(1.2);
    recorder->stopVoiceRecorder();
    const std::string kept = reports->path;
    // A new recording at the same clock reading still gets a name of its own.
    start();
    EXPECT_NE(recorder->recordPath(), kept);
    advance(3);
    recorder->cancelVoiceRecorder();
    EXPECT_EQ(reports->outcomes(), (std::vector<std::string>{"will", "finish 1", "will", "cancel"}));
    EXPECT_EQ(voiceFiles(), (std::vector<std::string>{std::filesystem::path(kept).filename().string()}));
    // A cancel while idle reports and leaves the last recording alone.
    recorder->cancelVoiceRecorder();
    EXPECT_EQ(reports->outcomes().back(), "cancel");
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(VoiceRecordingTest, SessionIsSetForEachStartAndResetAfterInOrder) {
    auto& session = Session::sharedInstance();
    const std::string record = std::string("category:") + Session::kCategoryPlayAndRecord + "+duckOthers";
    const std::string ambientDuck = std::string("category:") + Session::kCategoryAmbient + "+duckOthers";
    const std::string ambient = std::string("category:") + Session::kCategoryAmbient;
    start();
    advance(1);
    recorder->stopVoiceRecorder();
    // Straight into the next start: its configuration must come after the reset.
    recorder->startVoiceRecorder();
    fnd::RunLoop::main().runUntilIdle();
    advance(1);
    recorder->cancelVoiceRecorder();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(session.calls(), (std::vector<std::string>{record, ambientDuck, record, ambient}));
    EXPECT_EQ(session.category(), Session::kCategoryAmbient);

    // With other audio playing, the session is also activated and handed back with notice.
    session.resetForTesting();
    session.setOtherAudioPlayingForTesting(true);
    start();
    EXPECT_TRUE(recorder->shouldDeactivation());
    advance(1);
    recorder->stopVoiceRecorder();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(session.calls(), (std::vector<std::string>{record, "activate", ambientDuck, "deactivate:notify"}));
}

TEST_F(VoiceRecordingTest, SessionFailuresReachTheDelegate) {
    auto& session = Session::sharedInstance();
    for (const char* call : {"setCategory", "setActive"}) {
        SCOPED_TRACE(call);
        reports->lines.clear();
        session.setOtherAudioPlayingForTesting(true);  // so that activation is asked for
        session.failNextCallForTesting(call, media::Error{"session", 561017449, "busy"});
        start();
        EXPECT_EQ(reports->lines, (std::vector<std::string>{"error session 561017449 busy"}));
        EXPECT_EQ(recorder->recorderStatus(), 0u);
        start();  // the next start works
        advance(1);
        recorder->stopVoiceRecorder();
        EXPECT_EQ(reports->outcomes().back(), "finish 1");
        fnd::RunLoop::main().runUntilIdle();  // the reset's own session calls are done
    }
}

TEST_F(VoiceRecordingTest, UnreadableMicrophoneSourceFailsTheStart) {
    media::Microphone::setDefaultSource(media::AudioSourceSpec::file(home() + "/tmp/none.wav"));
    start();
    ASSERT_EQ(reports->lines.size(), 2u);
    EXPECT_EQ(reports->lines[0], "will");
    EXPECT_EQ(reports->lines[1].rfind(std::string("error ") + media::kMediaErrorDomain, 0), 0u) << reports->lines[1];
    EXPECT_EQ(recorder->recorderStatus(), 0u);
    EXPECT_TRUE(voiceFiles().empty());
    media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
}

}  // namespace
