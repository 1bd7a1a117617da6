#include "KLFaceTimeManager.h"

#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"

KLFaceTimeManager& KLFaceTimeManager::sharedManager() {
    static auto* instance = new KLFaceTimeManager();
    return *instance;
}

void KLFaceTimeManager::displayCallMiniViewWithUserIsVideoConfig(const std::shared_ptr<KLContactItem>& user,
                                                                 bool isVideo,
                                                                 const std::shared_ptr<KLFaceTimeConfig>& config) {
    if (quickEntryShowing_) return;
    quickEntryShowing_ = true;
    quickEntryConfig_ = config;
    quickEntryUser_ = user;
    quickEntryIsVideo_ = isVideo;
}

void KLFaceTimeManager::hideQuickEntryViewWithRecordId(const std::string& recordId) {
    if (!quickEntryShowing_ || quickEntryRecordId() != recordId) return;
    quickEntryShowing_ = false;
    quickEntryConfig_.reset();
    quickEntryUser_.reset();
    quickEntryIsVideo_ = false;
}

std::string KLFaceTimeManager::quickEntryRecordId() const {
    return quickEntryShowing_ && quickEntryConfig_ ? quickEntryConfig_->recordId().value_or("") : std::string();
}
