/*
 * Draws a picture message and its upload state inside the bubble. Configuring a row sets the
 * bubble width from displayWidth, loads the picture (cache first, else the network with a spinner)
 * and then sets the send-state overlays. setProgressAnimated either jumps the percentage at once
 * or sets a target that a repeating timer approaches one step at a time; showPercent turns each
 * value into the label text and the veil's height, which layoutBubbleContent applies.
 * prepareForReuse and clearOverlays return the cell to its bare state, so nothing from the last
 * message stays visible.
 */
#include "DVMessageOfImageCell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "DVMessageUtility.h"
#include "DVSendMessageManager.h"
#include "KLChatCache.h"
#include "KLLocalizedString.h"
#include "KLMessageItem.h"
#include "UIColor+Theme.h"
#include "kits/KLSafeTimer.h"
#include "graphics/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NetworkImage.h"

namespace {
// The mark above "点击加载": a broken picture, so a failed load does not read as an empty box.
constexpr double kFailMarkWidth = 32, kFailMarkHeight = 26;
}  // namespace

DVMessageOfImageCell::DVMessageOfImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : DVBaseMessageCell(style, reuseIdentifier) {
    // commonInit
    msgImageView_ = std::make_shared<ui::ImageView>();
    // The picture view starts white, with rounded corners, clipped and aspect-filled; subclasses
    // may change this look.
    msgImageView_->setBackgroundColor(gfx::Color::white());
    msgImageView_->setCornerRadius(12.5);
    msgImageView_->setClipsToBounds(true);
    msgImageView_->setBorderColor(gfx::Color::clear());
    msgImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    messageBackgroudView()->addSubview(msgImageView_);
}

DVMessageOfImageCell::~DVMessageOfImageCell() { dropTimer(); }

double DVMessageOfImageCell::displayWidth(const KLMessageItem& m) const {
    // The first string of the video-size rule, read as a number.
    return static_cast<float>(std::strtod(DVMessageUtility::calculateCellVideoSizeWithMessage(m)[0].c_str(), nullptr));
}

void DVMessageOfImageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(
    const std::shared_ptr<KLMessageItem>& message, const ui::IndexPath& msgIndexPath, int64_t chatType, bool isEditing) {
    DVBaseMessageCell::configChateMessageCellMsgIndexPathChatTypeIsEditing(message, msgIndexPath, chatType, isEditing);
    messageBackgroudView()->setImage(nullptr);
    messageBackgroudView()->setHighlightedImage(nullptr);
    if (!message) return;
    // The extra 10 equals the image view's side insets in layoutBubbleContent (2 + 8), so the
    // picture comes out exactly displayWidth wide. Example: a width of 150 gives a bubble of 160
    // and a picture of 150.
    setBubbleWidth(displayWidth(*message) + 2 + 8);
    loadImageViewContent();
    configMessageStatus();
}

// Created on first use, 20 by 20, grey, and hidden whenever it is stopped; the layout request
// centres it on the picture.
const std::shared_ptr<ui::ActivityIndicatorView>& DVMessageOfImageCell::ensureLoadIndicator() {
    if (!loadIndicatorView_) {
        loadIndicatorView_ = std::make_shared<ui::ActivityIndicatorView>();
        loadIndicatorView_->setFrame({0, 0, 20, 20});
        loadIndicatorView_->setColor(gfx::Color::rgb(128, 128, 128));
        loadIndicatorView_->setHidesWhenStopped(true);
        msgImageView_->addSubview(loadIndicatorView_);
        setNeedsLayout();
    }
    return loadIndicatorView_;
}

// Built once per cell and only shown or hidden after that, so repeated failures never stack labels
// or tap handlers.
void DVMessageOfImageCell::showLoadFailLabel() {
    if (!loadFailLabel_) {
        loadFailLabel_ = std::make_shared<ui::Label>();
        loadFailLabel_->setBackgroundColor(gfx::Color::clear());
        loadFailLabel_->setText(KLLocalizedString("点击加载"));
        loadFailLabel_->setFont(gfx::Font::systemFont(10));
        loadFailLabel_->setTextAlignment(gfx::TextAlignment::Center);
        // The theme's readable grey: the grouped-table grey on the white picture is 1.15:1.
        loadFailLabel_->setTextColor(UIColor::textDarkGrayColor());
        loadFailMark_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_chat_image_load_fail"));
        loadFailLabel_->addSubview(loadFailMark_);
        loadFailLabel_->setUserInteractionEnabled(true);
        loadFailLabel_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { didTapLoadFailLabel(); }));
        messageBackgroudView()->addSubview(loadFailLabel_);
        setNeedsLayout();
    }
    loadFailLabel_->setHidden(false);
}

// Tapping hides the label and runs the whole load again, cache check first.
void DVMessageOfImageCell::didTapLoadFailLabel() {
    if (loadFailLabel_) loadFailLabel_->setHidden(true);
    loadImageViewContent();
}

void DVMessageOfImageCell::loadImageViewContent() {
    const auto& m = message();
    if (!m) return;
    // A cache hit shows the picture at once with no network call.
    if (auto cached = KLChatCache::shared().imageCacheWithMessage(*m)) {
        // A cancelled load reports nothing: its spinner stops here.
        ui::cancelImageLoad(*msgImageView_);
        if (loadIndicatorView_) loadIndicatorView_->stopAnimating();
        msgImageView_->setImage(cached);
        m->setThumbnailForCell(cached);
        return;
    }
    ensureLoadIndicator()->startAnimating();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    std::weak_ptr<KLMessageItem> weakMessage = m;
    // Decoded for the bubble, which may not be laid out yet: the picture's bytes may be far
    // larger than the bubble shows.
    const auto shown = DVMessageUtility::calculateCellVideoSizeWithMessage(*m);
    const gfx::Size shownSize{std::strtod(shown[0].c_str(), nullptr), std::strtod(shown[1].c_str(), nullptr)};
    ui::setImageWithURL(
        *msgImageView_, m->sdCacheURL().value_or(""), nullptr, ui::ImageRetryFailed | ui::ImageQueryDiskSync,
        [weak, weakMessage](gfx::ImagePtr image, std::optional<net::Error> error, ui::ImageCacheType, const std::string&) {
            auto keep = weak.lock();
            auto* cell = static_cast<DVMessageOfImageCell*>(keep.get());
            if (!cell) return;
            if (cell->loadIndicatorView_) cell->loadIndicatorView_->stopAnimating();
            if (image && !error) {
                if (auto msg = weakMessage.lock(); msg && msg == cell->message())
                    msg->setThumbnailForCell(cell->msgImageView_->image());
            } else {
                cell->showLoadFailLabel();
            }
        },
        shownSize);
}

// Safe to call again: each piece is made only if it is absent. A new veil starts at full cover
// (fraction 1), so 0% shows the whole picture darkened.
void DVMessageOfImageCell::ensureProgressViews() {
    if (!progressShadowView_) {
        progressShadowView_ = std::make_shared<ui::View>();
        progressShadowView_->setBackgroundColor(gfx::Color{0, 0, 0, 0.5});
        progressShadowView_->setUserInteractionEnabled(false);
        msgImageView_->addSubview(progressShadowView_);
        shadowFraction_ = 1.0;
    }
    if (!progressLabel_) {
        progressLabel_ = std::make_shared<ui::Label>();
        progressLabel_->setTextAlignment(gfx::TextAlignment::Center);
        progressLabel_->setTextColor(gfx::Color::white());
        progressLabel_->setFont(gfx::Font::systemFont(17));
        msgImageView_->addSubview(progressLabel_);
    }
    setNeedsLayout();
}

void DVMessageOfImageCell::configMessageStatus() {
    const auto& m = message();
    if (!m) return;
    const auto status = m->status();
    // Queued and sending messages pick one of three starting points: a file address already
    // present means the upload is done, so 99% shows; the upload now running for this message
    // shows its live percentage; anything else shows 0%, with the number hidden while queued.
    if (status == KLMessageStatusSending || status == KLMessageStatusQueued) {
        auto& sender = DVSendMessageManager::shared();
        if (!m->fileurl().value_or("").empty()) {
            setProgressAnimated(0.99, false);
        } else if (sender.uploadGuid() && *sender.uploadGuid() == m->guid()) {
            setProgressAnimated(sender.uploadPercent(), false);
        } else {
            ensureProgressViews();
            progressLabel_->setText("0%");
            progressLabel_->setHidden(status == KLMessageStatusQueued);
            progressShadowView_->setHidden(false);
        }
        showSendStatusLabel(status);
    } else {
        // Any other status removes the veil, the number and the timer, and resets both counters,
        // so a later send starts from 0.
        removeSendStatusLabel();
        if (progressShadowView_) progressShadowView_->removeFromSuperview();
        progressShadowView_.reset();
        if (progressLabel_) progressLabel_->removeFromSuperview();
        progressLabel_.reset();
        dropTimer();
        currentPercentCount_ = 0;
        setToPercentCount_ = 0;
    }
    setNeedsLayout();
}

void DVMessageOfImageCell::showPercent(int count) {
    char text[16];
    // Example: count 30 gives "30%" and a fraction of 0.7, so the veil covers the top 70% of the
    // picture; counts above 100 clamp the fraction to 0.
    std::snprintf(text, sizeof text, "%d%s", count, "%");
    progressLabel_->setText(text);
    shadowFraction_ = std::max((100.0f - static_cast<float>(count)) / 100.0f, 0.0f);
    setNeedsLayout();
}

void DVMessageOfImageCell::setProgressAnimated(double x, bool animated) {
    // Fractions are truncated: 0.456 gives 45.
    const int p = static_cast<int>(x * 100);
    // A report at or below the number already shown is dropped, so the bar never goes back; 0 is
    // let through, and shown without animation it resets the number to 0.
    if (p != 0 && currentPercentCount_ >= p) return;
    ensureProgressViews();
    progressLabel_->setHidden(false);
    progressShadowView_->setHidden(false);
    if (animated) {
        // Only the target is set here; the shown number then climbs by one on each 0.016 s tick,
        // and a new report replaces the running timer.
        setToPercentCount_ = p;
        dropTimer();
        shadowAnimationTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
            0.016, weak_from_this(),
            [](const std::shared_ptr<void>& target, KLSafeTimer&) {
                // The timer holds the cell only weakly, and the cast leaves nothing to do once the
                // cell is gone.
                auto* responder = static_cast<ui::Responder*>(target.get());
                if (auto* cell = dynamic_cast<DVMessageOfImageCell*>(responder)) cell->updateShadowViewHeightContraint();
            },
            nullptr, true, "NSRunLoopCommonModes");
        return;
    }
    currentPercentCount_ = p;
    showPercent(currentPercentCount_);
}

void DVMessageOfImageCell::updateShadowViewHeightContraint() {
    if (currentPercentCount_ >= setToPercentCount_) {
        // Nothing left to show: an idle timer would fire every 16 ms for as long as the row lives.
        dropTimer();
        return;
    }
    // One percent per tick: going from 20 to 50 takes 30 ticks, about 0.48 s.
    ++currentPercentCount_;
    if (progressLabel_ && progressShadowView_) showPercent(currentPercentCount_);
    // Stops as soon as the target is reached, so no tick fires without work.
    if (currentPercentCount_ >= setToPercentCount_) dropTimer();
}

// The timer is invalidated before it is released, so it cannot fire again.
void DVMessageOfImageCell::dropTimer() {
    if (shadowAnimationTimer_) shadowAnimationTimer_->invalidate();
    shadowAnimationTimer_.reset();
}

void DVMessageOfImageCell::clearOverlays() {
    if (progressShadowView_) progressShadowView_->removeFromSuperview();
    progressShadowView_.reset();
    if (progressLabel_) progressLabel_->removeFromSuperview();
    progressLabel_.reset();
    if (loadFailLabel_) loadFailLabel_->removeFromSuperview();
    loadFailLabel_.reset();
    loadFailMark_.reset();
    dropTimer();
    currentPercentCount_ = 0;
    setToPercentCount_ = 0;
    // Leaves the cell as freshly built: no overlays, no timer, counters at 0 and the veil fraction
    // back to full cover.
    shadowFraction_ = 1.0;
}

void DVMessageOfImageCell::prepareForReuse() {
    DVBaseMessageCell::prepareForReuse();
    // Cancelling the load keeps the previous message's reply from landing on the reused view.
    ui::cancelImageLoad(*msgImageView_);
    if (loadIndicatorView_) loadIndicatorView_->stopAnimating();
    msgImageView_->setImage(nullptr);
    clearOverlays();
}

void DVMessageOfImageCell::willMoveToSuperview(ui::View* newSuperview) {
    if (!newSuperview) dropTimer();
    DVBaseMessageCell::willMoveToSuperview(newSuperview);
}

void DVMessageOfImageCell::layoutBubbleContent() {
    const gfx::Rect b = messageBackgroudView()->bounds();
    const bool mine = isMyMessage();
    const double left = mine ? 2 : 8, right = mine ? 8 : 2;
    // The picture is inset 2 on the bubble's tail side and 8 on the other, and 2 at top and
    // bottom; the width and height never go below 0.
    msgImageView_->setFrame({left, 2, std::max(0.0, b.width() - left - right), std::max(0.0, b.height() - 4)});
    const gfx::Rect p = msgImageView_->bounds();
    // The veil hangs from the top, so the uploaded part shows below it as it shrinks.
    if (progressShadowView_) progressShadowView_->setFrame({0, 0, p.width(), p.height() * shadowFraction_});
    if (progressLabel_) progressLabel_->setFrame({p.midX() - 20, p.midY() - 10, 40, 20});
    if (loadIndicatorView_) loadIndicatorView_->setFrame({p.midX() - 10, p.midY() - 10, 20, 20});
    if (loadFailLabel_) {
        // The label leaves 6 points clear on the tail side: the right for the user's own messages,
        // the left for others.
        if (mine) loadFailLabel_->setFrame({0, 0, b.width() - 6, b.height()});
        else loadFailLabel_->setFrame({6, 0, b.width() - 6, b.height()});
        const gfx::Rect l = loadFailLabel_->bounds();
        // Just above the text, which the label centres; left out where the picture is too
        // short to hold both.
        loadFailMark_->setHidden(l.height() < 2 * (10 + kFailMarkHeight));
        // The mark's bottom edge sits 10 above the label's centre, just over the centred text.
        loadFailMark_->setFrame(
            {l.midX() - kFailMarkWidth / 2, l.midY() - 10 - kFailMarkHeight, kFailMarkWidth, kFailMarkHeight});
    }
    layoutSendStatusLabel();
}
