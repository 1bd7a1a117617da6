#pragma once
// The output of tests and headless runs: nothing is heard, everything is counted. Each voice
// becomes a segment whose played length follows the clock (virtual in tests), capped at what
// the buffer holds; cues are listed with the route they went to. With a WAV path, every
// segment's heard part and every cue is also appended to a 16-bit WAV at the first voice's
// format (written at each stop and cue), so a person can listen to what a run played.
#include <mutex>
#include <string>
#include <vector>

#include "media/AudioOutput.h"

namespace media {

class NullAudioOutput : public AudioOutput {
public:
    struct Segment {
        uint64_t voice = 0;
        int sampleRate = 0;
        int channels = 0;
        int64_t fromFrame = 0;
        int64_t framesPlayed = 0;  // so far for a voice still open
        float volume = 1;
        Route route = Route::Speaker;
        bool open = false;
    };
    struct Cue {
        std::string name;
        Route route = Route::Speaker;
        int64_t frames = 0;
    };

    uint64_t start(std::shared_ptr<const PcmAudio> pcm, int64_t fromFrame, float volume) override;
    void stop(uint64_t voice) override;
    void setVolume(uint64_t voice, float volume) override;
    void playCue(const std::string& name, std::shared_ptr<const PcmAudio> pcm) override;
    // Streams are counted, never pulled: their sources bound what they keep.
    uint64_t startStream(std::shared_ptr<AudioStream> stream, float volume) override;
    size_t openStreams() const;

    std::vector<Segment> segments() const;
    std::vector<Cue> cues() const;
    // Frames heard from voices (not cues), open voices counted up to now.
    int64_t framesPlayed() const;
    size_t openVoices() const;
    void setWavPath(std::string path);
    void reset();

private:
    struct Voice {
        Segment segment;
        std::shared_ptr<const PcmAudio> pcm;
        double startedAt = 0;
    };
    int64_t heardLocked(const Voice& v) const;
    void appendWavLocked(const PcmAudio& pcm, int64_t from, int64_t frames, float volume);

    mutable std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::vector<Voice> voices_;
    std::vector<Cue> cues_;
    std::vector<std::pair<uint64_t, std::shared_ptr<AudioStream>>> streams_;
    std::string wavPath_;
    PcmAudio wav_;
};

}  // namespace media
