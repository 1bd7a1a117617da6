/*
 * Runs voice items through the speech kit one at a time. A list handed over either joins a running
 * queue or replaces an idle one; beginTranslateVoice moves the front item into currentAudio_,
 * reports 0, and either schedules the kit's setup (first item of a queue) or feeds the file at
 * once. The kit answers through onResults, which joins words into translateText_, and onCompleted,
 * which reports 1 or 3 and schedules the next begin. A begin that finds the queue empty ends
 * through endTranslateVoice and clearManager, which tear the kit down. delayed_ keys the two
 * pending calls by name so either can be cancelled.
 */
#include "KLVoiceTranslateManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "KLAudioConvertHelper.h"
#include "foundation/Bundle.h"
#include "foundation/Json.h"

namespace {
constexpr const char* kSetupCall = "delayInitSpeech";
constexpr const char* kNextCall = "beginTranslateVoice";

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // An empty vector when the file cannot be opened; the recognizer is then given no audio.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string speechParameters() {
    // A missing setting gives "appid=" with nothing after it.
    return "appid=" + fnd::Bundle::main().infoValue(KLVoiceTranslateManager::kAppIdSetting).value_or("");
}
}  // namespace

KLVoiceTranslateManager::~KLVoiceTranslateManager() {
    isTranslate_ = false;
    if (speechRecognizer_) {
        // Detached first, so the cancel that follows reports to no delegate.
        speechRecognizer_->setDelegate({});
        speechRecognizer_->cancel();
    }
    if (isSpeechSetup_) kits::SpeechUtility::destroy();
}

std::shared_ptr<KLVoiceTranslateManager> KLVoiceTranslateManager::sharedManager() {
    static auto instance = std::make_shared<KLVoiceTranslateManager>();
    return instance;
}

std::string KLVoiceTranslateManager::wavPathForVoiceFile(const std::string& path) {
    if (endsWith(path, ".aac") || endsWith(path, ".m4a")) {
        // Drops the four-character extension: "a/b.m4a" becomes "a/b.wav".
        std::string wav = path.substr(0, path.size() - 4) + ".wav";
        // "x/.aac" has no name of its own to keep.
        if (std::filesystem::path(wav).filename() != ".wav") return wav;
    }
    return {};
}

void KLVoiceTranslateManager::report(const std::shared_ptr<KLAudioItem>& item, int64_t status, bool finish) {
    if (item && item->callbackHandle) {
        // The handler is copied before the call, so a handler that reassigns item->callbackHandle
        // does not destroy the function while it runs.
        auto handler = item->callbackHandle;
        handler(finish, status, item);
    }
}

void KLVoiceTranslateManager::translateVoiceWithListCallbackHandle(const std::vector<std::shared_ptr<KLAudioItem>>& list,
                                                                   KLAudioStatusHandler handler) {
    std::vector<std::shared_ptr<KLAudioItem>> items;
    // Null entries are dropped; every remaining item gets the new handler, including ones already
    // waiting.
    for (const auto& item : list)
        if (item) items.push_back(item);
    for (auto& item : items) item->callbackHandle = handler;
    if (isTranslate_) {
        if (!items.empty()) report(items.front(), 0, false);
        for (const auto& item : items) {
            bool waiting = false;
            // Compared by guid with the waiting items only: with [A] waiting and [A, B] handed
            // over, the queue becomes [A, B] and A is not added twice.
            for (const auto& w : dataList_) waiting = waiting || w->guid == item->guid;
            if (!waiting) dataList_.push_back(item);
        }
        return;
    }
    // The previous queue's pause may still be pending: this list starts now instead.
    delayed_.cancel(kNextCall);
    isTranslate_ = true;
    // Moved out first, so currentAudio_ is already empty while the handler runs.
    if (auto old = std::move(currentAudio_)) report(old, 2, false);
    dataList_ = items;
    beginTranslateVoice();
}

void KLVoiceTranslateManager::beginTranslateVoice() {
    translateText_.clear();
    if (dataList_.empty()) {
        endTranslateVoice();
        return;
    }
    currentAudio_ = dataList_.front();
    dataList_.erase(dataList_.begin());
    auto item = currentAudio_;
    // finish is true while other items still wait.
    report(item, 0, !dataList_.empty());
    if (currentAudio_ != item) return;  // the handler cleared or replaced the queue
    // Only the first item of a queue waits kSetupDelay for setup; isSpeechSetup_ stays true until
    // clearManager, so later items are fed at once.
    if (!isSpeechSetup_) {
        std::weak_ptr<KLVoiceTranslateManager> weak = weak_from_this();
        delayed_.perform(kSetupCall, kSetupDelay, [weak] {
            if (auto self = weak.lock()) self->delayInitSpeech();
        });
        return;
    }
    feedCurrentItem();
}

void KLVoiceTranslateManager::delayInitSpeech() {
    isSpeechSetup_ = true;
    kits::SpeechUtility::createUtility(speechParameters());
    feedCurrentItem();
}

std::shared_ptr<kits::SpeechRecognizer> KLVoiceTranslateManager::recognizer() {
    if (!speechRecognizer_) {
        speechRecognizer_ = kits::SpeechRecognizer::sharedInstance();
        speechRecognizer_->setDelegate(weak_from_this());
        // The sample rate comes from the converter, so the recognizer expects the rate of the WAV
        // it is given.
        speechRecognizer_->setParameter(std::to_string(KLAudioConvertHelper::kSampleRate),
                                        kits::SpeechRecognizer::kSampleRateKey);
        speechRecognizer_->setParameter("-1", kits::SpeechRecognizer::kAudioSourceKey);
    }
    return speechRecognizer_;
}

void KLVoiceTranslateManager::feedCurrentItem() {
    if (!currentAudio_) return;
    std::string feed = currentAudio_->filepath;
    std::string wav = wavPathForVoiceFile(feed);
    if (!wav.empty()) {
        std::error_code ec;
        // An existing WAV is reused without converting; a converter result of 0 counts as success.
        // Otherwise the original file is fed. Example: "v.aac" with no "v.wav" converts, then
        // "v.wav" is fed.
        if (std::filesystem::is_regular_file(wav, ec) ||
            KLAudioConvertHelper::convertAccToWavWithInputPathOutputPath(feed, wav) == 0)
            feed = wav;
    }
    auto r = recognizer();
    // The whole file is written in one block between start and stop; the text arrives later
    // through onResults and onCompleted.
    r->startListening();
    r->writeAudio(readFile(feed));
    r->stopListening();
}

void KLVoiceTranslateManager::onResults(const std::vector<std::map<std::string, int>>& results, bool) {
    for (const auto& result : results) {
        if (result.empty()) continue;
        // The result text is the first key of each map; its int value is not used.
        fnd::Json json = fnd::Json::parse(result.begin()->first, nullptr, false);
        if (!json.is_object() || !json.contains("ws") || !json["ws"].is_array()) continue;
        for (const auto& slot : json["ws"]) {
            if (!slot.is_object() || !slot.contains("cw") || !slot["cw"].is_array() || slot["cw"].empty()) continue;
            const auto& first = slot["cw"][0];
            // Only the first candidate of each word slot is joined:
            // {"ws":[{"cw":[{"w":"a"}]},{"cw":[{"w":"b"}]}]} adds "ab".
            if (first.is_object() && first.contains("w") && first["w"].is_string())
                translateText_ += first["w"].get<std::string>();
        }
    }
}

void KLVoiceTranslateManager::onCompleted(const kits::SpeechError& error) {
    // Cleared when nothing waits, so a list handed over from now on starts a new queue instead of
    // joining this one.
    if (dataList_.empty()) isTranslate_ = false;
    auto item = std::move(currentAudio_);
    // 3 unless the kit reports error code 0; a success may still carry empty text.
    int64_t status = 3;
    if (error.errorCode == 0) {
        if (item) item->translateText = translateText_;
        status = 1;
    }
    report(item, status, dataList_.empty());
    std::weak_ptr<KLVoiceTranslateManager> weak = weak_from_this();
    // Any pending step is cancelled first, so at most one begin is pending. When nothing waits,
    // that begin ends the queue and tears the kit down 0.4 s after the last completion.
    delayed_.cancel(kNextCall);
    delayed_.perform(kNextCall, kNextItemDelay, [weak] {
        if (auto self = weak.lock()) self->beginTranslateVoice();
    });
}

void KLVoiceTranslateManager::endTranslateVoice() {
    delayed_.cancelAll();
    // Reported here with finish true; clearManager then finds currentAudio_ empty and does not
    // report it a second time.
    if (auto item = std::move(currentAudio_)) report(item, 2, true);
    dataList_.clear();
    clearManager();
}

void KLVoiceTranslateManager::clearManager() {
    delayed_.cancelAll();
    isTranslate_ = false;
    // finish is read before the list is cleared, so it is false when items were still waiting.
    if (currentAudio_) report(currentAudio_, 2, dataList_.empty());
    dataList_.clear();
    if (speechRecognizer_) {
        speechRecognizer_->setDelegate({});
        speechRecognizer_->cancel();
        speechRecognizer_.reset();
    }
    if (isSpeechSetup_) kits::SpeechUtility::destroy();
    // Reset so the next queue sets the kit up again through the delayed call.
    isSpeechSetup_ = false;
}
