// The audio output side: decoding a whole file or its bytes, the player on the virtual clock
// and what the null output hears, system sounds, and AAC to WAV conversion.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/AacToWav.h"
#include "media/AudioPlayer.h"
#include "media/FfmpegLibrary.h"
#include "media/NullAudioOutput.h"
#include "media/PcmAudio.h"
#include "media/SystemSound.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"

namespace {

// Reads the whole file as raw bytes into a vector. A path that cannot be opened gives an empty
// vector, because the stream fails and the two iterators compare equal at once.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the delegate's calls. A successful finish adds 1 and an unsuccessful one adds 100, so a
// count of exactly 1 means one clean finish and no failed one.
struct FinishRecorder : media::AudioPlayerDelegate {
    int finished = 0, interrupted = 0;
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool ok) override { finished += ok ? 1 : 100; }
    void audioPlayerBeginInterruption(media::AudioPlayer&) override { ++interrupted; }
};

// Each test runs on the virtual clock with a fresh NullAudioOutput installed as the audio output
// and the shared session reset. The segments and cues a test reads therefore hold only what that
// test played. TearDown uninstalls the output before the base teardown.
class AudioPlaybackTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        output = std::make_shared<media::NullAudioOutput>();
        media::AudioOutput::install(output);
        kits::AudioSession::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        media::AudioOutput::install(nullptr);
        vs::TestCase::TearDown();
    }
    // Moves the virtual clock, then drains the main run loop. Work that falls due in that span,
    // such as the player's end of playback and the delegate calls, has then run before the next
    // assertion.
    void advance(double seconds) {
        fnd::Clock::advance(seconds);
        fnd::RunLoop::main().drain();
    }
    std::shared_ptr<media::NullAudioOutput> output;
};

// Each of the three containers is opened both by URL and from its bytes. Both paths must agree on
// length, rate and channel count. The tolerance is 2.5 AAC frames: 2.5 * 1024 / 16000 = 0.16 s for
// the ADTS file, about 0.058 s at 44100.
TEST_F(AudioPlaybackTest, DurationComesFromDecodedFramesForEveryContainer) {
    // A long ADTS stream: its bit-rate estimate is well off, the decoded length is not.
    std::string adts = home() + "/tmp/long.aac", m4a = home() + "/tmp/stereo.m4a", wav = home() + "/tmp/v.wav";
    ASSERT_TRUE(vs::writeAacFile(adts, 10.11, "adts"));
    ASSERT_TRUE(vs::writeAacFile(m4a, 3.0, "ipod", 44100, 2));
    ASSERT_TRUE(vs::writeWavFile(wav, 2.5));
    struct Case {
        std::string path;
        double seconds;
        int rate, channels;
    } cases[] = {{adts, 10.11, 16000, 1}, {m4a, 3.0, 44100, 2}, {wav, 2.5, 16000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool fromBytes : {false, true}) {
            auto player = fromBytes ? media::AudioPlayer::createWithData(readBytes(c.path))
                                    : media::AudioPlayer::createWithContentsOfURL("file://" + c.path);
            ASSERT_TRUE(player);
            // AAC adds up to two frames of priming and padding.
            EXPECT_NEAR(player->duration(), c.seconds, 2.5 * 1024 / c.rate);
            EXPECT_EQ(player->sampleRate(), c.rate);
            EXPECT_EQ(player->numberOfChannels(), c.channels);
        }
    }
}

// Three refusals by URL: 5000 bytes of text named .aac, a missing file and an empty string. Two
// refusals by bytes: that same text and an empty buffer. Each call must return no player and must
// set the error.
TEST_F(AudioPlaybackTest, AnythingButAudioIsRefusedWithAnError) {
    std::string text = home() + "/tmp/notes.aac";
    ASSERT_TRUE(vs::writeFile(text, std::string(5000, 'x')));
    for (const std::string& url : {text, home() + "/tmp/missing.aac", std::string()}) {
        media::Error error;
        EXPECT_FALSE(media::AudioPlayer::createWithContentsOfURL(url, &error)) << url;
        EXPECT_TRUE(error) << url;
    }
    for (const auto& bytes : {readBytes(text), std::vector<uint8_t>{}}) {
        media::Error error;
        EXPECT_FALSE(media::AudioPlayer::createWithData(bytes, &error));
        EXPECT_TRUE(error);
    }
}

// The 2 s file plays at 16 kHz. The sequence is: 0.5 s heard, a pause that holds the time, a seek
// clamped to 0, then a seek to 1.5 s and play. It ends 0.5 s later, between the 0.4 s and 0.6 s
// checks.
TEST_F(AudioPlaybackTest, PlaysOnTheClockPausesSeeksAndFinishes) {
    std::string path = home() + "/tmp/v.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 2.0));
    auto player = media::AudioPlayer::createWithContentsOfURL(path);
    ASSERT_TRUE(player);
    auto delegate = std::make_shared<FinishRecorder>();
    player->setDelegate(delegate);
    ASSERT_TRUE(player->play());
    advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    player->pause();
    advance(1.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_FALSE(player->isPlaying());
    player->setCurrentTime(1.5);
    player->setCurrentTime(-3);  // clamped
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    player->setCurrentTime(1.5);
    player->play();
    advance(0.4);
    EXPECT_EQ(delegate->finished, 0);
    advance(0.2);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_FALSE(player->isPlaying());
    // A finished player reports time 0, not the file's end.
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    // What was heard: 0.5 s, then the last 0.5 s, at the file's rate.
    EXPECT_EQ(output->framesPlayed(), 16000);
    auto segments = output->segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1].fromFrame, 24000);
    // No voice may stay open once playback has finished.
    EXPECT_EQ(output->openVoices(), 0u);
}

// PlayAndRecord routes to the earpiece and Playback to the speaker. The route is chosen when a
// voice opens, so only the seek, which opens a new voice, moves to the speaker.
TEST_F(AudioPlaybackTest, RouteFollowsTheSessionAndInterruptionsPause) {
    std::string path = home() + "/tmp/v.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 2.0));
    auto player = media::AudioPlayer::createWithContentsOfURL(path);
    auto delegate = std::make_shared<FinishRecorder>();
    player->setDelegate(delegate);
    auto& session = kits::AudioSession::sharedInstance();
    session.setCategory(kits::AudioSession::kCategoryPlayAndRecord);
    player->play();
    session.setCategory(kits::AudioSession::kCategoryPlayback);
    player->setCurrentTime(0.1);  // a new voice, on the new route
    auto segments = output->segments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].route, media::AudioOutput::Route::Earpiece);
    EXPECT_EQ(segments[1].route, media::AudioOutput::Route::Speaker);
    advance(0.3);
    // The interruption reaches the delegate through the run loop, hence the drain. Time stops at
    // 0.1 + 0.3 = 0.4 s, and later clock advances must not finish the paused player.
    session.postInterruptionForTesting(kits::AudioSession::kInterruptionTypeBegan);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(delegate->interrupted, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.4, 1e-9);
    advance(5);
    EXPECT_EQ(delegate->finished, 0);
}

// Registering the same path twice gives the same nonzero id, and a missing file gives 0. Playing
// an unregistered id adds no cue. The cue holds the file's base name and 0.15 s * 16000 = 2400
// frames.
TEST_F(AudioPlaybackTest, SystemSoundIsRegisteredOnceAndPlaysAsACue) {
    std::string path = home() + "/tmp/cue.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 0.15));
    uint32_t id = media::SystemSound::create(path);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(media::SystemSound::create(path), id);
    EXPECT_EQ(media::SystemSound::create(home() + "/tmp/none.wav"), 0u);
    media::SystemSound::play(id);
    media::SystemSound::play(id + 1000);
    auto cues = output->cues();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].name, "cue.wav");
    EXPECT_EQ(cues[0].frames, 2400);
    media::SystemSound::dispose(id);
}

// A WAV as a writer might make it: `format` 1 integers, 3 floats, 0xFFFE the extensible form
// (naming 1); `dataLength` overrides the data chunk's stated length; a "JUNK" chunk of odd
// length sits before the samples when `listChunk`.
std::vector<uint8_t> wavFile(int format, int channels, int bits, int frames, int64_t dataLength = -1,
                             bool listChunk = false, int blockAlign = -1) {
    std::vector<uint8_t> out;
    // Little-endian writers of 16 and 32 bits, appended to the buffer.
    auto u16 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const int rate = 16000, width = bits / 8;
    tag("RIFF");
    // The RIFF size is written as 0 here and patched once the total length is known.
    u32(0);
    tag("WAVE");
    tag("fmt ");
    // The fmt chunk is 40 bytes for the extensible form (16 plus a 2-byte extension size plus 22
    // bytes of extension) and 16 otherwise.
    u32(format == 0xFFFE ? 40 : 16);
    u16(uint32_t(format));
    u16(uint32_t(channels));
    u32(rate);
    // Byte rate is rate * channels * width. For example, 16-bit stereo gives 16000 * 2 * 2 =
    // 64000.
    u32(uint32_t(rate * channels * width));
    // An override lets a row state a block size that disagrees with the samples, for example 3 for
    // 16-bit mono, whose natural block is 2.
    u16(uint32_t(blockAlign >= 0 ? blockAlign : channels * width));
    u16(uint32_t(bits));
    if (format == 0xFFFE) {
        // Extension fields: its size 22, the valid bits per sample, a channel mask of 0, then the
        // 16-byte sub-format.
        u16(22);
        u16(uint32_t(bits));
        u32(0);
        const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.insert(out.end(), pcmGuid, pcmGuid + 16);
    }
    if (listChunk) {
        tag("JUNK");
        // The stated length is 3 but 4 bytes follow, because RIFF chunks are padded to an even
        // length.
        u32(3);
        out.insert(out.end(), {'a', 'b', 'c', 0});  // padded to even
    }
    tag("data");
    // The data chunk's length is the override if one is given, otherwise frames * channels *
    // width.
    u32(uint32_t(dataLength >= 0 ? dataLength : int64_t(frames) * channels * width));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // A 440 Hz sine at half scale. Channel c is shifted by c radians so that the two
            // stereo channels differ.
            const double v = 0.5 * std::sin(2 * M_PI * 440 * i / rate + c);
            if (format == 3) {
                const float f = float(v);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                u32(u);
            } else if (bits == 8) {
                // 8-bit samples are unsigned around 128. For v = 0.5, 128 + 63.5 rounds to 192.
                out.push_back(uint8_t(std::lround(128 + 127 * v)));
            } else if (bits == 16) {
                // Signed 16-bit: v = 0.5 gives 16383.5, which rounds to 16384.
                u16(uint32_t(int16_t(std::lround(32767 * v))));
            } else if (bits == 24) {
                // The low three bytes of the signed 24-bit value, least significant first.
                const auto x = uint32_t(int32_t(std::lround(8388607 * v)));
                out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16)});
            } else {
                u32(uint32_t(int32_t(std::lround(2147483647.0 * v))));
            }
        }
    // The RIFF size counts everything after the "RIFF" tag and its own 4-byte field.
    const uint32_t riff = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    return out;
}

// Rows the plain reader accepts must match the FFmpeg decode in rate, channels and every sample to
// 1e-6. Rows marked false must be refused by the plain reader and are not decoded here.
TEST_F(AudioPlaybackTest, PlainWavsAreReadWithoutTheDecoderAsTheDecoderReadsThem) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool plain;  // read without FFmpeg; otherwise left to the decoder
    } rows[] = {
        {"16-bit mono", wavFile(1, 1, 16, 1600), true},
        {"8-bit stereo", wavFile(1, 2, 8, 1600), true},
        {"24-bit mono", wavFile(1, 1, 24, 1600), true},
        {"32-bit integers", wavFile(1, 1, 32, 1600), true},
        {"32-bit floats, stereo", wavFile(3, 2, 32, 1600), true},
        {"extensible 16-bit", wavFile(0xFFFE, 1, 16, 1600), true},
        {"a chunk of odd length before the samples", wavFile(1, 1, 16, 1600, -1, true), true},
        {"a data length never filled in", wavFile(1, 1, 16, 1600, 0xFFFFFFFFLL), true},
        {"a block size that does not add up", wavFile(1, 1, 16, 1600, -1, false, 3), false},
        {"12-bit samples", wavFile(1, 1, 12, 1600), false},
        {"no samples", wavFile(1, 1, 16, 0), false},
        {"cut inside its header", [] { auto b = wavFile(1, 1, 16, 1600); b.resize(30); return b; }(), false},
        // Its pad byte lies past the end of the file: the walk must stop there, not wrap.
        {"an unpadded odd chunk last, no samples",
         [] {
             // 36 bytes keep the RIFF header (12) and the fmt chunk (8 + 16) and drop the data
             // chunk. The odd JUNK chunk then ends the file with no pad byte.
             auto b = wavFile(1, 1, 16, 1600);
             b.resize(36);
             b.insert(b.end(), {'J', 'U', 'N', 'K', 3, 0, 0, 0, 'a', 'b', 'c'});
             return b;
         }(),
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = home() + "/tmp/plain.wav";
        // Every row overwrites the same path, so each read sees only that row's bytes.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
        media::PcmAudio plain;
        ASSERT_EQ(media::readPlainWavFile(path, plain), r.plain);
        if (!r.plain) continue;
        media::PcmAudio decoded;
        ASSERT_TRUE(media::decodeAudioFile(path, decoded));
        EXPECT_EQ(plain.sampleRate, decoded.sampleRate);
        EXPECT_EQ(plain.channels, decoded.channels);
        ASSERT_EQ(plain.samples.size(), decoded.samples.size());
        for (size_t i = 0; i < plain.samples.size(); ++i) ASSERT_NEAR(plain.samples[i], decoded.samples[i], 1e-6) << i;
    }
}

// With a WAV path set, the null output writes what it heard. After 0.75 s of play and a stop,
// soxi's duration must be 0.75 s to a millisecond. The empty label makes numberAfter read the
// first number of the output.
TEST_F(AudioPlaybackTest, NullOutputWritesWhatWasHeardToAWav) {
    std::string path = home() + "/tmp/v.wav", heard = home() + "/tmp/heard.wav";
    ASSERT_TRUE(vs::writeWavFile(path, 2.0));
    output->setWavPath(heard);
    auto player = media::AudioPlayer::createWithContentsOfURL(path);
    player->play();
    advance(0.75);
    player->stop();
    EXPECT_NEAR(vs::numberAfter(vs::commandOutput("soxi -D " + heard), ""), 0.75, 1e-3);
}

// Two inputs, ADTS at 16 kHz mono and M4A at 44.1 kHz stereo, are both converted to 16 kHz mono
// 16-bit. A return of 0 is success, and sox then checks the rate, channels and sample width.
TEST_F(AudioPlaybackTest, AacToWavConvertsAdtsAndM4aToSixteenKilohertzMono) {
    struct Case {
        const char* format;
        int rate, channels;
    } cases[] = {{"adts", 16000, 1}, {"ipod", 44100, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string in = home() + "/tmp/in." + (std::string(c.format) == "adts" ? "aac" : "m4a");
        std::string out = home() + "/tmp/out.wav";
        ASSERT_TRUE(vs::writeAacFile(in, 4.0, c.format, c.rate, c.channels));
        ASSERT_EQ(aac_to_wav(in.c_str(), out.c_str(), 16000, 1), 0);
        std::string info = vs::commandOutput("soxi " + out);
        EXPECT_EQ(vs::numberAfter(info, "Sample Rate"), 16000);
        EXPECT_EQ(vs::numberAfter(info, "Channels"), 1);
        EXPECT_NE(info.find("16-bit"), std::string::npos) << info;
        // The fixture is a 0.3-peak sine: its RMS is 0.3 / sqrt 2 whatever the rate.
        std::string stat = vs::commandOutput("sox " + out + " -n stat");
        // The length must be within 0.15 s of the 4 s written.
        EXPECT_NEAR(vs::numberAfter(stat, "Length (seconds):"), 4.0, 0.15);
        double rms = vs::numberAfter(stat, "RMS     amplitude:");
        // The ratio in decibels must be within 1 dB, with the reference about 0.212.
        EXPECT_NEAR(20 * std::log10(rms / (0.3 / std::sqrt(2.0))), 0, 1.0);
        // Removing the output keeps the next case from seeing an earlier file.
        std::filesystem::remove(out);
    }
}

// Every failure must both return nonzero and leave no file at the output path. The cases are: a
// missing input, a text file, rate 0, zero channels and an output folder that does not exist.
TEST_F(AudioPlaybackTest, AacToWavFailuresLeaveNoOutput) {
    std::string text = home() + "/tmp/notes.aac", out = home() + "/tmp/out.wav";
    ASSERT_TRUE(vs::writeFile(text, "not audio at all\n"));
    std::string good = home() + "/tmp/in.aac";
    ASSERT_TRUE(vs::writeAacFile(good, 1.0));
    struct Case {
        std::string in, out;
        int rate, channels;
    } cases[] = {{home() + "/tmp/missing.aac", out, 16000, 1},
                 {text, out, 16000, 1},
                 {good, out, 0, 1},
                 {good, out, 16000, 0},
                 {good, home() + "/tmp/no-such-folder/out.wav", 16000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in + " -> " + c.out);
        EXPECT_NE(aac_to_wav(c.in.c_str(), c.out.c_str(), c.rate, c.channels), 0);
        EXPECT_FALSE(std::filesystem::exists(c.out));
    }
    EXPECT_NE(aac_to_wav(nullptr, out.c_str(), 16000, 1), 0);
    // No temporary file is left behind either.
    for (const auto& e : std::filesystem::directory_iterator(home() + "/tmp"))
        EXPECT_EQ(e.path().filename().string().find("out.wav"), std::string::npos) << e.path();
}

// The command-line tool is checked through std::system, whose nonzero result covers both a failing
// exit and a crash. Stderr of the failing runs is discarded.
TEST_F(AudioPlaybackTest, Aac2wavProgramExitsNonZeroWithoutOutputOnFailure) {
    const std::string tool = std::string(VS_BINARY_DIR) + "/aac2wav";
    std::string in = home() + "/tmp/in.aac", out = home() + "/tmp/out.wav", text = home() + "/tmp/text.aac";
    ASSERT_TRUE(vs::writeAacFile(in, 1.0));
    ASSERT_TRUE(vs::writeFile(text, "hello\n"));
    EXPECT_EQ(std::system((tool + " " + in + " " + out).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);
    for (const std::string& bad : {home() + "/tmp/missing.aac", text}) {
        EXPECT_NE(std::system((tool + " " + bad + " " + out + " 2>/dev/null").c_str()), 0) << bad;
        EXPECT_FALSE(std::filesystem::exists(out)) << bad;
    }
}

// FFmpeg is loaded with the first conversion: where it cannot be (here a library of the
// set that is not one), the conversion fails as for an unreadable file and says why,
// instead of the program stopping.
TEST_F(AudioPlaybackTest, Aac2wavWithoutFfmpegFailsAndSaysWhy) {
    const std::string tool = std::string(VS_BINARY_DIR) + "/aac2wav";
    const std::string in = home() + "/tmp/in.aac", out = home() + "/tmp/out.wav", libs = home() + "/tmp/libs";
    ASSERT_TRUE(vs::writeAacFile(in, 1.0));
    std::filesystem::create_directories(libs);
    // The library set is known only at run time. The last name is replaced by a text file, and
    // LD_LIBRARY_PATH points to the folder holding it, so the dynamic loader finds that file
    // first.
    const auto names = media::ffmpeglib::libraryNames();
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(vs::writeFile(libs + "/" + names.back(), "not a library"));
    // Stderr goes to a file so that the reason can be searched for after the run.
    const int status = std::system(("LD_LIBRARY_PATH=" + libs + " " + tool + " " + in + " " + out + " 2>" + home() +
                                    "/tmp/err").c_str());
    const std::string err = vs::readFile(home() + "/tmp/err");
    // First the tool must have exited normally rather than by a signal. Only then does the exact
    // status 1 and the message count.
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("cannot load FFmpeg"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
