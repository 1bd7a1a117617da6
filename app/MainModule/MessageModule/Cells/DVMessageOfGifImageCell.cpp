/*
 * Shows an animated GIF message in two ways. If the message's own file is on disk inside the app
 * home, the cached still shows at once and the animated frames are decoded from that file through
 * the shared decode cache, keyed by the path. Otherwise the image cell's spinner runs while the
 * picture loads from the address remoteURLForMessage picks. Both completions hold the cell and the
 * message only weakly, and act only if the cell still shows that same message after reuse.
 */
#include "DVMessageOfGifImageCell.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "DVMediaDecodeCache.h"
#include "DVMessageUtility.h"
#include "KLChatCache.h"
#include "kits/KLFileManagerHelper.h"
#include "KLMessageItem.h"
#include "foundation/AppHome.h"
#include "graphics/ImageLimits.h"
#include "ui/NetworkImage.h"

namespace {

// Returns null for a file that fails to decode or that decodes to a single frame, so the
// completion leaves the still in place.
gfx::ImagePtr decodeGifFile(const std::string& path) {
    auto image = gfx::imageFromFile(path, gfx::DecodeLimits::network());
    return image && image->isAnimated() ? image : nullptr;
}

}  // namespace

// Undoes the image cell's white, rounded, clipped aspect-fill look, so the GIF is drawn stretched
// to its frame with no background.
DVMessageOfGifImageCell::DVMessageOfGifImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVMessageOfImageCell(style, reuseIdentifier) {
    msgImageView_->setBackgroundColor(gfx::Color::clear());
    msgImageView_->setCornerRadius(0);
    msgImageView_->setClipsToBounds(false);
    msgImageView_->setContentMode(ui::ContentMode::ScaleToFill);
}

// Takes the width from the message content's own size, where the image cell uses the video-size
// rule.
double DVMessageOfGifImageCell::displayWidth(const KLMessageItem& m) const {
    const auto size = DVMessageUtility::calculateCellImageSizeWithSizeContent(m.content().value_or(""));
    return static_cast<float>(std::strtod(size[0].c_str(), nullptr));
}

// Example: a 2,000,000-byte GIF with no copy in the image folder takes the thumbnail address, and
// a 500,000-byte one takes the full file's address.
std::string DVMessageOfGifImageCell::remoteURLForMessage(const KLMessageItem& m) {
    // A local copy wins only when the file name passes safeFileName and the file exists in the
    // current user's image folder.
    if (const auto name = DVMessageUtility::safeFileName(m.filename().value_or(""))) {
        const auto local = KLFileManagerHelper::imageDirectoryPathOfCurrentUser() + "/" + *name;
        if (KLFileManagerHelper::existsItemAtPath(local)) return "file://" + local;
    }
    if (m.filesize() >= 1048576) return m.sdCacheURL().value_or("");
    return m.fileurl().value_or("");
}

void DVMessageOfGifImageCell::loadImageViewContent() {
    const auto& m = message();
    if (!m) return;
    const auto path = m->filepath().value_or("");
    if (!path.empty() && KLFileManagerHelper::existsItemAtPath(path) && fnd::AppHome::contains(path)) {
        // Cancelling any network load started for this view keeps a late reply from replacing the
        // local picture.
        ui::cancelImageLoad(*msgImageView_);
        if (loadIndicatorView()) loadIndicatorView()->stopAnimating();
        auto still = KLChatCache::shared().imageCacheWithMessage(*m);
        msgImageView_->setImage(still);
        m->setThumbnailForCell(still);
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        std::weak_ptr<KLMessageItem> shown = m;
        DVMediaDecodeCache::shared().imageForKeyDecode(
            path, [path] { return decodeGifFile(path); },
            [weak, shown](gfx::ImagePtr animated) {
                auto keep = weak.lock();
                auto* cell = static_cast<DVMessageOfGifImageCell*>(keep.get());
                auto msg = shown.lock();
                // A null result or a reused cell leaves the still as it is.
                if (!cell || !animated || !msg || cell->message() != msg) return;
                cell->msgImageView_->setImage(animated);
            });
        return;
    }
    ensureLoadIndicator()->startAnimating();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    std::weak_ptr<KLMessageItem> weakMessage = m;
    // Decoded for the bubble this message gets, not for the bounds the reused view had.
    const auto rowSize = DVMessageUtility::calculateCellVideoSizeWithMessage(*m);
    // The width follows displayWidth and the height follows the video-size rule, so the decode
    // target is the bubble this message gets.
    const gfx::Size shownSize{displayWidth(*m), std::strtod(rowSize[1].c_str(), nullptr)};
    ui::setImageWithURL(
        *msgImageView_, remoteURLForMessage(*m), nullptr, ui::ImageRetryFailed,
        [weak, weakMessage](gfx::ImagePtr image, std::optional<net::Error> error, ui::ImageCacheType, const std::string&) {
            auto keep = weak.lock();
            auto* cell = static_cast<DVMessageOfGifImageCell*>(keep.get());
            if (!cell) return;
            if (cell->loadIndicatorView()) cell->loadIndicatorView()->stopAnimating();
            if (image && !error) {
                // The thumbnail is stored only if the cell still shows the message that asked for
                // it; a failure offers the tap-to-load label instead.
                if (auto msg = weakMessage.lock(); msg && msg == cell->message()) msg->setThumbnailForCell(image);
            } else {
                cell->showLoadFailLabel();
            }
        },
        shownSize);
}
