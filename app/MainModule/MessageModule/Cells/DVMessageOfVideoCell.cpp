/*
 * Shows a video message as a cover image filling the bubble, with a play icon centred on it. While
 * the user's own upload is queued or sending, a spinning ring or a progress pie may appear in the
 * icon's place. Configuration clears the bubble's background images, loads the cover from up to
 * three sources in turn, and sizes the bubble from the message's display size. It then sets the
 * status views. layoutBubbleContent places the cover with side-dependent margins and centres every
 * 40×40 overlay. The pie and ring are made on demand and dropped on reuse, and progress_ keeps
 * upload progress between calls.
 */
#include "DVMessageOfVideoCell.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DVMediaDecodeCache.h"
#include "DVMessageUtility.h"
#include "DVSendMessageManager.h"
#include "kits/KLFileManagerHelper.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "KLRoundAnimationView.h"
#include "SBPieChartView.h"
#include "foundation/AppHome.h"
#include "graphics/Font.h"
#include "media/VideoStillFrame.h"
#include "ui/NetworkImage.h"

namespace {

// Width then height, parsed from the utility's two strings with atoi; a string atoi cannot parse
// gives 0.
std::array<int, 2> displaySize(const KLMessageItem& m) {
    const auto s = DVMessageUtility::calculateCellVideoSizeWithMessage(m);
    return {std::atoi(s[0].c_str()), std::atoi(s[1].c_str())};
}
}  // namespace

DVMessageOfVideoCell::DVMessageOfVideoCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit
    videoImageView_ = std::make_shared<ui::ImageView>();
    videoImageView_->setBackgroundColor(gfx::Color::rgb(0xDE, 0xDF, 0xE1));
    videoImageView_->setCornerRadius(12.5);
    videoImageView_->setClipsToBounds(true);
    videoImageView_->setBorderColor(gfx::Color::clear());
    messageBackgroudView()->addSubview(videoImageView_);
    playImageView_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_message_cell_videoPlay_gray"));
    videoImageView_->addSubview(playImageView_);
}

// Example: fileurl "v/abc" at 200 × 150 gives "v/abc_200x150.jpg"; the 48-byte buffer holds the
// suffix for any two ints.
std::string DVMessageOfVideoCell::coverURL(const std::string& fileurl, int w, int h) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "_%dx%d.jpg", w, h);
    return fileurl + suffix;
}

gfx::ImagePtr DVMessageOfVideoCell::stillImageOfVideo(const std::string& path, double seconds) {
    auto frame = media::stillFrameOfVideo(path, seconds);
    if (!frame) return nullptr;
    // Cairo's row stride must equal the frame's packed width × 4 bytes; any other stride means the
    // frame's buffer cannot be wrapped as it is, so null is returned.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, frame->width);
    if (stride != frame->width * 4) return nullptr;
    // The surface wraps frame's pixel buffer, so it is used and destroyed within this call while
    // frame still holds that buffer.
    cairo_surface_t* s = cairo_image_surface_create_for_data(frame->bgra.data(), CAIRO_FORMAT_ARGB32, frame->width,
                                                             frame->height, stride);
    auto image = gfx::Image::fromSurface(s);
    cairo_surface_destroy(s);
    return image;
}

void DVMessageOfVideoCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    // Cleared so no bubble image shows around the cover.
    messageBackgroudView()->setImage(nullptr);
    messageBackgroudView()->setHighlightedImage(nullptr);
    if (!message) return;
    loadCover();
    // 10 wider than the display width, matching the 2 + 8 side margins layoutBubbleContent takes
    // off the bubble.
    setBubbleWidth(displaySize(*message)[0] + 10);
    configMessageStatus();
}

void DVMessageOfVideoCell::loadCover() {
    const auto& m = message();
    const auto filename = m->filename().value_or("");
    if (!filename.empty()) {
        std::string cover = filename;
        // Example: "clip.mp4" becomes "clip.PNG"; only the last ".mp4" is replaced, and a name
        // without one is looked up unchanged.
        if (const auto dot = cover.rfind(".mp4"); dot != std::string::npos) cover.replace(dot, 4, ".PNG");
        if (const auto safe = DVMessageUtility::safeFileName(cover)) {
            if (auto image = DVMessageUtility::readLocalImageCacheWithFilename(*safe)) {
                // The pending network load is cancelled before the local image is set.
                ui::cancelImageLoad(*videoImageView_);
                videoImageView_->setImage(image);
                m->setThumbnailForCell(image);
                return;
            }
        }
    }
    const auto path = m->filepath().value_or("");
    // Second source: a still taken from a local file that exists and lies inside the app's home.
    if (!path.empty() && KLFileManagerHelper::existsItemAtPath(path) && fnd::AppHome::contains(path)) {
        ui::cancelImageLoad(*videoImageView_);
        // Cleared while decoding so a reused cell shows no earlier cover.
        videoImageView_->setImage(nullptr);
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        std::weak_ptr<KLMessageItem> shown = m;
        // Decoded under a key built from the path; the completion holds the cell and the message
        // only weakly.
        DVMediaDecodeCache::shared().imageForKeyDecode(
            "video:" + path, [path] { return stillImageOfVideo(path, 0.1); },
            [weak, shown](gfx::ImagePtr image) {
                auto keep = weak.lock();
                auto* cell = static_cast<DVMessageOfVideoCell*>(keep.get());
                auto msg = shown.lock();
                // The still is dropped if the cell or the message is gone, decoding gave null, or
                // the cell now shows another message.
                if (!cell || !image || !msg || cell->message() != msg) return;
                cell->videoImageView_->setImage(image);
                msg->setThumbnailForCell(image);
            });
        return;
    }
    // Last source: the hosted cover, asked for at the bubble's display size.
    const auto size = displaySize(*m);
    std::weak_ptr<KLMessageItem> weakMessage = m;
    // Decoded for the bubble this message gets, not for the bounds the reused view had.
    ui::setImageWithURL(
        *videoImageView_, coverURL(m->fileurl().value_or(""), size[0], size[1]), nullptr, ui::ImageRetryFailed,
        [weakMessage](gfx::ImagePtr image, std::optional<net::Error>, ui::ImageCacheType, const std::string&) {
            // The message keeps whatever image arrives, null included, as its thumbnail while it
            // is still alive.
            if (auto msg = weakMessage.lock()) msg->setThumbnailForCell(image);
        },
        gfx::Size{double(size[0]), double(size[1])});
}

const std::shared_ptr<SBPieChartView>& DVMessageOfVideoCell::ensurePie() {
    // Made once and kept until removePie; a layout is requested so the new view gets the centred
    // frame.
    if (!indicatorView_) {
        indicatorView_ = std::make_shared<SBPieChartView>(gfx::Rect{0, 0, 40, 40});
        indicatorView_->setPieChartType(3);
        indicatorView_->setRadiusOffset(2);
        indicatorView_->setProgressColor(gfx::Color::white(1, 0.8));
        indicatorView_->setCircleBackgroundColor(gfx::Color::white());
        indicatorView_->setProgressBackgroundColor(gfx::Color{0, 0, 0, 0.2});
        videoImageView_->addSubview(indicatorView_);
        setNeedsLayout();
    }
    return indicatorView_;
}

void DVMessageOfVideoCell::removePie() {
    if (indicatorView_) indicatorView_->removeFromSuperview();
    indicatorView_.reset();
}

void DVMessageOfVideoCell::showRing() {
    // A ring already shown keeps running untouched.
    if (roundAnimationView_) return;
    roundAnimationView_ = std::make_shared<KLRoundAnimationView>(gfx::Rect{0, 0, 40, 40});
    roundAnimationView_->updateWithConfigure([](KLRoundAnimationViewConfigure& c) {
        c.outBackgroundColor = gfx::Color::clear();
        c.inBackgroundColor = gfx::Color::white();
        c.outLineWidth = 1;
        c.inLineWidth = 1;
        c.strokeStart = 0;
        c.strokeEnd = 0.8;
        c.duration = 1.0;
        c.position = 1;
    });
    videoImageView_->addSubview(roundAnimationView_);
    // Laid out at once so the ring is centred before its animation starts.
    layoutBubbleContent();
    roundAnimationView_->startAnimation();
}

void DVMessageOfVideoCell::removeRing() {
    if (roundAnimationView_) {
        roundAnimationView_->stopAnimation();
        roundAnimationView_->removeFromSuperview();
    }
    roundAnimationView_.reset();
}

void DVMessageOfVideoCell::configMessageStatus() {
    const auto& m = message();
    const auto status = m->status();
    // Queued or sending: a file URL already present reports 0.99, and the upload running for this
    // guid reports the manager's percent. An earlier progress while sending keeps the pie, and any
    // other case spins the ring. The two progress branches go through setProgressAnimated, which
    // acts only while the status is sending.
    if (status == KLMessageStatusSending || status == KLMessageStatusQueued) {
        auto& sender = DVSendMessageManager::shared();
        if (!m->fileurl().value_or("").empty()) {
            setProgressAnimated(0.99, false);
        } else if (sender.uploadGuid() && *sender.uploadGuid() == m->guid()) {
            setProgressAnimated(sender.uploadPercent(), false);
        } else if (status == KLMessageStatusSending && progress_ > 0) {
            removeRing();
            ensurePie()->updateDownloadedBytes(progress_);
        } else {
            showRing();
            removePie();
        }
        // The play icon is hidden while any status view may be over the cover.
        playImageView_->setHidden(true);
        showSendStatusLabel(status);
    } else {
        // Any other status drops the status label, pie and ring and shows the play icon.
        removeSendStatusLabel();
        removePie();
        removeRing();
        playImageView_->setHidden(false);
    }
    setNeedsLayout();
}

void DVMessageOfVideoCell::setProgressAnimated(double x, bool) {
    // Progress never goes back. Example: stored 0.5, then 0.3 is ignored, then 0.95 is stored as
    // 0.95 but drawn as 0.9.
    if (x < progress_) return;
    const auto& m = message();
    if (!m || m->status() != KLMessageStatusSending) return;
    progress_ = x;
    ensurePie()->updateDownloadedBytes(std::min(x, 0.9));
}

void DVMessageOfVideoCell::prepareForReuse() {
    DVBaseMessageCell::prepareForReuse();
    ui::cancelImageLoad(*videoImageView_);
    videoImageView_->setImage(nullptr);
    // Reset so the next message's upload starts from 0.
    progress_ = 0;
    removePie();
    removeRing();
}

void DVMessageOfVideoCell::layoutBubbleContent() {
    const gfx::Rect b = messageBackgroudView()->bounds();
    const bool mine = isMyMessage();
    // Own messages leave 2 on the left and 8 on the right, others the reverse; with 2 top and
    // bottom the cover is the bubble less 10 in width and 4 in height.
    const double left = mine ? 2 : 8, right = mine ? 8 : 2;
    videoImageView_->setFrame({left, 2, std::max(0.0, b.width() - left - right), std::max(0.0, b.height() - 4)});
    const gfx::Rect v = videoImageView_->bounds();
    // One 40×40 rect centred in the cover, shared by the play icon, pie and ring.
    const gfx::Rect centre{v.midX() - 20, v.midY() - 20, 40, 40};
    playImageView_->setFrame(centre);
    if (indicatorView_) indicatorView_->setFrame(centre);
    if (roundAnimationView_) roundAnimationView_->setFrame(centre);
    layoutSendStatusLabel();
}
