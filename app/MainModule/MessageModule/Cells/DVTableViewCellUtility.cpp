/*
 * Maps a message to its bubble cell identifier, dequeues or creates that cell, computes row
 * heights from the message type and cached text sizes, formats file sizes and gives the file row's
 * status text. The identifier switch and the factory use the same strings, so a cell type needs an
 * entry in both, or it falls back to the base cell. Heights use the screen width and the chat
 * cache's measures, so the row should match what the cell lays out.
 */
#include "DVTableViewCellUtility.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "DVBaseMessageCell.h"
#include "DVMessageOfFileCell.h"
#include "DVMessageOfGifImageCell.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfMapCell.h"
#include "DVMessageOfTextCell.h"
#include "DVMessageOfVideoCell.h"
#include "DVMessageOfVoiceCell.h"
#include "DVMessageUtility.h"
#include "KLChatCache.h"
#include "kits/KLFileManagerHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

namespace {

// Compares the last four bytes without case: "a.GIF" matches, and a name shorter than four bytes
// never does.
bool endsWithGif(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".gif";
}

double screenWidth() { return ui::Screen::main().bounds().width(); }

// The second entry of the video size strings is the shown height; text that is not a number reads
// as 0.
double displayHeight(const KLMessageItem& m) {
    const auto size = DVMessageUtility::calculateCellVideoSizeWithMessage(m);
    return std::strtod(size[1].c_str(), nullptr);
}

}  // namespace

std::string DVTableViewCellUtility::cellIdentifierWithMessage(const KLMessageItem& m) {
    switch (m.msgType()) {
    case KLMessageTypeText: return "DVMessageOfTextCell";
    case KLMessageTypeImage:
        // A message with no file name gets the plain image cell.
        return endsWithGif(m.filename().value_or("")) ? "DVMessageOfGifImageCell" : "DVMessageOfImageCell";
    case KLMessageTypeLocation: return "DVMessageOfMapCell";
    case KLMessageTypeVoice: return "DVMessageOfVoiceCell";
    case KLMessageTypeFile: return "DVMessageOfFileCell";
    case KLMessageTypeShortVideo: return "DVMessageOfVideoCell";
    default: return "DVBaseMessageCell";
    }
}

std::shared_ptr<DVBaseMessageCell> DVTableViewCellUtility::makeCellWithIdentifier(const std::string& id) {
    const auto style = ui::TableViewCellStyle::Default;
    if (id == "DVMessageOfTextCell") return std::make_shared<DVMessageOfTextCell>(style, id);
    if (id == "DVMessageOfGifImageCell") return std::make_shared<DVMessageOfGifImageCell>(style, id);
    if (id == "DVMessageOfImageCell") return std::make_shared<DVMessageOfImageCell>(style, id);
    if (id == "DVMessageOfMapCell") return std::make_shared<DVMessageOfMapCell>(style, id);
    if (id == "DVMessageOfVoiceCell") return std::make_shared<DVMessageOfVoiceCell>(style, id);
    if (id == "DVMessageOfFileCell") return std::make_shared<DVMessageOfFileCell>(style, id);
    if (id == "DVMessageOfVideoCell") return std::make_shared<DVMessageOfVideoCell>(style, id);
    // Any unknown identifier gives a base cell registered as "DVBaseMessageCell", whatever was
    // asked for.
    return std::make_shared<DVBaseMessageCell>(style, "DVBaseMessageCell");
}

std::shared_ptr<DVBaseMessageCell> DVTableViewCellUtility::dequeueReusableDVMessageCellWithMessageForIndexPathTableView(
    const KLMessageItem& message, const ui::IndexPath&, ui::TableView& tableView) {
    const auto id = cellIdentifierWithMessage(message);
    // A dequeued cell that is not a DVBaseMessageCell counts as none, and a new one is made.
    if (auto reused = std::dynamic_pointer_cast<DVBaseMessageCell>(tableView.dequeueReusableCell(id))) return reused;
    return makeCellWithIdentifier(id);
}

double DVTableViewCellUtility::heightForRowWithMessageChatType(const KLMessageItem& m, int64_t chatType) {
    const auto category = m.categoryType();
    // Date and notice rows are 48 points whatever their message type.
    if (category == KLMessageCategoryDate || category == KLMessageCategoryNotice) return 48;
    // In chat type 2, others' messages get 18 more points on top (26 against 8), as do their
    // location and voice rows.
    const bool other = chatType == 2 && !m.isMyMsg();
    const double t = other ? 26 : 8;
    const double S = screenWidth();
    auto& cache = KLChatCache::shared();
    switch (m.msgType()) {
    case KLMessageTypeText: {
        const int32_t W = DVMessageOfTextCell::textMaxWidth(S);
        const auto text = cache.contentCacheWithMessageMessageCacheType(m, 0).value_or("");
        double h = cache.sizeCacheWithFontContentMaxWidth(16, text, W).height;
        const auto q = cache.applyContentStringWithContentDisID(m.content().value_or(""), chatType == 2 ? m.chatId() : 0);
        if (!q.empty()) h += cache.sizeCacheWithFontContentMaxWidth(16, q, W).height + 2;
        // Example: a 20-point text with no quote gives max(32, 40) = 40, then + 8 + 12 = 60 for
        // one's own message; a 20-point quote adds 22, giving 62 + 20 = 82.
        return std::max(h + 12, 40.0) + t + 12;
    }
    // The cast to float rounds the shown height to single precision before the sum.
    case KLMessageTypeImage: return t + static_cast<float>(displayHeight(m)) + 12 + 4;
    case KLMessageTypeLocation: return other ? 174 : 156;
    case KLMessageTypeVoice: {
        const double base = other ? 78 : 60;
        switch (m.voiceTranslateStatus()) {
        case DVVoiceMessageTranslateStatusNone: return base;
        case DVVoiceMessageTranslateStatusConverting:
        case DVVoiceMessageTranslateStatusFinished:
        // These states show a 38-point panel of fixed height below the bubble.
        case DVVoiceMessageTranslateStatusFailed: return base + 38;
        default: {
            // Any other state measures the converted text at the screen width minus 145, floored:
            // 230 points on a 375-point screen.
            const auto width = static_cast<int32_t>(std::floor(S - 145));
            const double v = cache.sizeCacheWithFontContentMaxWidth(16, m.voiceTranslateText().value_or(""), width).height;
            return v + base + 38;
        }
        }
    }
    // File rows are 80 points in every chat type.
    case KLMessageTypeFile: return 80;
    case KLMessageTypeShortVideo: {
        const auto size = DVMessageUtility::calculateCellVideoSizeWithMessage(m);
        // Both parts are cut to whole numbers: a height of "180.5" reads as 180.
        return static_cast<double>(static_cast<int64_t>(t) + std::atoll(size[1].c_str()));
    }
    // Unknown types get a row of almost no height.
    default: return 0.01;
    }
}

std::string DVTableViewCellUtility::translateDisplayFileSize(int64_t n) {
    char buf[64];
    // Below 1024 bytes the count is exact; 1536 reads "1.50KB" and 1048576 reads "1.00M", with
    // float rounding on very large sizes.
    if (n < 1024) {
        std::snprintf(buf, sizeof buf, "%lldB", static_cast<long long>(n));
    } else if (n < 1048576) {
        const float v = static_cast<float>(n) * (1.0f / 1024.0f);
        std::snprintf(buf, sizeof buf, "%.2fKB", static_cast<double>(v));
    } else {
        const float v = static_cast<float>(n) * (1.0f / 1048576.0f);
        std::snprintf(buf, sizeof buf, "%.2fM", static_cast<double>(v));
    }
    return buf;
}

std::optional<std::string> DVTableViewCellUtility::backtrackFileSendState(const KLMessageItem& m) {
    // A received file is "已下载" if its stored path exists or, failing that, the download path built
    // from its URL and name exists.
    if (!m.isMyMsg()) {
        const auto path = m.filepath().value_or("");
        bool have = !path.empty() && KLFileManagerHelper::existsItemAtPath(path);
        if (!have) {
            const auto download = KLFileManagerHelper::filePathOfCurrentUserWithFileurlFilename(
                m.fileurl().value_or(""), m.filename().value_or(""));
            have = !download.empty() && KLFileManagerHelper::existsItemAtPath(download);
        }
        return KLLocalizedString(have ? "已下载" : "未下载");
    }
    switch (m.status()) {
    case KLMessageStatusSent: return KLLocalizedString("发送成功");
    case KLMessageStatusFailed: return KLLocalizedString("发送失败");
    case KLMessageStatusSending: return KLLocalizedString("发送中");
    case KLMessageStatusQueued: return KLLocalizedString("排队中");
    // Any other send status has no status text.
    default: return std::nullopt;
    }
}
