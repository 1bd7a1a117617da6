#include "DVMessageUtility.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include <cmath>
#include <filesystem>

#include "KLLocalizedString.h"
#include "foundation/AppHome.h"
#include "foundation/FileName.h"
#include "graphics/ImageLimits.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLStringHelpers.h"
#include "ui/Screen.h"
#include "DVEmoji.h"
#include "DVMessageContentScanner.h"
#include "DVTextAttachment.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLChatCache.h"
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

std::string textValue(const fnd::Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : fnd::readString(*it).value_or("");
}

std::string utf16Drop(const std::string& text, size_t count) {
    std::u16string u = gfx::utf8ToUtf16(text);
    return u.size() <= count ? std::string() : gfx::utf16ToUtf8(u.substr(count));
}

std::optional<std::string> savePicture(const std::string& folder, const std::vector<uint8_t>& data,
                                       const std::string& name) {
    auto safe = DVMessageUtility::safeFileName(name);
    if (!safe) {
        KLLogWarn("图片保存_文件名不可用");
        return std::nullopt;
    }
    const std::string path = folder + "/" + *safe;
    if (!fnd::AppHome::writeFileAtomically(path, std::string(data.begin(), data.end()), 0600)) {
        KLLogWarn("图片保存失败 %s", safe->c_str());
        return std::nullopt;
    }
    return path;
}

std::string formatDouble(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The default bubble of pictures and videos: 17/25 of the screen width, 4:3.
DVMessageUtility::DisplaySize defaultVideoSize(double screenWidth) {
    const int64_t w0 = static_cast<int64_t>(screenWidth * 17 / 25);
    const int64_t h0 = w0 * 3 / 4;
    return {std::to_string(w0), std::to_string(h0)};
}

DVMessageUtility::DisplaySize videoDisplaySize(double w, double h) {
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double S = screen.width(), H = screen.height();
    if (w == 0 || h == 0) return defaultVideoSize(S);
    if (w >= 1 && h >= 1) {
        if (w > h) {
            if (w > S / 2) {
                h = h * (S / 2) / w;
                w = S / 2;
            }
        } else if (h > H / 3) {
            w = w * (H / 3) / h;
            h = H / 3;
        }
    }
    const int64_t wi = static_cast<int64_t>(w), hi = static_cast<int64_t>(h);
    if (wi < 1 || hi < 1) return defaultVideoSize(S);
    return {std::to_string(wi), std::to_string(hi)};
}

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

std::string DVMessageUtility::resizeImageSizeWithImageUrlQuality(const std::string& url, int quality) {
    if (url.empty()) return url;
    const std::string ext = lastDotComponent(url);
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

std::string DVMessageUtility::resizeGifImageWithUrl(const std::string& url) {
    if (url.empty()) return url;
    return url + "_240x240." + lastDotComponent(url);
}

// ---- Text content.

std::vector<DVMessageSplitItem> DVMessageUtility::splitMessageContentWithInputText(const gfx::AttributedString& text) {
    std::vector<DVMessageSplitItem> pieces;
    std::string pending;
    for (const auto& run : text.runs()) {
        std::shared_ptr<DVTextAttachment> attachment =
            run.attributes.attachment ? DVTextAttachment::attachmentForTextAttachment(*run.attributes.attachment) : nullptr;
        if (!attachment) {
            pending += text.substringUtf8(run.range);
            continue;
        }
        DVMessageSplitItem plain;
        plain.content = pending;
        pieces.push_back(plain);
        pending.clear();
        DVMessageSplitItem piece;
        if (attachment->type == DVTextAttachment::Mention) {
            piece.messageSplitType = DVMessageSplitTypeMention;
            piece.atUid = textValue(attachment->atParamer, "UID");
            piece.atName = textValue(attachment->atParamer, "NAME");
        } else {
            piece.messageSplitType = DVMessageSplitTypeFace;
            piece.content = utf16Drop(attachment->emojiFileName, 4);
        }
        pieces.push_back(piece);
    }
    DVMessageSplitItem last;
    last.content = pending;
    pieces.push_back(last);
    return pieces;
}

std::string DVMessageUtility::messageContentWithSplitItems(const std::vector<DVMessageSplitItem>& items) {
    std::string out;
    auto object = [](std::initializer_list<std::pair<const char*, const std::string*>> fields) {
        fnd::Json o = fnd::Json::object();
        for (const auto& [key, value] : fields)
            if (!value->empty()) o[key] = *value;
        return kl_JSONString(o) + std::string(".^|");
    };
    for (const auto& item : items) {
        const std::string type = std::to_string(item.messageSplitType);
        switch (item.messageSplitType) {
            case DVMessageSplitTypeFace: out += object({{"type", &type}, {"msg", &item.content}}); break;
            case DVMessageSplitTypeMention:
                out += object({{"type", &type}, {"uid", &item.atUid}, {"name", &item.atName}});
                break;
            case DVMessageSplitTypeReply:
                out += object({{"type", &type},
                               {"uid", &item.atUid},
                               {"id", &item.applyMsgid},
                               {"time", &item.applyTime},
                               {"msg", &item.content}});
                break;
            default: out += item.content; break;
        }
    }
    return out;
}

std::vector<std::optional<fnd::Json>> DVMessageUtility::contentObjects(const std::string& content) {
    return DVMessageContentScanner::objectsBetweenSeparators(content);
}

std::string DVMessageUtility::displayTextWithTextContent(const std::string& content) {
    return DVMessageContentScanner::displayText(content);
}

// ---- Image size content.

std::string DVMessageUtility::imageJsonDataSizeWithWightImageHeight(int32_t width, int32_t height) {
    auto piece = [](int32_t v) {
        return kl_JSONString(fnd::Json{{"type", "3"}, {"msg", std::to_string(v)}}) + std::string(".^|");
    };
    return piece(width) + piece(height);
}

std::optional<DVMessageUtility::DisplaySize> DVMessageUtility::imageJsonDataParserSize(const std::string& content) {
    const auto parts = DVMessageContentScanner::objectsBetweenSeparators(content, 2);
    if (parts.size() < 2) return std::nullopt;
    DisplaySize size;
    for (size_t i = 0; i < 2; ++i) {
        if (!parts[i]) return std::nullopt;
        size[i] = textValue(*parts[i], "msg");
        if (size[i].empty()) return std::nullopt;
    }
    return size;
}

// ---- Names.

std::string DVMessageUtility::createHashName(const std::optional<std::string>& name) {
    const std::string t = formatDouble(fnd::Clock::now());
    if (!name || name->empty()) return kl_hash(t + "_").substr(20) + ".";
    const size_t firstDot = name->find('.');
    const size_t lastDot = name->rfind('.');
    const std::string first = firstDot == std::string::npos ? *name : name->substr(0, firstDot);
    const std::string last = lastDot == std::string::npos ? *name : name->substr(lastDot + 1);
    return kl_hash(first + t).substr(0, 12) + "." + last;
}

// ---- Summaries.

std::string DVMessageUtility::backMessageIntroduction(const KLMessageItem& message) {
    switch (message.msgType()) {
        case KLMessageTypeText:
            return KLChatCache::shared().contentCacheWithMessageMessageCacheType(message, 0).value_or("");
        case KLMessageTypeImage: return KLLocalizedString("[图片]");
        case KLMessageTypeLocation: return "\u201C" + KLLocalizedString("[地图]") + message.content().value_or("");
        case KLMessageTypeVoice: return KLLocalizedString("[语音]");
        case KLMessageTypeFile: return "\u201C" + KLLocalizedString("[文件]") + message.filename().value_or("");
        case KLMessageTypeShortVideo: return KLLocalizedString("[短视频]");
        case KLMessageTypeRecalled: return message.content().value_or("");
        default: return KLLocalizedString("[客户端不支持类型]");
    }
}

gfx::AttributedString DVMessageUtility::getChatReminderMessageName(const KLMessageItem& message,
                                                                   const std::string& name) {
    if (message.msgType() == KLMessageTypeImage) return gfx::AttributedString(name + ":" + KLLocalizedString("图片"));
    if (message.msgType() == KLMessageTypeVoice) return gfx::AttributedString(name + ":" + KLLocalizedString("语音"));
    std::string body = message.content().value_or("");
    if (message.msgType() == KLMessageTypeText) body = displayTextWithTextContent(body);
    gfx::AttributedString text(body);
    gfx::TextAttributes font;
    // The theme's system font of 14 pt (attributedStringWithString:fontOfSize:).
    font.font = gfx::Font::systemFont(14);
    text.insert(0, gfx::AttributedString(name + ":", font));
    return text;
}

// ---- Display sizes.

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellVideoSizeWithMessage(const KLMessageItem& message) {
    return videoDisplaySize(message.width(), message.height());
}

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellVideoSizeWithContent(const std::string& content) {
    auto size = imageJsonDataParserSize(content);
    if (!size) return videoDisplaySize(0, 0);
    auto whole = [](const std::string& text) {
        return std::trunc(fnd::readDouble(fnd::Json(text)).value_or(0));
    };
    return videoDisplaySize(whole((*size)[0]), whole((*size)[1]));
}

DVMessageUtility::DisplaySize DVMessageUtility::calculateCellImageSizeWithSizeContent(const std::string& content) {
    double w = 0, h = 0;
    if (auto size = imageJsonDataParserSize(content)) {
        w = fnd::readDouble(fnd::Json((*size)[0])).value_or(0);
        h = fnd::readDouble(fnd::Json((*size)[1])).value_or(0);
    }
    if (w <= 0 || h <= 0) return {"100", "100"};
    if (3 * w < h) return reSizeImageShowImageHeight(w, 2 * w);
    if (4 * h < w) return reSizeImageShowImageHeight(4 * h, h);
    return reSizeImageShowImageHeight(w, h);
}

DVMessageUtility::DisplaySize DVMessageUtility::reSizeImageShowImageHeight(double width, double height) {
    double w = width, h = height;
    if (h > 120) {
        w = w * 120 / h;
        h = 120;
    } else if (h <= 80) {
        w = w * 80 / h;
        h = 80;
    }
    if (w > 165) {
        h = h * 165 / w;
        w = 165;
    }
    w = std::max(w, 10.0);
    h = std::max(h, 10.0);
    return {formatDouble(w), formatDouble(h)};
}

// ---- Addresses.

std::string DVMessageUtility::judgeImageUrl(const DVEmoji& emoji) {
    const std::string url = emoji.emojiURL().value_or("");
    const int64_t size = emoji.emojiSize() ? fnd::readInt64(fnd::Json(*emoji.emojiSize())).value_or(0) : 0;
    if (size < 5242880) return url;
    const std::string lower = asciiLower(url);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) return resizeGifImageWithUrl(url);
    return resizeImageSizeWithImageUrlQuality(url, 0);
}

bool DVMessageUtility::isImageMessage(const KLMessageItem& message) {
    const std::string lower = asciiLower(message.filename().value_or(""));
    for (std::string_view ext : {".png", ".gif", ".jpg", ".jpeg"})
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// ---- Picture files.

std::optional<std::string> DVMessageUtility::safeFileName(const std::string& name) {
    return fnd::safeFileName(name);
}

std::optional<std::string> DVMessageUtility::saveImageDataName(const std::vector<uint8_t>& data,
                                                               const std::string& name) {
    return savePicture(KLFileManagerHelper::imageDirectoryPathOfCurrentUser(), data, name);
}

std::optional<std::string> DVMessageUtility::saveSmallImageDataName(const std::vector<uint8_t>& data,
                                                                    const std::string& name) {
    return savePicture(KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser(), data, name);
}

gfx::ImagePtr DVMessageUtility::readLocalImageCacheWithFilename(const std::string& name) {
    auto safe = safeFileName(name);
    if (!safe) return nullptr;
    for (const std::string& dir :
         {KLFileManagerHelper::thumbnailDirectoryPathOfCurrentUser(), KLFileManagerHelper::imageDirectoryPathOfCurrentUser()}) {
        const std::string path = dir + "/" + *safe;
        if (!KLFileManagerHelper::existsItemAtPath(path)) continue;
        // Pictures of messages: what a peer sent, so bounded as anything from outside.
        if (auto image = gfx::imageFromFile(path, gfx::DecodeLimits::network())) return image;
    }
    return nullptr;
}
