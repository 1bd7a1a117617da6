#pragma once
// A voice message in the form the player and voice-to-text take: where its file is, how
// long it is, whose row it belongs to (guid) and who hears of its progress.
#include <cstdint>
#include <memory>
#include <string>

#include "KLAudioStatusHandler.h"

class KLMessageItem;

class KLAudioItem {
public:
    std::string filepath;  // absolute
    std::string fileurl;
    double duration = 0;
    int64_t msgid = 0;
    std::string guid;
    std::string translateText;
    KLAudioStatusHandler callbackHandle;

    // The message's absolute file path, id, duration and guid; the rest stays empty.
    static std::shared_ptr<KLAudioItem> factoryAudioWithMessage(const KLMessageItem& message);
};
