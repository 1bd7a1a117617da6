/*
 * Message helpers with one shared piece of state, the atomic sequence counter used when building
 * ids. The client id is the first 32 characters of kl_hash over a seed made of uid, chat user,
 * type text, current millisecond, sequence number and text. Summaries are chosen by message type.
 * Scaled-copy addresses are made by appending suffixes to the URL. Picture bytes go into the
 * current user's image or thumbnail folder under a checked file name, and voice length is rounded
 * to whole seconds.
 */
#include "KLMessageUtility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "DVMessageContentScanner.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/FileName.h"
#include "foundation/Logger.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLStringHelpers.h"
#include "media/AudioFileInfo.h"

namespace {

// The last "."-separated component; the whole text when it has no ".".
std::string lastDotComponent(const std::string& url) {
    auto pos = url.rfind('.');
    return pos == std::string::npos ? url : url.substr(pos + 1);
}

// Only ASCII A to Z are folded, so bytes of multi-byte UTF-8 characters pass through unchanged
// whatever the locale.
std::string asciiLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c); });
    return s;
}

// Matches exact lower-case text only, so callers lower the extension first; "MP4" would not match.
bool isVideoExtension(const std::string& lowerExt) {
    static constexpr std::array<std::string_view, 7> kVideo = {"avi", "wmv", "mpg", "mpeg", "mov", "flash", "mp4"};
    return std::find(kVideo.begin(), kVideo.end(), lowerExt) != kVideo.end();
}

std::optional<std::string> savePicture(const std::string& folder, const std::vector<uint8_t>& data,
                                       const std::string& name) {
    // A name that safeFileName refuses writes nothing and yields nullopt, with only a log line.
    auto safe = fnd::safeFileName(name);
    if (!safe) {
        KLLogWarn("图片保存_文件名不可用");
        return std::nullopt;
    }
    const std::string path = folder + "/" + *safe;
    // Mode 0600 leaves the file readable and writable by its owner only.
    if (!fnd::AppHome::writeFileAtomically(path, std::string(data.begin(), data.end()), 0600)) {
        KLLogWarn("图片保存失败 %s", safe->c_str());
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::string KLMessageUtility::createGuidStringMsgTypeChatUser(const std::optional<std::string>& text,
                                                              const std::string& msgType, int64_t chatUser) {
    // Function-local static shared by every caller and thread; relaxed order is enough because
    // only the distinct value each fetch_add returns matters.
    static std::atomic<uint64_t> sequence{0};
    auto account = KLAccountManager::currentAccount();
    const int32_t uid = account ? account->uid() : 0;
    const double nowMs = fnd::Clock::now() * 1000.0;
    // A clock value that is zero, negative or NaN fails the test and gives 0 rather than an
    // undefined cast.
    const uint64_t millis = nowMs > 0 ? static_cast<uint64_t>(nowMs) : 0;
    const uint64_t seq = sequence.fetch_add(1, std::memory_order_relaxed);
    char head[160];
    // uid 42 and chat user 7 give "42_7_3_"; 160 bytes is far more than two 64-bit numbers need.
    std::snprintf(head, sizeof head, "%" PRId32 "_%" PRId64 "_3_", uid, chatUser);
    char tail[64];
    // millis 1000 and sequence 5 give "_1000_5_".
    std::snprintf(tail, sizeof tail, "_%" PRIu64 "_%" PRIu64 "_", millis, seq);
    std::string seed;
    seed.reserve(160 + msgType.size() + (text ? text->size() : 0));
    seed += head;
    seed += msgType;
    seed += tail;
    if (text) seed += *text;
    return kl_hash(seed).substr(0, 32);
}

std::string KLMessageUtility::displayTextWithTextContent(const std::string& content) {
    return DVMessageContentScanner::displayText(content);
}

std::optional<std::string> KLMessageUtility::displayMessageTextContent(const KLMessageItem& message) {
    switch (message.msgType()) {
        case KLMessageTypeText:
            // A text message without content has no summary.
            if (!message.content()) return std::nullopt;
            return displayTextWithTextContent(*message.content());
        case KLMessageTypeRecalled: return message.content();
        case KLMessageTypeImage: return KLLocalizedString("[图片]");
        case KLMessageTypeLocation: return KLLocalizedString("[地理位置]");
        case KLMessageTypeVoice: return KLLocalizedString("[语音]");
        case KLMessageTypeFile: return KLLocalizedString("[文件]");
        case KLMessageTypeShortVideo: return KLLocalizedString("[短视频]");
        default: return KLLocalizedString("未解析的消息类型");
    }
}

// "p/a.PNG" with quality 1 gives "p/a.PNG_960x960_40.png", "v.MOV" with quality 2 gives
// "v.MOV_960x960_90.jpg", and "p/a.PNG" with quality 0 gives "p/a.PNG_960x960.PNG".
std::string KLMessageUtility::resizeImageSizeWithImageUrlQuality(const std::string& url, int quality) {
    if (url.empty()) return url;
    const std::string ext = lastDotComponent(url);
    // The case check is exact, so only "gif" and "GIF" are skipped; "Gif" is rewritten like any
    // other extension.
    if (ext == "gif" || ext == "GIF") return url;
    std::string out = url + "_960x960";
    if (quality == 0) {
        out += ".";
        out += ext;
    } else {
        std::string lower = asciiLower(ext);
        if (isVideoExtension(lower)) lower = "jpg";
        out += quality == 2 ? "_90." : "_40.";
        out += lower;
    }
    return out;
}

std::string KLMessageUtility::resizeGifImageWithUrl(const std::string& url) {
    if (url.empty()) return url;
    return url + "_240x240." + lastDotComponent(url);
}

std::optional<std::string> KLMessageUtility::saveImageDataName(const std::vector<uint8_t>& data,
                                                               const std::string& name) {
    return savePicture(KLFileManagerHelper::imageDirectoryPathOfCurrentUser(), data, name);
}

std::optional<std::string> KLMessageUtility::saveSmallImageDataName(const std::vector<uint8_t>& data,
                                                                    const std::string& name) {
    return savePicture(KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser(), data, name);
}

double KLMessageUtility::audioSecondsWithFilepath(const std::string& filepath) {
    // An empty path gives -1 without asking the media layer.
    if (filepath.empty()) return -1;
    return media::audioFileSeconds(filepath);
}

int32_t KLMessageUtility::audioDurationWithFilepath(const std::string& filepath) {
    double seconds = audioSecondsWithFilepath(filepath);
    // !(seconds > 0) catches zero, negatives and NaN, and isfinite catches infinity; all of these
    // give 1.
    if (!(seconds > 0) || !std::isfinite(seconds)) return 1;
    // 1.49 rounds to 1 and returns 1, 1.5 gives 2, and 2.5 gives 3.
    double rounded = std::floor(seconds + 0.5);
    if (rounded < 2) return 1;
    // Clamped so the cast to int32_t cannot overflow.
    if (rounded > 2147483647.0) return 2147483647;
    return int32_t(rounded);
}
