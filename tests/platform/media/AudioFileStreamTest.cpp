// Streaming a sound file: the stream holds what the whole decode holds, from the start and
// from a position in every container, folded to mono; past the end it is silent; what it
// holds stays within its ring however long the file; pulled at a device's pace on the real
// clock it never runs dry; and a streaming player plays, pauses and seeks on the clock as
// a decoded one does. A header that claims hours over a second of sound is not believed,
// and playback ends with the sound, on the virtual clock and on the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/AudioFileInfo.h"
#include "media/AudioFileStream.h"
#include "media/AudioPlayer.h"
#include "media/NullAudioOutput.h"
#include "media/PcmAudio.h"
#include "support/TestSupport.h"

namespace {

struct Finish : media::AudioPlayerDelegate {
    int finished = 0;
    double at = -1;  // the clock at the first finish
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool) override {
        if (finished++ == 0) at = fnd::Clock::monotonic();
    }
};

class AudioFileStreamTest : public vs::TestCase {
protected:
    // Reads `frames` decoded frames, waiting for the worker (not for time) between reads.
    static std::vector<float> take(media::AudioFileStream::Reader& reader, size_t frames) {
        std::vector<float> out;
        while (out.size() < frames) {
            bool ready = fnd::RunLoop::main().runUntil([&] { return reader.buffered() > 0 || reader.finished(); }, 20);
            if (!ready) break;
            size_t n = std::min(frames - out.size(), reader.buffered());
            if (n == 0) break;  // finished
            size_t at = out.size();
            out.resize(at + n);
            reader.read(out.data() + at, n);
        }
        return out;
    }
};

TEST_F(AudioFileStreamTest, AStreamHoldsWhatTheWholeDecodeHoldsFromAnyPosition) {
    const std::string dir = home() + "/tmp/";
    struct Row {
        const char* name;
        std::string path;
        bool made;
        double tolerance;  // lossless: exact; AAC: the first frame after a jump lacks its overlap
    } rows[] = {
        {"WAV", dir + "a.wav", vs::writeWavFile(dir + "a.wav", 4.0), 1e-6},
        {"raw AAC", dir + "a.aac", vs::writeAacFile(dir + "a.aac", 4.0), 2e-3},
        {"stereo M4A", dir + "a.m4a", vs::writeAacFile(dir + "a.m4a", 4.0, "ipod", 16000, 2), 2e-3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.made);
        media::PcmAudio whole;
        ASSERT_TRUE(media::decodeAudioFile(r.path, whole, 0, 1));
        media::Error error;
        auto file = media::AudioFileStream::open(r.path, &error);
        ASSERT_TRUE(file) << error.localizedDescription;
        EXPECT_EQ(file->sampleRate(), whole.sampleRate);
        EXPECT_NEAR(file->seconds(), whole.seconds(), 0.07);  // a container's priming
        for (double from : {0.0, 1.3, 2.71}) {
            SCOPED_TRACE(from);
            auto reader = file->streamFrom(from);
            const size_t first = size_t(std::llround(from * whole.sampleRate));
            auto got = take(*reader, size_t(whole.sampleRate));  // one second
            ASSERT_EQ(got.size(), size_t(whole.sampleRate));
            // Past the decoder's first frame after a jump, sample for sample.
            const size_t settle = from > 0 && r.tolerance > 1e-6 ? 2048 : 0;
            double worst = 0;
            for (size_t i = settle; i < got.size(); ++i)
                worst = std::max(worst, double(std::fabs(got[i] - whole.samples[first + i])));
            EXPECT_LT(worst, r.tolerance);
        }
    }
}

TEST_F(AudioFileStreamTest, PastTheEndTheStreamIsSilentAndWhatItHoldsStaysBounded) {
    const std::string path = home() + "/tmp/short.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 1.0));
    auto file = media::AudioFileStream::open(path);
    ASSERT_TRUE(file);
    auto reader = file->streamFrom(0.9);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return reader->finished(); }, 20));
    EXPECT_EQ(reader->buffered(), 1600u);
    std::vector<float> out(4000, 1.0f);
    reader->read(out.data(), out.size());
    EXPECT_NE(out[100], 0.0f);
    for (size_t i = 1600; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;

    // A long file: the worker stops at its ring, a couple of seconds ahead, and goes on
    // as the output takes from it.
    const std::string longPath = home() + "/tmp/long.aac";
    ASSERT_TRUE(vs::writeAacFile(longPath, 30));
    auto longFile = media::AudioFileStream::open(longPath);
    ASSERT_TRUE(longFile);
    auto longReader = longFile->streamFrom(0);
    EXPECT_LE(double(longReader->capacity()), (media::AudioFileStream::kAheadSeconds + 0.01) * 16000);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return longReader->buffered() == longReader->capacity(); }, 20));
    EXPECT_FALSE(longReader->finished());
    std::vector<float> chunk(4000);
    longReader->read(chunk.data(), chunk.size());
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return longReader->buffered() == longReader->capacity(); }, 20));
}

TEST_F(AudioFileStreamTest, PulledAtADevicesPaceOnTheRealClockItNeverRunsDry) {
    const std::string path = home() + "/tmp/real.aac";
    ASSERT_TRUE(vs::writeAacFile(path, 3.0));
    media::PcmAudio whole;
    ASSERT_TRUE(media::decodeAudioFile(path, whole, 0, 1));
    auto file = media::AudioFileStream::open(path);
    ASSERT_TRUE(file);
    auto reader = file->streamFrom(0);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return reader->buffered() == reader->capacity(); }, 20));
    // A device takes 1024 frames every 64 ms; from its first full ring on, the worker must
    // stay ahead for the whole of the sound.
    std::vector<float> heard;
    const size_t chunk = 1024;
    auto next = std::chrono::steady_clock::now();
    while (heard.size() + chunk <= size_t(whole.frames())) {
        next += std::chrono::milliseconds(64);
        std::this_thread::sleep_until(next);
        size_t at = heard.size();
        heard.resize(at + chunk);
        reader->read(heard.data() + at, chunk);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (std::fabs(heard[i] - whole.samples[i]) > 2e-3) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(AudioFileStreamTest, WhatIsNotSoundIsRefused) {
    const std::string text = home() + "/tmp/text.aac";
    ASSERT_TRUE(vs::writeFile(text, "not a sound at all"));
    for (const std::string& path : {text, home() + "/tmp/missing.wav", std::string()}) {
        media::Error error;
        EXPECT_FALSE(media::AudioPlayer::createStreamingWithContentsOfURL(path, &error)) << path;
        EXPECT_EQ(error.code, media::ErrorCode::SourceUnreadable) << path;
    }
}

TEST_F(AudioFileStreamTest, AStreamingPlayerPlaysPausesAndSeeksOnTheClock) {
    useVirtualClock();
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    const std::string path = home() + "/tmp/voice.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 3.0));
    auto player = media::AudioPlayer::createStreamingWithContentsOfURL("file://" + path);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isStreaming());
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    EXPECT_EQ(player->sampleRate(), 16000);
    auto delegate = std::make_shared<Finish>();
    player->setDelegate(delegate);

    player->play();
    EXPECT_EQ(output->openStreams(), 1u);
    EXPECT_EQ(output->openVoices(), 0u);
    fnd::Clock::advance(1.0);
    fnd::RunLoop::main().drain();
    player->pause();
    EXPECT_EQ(output->openStreams(), 0u);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    player->setCurrentTime(2.5);
    player->play();
    EXPECT_EQ(output->openStreams(), 1u);
    fnd::Clock::advance(0.6);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(output->openStreams(), 0u);
    media::AudioOutput::install(nullptr);
}

TEST_F(AudioFileStreamTest, AHeaderClaimingMoreThanTheFileHoldsIsNotBelievedAndPlaybackEndsWithTheSound) {
    useVirtualClock();
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    const std::string dir = home() + "/tmp/";
    // Each holds one second of sound.
    struct Row {
        const char* name;
        vs::WavLie lie;
    } rows[] = {
        {"an honest header", vs::WavLie::None},
        {"a fact chunk of 2^32 - 1 samples", vs::WavLie::FactClaimsEverySample},
        {"a byte rate of 1", vs::WavLie::ByteRateOne},
        {"a data chunk longer than the file", vs::WavLie::DataLongerThanFile},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "lie" + std::to_string(n++) + ".wav";
        ASSERT_TRUE(vs::writeLyingWav(path, r.lie));
        EXPECT_NEAR(media::audioFileSeconds(path), 1.0, 1e-3);
        // The chat's voice player holds a second decoded, whatever the header claimed.
        media::Error error;
        auto voice = media::AudioPlayer::createWithContentsOfURL(path, media::SoundLimits::voice(), &error);
        ASSERT_TRUE(voice) << error.localizedDescription;
        EXPECT_FALSE(voice->isStreaming());
        EXPECT_NEAR(voice->duration(), 1.0, 1e-3);
        // The file page's streaming player, its duration as shown, and where it ends.
        auto page = media::AudioPlayer::createStreamingWithContentsOfURL(path, &error);
        ASSERT_TRUE(page) << error.localizedDescription;
        for (const auto& player : {voice, page}) {
            SCOPED_TRACE(player->isStreaming() ? "streamed" : "decoded");
            EXPECT_NEAR(player->duration(), 1.0, 1e-3);
            auto delegate = std::make_shared<Finish>();
            player->setDelegate(delegate);
            player->play();
            fnd::Clock::advance(0.95);
            fnd::RunLoop::main().drain();
            EXPECT_EQ(delegate->finished, 0) << "ended before its sound";
            EXPECT_TRUE(player->isPlaying());
            fnd::Clock::advance(0.1);
            fnd::RunLoop::main().drain();
            EXPECT_EQ(delegate->finished, 1) << "still playing at " << player->currentTime() << " s";
            EXPECT_FALSE(player->isPlaying());
            EXPECT_EQ(output->openStreams(), 0u);
        }
    }
    media::AudioOutput::install(nullptr);
}

TEST_F(AudioFileStreamTest, ASoundNoByteCountBoundsEndsWhereItsDecoderFindsItsEnd) {
    // AAC in a WAV claiming 2^32 - 1 samples: its header's length stands until the stream's
    // decoder reaches the end of the sound, then the player ends there.
    useVirtualClock();
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    const std::string path = home() + "/tmp/aac-lie.wav";
    ASSERT_TRUE(vs::writeAacWavClaimingHours(path, 1.0));
    media::PcmAudio whole;
    ASSERT_TRUE(media::decodeAudioFile(path, whole, 0, 1));
    ASSERT_NEAR(whole.seconds(), 1.0, 0.1);
    media::Error error;
    // The chat's voice player streams it (its header claims past a minute), as the page does.
    auto player = media::AudioPlayer::createWithContentsOfURL(path, media::SoundLimits::voice(), &error);
    ASSERT_TRUE(player) << error.localizedDescription;
    EXPECT_TRUE(player->isStreaming());
    auto delegate = std::make_shared<Finish>();
    player->setDelegate(delegate);
    player->play();
    // The decoder runs ahead of the clock (virtual here, standing still meanwhile).
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return player->duration() < 60; }, 20))
        << "the player never learnt where the sound ends: " << player->duration() << " s";
    EXPECT_NEAR(player->duration(), whole.seconds(), 1e-3);
    fnd::Clock::advance(whole.seconds() - 0.05);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(delegate->finished, 0) << "ended before its sound";
    fnd::Clock::advance(0.1);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(output->openStreams(), 0u);

    // Played again (and from a position), it ends at the same place.
    player->setCurrentTime(0.5);
    player->play();
    fnd::Clock::advance(whole.seconds() - 0.5 + 0.05);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(delegate->finished, 2);
    media::AudioOutput::install(nullptr);
}

TEST_F(AudioFileStreamTest, OnTheRealClockASoundClaimingHoursEndsWithItsSound) {
    auto output = std::make_shared<media::NullAudioOutput>();
    media::AudioOutput::install(output);
    const std::string dir = home() + "/tmp/";
    ASSERT_TRUE(vs::writeLyingWav(dir + "fact.wav", vs::WavLie::FactClaimsEverySample));
    ASSERT_TRUE(vs::writeAacWavClaimingHours(dir + "aac.wav", 1.0));
    struct Row {
        const char* name;
        std::string path;
        bool streamed;
    } rows[] = {
        {"PCM, decoded whole", dir + "fact.wav", false},
        {"PCM, streamed", dir + "fact.wav", true},
        {"AAC, streamed", dir + "aac.wav", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        media::Error error;
        auto player = r.streamed ? media::AudioPlayer::createStreamingWithContentsOfURL(r.path, &error)
                                 : media::AudioPlayer::createWithContentsOfURL(r.path, media::SoundLimits::voice(), &error);
        ASSERT_TRUE(player) << error.localizedDescription;
        auto delegate = std::make_shared<Finish>();
        player->setDelegate(delegate);
        const double start = fnd::Clock::monotonic();
        player->play();
        // A generous cap for a loaded machine; the header's length would be hours.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->finished > 0; }, 20))
            << "still playing at " << player->currentTime() << " s";
        EXPECT_GE(delegate->at - start, 0.95) << "cut short";
        EXPECT_FALSE(player->isPlaying());
        EXPECT_LT(player->duration(), 1.2);  // the sound's length (AAC adds its start-up frame)
    }
    media::AudioOutput::install(nullptr);
}

TEST_F(AudioFileStreamTest, AnHonestStreamEndsWhereItsHeaderSays) {
    // The decoder's end agrees with an honest header in every container, from the start and
    // from a position, so ordinary voices keep their length and their end.
    const std::string dir = home() + "/tmp/";
    struct Row {
        const char* name;
        std::string path;
        bool made;
    } rows[] = {
        {"WAV", dir + "a.wav", vs::writeWavFile(dir + "a.wav", 1.5)},
        {"raw AAC", dir + "a.aac", vs::writeAacFile(dir + "a.aac", 1.5)},
        {"M4A", dir + "a.m4a", vs::writeAacFile(dir + "a.m4a", 1.5, "ipod")},
        {"stereo M4A", dir + "s.m4a", vs::writeAacFile(dir + "s.m4a", 1.5, "ipod", 44100, 2)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.made);
        auto file = media::AudioFileStream::open(r.path);
        ASSERT_TRUE(file);
        for (double from : {0.0, 0.7}) {
            SCOPED_TRACE(from);
            auto heard = std::make_shared<std::atomic<double>>(-1);
            auto reader = file->streamFrom(from, [heard](double seconds) { heard->store(seconds); });
            ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return heard->load() >= 0; }, 20));
            // Never short of the header (the player keeps the shorter); an M4A decodes its
            // last frame's padding too.
            const double end = from + heard->load();
            EXPECT_GE(end, file->seconds() - 1e-9);
            EXPECT_LT(end, file->seconds() + 0.05);
        }
    }
}

}  // namespace
