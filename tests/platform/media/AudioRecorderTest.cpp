// The stand-in microphone and the AAC recorder: pace on the virtual clock, what the file
// holds as other tools read it, meters, and the settings it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "foundation/Clock.h"
#include "media/AudioFileInfo.h"
#include "media/AudioRecorder.h"
#include "media/Microphone.h"
#include "media/PcmAudio.h"
#include "support/TestSupport.h"

namespace {

fnd::Json voiceSettings() {
    return {{media::AudioRecorder::kSampleRateKey, 16000.0},
            {media::AudioRecorder::kFormatIDKey, media::AudioRecorder::kFormatMPEG4AAC},
            {media::AudioRecorder::kLinearPCMBitDepthKey, 16},
            {media::AudioRecorder::kNumberOfChannelsKey, 1}};
}

class AudioRecorderTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
    }
    void TearDown() override {
        media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
        vs::TestCase::TearDown();
    }
    // Records `seconds` of `source` in steps of a tenth, reading the time as a caller would.
    std::string record(const media::AudioSourceSpec& source, double seconds, double* recorded = nullptr) {
        media::Microphone::setDefaultSource(source);
        std::string path = home() + "/tmp/take.aac";
        auto recorder = media::AudioRecorder::create("file://" + path, voiceSettings());
        EXPECT_TRUE(recorder);
        if (!recorder) return path;
        EXPECT_TRUE(recorder->prepareToRecord());
        EXPECT_TRUE(recorder->record());
        for (double t = 0; t + 1e-9 < seconds; t += 0.1) {
            fnd::Clock::advance(std::min(0.1, seconds - t));
            recorder->currentTime();
        }
        if (recorded) *recorded = recorder->currentTime();
        recorder->stop();
        return path;
    }
};

TEST_F(AudioRecorderTest, MicrophoneCapturesAtTheClocksPace) {
    media::Microphone mic(16000, media::AudioSourceSpec::tone(440));
    ASSERT_TRUE(mic.start());
    std::vector<float> got;
    EXPECT_EQ(mic.capture(got), 0u);
    fnd::Clock::advance(1);
    EXPECT_EQ(mic.capture(got), 16000u);
    // Ten steps of a tenth make one whole second, not one sample less.
    for (int i = 0; i < 10; ++i) fnd::Clock::advance(0.1);
    EXPECT_EQ(mic.capture(got), 16000u);
    EXPECT_EQ(mic.samplesTaken(), 32000);
    // The tone runs on without a seam across reads: sample n is sin(2*pi*440*n/16000).
    for (size_t n : {size_t(0), size_t(15999), size_t(16000), size_t(31999)})
        EXPECT_NEAR(got[n], 0.3 * std::sin(2 * M_PI * 440 * double(n) / 16000), 1e-5) << n;
}

TEST_F(AudioRecorderTest, FileSourceIsResampledAndLooped) {
    // 0.5 s of a 440 Hz tone at 16 kHz (amplitude 8000 / 32768), heard at 8 kHz.
    std::string wav = home() + "/tmp/tone.wav";
    ASSERT_TRUE(vs::writeWavFile(wav, 0.5));
    media::Microphone mic(8000, media::AudioSourceSpec::file(wav));
    ASSERT_TRUE(mic.start());
    fnd::Clock::advance(2);  // four times the file's length
    std::vector<float> got;
    ASSERT_EQ(mic.capture(got), 16000u);
    double sum = 0;
    for (float s : got) sum += double(s) * s;
    EXPECT_NEAR(std::sqrt(sum / double(got.size())), 8000.0 / 32768 / std::sqrt(2.0), 0.01);

    media::Error error;
    media::Microphone broken(16000, media::AudioSourceSpec::file(home() + "/tmp/missing.wav"));
    EXPECT_FALSE(broken.start(&error));
    EXPECT_EQ(error.code, media::ErrorCode::SourceUnreadable);
    EXPECT_NE(error.localizedDescription.find("missing.wav"), std::string::npos);
}

TEST_F(AudioRecorderTest, RecordedFileIsAdtsAacAtSixteenKilohertzMono) {
    double recorded = 0;
    std::string path = record(media::AudioSourceSpec::tone(440), 3.3, &recorded);
    EXPECT_DOUBLE_EQ(recorded, 3.3);
    std::string probe = vs::commandOutput("ffprobe -v error -show_entries stream=codec_name,profile,sample_rate,channels "
                            "-show_entries format=format_name -of default=nw=1 '" + path + "'");
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=LC"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=16000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=1"), std::string::npos) << probe;
    EXPECT_NE(probe.find("format_name=aac"), std::string::npos) << probe;  // raw ADTS

    // Decoded, the length is the time recorded and a 0.3 tone keeps its loudness.
    std::string wav = home() + "/tmp/decoded.wav";
    vs::commandOutput("ffmpeg -v error -y -i '" + path + "' '" + wav + "'");
    std::string stat = vs::commandOutput("sox '" + wav + "' -n stat");
    double length = vs::numberAfter(stat, "Length (seconds):");
    EXPECT_NEAR(length, recorded, 0.1) << stat;
    double rms = vs::numberAfter(stat, "RMS     amplitude:");
    const double expected = 0.3 / std::sqrt(2.0);
    EXPECT_LT(std::fabs(20 * std::log10(rms / expected)), 1.0) << stat;
    // No burst towards full scale as the signal stops (the encoder's start-up frame
    // shifts the decoded audio by 64 ms, so the last 0.3 s hold the end).
    std::string tail = vs::commandOutput("sox '" + wav + "' -n trim " + std::to_string(length - 0.3) + " stat");
    EXPECT_LT(vs::numberAfter(tail, "Maximum amplitude:"), 0.35) << tail;
    EXPECT_EQ(int(std::floor(media::audioFileSeconds(path) + 0.5)), 3);
}

TEST_F(AudioRecorderTest, LengthStaysWithinATenthForEveryTail) {
    // Lengths that leave every kind of part frame at the end.
    for (double seconds : {0.7, 1.03, 1.09, 2.0, 2.55}) {
        SCOPED_TRACE(seconds);
        std::string path = record(media::AudioSourceSpec::speech(), seconds);
        EXPECT_NEAR(media::audioFileSeconds(path), seconds, 0.1);
    }
}

TEST_F(AudioRecorderTest, MetersReadTheLastFiftyMilliseconds) {
    struct Case {
        const char* name;
        media::AudioSourceSpec source;
        double average;
    };
    const Case cases[] = {
        {"silence", media::AudioSourceSpec::silence(), media::AudioRecorder::kSilenceDecibels},
        {"tone 0.3", media::AudioSourceSpec::tone(440, 0.3), 20 * std::log10(0.3 / std::sqrt(2.0))},
        {"tone 1.0", media::AudioSourceSpec::tone(440, 1.0), 20 * std::log10(1 / std::sqrt(2.0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media::Microphone::setDefaultSource(c.source);
        auto recorder = media::AudioRecorder::create(home() + "/tmp/m.aac", voiceSettings());
        ASSERT_TRUE(recorder);
        ASSERT_TRUE(recorder->record());
        fnd::Clock::advance(0.5);
        recorder->updateMeters();
        // Off until switched on, as the phone's recorder.
        EXPECT_EQ(recorder->averagePowerForChannel(0), media::AudioRecorder::kSilenceDecibels);
        recorder->setMeteringEnabled(true);
        fnd::Clock::advance(0.5);
        recorder->updateMeters();
        EXPECT_NEAR(recorder->averagePowerForChannel(0), c.average, 0.2);
        EXPECT_EQ(recorder->averagePowerForChannel(1), media::AudioRecorder::kSilenceDecibels);
        recorder->stop();
    }
}

TEST_F(AudioRecorderTest, RefusesWhatItCannotRecord) {
    struct Case {
        const char* name;
        std::string url;
        fnd::Json settings;
        int64_t code;
    };
    auto with = [](const char* key, fnd::Json value) {
        fnd::Json s = voiceSettings();
        s[key] = std::move(value);
        return s;
    };
    const std::string ok = "file://" + home() + "/tmp/x.aac";
    const Case cases[] = {
        {"linear PCM", ok, with(media::AudioRecorder::kFormatIDKey, 0x6c70636d), media::ErrorCode::Unsupported},
        {"format as text", ok, with(media::AudioRecorder::kFormatIDKey, "aac "), media::ErrorCode::Unsupported},
        {"stereo", ok, with(media::AudioRecorder::kNumberOfChannelsKey, 2), media::ErrorCode::Unsupported},
        {"rate 0", ok, with(media::AudioRecorder::kSampleRateKey, 0), media::ErrorCode::Unsupported},
        {"missing folder", "file://" + home() + "/nowhere/x.aac", voiceSettings(), media::ErrorCode::CannotCreateFile},
        {"a folder", "file://" + home() + "/tmp/", voiceSettings(), media::ErrorCode::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media::Error error;
        EXPECT_FALSE(media::AudioRecorder::create(c.url, c.settings, &error));
        EXPECT_EQ(error.domain, media::kMediaErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.localizedDescription.empty());
    }
}

TEST_F(AudioRecorderTest, TimePastTheBoundCountsButIsNotWritten) {
    media::Microphone::setDefaultSource(media::AudioSourceSpec::tone(440));
    std::string path = home() + "/tmp/bound.aac";
    auto recorder = media::AudioRecorder::create(path, voiceSettings());
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->recordForDuration(2));
    fnd::Clock::advance(5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 5);
    recorder->stop();
    EXPECT_NEAR(media::audioFileSeconds(path), 2, 0.1);
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

// Where a sine of known frequency and amplitude from sample 0 best lines up with `got`,
// searched over the codec's priming; then, window by window up to `compared`, the shift
// that lines each window up best: all zero when no sample was lost or repeated.
std::vector<int64_t> shiftsAgainstTone(const std::vector<float>& got, double frequency, double amplitude, int rate,
                                       int64_t& offset, int64_t compared) {
    auto expected = [&](int64_t n) { return amplitude * std::sin(2 * M_PI * frequency * double(n) / rate); };
    auto misfit = [&](int64_t at, int64_t n0, int64_t count) {
        double sum = 0;
        for (int64_t n = n0; n < n0 + count; ++n) sum += std::fabs(got[size_t(at + n)] - expected(n));
        return sum;
    };
    double best = INFINITY;
    offset = -1;
    for (int64_t o = 0; o < 4096 && o + 3072 < int64_t(got.size()); ++o)
        if (double m = misfit(o, 1024, 2048); m < best) best = m, offset = o;
    std::vector<int64_t> shifts;
    const int64_t window = 1024;
    for (int64_t n = window; offset >= 0 && n + window < compared && offset + n + window + 8 < int64_t(got.size()); n += window) {
        int64_t bestShift = 0;
        double least = INFINITY;
        for (int64_t d = -3; d <= 3; ++d)
            if (double m = misfit(offset + d, n, window); m < least) least = m, bestShift = d;
        shifts.push_back(bestShift);
    }
    return shifts;
}

}  // namespace

// A caller that reads the time and the meters while the real clock runs gets every sample
// in the file: a tone comes back in phase to its end, so nothing was lost or repeated.
TEST(AudioRecorderRealClockTest, EverySampleOfAToneIsWrittenInOrder) {
    auto home = vs::tempDir("vs-recorder");
    const double frequency = 2000, amplitude = 0.3;
    media::Microphone::setDefaultSource(media::AudioSourceSpec::tone(frequency, amplitude));
    std::string path = home + "/tone.aac";
    auto recorder = media::AudioRecorder::create("file://" + path, voiceSettings());
    ASSERT_TRUE(recorder);
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->record());
    double started = fnd::Clock::monotonic();
    while (fnd::Clock::monotonic() - started < 2.5) {
        recorder->updateMeters();
        recorder->currentTime();
    }
    double recorded = recorder->currentTime();
    recorder->stop();
    media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
    media::PcmAudio pcm;
    ASSERT_TRUE(media::decodeAudioFile(path, pcm, 16000, 1));
    int64_t offset = 0;
    const int64_t heard = std::llround(recorded * 16000);
    auto shifts = shiftsAgainstTone(pcm.samples, frequency, amplitude, 16000, offset, heard - 2048);
    ASSERT_GE(offset, 0);
    ASSERT_GT(shifts.size(), 30u);
    EXPECT_EQ(shifts, std::vector<int64_t>(shifts.size(), 0)) << "offset " << offset;
    // What came in between the last reading and the stop is written too, but for a tail
    // shorter than half a codec frame, which the writer leaves out to end on a whole frame
    // (AAC at 16 kHz: 1024 samples, 512 at most left out), and the codec's priming.
    EXPECT_GE(double(pcm.frames() - offset), double(heard) - 1024 - 512 - 80);
}

// A stereo file heard by the microphone folds to mono by the average, as it plays.
TEST_F(AudioRecorderTest, StereoFileSourceFoldsByAverage) {
    std::string path = home() + "/tmp/stereo.wav";
    std::filesystem::create_directories(home() + "/tmp");
    media::PcmAudio stereo;
    stereo.sampleRate = 16000;
    stereo.channels = 2;
    for (int i = 0; i < 1600; ++i) {
        stereo.samples.push_back(0.4f);
        stereo.samples.push_back(0.2f);
    }
    auto bytes = media::wavBytes(stereo);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    auto source = media::makeAudioSource(media::AudioSourceSpec::file(path), 16000);
    ASSERT_TRUE(source);
    std::vector<float> got(800);
    source->read(got.data(), got.size());
    EXPECT_NEAR(got[400], 0.3f, 1e-3);
}
