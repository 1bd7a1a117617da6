// The length of a voice file in whole seconds, from WAV, raw ADTS and M4A files.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "KLVoiceRecorder.h"
#include "support/TestSupport.h"

namespace {

class VoiceRecorderTest : public vs::TestCase {};

TEST_F(VoiceRecorderTest, DurationIsRoundedHalfUpAndAtLeastOne) {
    struct Case {
        const char* format;  // "wav", "adts", "ipod"
        double seconds;
        int32_t expected;
    };
    const Case cases[] = {
        {"wav", 0.4, 1}, {"wav", 1.4, 1}, {"wav", 1.5, 2}, {"wav", 2.6, 3}, {"wav", 61.0, 61},
        {"adts", 0.4, 1}, {"adts", 2.6, 3}, {"adts", 7.0, 7}, {"ipod", 2.6, 3}, {"ipod", 0.4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.seconds));
        std::string path = home() + "/tmp/v." + c.format;
        bool written = std::string(c.format) == "wav" ? vs::writeWavFile(path, c.seconds)
                                                      : vs::writeAacFile(path, c.seconds, c.format);
        ASSERT_TRUE(written);
        EXPECT_EQ(KLVoiceRecorder::audioDurationWithFilepath(path), c.expected);
    }
}

TEST_F(VoiceRecorderTest, RawAdtsLengthComesFromItsFrames) {
    // ADTS carries no length; a bitrate estimate would be off for a quiet or varying stream.
    std::string path = home() + "/tmp/long.aac";
    ASSERT_TRUE(vs::writeAacFile(path, 12.0, "adts"));
    double seconds = KLVoiceRecorder::audioSecondsWithFilepath(path);
    // The encoder adds one frame of priming and pads the last one.
    EXPECT_GE(seconds, 12.0);
    EXPECT_LE(seconds, 12.0 + 3 * 1024.0 / 16000);
}

TEST_F(VoiceRecorderTest, UnreadableFilesCountAsOneSecond) {
    std::string garbage = home() + "/tmp/garbage.aac";
    ASSERT_TRUE(vs::writeFile(garbage, std::string(4096, '\x5a')));
    std::string empty = home() + "/tmp/empty.aac";
    ASSERT_TRUE(vs::writeFile(empty, ""));
    for (const std::string& path : {garbage, empty, home() + "/tmp/missing.aac", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(KLVoiceRecorder::audioDurationWithFilepath(path), 1);
    }
}

}  // namespace
