#include "DVMessageUtility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "foundation/Clock.h"
#include "kits/KLLocalizedHelper.h"
#include "kits/KLStringHelpers.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLMessageItem.h"

namespace {

// The last "."-separated component; the whole text when it has no ".".
std::string lastDotComponent(const std::string& url) {
    auto pos = url.rfind('.');
    return pos == std::string::npos ? url : url.substr(pos + 1);
}

std::string asciiLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return s;
}

bool isVideoExtension(const std::string& lowerExt) {
    static constexpr std::array<std::string_view, 7> kVideo = {"avi", "wmv", "mpg", "mpeg", "mov", "flash", "mp4"};
    return std::find(kVideo.begin(), kVideo.end(), lowerExt) != kVideo.end();
}

std::string localized(const char* key) { return KLLocalizedHelper::shared().localizedStringForKey(key); }

}  // namespace

std::string DVMessageUtility::createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                              const std::string& msgType, int64_t chatUser) {
    static std::atomic<uint64_t> sequence{0};
    auto account = KLAccountManager::currentAccount();
    const int32_t uid = account ? account->uid() : 0;
    const double nowMs = fnd::Clock::now() * 1000.0;
    const uint64_t millis = nowMs > 0 ? static_cast<uint64_t>(nowMs) : 0;
    const uint64_t seq = sequence.fetch_add(1, std::memory_order_relaxed);
    char head[160];
    std::snprintf(head, sizeof head, "%" PRId32 "_%" PRId64 "_3_", uid, chatUser);
    char tail[64];
    std::snprintf(tail, sizeof tail, "_%" PRIu64 "_%" PRIu64 "_", millis, seq);
    std::string seed;
    seed.reserve(160 + msgType.size() + (text ? text->size() : 0));
    seed += head;
    seed += msgType;
    seed += tail;
    if (text) seed += *text;
    return kl_hash(seed).substr(0, 32);
}

std::optional<std::string> DVMessageUtility::displayMessageTextContent(const KLMessageItem& message) {
    switch (message.msgType()) {
        case KLMessageTypeText:
        case KLMessageTypeRecalled: return message.content();
        case KLMessageTypeImage: return localized("[图片]");
        case KLMessageTypeLocation: return localized("[地理位置]");
        case KLMessageTypeVoice: return localized("[语音]");
        case KLMessageTypeFile: return localized("[文件]");
        case KLMessageTypeShortVideo: return localized("[短视频]");
        default: return localized("未解析的消息类型");
    }
}

std::string DVMessageUtility::resizeImageSizeWithImageUrlQuality(const std::string& url, int quality) {
    if (url.empty()) return url;
    const std::string ext = lastDotComponent(url);
    if (ext == "gif" || ext == "GIF") return url;
    std::string out = url + "_960x960";
    if (quality == 1 || quality == 2) {
        std::string lower = asciiLower(ext);
        if (isVideoExtension(lower)) lower = "jpg";
        out += quality == 1 ? "_40." : "_90.";
        out += lower;
    } else {
        out += ".";
        out += ext;
    }
    return out;
}

std::string DVMessageUtility::resizeGifImageWithUrl(const std::string& url) {
    if (url.empty()) return url;
    return url + "_240x240." + lastDotComponent(url);
}
