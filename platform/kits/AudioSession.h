#pragma once
// The shared audio session as far as the app sets it: a category and an active flag, and
// whether the last deactivation told other apps. Recorded for tests; nothing plays here.
#include <string>
#include <vector>

namespace kits {

class AudioSession {
public:
    static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* kCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
    static AudioSession& sharedInstance() {
        static AudioSession s;
        return s;
    }
    bool setCategory(const std::string& category) { category_ = category; log_.push_back("category:" + category); return true; }
    bool setActive(bool active, bool notifyOthersOnDeactivation = false) {
        active_ = active;
        notifiedOthers_ = !active && notifyOthersOnDeactivation;
        log_.push_back(std::string(active ? "activate" : "deactivate") + (notifiedOthers_ ? ":notify" : ""));
        return true;
    }
    const std::string& category() const { return category_; }
    bool isActive() const { return active_; }
    const std::vector<std::string>& calls() const { return log_; }
    void resetForTesting() { *this = AudioSession(); }
private:
    std::string category_ = "AVAudioSessionCategorySoloAmbient";
    bool active_ = false, notifiedOthers_ = false;
    std::vector<std::string> log_;
};

}  // namespace kits
