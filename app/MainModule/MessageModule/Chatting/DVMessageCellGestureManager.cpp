/*
 * Turns gestures on message bubbles into actions on the chat screen, which it reaches only through
 * its delegate. A single tap is routed by message type: pictures and short videos open an asset
 * browser built from every picture and video row, other files open a received-file page, locations
 * open a map page, and voice cells play. A double tap opens a full-text review for text or an
 * audio player for voice. Long presses and translation clicks set the delegate's menu index path
 * before asking it to act, and put the previous path back when the delegate declines.
 */
#include "DVMessageCellGestureManager.h"

#include <typeinfo>

#include "DVAsset.h"
#include "DVBaseMessageCell.h"
#include "DVBrowserContainerController.h"
#include "DVMessageOfFileCell.h"
#include "DVMessageOfGifImageCell.h"
#include "DVMessageOfImageCell.h"
#include "DVMessageOfVideoCell.h"
#include "DVMessageOfVoiceCell.h"
#include "DVMessageUtility.h"
#include "DVReceivedFilesVC.h"
#include "KLAudioItem.h"
#include "KLAudioPlayController.h"
#include "KLChatContentReviewController.h"
#include "KLContactProtocol.h"
#include "KLMapNavigateController.h"
#include "KLMessageItem.h"
#include "foundation/Json.h"
#include "kits/KLFileTypeHelper.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"

namespace {

// Pieces of a message's content are split at this marker. Because the marker begins with the first
// piece's closing brace, cutting at it drops that brace, so it is added back before parsing.
constexpr const char* kPieceSeparator = "}.^|";

// The picture view of the bubbles the browser opens from; null for other cells.
std::shared_ptr<ui::ImageView> pictureViewOf(ui::TableViewCell* cell) {
    // Image, video and file cells each give their picture view, in that order. A GIF cell yields
    // null here, so the browser route lets it through separately.
    if (auto* image = dynamic_cast<DVMessageOfImageCell*>(cell)) return image->messageOfImageCellImageView();
    if (auto* video = dynamic_cast<DVMessageOfVideoCell*>(cell)) return video->messageOfImageCellImageView();
    if (auto* file = dynamic_cast<DVMessageOfFileCell*>(cell)) return file->messageOfImageCellImageView();
    return nullptr;
}

// A delegate that has no navigation controller yields null, and each route then stops without
// opening anything.
std::shared_ptr<ui::NavigationController> navigationOf(DVMessageCellGestureManagerDelegate& d) {
    return d.cellGestureResponseNavigationController().value_or(nullptr);
}

}  // namespace

// A function-local static, built once on the first call, so every caller shares one manager.
const std::shared_ptr<DVMessageCellGestureManager>& DVMessageCellGestureManager::sharedManager() {
    static const std::shared_ptr<DVMessageCellGestureManager> manager = std::make_shared<DVMessageCellGestureManager>();
    return manager;
}

// ---------------------------------------------------------------------------------------
// Cell calls

bool DVMessageCellGestureManager::messageCellDidSingleTapMessageCell(const std::shared_ptr<KLMessageItem>& message,
                                                                     DVBaseMessageCell& cell) {
    // A null message does nothing. A file that the utility judges to be an image goes to the
    // browser rather than to the file page.
    if (!message) return true;
    switch (message->msgType()) {
        case KLMessageTypeImage:
        case KLMessageTypeShortVideo: didSingleTapImageMessage(message, cell); break;
        case KLMessageTypeFile:
            if (DVMessageUtility::isImageMessage(*message)) didSingleTapImageMessage(message, cell);
            else didSingleTapFileMessage(message);
            break;
        case KLMessageTypeLocation: didSingleTapMapMessage(message); break;
        case KLMessageTypeVoice: didSingleTapVoiceMessage(cell); break;
        default: break;
    }
    return true;
}

// The translate flag is ignored; only text and voice messages react to a double tap.
bool DVMessageCellGestureManager::messageCellDidDoubleTapIsTranslate(const std::shared_ptr<KLMessageItem>& message, bool) {
    if (!message) return true;
    if (message->msgType() == KLMessageTypeText) didDoubleTapTextMessage(message);
    else if (message->msgType() == KLMessageTypeVoice) didDoubleTapVoiceMessage(message);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidLongPressIndexPathRect(DVBaseMessageCell& cell,
                                                                       const ui::IndexPath& indexPath,
                                                                       const gfx::Rect& rect) {
    auto d = delegate();
    if (!d) return true;
    // The path counts only for a screen that takes the long press.
    const auto previous = d->menuControllerSelectedIndexPath();
    d->setMenuControllerSelectedIndexPath(indexPath);
    // A delegate that returns false has not shown a menu, so the path it held before is restored.
    if (!d->cellGestureLongPressCellRect(cell, rect)) d->setMenuControllerSelectedIndexPath(previous);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidSingleTapApplyMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto d = delegate();
    if (!d) return true;
    // This is 0 when the message or its content is missing, or when the content is not a quote.
    const int64_t id = message && message->content() ? quotedMessageIdOfContent(*message->content()) : 0;
    d->cellGestureClickApplyMessageWithMsgid(id);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidClickResendBtn(const std::shared_ptr<KLMessageItem>& message) {
    if (auto d = delegate()) d->cellGetureClickResendMessage(message);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidClicCancelBtn(const std::shared_ptr<KLMessageItem>& message) {
    if (auto d = delegate()) d->cellGetureClickCancelMessage(message);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidClickTranslateAudioMessageIndex(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& index) {
    auto d = delegate();
    if (!d) return true;
    const auto previous = d->menuControllerSelectedIndexPath();
    d->setMenuControllerSelectedIndexPath(index);
    // Uses the same set-then-restore order as the long press, so a declined translation leaves the
    // menu path unchanged.
    if (!d->messageCellDidClickTranslateAudioMessage(message)) d->setMenuControllerSelectedIndexPath(previous);
    return true;
}

bool DVMessageCellGestureManager::messageCellDidRetryTranslateIndex(const std::shared_ptr<KLMessageItem>& message,
                                                                    const ui::IndexPath& index) {
    auto d = delegate();
    if (!d) return true;
    const auto previous = d->menuControllerSelectedIndexPath();
    d->setMenuControllerSelectedIndexPath(index);
    if (!d->messageCellDidRetryTranslate(message)) d->setMenuControllerSelectedIndexPath(previous);
    return true;
}

// Avatar taps and presses are accepted and ignored.
bool DVMessageCellGestureManager::messageCellDidClickAvatorViewChatTypeMessage(bool, int64_t,
                                                                               const std::shared_ptr<KLMessageItem>&) {
    return true;
}

bool DVMessageCellGestureManager::messageCellDidLongPressAvatorViewChatType(const std::shared_ptr<KLMessageItem>&,
                                                                            int64_t) {
    return true;
}

// ---------------------------------------------------------------------------------------
// Routes

void DVMessageCellGestureManager::didSingleTapImageMessage(const std::shared_ptr<KLMessageItem>&,
                                                           DVBaseMessageCell& cell) {
    auto d = delegate();
    if (!d) return;
    // The keyboard or panel closes before any check, even when no page opens afterwards.
    d->cellGestureResetInputStatus();
    auto tapped = pictureViewOf(&cell);
    // Only picture-bearing cells and GIF cells continue. For a GIF cell, `tapped` is null, so no
    // asset matches it and the browser starts at index 0.
    if (!tapped && !dynamic_cast<DVMessageOfGifImageCell*>(&cell)) return;
    const auto rows = d->cellGestureResponseDataSource();
    const auto nav = navigationOf(*d);
    if (!rows || !nav) return;
    const auto table = d->cellGestureResponseTableView().value_or(nullptr);
    std::vector<std::shared_ptr<DVAsset>> assets;
    int64_t initialIndex = 0;
    // Data-source index `i` is used as row `i` of section 0, so the browser's order follows the
    // table's order of message rows. Rows that are not messages, and files whose names are not
    // pictures, are skipped.
    for (size_t i = 0; i < rows->size(); ++i) {
        const auto& m = (*rows)[i];
        if (!m || m->categoryType() != KLMessageCategoryMessage) continue;
        const bool picture = m->msgType() == KLMessageTypeImage ||
                             (m->msgType() == KLMessageTypeFile &&
                              KLFileTypeHelper::matchFiletypeWithName(m->filename().value_or("")) == KLFileTypePicture);
        const bool video = m->msgType() == KLMessageTypeShortVideo;
        if (!picture && !video) continue;
        auto asset = DVAsset::assetWithMessage(*m);
        if (!asset) continue;
        std::shared_ptr<ui::ImageView> from;
        // A row whose cell yields no picture view gets no source view and no video placeholder.
        if (table) from = pictureViewOf(table->cellForRow({0, static_cast<int64_t>(i)}).get());
        if (from) {
            asset->setFromView(from);
            if (video) asset->setPlaceholderImage(from->image());
        }
        assets.push_back(asset);
        // The tapped bubble is matched by view identity. Its asset becomes the initial page and
        // starts loading its underlying data.
        if (from && from == tapped) {
            initialIndex = static_cast<int64_t>(assets.size()) - 1;
            asset->loadUnderlyingAssetAndNotify();
        }
    }
    if (assets.empty()) return;
    auto browser = DVBrowserContainerController::initWithAssetsInitialIndex(std::move(assets),
                                                                           static_cast<uint64_t>(initialIndex));
    browser->setFromType(0);
    // The chat type falls back to 1 when the delegate gives none, and the chat id falls back to 0
    // when there is no chat user.
    browser->setChatType(d->cellGestureResponseChatType().value_or(1));
    browser->setChatId(chatUser_ ? static_cast<int32_t>(chatUser_->groupId()) : 0);
    nav->pushViewController(browser, true);
}

void DVMessageCellGestureManager::appendOverChat(const std::shared_ptr<ui::ViewController>& page) {
    auto d = delegate();
    if (!d) return;
    auto nav = navigationOf(*d);
    // The delegate must itself be a view controller; a gesture from any other delegate opens
    // nothing.
    auto* chat = dynamic_cast<ui::ViewController*>(d.get());
    if (!nav || !chat) return;
    auto stack = nav->viewControllers();
    // Only over the chat screen itself: another page on top keeps the stack as it is.
    if (stack.empty() || !stack.back() || typeid(*stack.back()) != typeid(*chat)) return;
    stack.push_back(page);
    nav->setViewControllers(std::move(stack), true);
}

void DVMessageCellGestureManager::didSingleTapMapMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto d = delegate();
    if (!d || !message) return;
    d->cellGestureResetInputStatus();
    auto page = std::make_shared<KLMapNavigateController>();
    // The message's latitude and longitude are passed as a BD-09 coordinate; the content supplies
    // the title and the file name supplies the address.
    page->setBd09Coordinate({message->latitude(), message->longitude()});
    page->setMapTitle(message->content().value_or(""));
    page->setAddress(message->filename().value_or(""));
    appendOverChat(page);
}

void DVMessageCellGestureManager::didSingleTapFileMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto d = delegate();
    if (!d || !message) return;
    d->cellGestureResetInputStatus();
    auto page = std::make_shared<DVReceivedFilesVC>();
    page->setItem(message);
    appendOverChat(page);
}

void DVMessageCellGestureManager::didSingleTapVoiceMessage(DVBaseMessageCell& cell) {
    auto d = delegate();
    auto* voice = dynamic_cast<DVMessageOfVoiceCell*>(&cell);
    if (d && voice) d->cellGesturePlayVoiceOfMessageCell(*voice);
}

void DVMessageCellGestureManager::didDoubleTapTextMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto d = delegate();
    if (!d) return;
    auto nav = navigationOf(*d);
    if (!nav) return;
    // The review page is pushed without animation.
    nav->pushViewController(KLChatContentReviewController::initWithChatMessage(message), false);
}

void DVMessageCellGestureManager::didDoubleTapVoiceMessage(const std::shared_ptr<KLMessageItem>& message) {
    auto d = delegate();
    if (!d || !message) return;
    auto nav = navigationOf(*d);
    if (!nav) return;
    auto item = std::make_shared<KLAudioItem>();
    // A missing URL or path becomes an empty string. The player is presented modally without
    // animation or a completion block.
    item->fileurl = message->fileurl().value_or("");
    item->filepath = message->filepath().value_or("");
    auto page = std::make_shared<KLAudioPlayController>();
    page->setAudio(item);
    nav->present(page, false, nullptr);
}

int64_t DVMessageCellGestureManager::quotedMessageIdOfContent(const std::string& content) {
    const auto cut = content.find(kPieceSeparator);
    // For example, content `{"type":"9","id":42}.^|more` gives the first piece
    // `{"type":"9","id":42}`, and the function returns 42.
    const std::string first = (cut == std::string::npos ? content : content.substr(0, cut)) + "}";
    const auto piece = fnd::tryParseJson(first);
    if (!piece || !piece->is_object()) return 0;
    const auto type = piece->find("type");
    // Only a piece whose type, read as a string, equals "9" is treated as a quote. Any other
    // piece, or one that fails to parse as an object, gives 0.
    if (type == piece->end() || fnd::readString(*type).value_or("") != "9") return 0;
    const auto id = piece->find("id");
    // Message ids are 64-bit: a 32-bit read would turn a large id into another message's.
    return id == piece->end() ? 0 : fnd::readInt64(*id).value_or(0);
}
