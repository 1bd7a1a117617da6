// The first voice played and the first voice recorded in a run, each in a process of its own
// (started afresh, so FFmpeg is not yet loaded), on the real clock: the main thread loads
// nothing for either, and the first recording keeps what was said while FFmpeg was loading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AudioFixtures.h"
#include "KLAudioPlayer.h"
#include "KLVoiceRecorder.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/FfmpegLibrary.h"
#include "media/Microphone.h"
#include "media/NullAudioOutput.h"
#include "support/TestSupport.h"

namespace {

bool ffmpegLoaded() {
    for (const auto& name : media::ffmpeglib::libraryNames()) {
        if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return true;
        }
    }
    return false;
}

// Inside the child: a failed check says why and ends it.
void check(bool ok, const char* why) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    _exit(1);
}

class Finished : public KLVoiceRecorderDelegate {
public:
    std::string path;
    int outcomes = 0;
    void voiceRecorderDidFinishRecordWithPathDuration(const std::string& p, int32_t) override {
        path = p;
        ++outcomes;
    }
    void voiceRecorderFailWithRecordVoiceShort() override { ++outcomes; }
    void voiceRecorderStartFailWithError(const media::Error&) override { ++outcomes; }
};

class VoiceFirstUseTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(VoiceFirstUseTest, TheFirstPlayLoadsNothingOnTheMainThread) {
    EXPECT_EXIT(
        {
            check(!ffmpegLoaded(), "FFmpeg was loaded before the first play");
            auto output = std::make_shared<media::NullAudioOutput>();
            media::AudioOutput::install(output);
            auto item = std::make_shared<KLAudioItem>();
            item->guid = "first";
            item->filepath = home() + "/tmp/first.wav";
            check(vs::writeWavFile(item->filepath, 0.5), "no voice file");
            std::vector<int64_t> statuses;
            vs::LoadGate gate;  // the voice's own opening, off the main thread, waits
            // The shared player is made here, with its end cue.
            KLAudioPlayer::playAudioWithAudioCallbackHandle(
                item, [&](bool, int64_t status, const std::shared_ptr<KLAudioItem>&) { statuses.push_back(status); });
            auto& loop = fnd::RunLoop::main();
            check(loop.runUntil([&] { return gate.entered() == 1; }, 20), "the voice was not opened");
            check(!ffmpegLoaded(), "the play request loaded FFmpeg on the main thread");
            gate.release();
            check(loop.runUntil([&] { return statuses.size() == 2; }, 20), "the voice did not play to its end");
            check(statuses == std::vector<int64_t>{0, 1}, "not started, then ended");
            check(output->cues().size() == 1, "no end cue");
            KLAudioPlayer::stopAudio();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(VoiceFirstUseTest, TheFirstRecordingKeepsWhatWasSaidWhileFfmpegLoaded) {
    EXPECT_EXIT(
        {
            check(!ffmpegLoaded(), "FFmpeg was loaded before the first recording");
            kits::AudioSession::sharedInstance().resetForTesting();
            media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
            auto recorder = std::make_shared<KLVoiceRecorder>();
            auto delegate = std::make_shared<Finished>();
            recorder->setRecorderDelegate(delegate);
            auto& loop = fnd::RunLoop::main();
            double pressed = 0;
            {
                // The test holds the loading a little longer than it takes by itself.
                vs::LoadGate gate(&media::AudioRecorder::setWarmUpGateForTesting);
                pressed = fnd::Clock::monotonic();
                recorder->startVoiceRecorder();
                check(loop.runUntil([&] { return gate.entered() == 1; }, 20), "FFmpeg was not readied off the main thread");
                check(loop.runUntil([&] { return fnd::Clock::monotonic() >= pressed + 0.3; }, 20), "no time passed");
                check(!ffmpegLoaded(), "the main thread loaded FFmpeg");
            }
            check(loop.runUntil([&] { return recorder->recorderStatus() == 2; }, 20), "not recording");
            check(loop.runUntil([&] { return fnd::Clock::monotonic() >= pressed + 1.5; }, 20), "no time passed");
            recorder->stopVoiceRecorder();
            const double released = fnd::Clock::monotonic();
            check(delegate->outcomes == 1 && !delegate->path.empty(), "not finished");
            const double seconds = KLVoiceRecorder::audioSecondsWithFilepath(delegate->path);
            // The writer rounds to whole frames (64 ms at 16 kHz).
            if (std::abs(seconds - (released - pressed)) > 0.15) {
                std::fprintf(stderr, "%.3f s recorded of a %.3f s press\n", seconds, released - pressed);
                _exit(1);
            }
            recorder.reset();
            loop.runUntilIdle();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
