#pragma once
// Voice recording of the chat input. What the rest of the app needs of it today: the
// length of an audio file.
#include <cstdint>
#include <string>

class KLVoiceRecorder {
public:
    // Whole seconds of the file's audio, rounded half up; 1 when shorter than 1.5 s or
    // when the file is missing or unreadable.
    static int32_t audioDurationWithFilepath(const std::string& filepath);

    // The audio length in seconds; a negative value when the file cannot be read.
    // Raw ADTS streams carry no length, so their frames are counted.
    static double audioSecondsWithFilepath(const std::string& filepath);
};
