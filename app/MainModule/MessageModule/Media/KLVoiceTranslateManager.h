#pragma once
// Voice messages to text, one item at a time: each AAC/M4A file is converted to a 16 kHz mono
// WAV beside it (kept and reused), written whole to the speech kit's recognizer, and the
// first candidate of every recognised word is joined into the item's translateText.
//
// Statuses to the item's handler: 0 started (finish: items still wait) and, at once, 0 with
// finish false to the first item of a list handed over while a queue runs; 1 recognised
// (finish: none wait; the text may be empty); 2 dropped by a clear (finish: none wait) or
// by a new list (finish false); 3 the kit failed (finish: none wait).
//
// The kit is set up 0.2 s after a queue starts and torn down when it ends; the next item
// follows a completion 0.4 s later. A new list handed over while idle and a clear cancel a
// pending step, so never two items run at once. The kit's application id is the bundle
// setting "KLSpeechAppId". Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "KLAudioItem.h"
#include "kits/SpeechRecognizer.h"
#include "ui/DelayedCalls.h"

class KLVoiceTranslateManager : public kits::SpeechRecognizerDelegate,
                                public std::enable_shared_from_this<KLVoiceTranslateManager> {
public:
    static constexpr const char* kAppIdSetting = "KLSpeechAppId";
    static constexpr double kSetupDelay = 0.2;
    static constexpr double kNextItemDelay = 0.4;

    KLVoiceTranslateManager() = default;
    ~KLVoiceTranslateManager() override;
    static std::shared_ptr<KLVoiceTranslateManager> sharedManager();

    void translateVoiceWithListCallbackHandle(const std::vector<std::shared_ptr<KLAudioItem>>& list,
                                              KLAudioStatusHandler handler);
    bool translating() const { return isTranslate_; }
    void clearManager();

    void beginTranslateVoice();
    void delayInitSpeech();
    void endTranslateVoice();
    void onResults(const std::vector<std::map<std::string, int>>& results, bool isLast) override;
    void onCompleted(const kits::SpeechError& error) override;

    // The WAV beside a ".aac" or ".m4a" file (only the file's own extension changes); ""
    // for other files, which are fed as they are.
    static std::string wavPathForVoiceFile(const std::string& path);

    const std::string& translateText() const { return translateText_; }
    const std::shared_ptr<KLAudioItem>& currentAudio() const { return currentAudio_; }
    const std::vector<std::shared_ptr<KLAudioItem>>& dataList() const { return dataList_; }
    bool isSpeechSetup() const { return isSpeechSetup_; }

private:
    void report(const std::shared_ptr<KLAudioItem>& item, int64_t status, bool finish);
    void feedCurrentItem();
    std::shared_ptr<kits::SpeechRecognizer> recognizer();

    std::vector<std::shared_ptr<KLAudioItem>> dataList_;
    std::shared_ptr<KLAudioItem> currentAudio_;
    std::string translateText_;
    bool isTranslate_ = false;
    bool isSpeechSetup_ = false;
    std::shared_ptr<kits::SpeechRecognizer> speechRecognizer_;
    ui::DelayedCalls delayed_;
};
