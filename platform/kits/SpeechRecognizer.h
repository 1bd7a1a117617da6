#pragma once
// The speech recognition kit's stand-in: a utility created with a parameter text, and one
// shared recognizer that takes a whole recording written by the app and reports what was
// said.
//
// The recognizer understands 16-bit mono PCM in a RIFF WAV at its "sample_rate" (default
// 16000). What a recording holds comes from its engine: by default PocketSphinx with the
// English model (PocketSphinx.h), run off the main thread; a "language" other than English
// ("zh_cn", "th_th"; English is "en_us" and the default) has no model here and holds no
// words. Tests may script the words of a recording (scriptWords, keyed by audioKey) and
// may replace the engine (setEngine; null: only scripted recordings hold words, as
// resetForTesting leaves it). Scripted words come after a latency on the clock (virtual
// in tests); the engine's as soon as it is done. Then the delegate hears on the main thread:
//   - onResults: one result list (each result a one-key dictionary: the JSON text
//     {"ws":[{"cw":[{"w":WORD}]},...]} -> its confidence) with the last flag, when
//     there are words;
//   - onCompleted with code 0; or, for audio it cannot take, without a utility, with
//     nothing written or an engine that failed, onCompleted alone with a non-zero code
//     (kError...).
// startListening again or cancel drops what is still to come. Every call is logged for
// tests (calls()). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kits {

struct SpeechError {
    int errorCode = 0;
    std::string errorDesc;
};

class SpeechRecognizerDelegate {
public:
    virtual ~SpeechRecognizerDelegate() = default;
    virtual void onResults(const std::vector<std::map<std::string, int>>& results, bool isLast) = 0;
    virtual void onCompleted(const SpeechError& error) = 0;
};

class SpeechUtility {
public:
    // "appid=..." is required; false (and no utility) without it.
    static bool createUtility(const std::string& parameters);
    static bool destroy();
    static bool isCreated();
    static std::string parameters();
};

class SpeechRecognizer {
public:
    static constexpr const char* kSampleRateKey = "sample_rate";
    static constexpr const char* kAudioSourceKey = "audio_source";
    static constexpr const char* kLanguageKey = "language";

    static constexpr int kErrorNoUtility = 21001;
    static constexpr int kErrorNoAudio = 10118;
    static constexpr int kErrorAudioFormat = 10106;
    static constexpr int kErrorEngine = 20999;

    // Words heard in 16-bit mono samples at a rate; false when recognition failed. Runs
    // off the main thread.
    using Engine = std::function<bool(const std::vector<int16_t>& samples, int sampleRate, std::vector<std::string>& words)>;
    // PocketSphinx (16 kHz only).
    static Engine systemEngine();

    static std::shared_ptr<SpeechRecognizer> sharedInstance();

    void setDelegate(std::weak_ptr<SpeechRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SpeechRecognizerDelegate> delegate() const { return delegate_.lock(); }
    bool setParameter(const std::string& value, const std::string& key);
    std::string parameter(const std::string& key) const;
    bool startListening();
    void writeAudio(const std::vector<uint8_t>& bytes);
    void stopListening();
    void cancel();
    bool isListening() const { return listening_; }

    // The key of a recording the recognizer accepts (a hash of its samples; "" for audio it
    // would refuse at `sampleRate`).
    static std::string audioKey(const std::vector<uint8_t>& wavBytes, int sampleRate = 16000);
    void scriptWords(const std::string& audioKey, std::vector<std::string> words);
    void setLatency(double seconds) { latency_ = seconds; }
    void setEngine(Engine engine) { engine_ = std::move(engine); }
    std::vector<std::string> calls() const { return calls_; }
    void resetForTesting();

private:
    void deliver(uint64_t session, std::vector<std::string> words, int code, double latency);
    void recognize(uint64_t session, std::vector<int16_t> samples, int rate);

    std::weak_ptr<SpeechRecognizerDelegate> delegate_;
    std::map<std::string, std::string> parameters_;
    std::map<std::string, std::vector<std::string>> scripts_;
    std::vector<uint8_t> audio_;
    bool listening_ = false;
    uint64_t session_ = 0;
    double latency_ = 0.3;
    Engine engine_ = systemEngine();
    std::vector<std::string> calls_;
};

}  // namespace kits
