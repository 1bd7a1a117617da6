/*
 * Shows a file message inside the base bubble at a fixed width: a type icon or, for a picture
 * file, its thumbnail, with the file name, size and a state text. While the user's own file is
 * sending or queued it adds an upload bar inside the bubble and the base's send-status text beside
 * it, and removes both otherwise. Binding runs the base first, then fills the views and runs
 * configMessageStatus. layoutBubbleContent places everything in the bubble's bounds after the base
 * has framed the bubble.
 */
#include "DVMessageOfFileCell.h"

#include <algorithm>
#include <cmath>

#include "DVMessageUtility.h"
#include "DVSendMessageManager.h"
#include "DVTableViewCellUtility.h"
#include "KLChatCache.h"
#include "kits/KLFileTypeHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "graphics/Font.h"
#include "ui/NetworkImage.h"

namespace {
const gfx::Color kGray = gfx::Color::rgb(170, 170, 170);
}

DVMessageOfFileCell::DVMessageOfFileCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit
    typeImageView_ = std::make_shared<ui::ImageView>();
    // These views go into the bubble, so their frames in layoutBubbleContent are in bubble
    // coordinates.
    typeImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    typeImageView_->setClipsToBounds(true);
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(gfx::Font::systemFont(12));
    titleLabel_->setTextColor(gfx::Color::black());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Left);
    titleLabel_->setNumberOfLines(1);
    sizeLabel_ = std::make_shared<ui::Label>();
    sizeLabel_->setFont(gfx::Font::systemFont(12));
    sizeLabel_->setTextColor(kGray);
    sizeLabel_->setTextAlignment(gfx::TextAlignment::Left);
    statusLabel_ = std::make_shared<ui::Label>();
    statusLabel_->setFont(gfx::Font::systemFont(11));
    statusLabel_->setTextColor(kGray);
    statusLabel_->setTextAlignment(gfx::TextAlignment::Left);
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    statusLabel_->setMinimumScaleFactor(0.7);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{typeImageView_, titleLabel_, sizeLabel_, statusLabel_})
        messageBackgroudView()->addSubview(v);
    setBubbleWidth(kBubbleWidth);
}

void DVMessageOfFileCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    // The base runs first so message() and isMyMessage() are current when configMessageStatus
    // reads them.
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    setBubbleWidth(kBubbleWidth);
    // With no message the icon and labels keep the previous row's content.
    if (!message) return;
    const auto kind = KLFileTypeHelper::matchFiletypeWithName(message->filename().value_or(""));
    if (kind != KLFileTypePicture) {
        ui::cancelImageLoad(*typeImageView_);
        typeImageView_->setImage(KLFileTypeHelper::matchImageWithFiletype(kind));
        statusLabel_->setText(DVTableViewCellUtility::backtrackFileSendState(*message).value_or(""));
    } else {
        if (auto cached = KLChatCache::shared().imageCacheWithMessage(*message)) {
            ui::cancelImageLoad(*typeImageView_);
            typeImageView_->setImage(cached);
        } else {
            // A picture not in the chat cache loads from the file URL resized at quality 1, with a
            // light grey solid placeholder meanwhile.
            const auto url = DVMessageUtility::resizeImageSizeWithImageUrlQuality(message->fileurl().value_or(""), 1);
            ui::setImageWithURL(*typeImageView_, url, gfx::Image::solidColor(gfx::Color::rgb(248, 248, 248)));
        }
        statusLabel_->setText("");
    }
    titleLabel_->setText(message->filename().value_or(""));
    sizeLabel_->setText(DVTableViewCellUtility::translateDisplayFileSize(message->filesize()));
    configMessageStatus();
    setNeedsLayout();
}

// Three cases for the user's own sending or queued message. A file URL already present puts the
// bar at 0.99. A match with the sender's current upload guid takes its percent. Otherwise the icon
// is lifted 3 points and the bar is made empty. Any other message loses the bar, the lift and the
// send-status text.
void DVMessageOfFileCell::configMessageStatus() {
    const auto& m = message();
    const bool inUpload =
        m && isMyMessage() && (m->status() == KLMessageStatusSending || m->status() == KLMessageStatusQueued);
    if (inUpload) {
        auto& sender = DVSendMessageManager::shared();
        if (!m->fileurl().value_or("").empty()) {
            setProgressAnimated(0.99, false);
        } else if (sender.uploadGuid() && *sender.uploadGuid() == m->guid()) {
            setProgressAnimated(sender.uploadPercent(), false);
        } else {
            iconLifted_ = true;
        }
        showSendStatusLabel(m->status());
        if (!uploadProgressView_) {
            // Shown empty while the upload waits.
            uploadProgressView_ = std::make_shared<ui::ProgressView>();
            uploadProgressView_->setProgressTintColor(gfx::Color::rgb(111, 255, 89));
            uploadProgressView_->setTrackTintColor(gfx::Color::rgb(224, 224, 224));
            messageBackgroudView()->addSubview(uploadProgressView_);
        }
    } else {
        removeSendStatusLabel();
        if (uploadProgressView_) removeProgressView();
    }
    setNeedsLayout();
}

void DVMessageOfFileCell::removeProgressView() {
    if (uploadProgressView_) uploadProgressView_->removeFromSuperview();
    uploadProgressView_.reset();
    iconLifted_ = false;
}

// The bar never goes backwards: at 0.4, a call with 0.3 is ignored. With no bar, a value of zero
// or less makes nothing; a positive one makes the bar and asks for layout so it gets a frame.
void DVMessageOfFileCell::setProgressAnimated(double p, bool animated) {
    if (uploadProgressView_ && uploadProgressView_->progress() >= static_cast<float>(p)) return;
    if (!uploadProgressView_ && p <= 0) return;
    if (!uploadProgressView_) {
        uploadProgressView_ = std::make_shared<ui::ProgressView>();
        uploadProgressView_->setProgressTintColor(gfx::Color::rgb(111, 255, 89));
        uploadProgressView_->setTrackTintColor(gfx::Color::rgb(224, 224, 224));
        messageBackgroudView()->addSubview(uploadProgressView_);
        setNeedsLayout();
    }
    uploadProgressView_->setProgress(static_cast<float>(p), animated);
}

// The bar is removed so a reused row starts without one; the send-status text stays until the next
// binding's configMessageStatus removes it.
void DVMessageOfFileCell::prepareForReuse() {
    DVBaseMessageCell::prepareForReuse();
    ui::cancelImageLoad(*typeImageView_);
    typeImageView_->setImage(nullptr);
    removeProgressView();
}

void DVMessageOfFileCell::layoutBubbleContent() {
    const gfx::Rect b = messageBackgroudView()->bounds();
    const bool mine = isMyMessage();
    const double iconX = mine ? 9 : 12;
    const double lift = iconLifted_ ? 3 : 0;
    typeImageView_->setFrame({iconX, b.midY() - 22 - lift, 44, 44});
    titleLabel_->setFrame({58, 8, 126, 20});
    sizeLabel_->setFrame({58, b.height() - 8 - 20, 70, 20});
    // Example, the user's own 240-wide bubble: statusRight 225. A 40-point size text gives
    // sizeRight 98 and room 123. A 30-point state is widened to 49 at x 176; a 150-point one is
    // cut to 123 at x 102 and its font shrinks, to 0.7 at most.
    const double statusRight = b.width() - (mine ? 15 : 12);
    // 49 points hold every Chinese state; a longer English or Thai one ("Not downloaded")
    // takes the room left of it up to the size text, and draws smaller only past that.
    const double sizeRight = 58 + std::min(70.0, std::ceil(sizeLabel_->intrinsicContentSize().width));
    // room is at least 49, so the clamp below always has its lower bound under its upper one.
    const double room = std::max(49.0, statusRight - sizeRight - 4);
    const double statusWidth = std::clamp(std::ceil(statusLabel_->intrinsicContentSize().width), 49.0, room);
    statusLabel_->setFrame({statusRight - statusWidth, b.height() - 8 - 20, statusWidth, 20});
    // Spans from the icon's left to the status text's right edge, 2 high and 5 above the bubble's
    // bottom.
    if (uploadProgressView_)
        uploadProgressView_->setFrame({iconX, b.height() - 5 - 2, statusRight - iconX, 2});
    // Runs here because it needs the bubble frame the base set just before calling this.
    layoutSendStatusLabel();
}
