/*
 * Keeps the speech utility's created state and parameter text behind a mutex, and drives the
 * shared recognizer through a listen cycle. startListening opens a session, writeAudio appends WAV
 * bytes, and stopListening checks the utility and the WAV. It then takes words from the scripts,
 * from the engine on the global queue, or none. Every answer goes through deliver, which reports
 * only while the session number is still the one it was started for. startListening, cancel and
 * resetForTesting each bump that number, silencing whatever is pending.
 */
#include "kits/SpeechRecognizer.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/Json.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "kits/PocketSphinx.h"

namespace kits {

namespace {
// The state read and written by every SpeechUtility method, under mutex.
struct UtilityState {
    std::mutex mutex;
    bool created = false;
    std::string parameters;
};
UtilityState& utility() {
    static UtilityState u;
    return u;
}

// Little-endian reads: bytes 80 3E 00 00 give le32 16000.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The sample bytes of a 16-bit mono PCM WAV at `rate`; false for anything else.
bool pcmSamples(const std::vector<uint8_t>& b, int rate, const uint8_t*& data, size_t& size) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
    bool formatOk = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t len = le32(&b[at + 4]);
        const uint8_t* body = &b[at + 8];
        size_t room = b.size() - at - 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0) {
            if (len < 16 || room < 16) return false;
            // Offsets follow the WAV fmt layout: tag 0, channels 2, rate 4, bits 14. A later fmt
            // chunk overrides an earlier one.
            formatOk = le16(body) == 1 && le16(body + 2) == 1 && int(le32(body + 4)) == rate && le16(body + 14) == 16;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!formatOk) return false;
            data = body;
            // The size is clipped to the bytes present and rounded down to whole samples: a
            // claimed 1001 with 1001 present yields 1000.
            size = std::min<size_t>(len, room) & ~size_t(1);
            return size > 0;
        }
        // A chunk claiming more than remains ends the walk with false.
        if (len > room) return false;
        // Odd-length chunks carry one pad byte.
        at += 8 + len + (len & 1);
    }
    return false;
}
}  // namespace

bool SpeechUtility::createUtility(const std::string& parameters) {
    std::lock_guard<std::mutex> lock(utility().mutex);
    // Only the presence of "appid=" is checked; a second call replaces the stored text.
    if (parameters.find("appid=") == std::string::npos) return false;
    utility().created = true;
    utility().parameters = parameters;
    return true;
}

bool SpeechUtility::destroy() {
    std::lock_guard<std::mutex> lock(utility().mutex);
    bool was = utility().created;
    utility().created = false;
    utility().parameters.clear();
    return was;
}

bool SpeechUtility::isCreated() {
    std::lock_guard<std::mutex> lock(utility().mutex);
    return utility().created;
}

std::string SpeechUtility::parameters() {
    std::lock_guard<std::mutex> lock(utility().mutex);
    return utility().parameters;
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::sharedInstance() {
    static auto instance = std::shared_ptr<SpeechRecognizer>(new SpeechRecognizer());
    return instance;
}

// Logged even when rejected; note the argument order, value then key.
bool SpeechRecognizer::setParameter(const std::string& value, const std::string& key) {
    calls_.push_back("setParameter:" + key + "=" + value);
    if (key.empty()) return false;
    parameters_[key] = value;
    return true;
}

std::string SpeechRecognizer::parameter(const std::string& key) const {
    auto it = parameters_.find(key);
    return it == parameters_.end() ? std::string() : it->second;
}

bool SpeechRecognizer::startListening() {
    calls_.push_back("startListening");
    // Bumping the session drops answers still pending from the previous one.
    ++session_;
    audio_.clear();
    listening_ = true;
    return true;
}

void SpeechRecognizer::writeAudio(const std::vector<uint8_t>& bytes) {
    calls_.push_back("writeAudio:" + std::to_string(bytes.size()));
    // Bytes written while not listening are logged but kept nowhere.
    if (listening_) audio_.insert(audio_.end(), bytes.begin(), bytes.end());
}

void SpeechRecognizer::stopListening() {
    calls_.push_back("stopListening");
    if (!listening_) return;
    listening_ = false;
    int rate = 16000;
    // "8000" gives 8000; text atoi cannot read gives 0, which the WAV check then refuses.
    if (auto r = parameter(kSampleRateKey); !r.empty()) rate = std::atoi(r.c_str());
    std::vector<std::string> words;
    int code = 0;
    if (!SpeechUtility::isCreated()) {
        code = kErrorNoUtility;
    } else if (audio_.empty()) {
        code = kErrorNoAudio;
    } else {
        const uint8_t* data = nullptr;
        size_t size = 0;
        std::string key = audioKey(audio_, rate);
        std::string language = parameter(kLanguageKey);
        // Empty or "en…" counts as English: "en_us" does, "zh_cn" does not.
        bool english = language.empty() || language.rfind("en", 0) == 0;
        // Scripts win over the engine. Non-English unscripted audio, or audio with no engine,
        // completes with code 0 and no words.
        if (key.empty() || !pcmSamples(audio_, rate, data, size)) {
            code = kErrorAudioFormat;
        } else if (auto it = scripts_.find(key); it != scripts_.end()) {
            words = it->second;
        } else if (engine_ && english) {
            std::vector<int16_t> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(le16(data + 2 * i));
            audio_.clear();
            // No deliver here; the engine path reports from recognize, without latency.
            recognize(session_, std::move(samples), rate);
            return;
        }
    }
    audio_.clear();
    deliver(session_, std::move(words), code, latency_);
}

void SpeechRecognizer::recognize(uint64_t session, std::vector<int16_t> samples, int rate) {
    // The task holds only a weak pointer and its own copy of the engine, so a setEngine during the
    // run does not reach it.
    std::weak_ptr<SpeechRecognizer> weak = sharedInstance();
    Engine engine = engine_;
    fnd::globalQueue().async([weak, session, engine, samples = std::move(samples), rate] {
        std::vector<std::string> words;
        bool ok = engine(samples, rate, words);
        // The result returns to the main run loop; a failed engine gives no words and
        // kErrorEngine.
        fnd::RunLoop::main().post([weak, session, ok, words = std::move(words)]() mutable {
            if (auto self = weak.lock())
                self->deliver(session, ok ? std::move(words) : std::vector<std::string>{}, ok ? 0 : kErrorEngine, 0);
        });
    });
}

SpeechRecognizer::Engine SpeechRecognizer::systemEngine() {
    return [](const std::vector<int16_t>& samples, int rate, std::vector<std::string>& words) {
        // Any other rate fails, which reaches the delegate as kErrorEngine.
        if (rate != 16000) return false;  // the model's rate
        if (!sphinx::recognize(samples, words)) return false;
        // English words are read with a space between them once joined.
        for (size_t i = 1; i < words.size(); ++i) words[i] = " " + words[i];
        return true;
    };
}

void SpeechRecognizer::cancel() {
    calls_.push_back("cancel");
    ++session_;
    listening_ = false;
    audio_.clear();
}

void SpeechRecognizer::deliver(uint64_t session, std::vector<std::string> words, int code, double latency) {
    std::weak_ptr<SpeechRecognizer> weak = sharedInstance();
    auto report = [weak, session, words = std::move(words), code] {
        auto self = weak.lock();
        // A bumped session or a released recognizer drops the report silently.
        if (!self || self->session_ != session) return;
        if (!words.empty()) {
            fnd::Json ws = fnd::Json::array();
            // Each word is one "ws" entry with a single candidate; the whole list is one result of
            // confidence 100.
            for (const auto& w : words) ws.push_back({{"cw", fnd::Json::array({fnd::Json{{"w", w}, {"sc", 0}}})}});
            std::vector<std::map<std::string, int>> results{{{fnd::Json{{"ws", ws}}.dump(), 100}}};
            if (auto d = self->delegate_.lock()) d->onResults(results, true);
            if (self->session_ != session) return;  // the delegate cancelled
        }
        SpeechError error{code, code == 0 ? "" : "speech recognition failed (" + std::to_string(code) + ")"};
        if (auto d = self->delegate_.lock()) d->onCompleted(error);
    };
    // With latency 0 from stopListening, the delegate hears before stopListening returns.
    if (latency > 0)
        fnd::after(latency, std::move(report));
    else
        report();
}

std::string SpeechRecognizer::audioKey(const std::vector<uint8_t>& wavBytes, int sampleRate) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The same check stopListening applies, so a key exists only for audio it accepts at that
    // rate. Only sample bytes are hashed, so header differences keep the key.
    if (!pcmSamples(wavBytes, sampleRate, data, size)) return {};
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void SpeechRecognizer::scriptWords(const std::string& audioKey, std::vector<std::string> words) {
    // Replaces any earlier script for the key; an empty list completes without onResults.
    scripts_[audioKey] = std::move(words);
}

void SpeechRecognizer::resetForTesting() {
    // Pending answers are dropped; a null engine leaves only scripted recordings with words.
    ++session_;
    delegate_.reset();
    parameters_.clear();
    scripts_.clear();
    audio_.clear();
    listening_ = false;
    latency_ = 0.3;
    engine_ = nullptr;
    calls_.clear();
}

}  // namespace kits
